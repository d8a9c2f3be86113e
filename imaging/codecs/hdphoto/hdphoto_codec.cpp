#include "imaging/codecs/hdphoto/hdphoto_codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "imaging/codecs/ie_writer_guard.h"
#include "imaging/core/convert/ie_pixel_conversion.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_memory.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/codecs/tiff/tiff_probes.h"
#include "imaging/core/services/ie_display_values.h"
#include "imaging/formats/ie_formats_services.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/metadata/tiff_ifd.h"
#include "platform/rtl/sysutils.h"

namespace imaging {

namespace {

using platform::TWICPixelFormat;

// Atomic so that loads on I/O threads asking at once do not race; both may ask the component.
std::atomic<bool> GWICAvailable{false};
std::atomic<bool> GWICAvailableKnown{false};

constexpr const char* kMakeQuery = "/ifd/{ushort=271}";
constexpr const char* kModelQuery = "/ifd/{ushort=272}";

platform::TWICCodec DecoderClassOf(TIEFileType FileType) {
  return FileType == ioHDP ? platform::TWICCodec::Wmp : platform::TWICCodec::None;
}

struct TReadMapping {
  TWICPixelFormat Frame;
  TWICPixelFormat NativeTarget;
  TIEPixelFormat NativeBitmap;
  TWICPixelFormat Target;
  TIEPixelFormat Bitmap;
};
const TReadMapping kReadMappings[] = {
    {TWICPixelFormat::Indexed1, TWICPixelFormat::Indexed8, ie8p, TWICPixelFormat::BGR24, ie24RGB},
    {TWICPixelFormat::Indexed8, TWICPixelFormat::BGR24, ie24RGB, TWICPixelFormat::BGR24, ie24RGB},
    {TWICPixelFormat::BlackWhite, TWICPixelFormat::BlackWhite, ie1g, TWICPixelFormat::BlackWhite, ie1g},
    {TWICPixelFormat::Gray8, TWICPixelFormat::Gray8, ie8g, TWICPixelFormat::BGR24, ie24RGB},
    {TWICPixelFormat::Gray16, TWICPixelFormat::Gray16, ie16g, TWICPixelFormat::BGR24, ie24RGB},
    {TWICPixelFormat::BGR24, TWICPixelFormat::BGR24, ie24RGB, TWICPixelFormat::BGR24, ie24RGB},
    {TWICPixelFormat::RGB48, TWICPixelFormat::RGB48, ieRGB48, TWICPixelFormat::BGR24, ie24RGB},
    {TWICPixelFormat::CMYK32, TWICPixelFormat::CMYK32, ieCMYK, TWICPixelFormat::BGR24, ie24RGB},
};

TWICPixelFormat WriteFormatOf(TIEPixelFormat Format) {
  switch (Format) {
    case ie1g: return TWICPixelFormat::BlackWhite;
    case ie8g: return TWICPixelFormat::Gray8;
    case ie16g: return TWICPixelFormat::Gray16;
    case ie24RGB: return TWICPixelFormat::BGR24;
    case ieCMYK: return TWICPixelFormat::CMYK32;
    case ieRGB48: return TWICPixelFormat::RGB48;
    default: return TWICPixelFormat::Other;
  }
}

void Report(TIEProgressRec& Progress, int32_t Percent) {
  if (Progress.fOnProgress.Assigned()) Progress.fOnProgress(Progress.Sender, Percent);
}

// Working memory the library takes for one image: a few macroblock rows of 32-bit
// coefficients per channel, besides the bitmap.
int64_t LibraryRowMemory(int64_t Width) { return ((Width + 15) & ~int64_t(15)) * 16 * 4 * 4 * 4; }

// Whether the stream holds the bytes of a structure at Start up to End (a read, not its size).
bool Holds(platform::TStream& Stream, int64_t Start, int64_t End) {
  if (End <= 0) return true;
  uint8_t last = 0;
  Stream.SetPosition(Start + End - 1);
  return Stream.Read(&last, 1) == 1;
}

// How far the directory at Offset of the structure at Start reaches: its entries and link,
// their values, the image and alpha planes it points at and its sub-directories (EXIF, GPS,
// interoperability), whose offsets are kept in Seen so that a loop ends. -1 when the stream
// ends inside a directory.
int64_t DirectoryReach(platform::TStream& Stream, int64_t Start, uint32_t Offset, int32_t Depth,
                       std::set<uint32_t>& Seen) {
  if (Depth > 3 || !Seen.insert(Offset).second) return 0;
  TIFFIFDReader r(Stream, true, Start);
  int32_t count = 0;
  if (!r.TIFFLoadIFD(0, Offset, count) || r.Truncated) return -1;
  int64_t end = int64_t(Offset) + 2 + 12 * int64_t(r.Entries.size()) + 4;
  for (const TIFFIFDEntry& e : r.Entries) {
    const int64_t bytes = int64_t(TIFFTypeSize(e.Type)) * uint32_t(e.Count);
    if (bytes > 4) end = std::max(end, int64_t(e.Value) + bytes);
    if (e.Tag == 34665 || e.Tag == 34853 || e.Tag == 40965) {
      const int64_t sub = DirectoryReach(Stream, Start, e.Value, Depth + 1, Seen);
      if (sub < 0) return -1;
      end = std::max(end, sub);
    }
  }
  if (r.TIFFFindTag(48320) >= 0)
    end = std::max(end, int64_t(uint32_t(r.TIFFGetInteger(48320, 0))) + uint32_t(r.TIFFGetInteger(48321, 0)));
  if (r.TIFFFindTag(48322) >= 0) {
    // The library's own encoder writes the planar alpha's end where its byte count belongs:
    // a "count" past the plane's offset that the structure holds, where the count read as one
    // runs past the stream (a file cut there has no end at the count either) or gives a plane
    // of one channel larger than the whole image plane. The stream's size is never the test: a
    // second file may follow.
    const int64_t at = uint32_t(r.TIFFGetInteger(48322, 0)), count = uint32_t(r.TIFFGetInteger(48323, 0));
    const int64_t imageBytes = r.TIFFFindTag(48321) >= 0 ? int64_t(uint32_t(r.TIFFGetInteger(48321, 0))) : -1;
    const bool endInCount = count > at && Holds(Stream, Start, count) &&
                            ((imageBytes >= 0 && count > imageBytes) || !Holds(Stream, Start, at + count));
    const int64_t alphaEnd = endInCount ? count : at + count;
    end = std::max(end, alphaEnd);
  }
  return end;
}

// Bytes of the HD Photo structure that starts at Start: its header and first directory, with
// all that the directory reaches. -1 when there is no such structure or the stream ends
// before it does (read, not taken from the stream's size). The position is left at its end.
int64_t HDPhotoLength(platform::TStream& Stream, int64_t Start) {
  uint8_t h[8];
  Stream.SetPosition(Start);
  if (Stream.Read(h, 8) != 8 || h[0] != 'I' || h[1] != 'I') return -1;
  const uint32_t first = uint32_t(h[4]) | uint32_t(h[5]) << 8 | uint32_t(h[6]) << 16 | uint32_t(h[7]) << 24;
  std::set<uint32_t> seen;
  const int64_t end = DirectoryReach(Stream, Start, first, 0, seen);
  if (end <= 8 || !Holds(Stream, Start, end)) return -1;
  Stream.SetPosition(Start + end);
  return end;
}

}  // namespace

bool IEWICAvailable() {
  if (!GWICAvailableKnown) {
    const bool ole = platform::OleInitialize();
    GWICAvailable = platform::CreateImagingFactory() != nullptr;
    if (ole) platform::OleUninitialize();
    GWICAvailableKnown = true;
  }
  return GWICAvailable;
}

void IEWICResetAvailable() { GWICAvailableKnown = false; }

void IEWICWriteProperty(platform::TWICPropertyBag& Bag, const std::string& Name, double Value,
                        platform::TWICVariant::TType Type) {
  platform::TWICVariant v;
  v.Type = Type;
  switch (Type) {
    case platform::TWICVariant::vtR4: v.Value = static_cast<float>(Value); break;
    case platform::TWICVariant::vtBool: v.Value = Value != 0 ? 1 : 0; break;
    case platform::TWICVariant::vtUI1: v.Value = static_cast<uint8_t>(Value); break;
    case platform::TWICVariant::vtUI2: v.Value = static_cast<uint16_t>(Value); break;
  }
  Bag.Write(Name, v);
}

// Reader ------------------------------------------------------------------------------------

TIEWICReader::TIEWICReader() : FDpiX(DefaultDpiX), FDpiY(DefaultDpiY) {
  FOleInit = platform::OleInitialize();
  FFactory = platform::CreateImagingFactory();
}

TIEWICReader::~TIEWICReader() {
  Close();
  FFactory.reset();
  if (FOleInit) platform::OleUninitialize();
}

void TIEWICReader::Close() {
  FMetadata.reset();
  FFrame.reset();
  FDecoder.reset();
  FAdapter.reset();
}

bool TIEWICReader::IsAvailable() const { return FFactory && IEWICAvailable(); }

bool TIEWICReader::Open(platform::TStream& Stream, TIEFileType FileType) {
  if (!IsAvailable()) return false;
  FStream = &Stream;
  FStreamPos = Stream.Position();
  const platform::TWICCodec decoderClass = DecoderClassOf(FileType);
  if (decoderClass == platform::TWICCodec::None) return false;
  Close();
  FAdapter = std::make_unique<platform::TWICStreamAdapter>(Stream);
  FDecoder = FFactory->CreateDecoderFromStream(FAdapter.get(), decoderClass);
  return FDecoder != nullptr;
}

void TIEWICReader::ReadFrame(int32_t Index, TIEBitmap& Bitmap, std::atomic<bool>* Abort, TIOParamsVals* Params) {
  auto fail = [&] {
    if (Abort) *Abort = true;
  };
  if (!IsAvailable() || !FDecoder || Index < 0) return fail();
  FMetadata.reset();
  FFrame = FDecoder->GetFrame(static_cast<uint32_t>(Index));
  if (!FFrame) return fail();
  FFrame->GetResolution(FDpiX, FDpiY);
  FMetadata = FFrame->GetMetadataQueryReader();
  const bool native = !Params || Params->NativePixelFormat;
  bool decoded;
  std::unique_ptr<platform::TWICBitmapSource> thumbnail;
  if (Params && Params->GetThumbnail) thumbnail = FFrame->GetThumbnail();
  decoded = DecodeSource(thumbnail ? *thumbnail : *FFrame, Bitmap, native);
  if (!decoded) fail();
  if (!Params) return;
  // The container is a TIFF structure: its first directory carries the EXIF group.
  const int64_t position = FStream->Position();
  FStream->SetPosition(FStreamPos);
  IEReadTIFFEXIF(*FStream, *Params);
  FStream->SetPosition(position);
  if (Bitmap.Width() > 0) {
    const int32_t channels = Bitmap.ChannelCount();
    Params->BitsPerSample = Bitmap.BitCount() / std::max(channels, 1);
    Params->SamplesPerPixel = channels;
  }
  Params->OriginalWidth = FrameWidth();
  Params->OriginalHeight = FrameHeight();
  Params->Width = Bitmap.Width();
  Params->Height = Bitmap.Height();
  // Resolutions come from the file: anything but a sane number counts as none.
  auto dpi = [](double V) { return std::isfinite(V) ? static_cast<int32_t>(std::trunc(std::clamp(V, 0.0, 1e9))) : 0; };
  Params->SetDpiX(dpi(FDpiX));
  Params->SetDpiY(dpi(FDpiY));
}

bool TIEWICReader::DecodeSource(platform::TWICBitmapSource& Source, TIEBitmap& Bitmap, bool Native) {
  const TWICPixelFormat frameFormat = Source.GetPixelFormat();
  TWICPixelFormat target = TWICPixelFormat::BGR24;
  TIEPixelFormat format = ie24RGB;
  for (const TReadMapping& m : kReadMappings)
    if (m.Frame == frameFormat) {
      target = Native ? m.NativeTarget : m.Target;
      format = Native ? m.NativeBitmap : m.Bitmap;
    }
  std::unique_ptr<platform::TWICFormatConverter> converter = FFactory->CreateFormatConverter();
  if (!converter || !converter->Initialize(&Source, target)) return false;
  uint32_t width = 0, height = 0;
  converter->GetSize(width, height);
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) return false;
  // Sizes come from the file: weigh them before anything is allocated. The component holds the
  // decoded rows in the frame's own format, up to 16 bytes a pixel.
  const uint32_t bits = std::max(platform::WICBitsPerPixel(target), platform::WICBitsPerPixel(frameFormat));
  const int64_t rowBytes = (int64_t(width) * bits + 7) / 8;
  if (!IEAllocationAllowed(rowBytes * int64_t(height)) || !IEAllocationAllowed(LibraryRowMemory(width)))
    return false;
  if (!Bitmap.Allocate(static_cast<int32_t>(width), static_cast<int32_t>(height), format)) return false;
  const uint32_t rowLen = static_cast<uint32_t>(Bitmap.RowLen());
  for (uint32_t y = 0; y < height; ++y) {
    auto* row = static_cast<uint8_t*>(Bitmap.ScanLine(static_cast<int32_t>(y)));
    if (!converter->CopyPixels({0, static_cast<int32_t>(y), static_cast<int32_t>(width), 1}, rowLen, rowLen, row)) {
      // The rows above stay; those not decoded are cleared rather than left as they were.
      for (uint32_t rest = y; rest < height; ++rest)
        std::memset(Bitmap.ScanLine(static_cast<int32_t>(rest)), 0, rowLen);
      return false;
    }
    // The component's CMYK runs the other way from the bitmap's.
    if (format == ieCMYK)
      for (uint32_t i = 0; i < width * 4; ++i) row[i] = static_cast<uint8_t>(255 - row[i]);
  }
  return true;
}

