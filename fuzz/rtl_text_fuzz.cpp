// Text readers of the runtime on arbitrary bytes: code-page decoding and encoding, string
// lists loaded from a stream, and the comma-text round trip.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rtl/float_format.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/string_utils.h"
#include "platform/rtl/text_encoding.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0) return 0;
  static const uint32_t kCodePages[] = {0, 437, 850, 866, 932, 936, 949, 950, 1200, 1201, 1250, 1251, 1252, 1256, 10000, 20127, 50220, 65001};
  // The first byte picks the code page modulo the 18 entries, so 20 gives index 2, code page 850;
  // the remaining bytes are the text for every step below.
  const uint32_t cp = kCodePages[Data[0] % (sizeof kCodePages / sizeof kCodePages[0])];
  const std::string bytes(reinterpret_cast<const char*>(Data + 1), Size - 1);

  std::u16string w;
  if (CodePageToUtf16(cp, bytes, w)) {
    std::string back;
    Utf16ToCodePage(cp, w, back);
  }
  // Arbitrary bytes may be malformed UTF-8, yet after the trip through UTF-16 the result must be
  // well formed.
  const std::string utf8 = Utf16ToUtf8(Utf8ToUtf16(bytes));
  if (!IsValidUtf8(utf8)) __builtin_trap();
  // The ANSI trip must be lossless for every byte value, unlike the code-page trip above, whose
  // result is not compared.
  if (Utf8ToAnsi(AnsiToUtf8(bytes)) != bytes) __builtin_trap();
  AnsiUpperCase(bytes);
  StringReplace(bytes, "a\xC3\xA9", "x", {TReplaceFlag::rfReplaceAll, TReplaceFlag::rfIgnoreCase});

  double v;
  if (TryStrToFloat(bytes, v)) FloatToStrF(v, TFloatFormat::ffNumber, 15, 4);

  TStringList l;
  TStringStream s(bytes);
  l.LoadFromStream(s);
  TStringList a, b;
  a.SetCommaText(bytes);
  // The lists are compared, not the texts, since the input need not be spelled as CommaText writes
  // it.
  b.SetCommaText(a.CommaText());
  if (!a.Equals(b)) __builtin_trap();
  // Sorting waits until after the comparison because it may reorder a.
  a.SetSorted(true);
  a.Values(bytes);
  return 0;
}
