// Drives the buffered read stream and the stream routines that read untrusted bytes
// (length-prefixed strings, Base64 of the rest) with arbitrary input and seeks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/core/ie_routines.h"
#include "imaging/core/streams/ie_streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2) return 0;
  const int32_t bufSize = 1 + Data[0] % 64;
  imaging::TIEMemStream src(Data + 1, int64_t(Size - 1));
  src.SetPosition(Data[1] % Size);
  imaging::TIEBufferedReadStream s(src, (Data[1] & 1) != 0, bufSize);
  uint8_t buf[300];
  for (size_t i = 2; i + 1 < Size && i < 64; i += 2) {
    const int op = Data[i] % 4;
    const int64_t n = int64_t(int8_t(Data[i + 1])) * 3;
    if (op == 0) s.Read(buf, n < 0 ? 0 : (n > 300 ? 300 : n));
    if (op == 1) s.Seek(n, platform::soBeginning);
    if (op == 2) s.Seek(n, platform::soCurrent);
    if (op == 3) s.Seek(n, platform::soEnd);
  }
  std::string str;
  src.SetPosition(0);
  imaging::IEStreamReadAnsiString(src, str);
  platform::TStringStream text;
  imaging::IEWriteBase64Text(s, text, 76);
  return 0;
}