int32_t TIEWICReader::FrameWidth() const {
  uint32_t w = 0, h = 0;
  if (FFrame) FFrame->GetSize(w, h);
  return static_cast<int32_t>(std::min<uint32_t>(w, INT32_MAX));
}

int32_t TIEWICReader::FrameHeight() const {
  uint32_t w = 0, h = 0;
  if (FFrame) FFrame->GetSize(w, h);
  return static_cast<int32_t>(std::min<uint32_t>(h, INT32_MAX));
}

// Writer ------------------------------------------------------------------------------------

TIEWICWriter::TIEWICWriter() : FDpiX(DefaultDpiX), FDpiY(DefaultDpiY) {
  FOleInit = platform::OleInitialize();
  FFactory = platform::CreateImagingFactory();
}

TIEWICWriter::~TIEWICWriter() {
  Close();
  FFactory.reset();
  if (FOleInit) platform::OleUninitialize();
}

bool TIEWICWriter::IsAvailable() const { return FFactory != nullptr; }

bool TIEWICWriter::Open(platform::TStream& Stream, TIEFileType FileType) {
  if (!IsAvailable()) return false;
  FStream = &Stream;
  FStreamPos = Stream.Position();
  if (FileType != ioHDP) return false;
  FEncoder.reset();
  FEncoder = FFactory->CreateEncoder(platform::TWICCodec::Wmp);
  if (!FEncoder) return false;
  FAdapter = std::make_unique<platform::TWICStreamAdapter>(Stream);
  FEncoder->Initialize(FAdapter.get());
  return true;
}

