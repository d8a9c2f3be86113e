#include "imaging/formats/ie_formats_services.h"

#include <algorithm>

namespace imaging {

TTIFFLZWDecompressFunc DefTIFFLZWDecompress = nullptr;
TTIFFLZWCompressProc DefTIFFLZWCompress = nullptr;
TGIFLZWDecompressProc DefGIFLZWDecompress = nullptr;
TGIFLZWCompressProc DefGIFLZWCompress = nullptr;

void WriteTIFFStream(platform::TStream&, bool, TIEBitmap*, TIEProgressRec& Progress, TIOParamsVals&, bool) {
  Progress.Abort();
}

// Header probes of the additional formats (those of JPEG 2000 and DICOM serve their codecs too).
namespace {
struct TProbePosition {
  explicit TProbePosition(platform::TStream& S) : Stream(S), Start(S.Position()) {}
  ~TProbePosition() { Stream.SetPosition(Start); }
  platform::TStream& Stream;
  int64_t Start;
};
uint32_t ProbeU32(const uint8_t* p, bool LE) {
  return LE ? static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
                  (static_cast<uint32_t>(p[3]) << 24)
            : (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                  (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
uint16_t ProbeU16(const uint8_t* p, bool LE) {
  return LE ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : static_cast<uint16_t>((p[0] << 8) | p[1]);
}
}  // namespace

// "II" or "MM", a first directory inside the stream that holds image width and height.
bool IsTIFF(platform::TStream& Stream) {
  TProbePosition g(Stream);
  uint8_t h[9] = {};
  if (Stream.Read(h, 9) < 8) return false;
  bool le;
  if (h[0] == 'I' && h[1] == 'I')
    le = true;
  else if (h[0] == 'M' && h[1] == 'M')
    le = false;
  else
    return false;
  if (!le && h[8] == 0xBA) return false;
  int64_t size = Stream.Size() - g.Start;
  uint32_t ifd = ProbeU32(h + 4, le);
  if (ifd < 8 || static_cast<int64_t>(ifd) + 2 > size) return false;
  Stream.SetPosition(g.Start + ifd);
  uint8_t n2[2];
  if (Stream.Read(n2, 2) != 2) return false;
  uint16_t n = ProbeU16(n2, le);
  bool width = false, height = false;
  for (uint16_t i = 0; i < n && i < 1000; ++i) {
    uint8_t e[12];
    if (Stream.Read(e, 12) != 12) break;
    uint16_t tag = ProbeU16(e, le);
    width = width || tag == 256;
    height = height || tag == 257;
  }
  return width && height;
}
bool IsCameraRAWTIFF(platform::TStream&) { return false; }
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
