#include "imaging/formats/ie_formats_services.h"

namespace imaging {

TTIFFLZWDecompressFunc DefTIFFLZWDecompress = nullptr;
TTIFFLZWCompressProc DefTIFFLZWCompress = nullptr;
TGIFLZWDecompressProc DefGIFLZWDecompress = nullptr;
TGIFLZWCompressProc DefGIFLZWCompress = nullptr;

// The coders are not built: the decoders deliver nothing (a caller sees invalid data or a
// stream that did not move) and the encoders write nothing.
uint8_t* TIFFLZWDecompress(const uint8_t*, int32_t, int32_t, void*& State) {
  State = nullptr;
  return nullptr;
}
void TIFFLZWCompress(const uint8_t*, int32_t, platform::TStream&, void*& State) { State = nullptr; }
void GIFLZWDecompress(platform::TStream&, int32_t, int32_t, bool, uint8_t*) {}
void GIFLZWCompress(platform::TStream&, int32_t, int32_t, bool, const uint8_t*, int32_t) {}

namespace {
void Fail(std::atomic<bool>* Aborting, uint8_t*& RefRow, int32_t& PendingBits, uint8_t& PendingByte) {
  if (Aborting) *Aborting = true;
  delete[] RefRow;
  RefRow = nullptr;
  PendingBits = 0;
  PendingByte = 0;
}
}  // namespace

void IECCITTG4EncodeRow(const uint8_t*, int32_t, platform::TStream&, int32_t, std::atomic<bool>* Aborting,
                        uint8_t*& RefRow, int32_t& PendingBits, uint8_t& PendingByte) {
  Fail(Aborting, RefRow, PendingBits, PendingByte);
}

void IECCITTG3EncodeRow(const uint8_t*, int32_t, platform::TStream&, int32_t, std::atomic<bool>* Aborting,
                        uint8_t*& RefRow, int32_t& PendingBits, uint8_t& PendingByte) {
  Fail(Aborting, RefRow, PendingBits, PendingByte);
}

void ReadGIFStream(platform::TStream&, TIEBitmap&, int32_t& FrameCount, TIOParamsVals&, TIEProgressRec& Progress, bool,
                   TIEMask*& TranspMask) {
  FrameCount = 0;
  TranspMask = nullptr;
  Progress.Abort();
}
void WriteGIFStream(platform::TStream&, TIEBitmap&, TIOParamsVals&, TIEProgressRec& Progress) { Progress.Abort(); }
void ReadDCXStream(platform::TStream&, TIEBitmap&, TIOParamsVals&, bool, TIEProgressRec& Progress) { Progress.Abort(); }
void WriteDCXStream(platform::TStream&, TIEBitmap&, TIOParamsVals&, TIEProgressRec& Progress) { Progress.Abort(); }
void ReadPCXStream(platform::TStream&, TIEBitmap&, TIOParamsVals&, bool, TIEProgressRec& Progress, int64_t) {
  Progress.Abort();
}
void WritePCXStream(platform::TStream&, TIEBitmap&, TIOParamsVals&, TIEProgressRec& Progress) { Progress.Abort(); }
void ReadTIFFStream(TIEBitmap*, platform::TStream&, int32_t& PageCount, bool, TIEMask*& TranspMask,
                    TIEProgressRec& Progress, TIOParamsVals&, bool, bool, bool) {
  PageCount = 0;
  TranspMask = nullptr;
  Progress.Abort();
}
void WriteTIFFStream(platform::TStream&, bool, TIEBitmap*, TIEProgressRec& Progress, TIOParamsVals&, bool) {
  Progress.Abort();
}
void ReadDICOMStream(platform::TStream&, TIOParamsVals&, TIEBitmap&, bool, TIEProgressRec& Progress) {
  Progress.Abort();
}
void ReadJPEG2000Stream(platform::TStream&, TIEBitmap&, TIOParamsVals&, TIEProgressRec& Progress, bool) {
  Progress.Abort();
}
void WriteJPEG2000Stream(platform::TStream&, TIEBitmap&, TIOParamsVals&, TIEProgressRec& Progress, int32_t) {
  Progress.Abort();
}
void ReadRAWStream(platform::TStream&, TIEBitmap&, TIOParamsVals&, TIEProgressRec& Progress, bool) {
  Progress.Abort();
}
void ReadHDPhotoStream(platform::TStream&, TIEBitmap&, TIOParamsVals&, TIEProgressRec& Progress, bool) {
  Progress.Abort();
}
void WriteHDPhotoStream(platform::TStream&, TIEBitmap&, TIOParamsVals&, TIEProgressRec& Progress) {
  Progress.Abort();
}

bool IEWICAvailable() { return false; }

bool IsTIFF(platform::TStream&) { return false; }
bool IsCameraRAWTIFF(platform::TStream&) { return false; }
bool IsHDPhoto(platform::TStream&) { return false; }
bool IsDICOM(platform::TStream&) { return false; }
bool IsJP2(platform::TStream&) { return false; }
bool IsJ2K(platform::TStream&) { return false; }
bool IsDCX(platform::TStream&) { return false; }
bool IsRAW(platform::TStream&) { return false; }

}  // namespace imaging