bool TIEWICWriter::WriteFrame(TIEBitmap& Bitmap, TIOParamsVals* Params) {
  if (!FEncoder) return false;
  std::unique_ptr<platform::TWICBitmapFrameEncode> frame;
  std::unique_ptr<platform::TWICPropertyBag> bag;
  if (!FEncoder->CreateNewFrame(frame, bag) || !frame || !bag) return false;
  if (Params) {
    FDpiX = Params->DpiX;
    FDpiY = Params->DpiY;
    FImageQuality = Params->HDPQuality;
    FLossless = Params->HDPLossless;
  }
  // The container holds a few pixel formats: the others are written from a 24-bit copy.
  std::unique_ptr<TIEBitmap> converted;
  TIEBitmap* source = &Bitmap;
  if (WriteFormatOf(Bitmap.PixelFormat()) == TWICPixelFormat::Other) {
    converted = IEConvertedCopy(Bitmap, ie24RGB);
    if (!converted) return false;
    source = converted.get();
  }
  // A bilevel picture has no fidelity to trade: quantised, a third of its pixels flip.
  const bool bilevel = source->PixelFormat() == ie1g;
  using V = platform::TWICVariant;
  if (FImageQuality >= 0 && !bilevel) IEWICWriteProperty(*bag, "ImageQuality", FImageQuality, V::vtR4);
  IEWICWriteProperty(*bag, "Lossless", FLossless || bilevel, V::vtBool);
  IEWICWriteProperty(*bag, "HorizontalTileSlices", FHorizontalTileSlices, V::vtUI2);
  IEWICWriteProperty(*bag, "VerticalTileSlices", FVerticalTileSlices, V::vtUI2);
  IEWICWriteProperty(*bag, "FrequencyOrder", FFrequencyOrder, V::vtBool);
  IEWICWriteProperty(*bag, "TiffCompressionMethod", FTiffCompressionMethod, V::vtUI1);
  TWICPixelFormat format = WriteFormatOf(source->PixelFormat());
  const uint32_t width = static_cast<uint32_t>(source->Width()), height = static_cast<uint32_t>(source->Height());
  frame->Initialize(bag.get());
  frame->SetSize(width, height);
  frame->SetResolution(FDpiX, FDpiY);
  frame->SetPixelFormat(format);
  // Make and model go into the container's own directory (they are not an EXIF block there).
  if (Params && frame->GetMetadataQueryWriter()) {
    if (!Params->EXIFMake.empty()) frame->GetMetadataQueryWriter()->SetMetadataByName(kMakeQuery, Params->EXIFMake);
    if (!Params->EXIFModel.empty())
      frame->GetMetadataQueryWriter()->SetMetadataByName(kModelQuery, Params->EXIFModel);
  }
  const uint32_t rowLen = static_cast<uint32_t>(source->RowLen());
  // CMYK is turned back to the component's sense, as the reader turns it to ours: handed over
  // as it is, a CMYK image would come back inverted.
  std::vector<uint8_t> cmyk(source->PixelFormat() == ieCMYK ? rowLen : 0);
  for (uint32_t y = 0; y < height; ++y) {
    const auto* row = static_cast<const uint8_t*>(source->ScanLine(static_cast<int32_t>(y)));
    if (!cmyk.empty()) {
      for (uint32_t i = 0; i < rowLen; ++i) cmyk[i] = static_cast<uint8_t>(255 - row[i]);
      row = cmyk.data();
    }
    if (!frame->WritePixels(1, rowLen, rowLen, row)) return false;
  }
  return frame->Commit();
}

