#include "imaging/formats/ie_formats_services.h"

#include <algorithm>

namespace imaging {

TTIFFLZWDecompressFunc DefTIFFLZWDecompress = nullptr;
TTIFFLZWCompressProc DefTIFFLZWCompress = nullptr;
TGIFLZWDecompressProc DefGIFLZWDecompress = nullptr;
TGIFLZWCompressProc DefGIFLZWCompress = nullptr;


// Header probes of the additional formats (those of JPEG 2000 and DICOM serve their codecs too).
namespace {
struct TProbePosition {
  explicit TProbePosition(platform::TStream& S) : Stream(S), Start(S.Position()) {}
  ~TProbePosition() { Stream.SetPosition(Start); }
  platform::TStream& Stream;
  int64_t Start;
};
}  // namespace

// "DICM" at offset 128.
bool IsDICOM(platform::TStream& Stream) {
  TProbePosition g(Stream);
  uint8_t h[132];
  if (Stream.Read(h, 132) != 132) return false;
  return h[128] == 'D' && h[129] == 'I' && h[130] == 'C' && h[131] == 'M';
}
// The signature box: length 12, "jP  ", 0x0D0A870A.
bool IsJP2(platform::TStream& Stream) {
  TProbePosition g(Stream);
  static const uint8_t sig[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  uint8_t h[12];
  if (Stream.Read(h, 12) != 12) return false;
  return std::equal(h, h + 12, sig);
}
// Start of code stream, then the image and tile size marker.
bool IsJ2K(platform::TStream& Stream) {
  TProbePosition g(Stream);
  uint8_t h[4];
  if (Stream.Read(h, 4) != 4) return false;
  return h[0] == 0xFF && h[1] == 0x4F && h[2] == 0xFF && h[3] == 0x51;
}

}  // namespace imaging
