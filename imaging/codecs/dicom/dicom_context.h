// The state of one DICOM read, shared by the structure walk (dicom_reader.cpp) and the
// pixel decoder (dicom_pixels.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/ie_progress_guard.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/core/ie_types.h"

namespace imaging {

class TIEBitmap;
class TIOParamsVals;

struct TDICOMContext {
  TIOParamsVals* Params = nullptr;
  TIEBitmap* Bitmap = nullptr;  // the work bitmap
  TIEProgressRec Progress;
  bool Preview = false;
  std::unique_ptr<TIEBufferedReadStream> Stream;
  int64_t StreamSize = 0;
  int64_t PixelDataEnd = -1;  // where the pixel data element ends; -1: not known
  bool NoMarker = false;
  bool LittleEndian = true;
  std::string TransferSyntax;
  int32_t SamplesPerPixel = 1;
  std::string Photometric;
  int32_t PlanarConfiguration = 0;
  int32_t Frames = 1;
  int32_t PixelRepresentation = 0;  // 1 = signed
  int32_t Columns = 0;
  int32_t Rows = 0;
  int32_t BitsAllocated = 0;
  int32_t BitsStored = 0;
  int32_t BytesPerSample = 0;
  // Palette lookup tables; an index past the data reads 0.
  std::vector<uint16_t> RedLUT, GreenLUT, BlueLUT;
  double WindowCenter = -1;
  double WindowWidth = -1;
  double RescaleIntercept = 0;
  double RescaleSlope = 1;

  // The work bitmap as the decoder sized it, for the progress events of its row loops.
  TIEBitmapGuard Sized;

  void Abort() const { Progress.Abort(); }
  bool Aborted() const { return Progress.Aborting && *Progress.Aborting; }
};

uint8_t DICOMReadByte(TDICOMContext& C);
// Little-endian values, byte-swapped on request; bytes past the end read as 0.
uint16_t DICOMReadWord(TDICOMContext& C, bool Swap);
uint32_t DICOMReadDWord(TDICOMContext& C, bool Swap);

}  // namespace imaging