void TIEWICWriter::Close() {
  if (FEncoder) FEncoder->Commit();
  FEncoder.reset();
  FAdapter.reset();
}

// Entry points ------------------------------------------------------------------------------

void ReadHDPhotoStream(platform::TStream& Source, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress,
                       bool) {
  // A stream that cannot seek (a pipe) is read through a forward view, which leaves it where
  // the reader stops.
  std::unique_ptr<TIEForwardReadStream> view;
  platform::TStream& Stream = IESeekableView(Source, view);
  Report(Progress, 0);
  // Stopped by the first event (a handler that changed the picture, or the caller).
  if (Progress.Aborting && *Progress.Aborting) return;
  const int64_t start = Stream.Position();
  // The decoder is given the structure alone, measured first, whatever the stream: a pipe is
  // read no further, so that what follows stays unread, and the decoder sees the same bytes
  // from a pipe as from memory (given the rest of a stream in memory, it decoded what lay past
  // the structure). A structure that cannot be measured leaves it the whole stream.
  std::unique_ptr<platform::TMemoryStream> own;
  {
    const int64_t length = HDPhotoLength(Stream, start);
    Stream.SetPosition(start);
    if (length > 0) {
      own = std::make_unique<platform::TMemoryStream>();
      own->SetSize(length);
      own->SetSize(Stream.Read(own->Memory(), length));
      own->SetPosition(0);
    }
  }
  {
    TIEWICReader reader;
    reader.Open(own ? *own : Stream, ioHDP);
    reader.ReadFrame(Params.ImageIndex, Bitmap, Progress.Aborting, &Params);
  }
  // The stream is left where the structure ends, the next picture's place; a stream that ends
  // before it does was cut, whatever the decoder made of what it had.
  if (!(Progress.Aborting && *Progress.Aborting)) {
    const int64_t length = HDPhotoLength(Stream, start);
    if (length < 0)
      Progress.Abort();
    else
      Stream.SetPosition(start + length);
  }
  Report(Progress, 100);
}

