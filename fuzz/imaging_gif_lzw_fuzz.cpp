// Decodes arbitrary bytes as one GIF frame's LZW data, then codes the decoded pixels again and
// checks that they decode to the same pixels.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/codecs/gif/gif_lzw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 3) return 0;
  const int32_t width = 1 + Data[0];
  const int32_t height = 1 + (Data[1] & 0x7F);
  const bool interlaced = Data[1] & 0x80;
  const int32_t bits = 1 + (Data[2] & 7);
  platform::TPointerStream in(Data + 3, int64_t(Size - 3));
  std::vector<uint8_t> pixels(size_t(width) * height, 0);  // exact size: a write past it is caught
  imaging::GIFLZWDecompress(in, height, width, interlaced, pixels.data());
  if (in.Position() != 0 && in.Position() > int64_t(Size - 3)) __builtin_trap();
  for (uint8_t& p : pixels) p = uint8_t(p & ((1 << bits) - 1));
  platform::TMemoryStream out;
  imaging::GIFLZWCompress(out, height, width, interlaced, pixels.data(), bits);
  std::vector<uint8_t> back(pixels.size(), 0);
  out.SetPosition(0);
  imaging::GIFLZWDecompress(out, height, width, interlaced, back.data());
  if (out.Position() != out.Size() || back != pixels) __builtin_trap();
  return 0;
}
