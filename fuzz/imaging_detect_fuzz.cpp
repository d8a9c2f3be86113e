// Runs format detection over arbitrary bytes: every content test reads from an untrusted
// stream. The position must come back to where detection started.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "imaging/core/streams/ie_streams.h"
#include "imaging/display/ie_startup.h"
#include "imaging/io/ie_format_detect.h"
#include "imaging/io/ie_format_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static bool started = [] {
    imaging::IEStaticInit();
    return true;
  }();
  (void)started;
  if (Size < 1) return 0;
  imaging::TIEMemStream s(Data + 1, int64_t(Size - 1));
  const int64_t start = Data[0] % Size;
  s.SetPosition(start);
  imaging::FindStreamFormat(s);
  if (s.Position() != start) std::abort();
  return 0;
}