namespace {

void WriteHDPhoto(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  if (!IEWICAvailable()) {
    Progress.Abort();
    return;
  }
  Report(Progress, 0);
  const int64_t start = Stream.Position();
  if (Progress.Aborting && *Progress.Aborting) {
    Report(Progress, 100);
    return;
  }
  bool ok = false;
  {
    TIEWICWriter writer;
    ok = writer.Open(Stream, ioHDP) && writer.WriteFrame(Bitmap, &Params);
  }
  Stream.SetPosition(start);
  // A frame the component refused leaves no file: the caller must not take it as written.
  if (!ok) {
    Progress.Abort();
    Report(Progress, 100);
    return;
  }
  // The container is a TIFF structure: the EXIF group goes into its directory. The stream is
  // then left where the picture ends, so that what is written next follows it.
  TIFFCopyEXIFTags(&Stream, &Stream, "", "", 0, Params);
  const int64_t length = HDPhotoLength(Stream, start);
  Stream.SetPosition(length > 0 ? start + length : start);
  if (length <= 0) Progress.Abort();
  Report(Progress, 100);
}

}  // namespace

void WriteHDPhotoStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params,
                        TIEProgressRec& Progress) {
  IEWriteFrame(Stream, &Bitmap, Progress,
               [&](platform::TStream& S, TIEProgressRec& R) { WriteHDPhoto(S, Bitmap, Params, R); });
}

}  // namespace imaging
