// Inflates arbitrary bytes through the decompression stream (with a forward seek) and the
// one-call inflate.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/core/streams/ie_streams.h"
#include "imaging/core/streams/ie_zlib_streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  try {
    imaging::TIEMemStream src(Data, int64_t(Size));
    imaging::TZDecompressionStream z(src);
    uint8_t buf[4096];
    z.Seek(Size > 0 ? Data[0] : 0, platform::soCurrent);
    while (z.Read(buf, sizeof buf) > 0) {
    }
  } catch (const platform::Exception&) {
  }
  try {
    std::vector<uint8_t> out;
    imaging::ZDecompressBuffer(Data, int64_t(Size), out, 0);
  } catch (const platform::Exception&) {
  }
  return 0;
}
