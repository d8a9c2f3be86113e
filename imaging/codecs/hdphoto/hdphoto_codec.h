// HD Photo through the platform imaging component: the reader and writer objects that drive
// it over a stream. The entry points, the availability test and the probe are declared with
// the other formats' (formats/ie_formats_services.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/core/ie_types.h"
#include "platform/imaging_component/imaging_component.h"

namespace imaging {

class TIEBitmap;
class TIOParamsVals;

// Forgets the cached availability answer, so that the next IEWICAvailable asks the component
// again (tests switch the component off and on).
void IEWICResetAvailable();

class TIEWICReader {
public:
  TIEWICReader();
  ~TIEWICReader();
  TIEWICReader(const TIEWICReader&) = delete;
  TIEWICReader& operator=(const TIEWICReader&) = delete;

  void Close();
  bool IsAvailable() const;
  bool Open(platform::TStream& Stream, TIEFileType FileType);
  // Decodes frame Index into Bitmap; sets *Abort when there is no decoder or decoding fails
  // (the rows decoded so far stay).
  void ReadFrame(int32_t Index, TIEBitmap& Bitmap, std::atomic<bool>* Abort, TIOParamsVals* Params);
  // False when the source's size or pixels cannot be had; the bitmap then keeps what was
  // decoded.
  bool DecodeSource(platform::TWICBitmapSource& Source, TIEBitmap& Bitmap, bool Native);
  int32_t FrameWidth() const;
  int32_t FrameHeight() const;

private:
  bool FOleInit = false;
  std::unique_ptr<platform::TWICImagingFactory> FFactory;
  std::unique_ptr<platform::TWICStreamAdapter> FAdapter;
  std::unique_ptr<platform::TWICBitmapDecoder> FDecoder;
  std::unique_ptr<platform::TWICBitmapFrameDecode> FFrame;
  std::unique_ptr<platform::TWICMetadataQueryReader> FMetadata;
  double FDpiX, FDpiY;
  platform::TStream* FStream = nullptr;
  int64_t FStreamPos = 0;
};

class TIEWICWriter {
public:
  TIEWICWriter();
  // Commits the file.
  ~TIEWICWriter();
  TIEWICWriter(const TIEWICWriter&) = delete;
  TIEWICWriter& operator=(const TIEWICWriter&) = delete;

  bool IsAvailable() const;
  bool Open(platform::TStream& Stream, TIEFileType FileType);
  // Pixel formats the container cannot take ("ie8p", "ie32f", "ieCIELab", 32-bit RGBA) are
  // written from a 24-bit copy; bilevel pictures always losslessly. False when the component
  // refused the frame.
  bool WriteFrame(TIEBitmap& Bitmap, TIOParamsVals* Params);
  void Close();

private:
  bool FOleInit = false;
  std::unique_ptr<platform::TWICImagingFactory> FFactory;
  std::unique_ptr<platform::TWICStreamAdapter> FAdapter;
  std::unique_ptr<platform::TWICBitmapEncoder> FEncoder;
  double FDpiX, FDpiY;
  platform::TStream* FStream = nullptr;
  int64_t FStreamPos = 0;
  double FImageQuality = -1.0;
  bool FLossless = false;
  int32_t FHorizontalTileSlices = 0;
  int32_t FVerticalTileSlices = 0;
  bool FFrequencyOrder = true;
  int32_t FTiffCompressionMethod = 1;
};

// Writes one option into the bag, converted to the variant type.
void IEWICWriteProperty(platform::TWICPropertyBag& Bag, const std::string& Name, double Value,
                        platform::TWICVariant::TType Type);

}  // namespace imaging
