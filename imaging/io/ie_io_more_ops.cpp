// The further per-format operations of TVoradIrIO (anymap, WBMP, icon, JPEG 2000, camera
// RAW, raw pixels, PSD, HD Photo, PostScript, PDF), the AVI frames and the acquisition and
// attachment helpers. Each load and save runs the shared frame around its codec.
#include <algorithm>
#include <fstream>
#include <memory>

#include "imaging/codecs/avi_frames.h"
#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/codecs/pdf/pdf_writer.h"
#include "imaging/codecs/psd_codec.h"
#include "imaging/codecs/ps_writer.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/core/ie_routines.h"
#include "imaging/core/services/ie_display_services.h"
#include "imaging/core/view/ie_layer.h"
#include "imaging/core/view/ie_view.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/core/services/ie_display_values.h"
#include "imaging/formats/ie_formats_services.h"
#include "imaging/io/ie_format_registry.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "platform/graphics/colors.h"
#include "platform/gui/picture_controls.h"
#include "platform/rtl/datetime.h"

namespace imaging {

std::string IEIODebugLogFile;

// Load frame around the registry row's reader with the given finishing steps.
void TVoradIrIO::LoadFileWith(const std::string& FileName, TIEFileType FileType, uint8_t Steps) {
  TIEReadFunction read = ReaderOf(FileType);
  if (!read) return Fail();
  LoadFileFrame(FileName, FileType, Steps,
                [&](platform::TStream& S, TIEProgressRec& R) { read(S, *FIEBitmap, *FParams, false, R); });
}

void TVoradIrIO::LoadStreamWith(platform::TStream& Stream, TIEFileType FileType, uint8_t Steps) {
  TIEReadFunction read = ReaderOf(FileType);
  if (!read) return Fail();
  LoadStreamFrame(Stream, FileType, Steps,
                  [&](platform::TStream& S, TIEProgressRec& R) { read(S, *FIEBitmap, *FParams, false, R); });
}

void TVoradIrIO::SaveFileWith(const std::string& FileName, TIEFileType FileType, TIEWriteFunction Write,
                              TIEPixelFormatSet Keep) {
  if (!Write) return Fail();
  SaveFileFrame(FileName, FileType, Keep,
                [&](platform::TStream& S, TIEProgressRec& R) { Write(S, SaveBitmap(), *FParams, R); });
}

void TVoradIrIO::SaveStreamWith(platform::TStream& Stream, TIEWriteFunction Write, TIEPixelFormatSet Keep) {
  if (!Write) return Fail();
  SaveStreamFrame(Stream, Keep,
                  [&](platform::TStream& S, TIEProgressRec& R) { Write(S, SaveBitmap(), *FParams, R); });
}

namespace {
const TIEPixelFormatSet kKeep24And1{ie24RGB, ie1g};
// The empty set keeps every pixel format.
const TIEPixelFormatSet kKeepAll;
}  // namespace

// --- anymap --------------------------------------------------------------------------

void TVoradIrIO::LoadFromFilePXM(const std::string& FileName) {
  if (HandOff([=, this] { LoadFromFilePXM(FileName); })) return;
  LoadFileWith(FileName, ioPXM, postResolution | postAdjust);
}

void TVoradIrIO::LoadFromStreamPXM(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { LoadFromStreamPXM(Stream); })) return;
  LoadStreamWith(Stream, ioPXM, postResolution | postAdjust);
}

void TVoradIrIO::SaveToFilePXM(const std::string& FileName) {
  if (HandOff([=, this] { SaveToFilePXM(FileName); })) return;
  SaveFileWith(FileName, ioPXM, WriterOf(ioPXM), TIEPixelFormatSet{ie24RGB, ie1g, ieRGB48});
}

void TVoradIrIO::SaveToStreamPXM(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { SaveToStreamPXM(Stream); })) return;
  SaveStreamWith(Stream, WriterOf(ioPXM), kKeep24And1);
}

// --- WBMP ----------------------------------------------------------------------------

void TVoradIrIO::LoadFromFileWBMP(const std::string& FileName) {
  if (HandOff([=, this] { LoadFromFileWBMP(FileName); })) return;
  LoadFileWith(FileName, ioWBMP, postResolution);
}

void TVoradIrIO::LoadFromStreamWBMP(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { LoadFromStreamWBMP(Stream); })) return;
  LoadStreamWith(Stream, ioWBMP, postResolution);
}

void TVoradIrIO::SaveToFileWBMP(const std::string& FileName) {
  if (HandOff([=, this] { SaveToFileWBMP(FileName); })) return;
  SaveFileWith(FileName, ioWBMP, WriterOf(ioWBMP), kKeep24And1);
}

void TVoradIrIO::SaveToStreamWBMP(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { SaveToStreamWBMP(Stream); })) return;
  SaveStreamWith(Stream, WriterOf(ioWBMP), kKeep24And1);
}

// --- icon ----------------------------------------------------------------------------

void TVoradIrIO::SaveToFileICO(const std::string& FileName) {
  if (HandOff([=, this] { SaveToFileICO(FileName); })) return;
  SaveFileWith(FileName, ioICO, WriteICOStream, kKeep24And1);
}

void TVoradIrIO::SaveToStreamICO(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { SaveToStreamICO(Stream); })) return;
  SaveStreamWith(Stream, WriteICOStream, kKeep24And1);
}

// --- JPEG 2000 -----------------------------------------------------------------------

void TVoradIrIO::LoadFromFileJP2(const std::string& FileName) {
  if (HandOff([=, this] { LoadFromFileJP2(FileName); })) return;
  LoadFileWith(FileName, ioJP2, postResolution | postAdjust | postApplyDPI);
}

void TVoradIrIO::LoadFromStreamJP2(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { LoadFromStreamJP2(Stream); })) return;
  LoadStreamWith(Stream, ioJP2, postResolution | postAdjust | postApplyDPI);
}

void TVoradIrIO::LoadFromFileJ2K(const std::string& FileName) {
  if (HandOff([=, this] { LoadFromFileJ2K(FileName); })) return;
  LoadFileWith(FileName, ioJ2K, postResolution | postAdjust | postApplyDPI);
}

void TVoradIrIO::LoadFromStreamJ2K(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { LoadFromStreamJ2K(Stream); })) return;
  LoadStreamWith(Stream, ioJ2K, postResolution | postAdjust | postApplyDPI);
}

void TVoradIrIO::SaveToFileJP2(const std::string& FileName) {
  if (HandOff([=, this] { SaveToFileJP2(FileName); })) return;
  SaveFileWith(FileName, ioJP2, IEWriteJP2Entry, kKeep24And1);
}

void TVoradIrIO::SaveToStreamJP2(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { SaveToStreamJP2(Stream); })) return;
  SaveStreamWith(Stream, IEWriteJP2Entry, kKeep24And1);
}

void TVoradIrIO::SaveToFileJ2K(const std::string& FileName) {
  if (HandOff([=, this] { SaveToFileJ2K(FileName); })) return;
  SaveFileWith(FileName, ioJ2K, IEWriteJ2KEntry, kKeep24And1);
}

void TVoradIrIO::SaveToStreamJ2K(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { SaveToStreamJ2K(Stream); })) return;
  SaveStreamWith(Stream, IEWriteJ2KEntry, kKeep24And1);
}

// --- camera RAW, raw pixels ----------------------------------------------------------

namespace {
// A row added from outside for the "RAW" extension takes the load over.
TIEFileType RAWPlugin() {
  TIEFileFormatInfo* row = IEFileFormatGetFromExt("RAW");
  return row && row->FileType != ioRAW ? row->FileType : ioUnknown;
}
}  // namespace

void TVoradIrIO::LoadFromFileRAW(const std::string& FileName) {
  if (HandOff([=, this] { LoadFromFileRAW(FileName); })) return;
  if (TIEFileType plugin = RAWPlugin(); plugin != ioUnknown) {
    TIEWideFileStream fs(FileName, platform::fmOpenRead | platform::fmShareDenyWrite);
    LoadFromStreamFormat(fs, plugin);
    FParams->FileName = FileName;
    return;
  }
  LoadFileWith(FileName, ioRAW, postResolution | postAdjust | postApplyDPI);
}

void TVoradIrIO::LoadFromStreamRAW(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { LoadFromStreamRAW(Stream); })) return;
  if (TIEFileType plugin = RAWPlugin(); plugin != ioUnknown) return LoadFromStreamFormat(Stream, plugin);
  LoadStreamWith(Stream, ioRAW, postResolution | postAdjust | postApplyDPI);
}

void TVoradIrIO::LoadFromFileBMPRAW(const std::string& FileName) {
  if (FileName.empty()) return;
  if (HandOff([=, this] { LoadFromFileBMPRAW(FileName); })) return;
  LoadFileWith(FileName, ioBMPRAW, 0);
}

void TVoradIrIO::LoadFromStreamBMPRAW(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { LoadFromStreamBMPRAW(Stream); })) return;
  LoadStreamWith(Stream, ioBMPRAW, 0);
}

// --- PSD, HD Photo -------------------------------------------------------------------

namespace {

// Copies the layers read from a document into the view: over its layers from layer 0 when
// Replace, else from a new layer on. A document whose first layer is not at the origin gets
// a background layer of the image's size below it. The view's updates run user events, which
// may remove layers: False once a layer added is not there to take its document layer.
bool PlacePSDLayers(TIEViewHost& View, TIEPSDLayers& Layers, bool Replace, int32_t Width, int32_t Height,
                    TColor Background) {
  int32_t index;
  if (Replace) {
    View.RemoveExtraLayers();
    index = 0;
  } else {
    index = View.AddLayer();
  }
  // The layer added last, unless an update's handler took it away.
  auto added = [&View](int32_t Index) {
    return Index >= 0 && Index < View.LayersCount() ? View.GetLayer(Index) : nullptr;
  };
  if (Layers[0]->PosX != 0 || Layers[0]->PosY != 0) {
    TIELayer* l = added(index);
    if (!l) return false;
    l->SetDefaults();
    if (!l->Bitmap->Allocate(std::max(Width, 1), std::max(Height, 1), ie24RGB)) return false;
    l->Bitmap->Fill(double(platform::ColorToRGB(Background)));
    l->Bitmap->RemoveAlphaChannel();
    index = View.AddLayer();
  }
  for (size_t i = 0; i < Layers.size(); ++i) {
    if (i > 0) index = View.AddLayer();
    TIELayer* l = added(index);
    if (!l) return false;
    const bool showBox = l->ShowBox, locked = l->Locked;
    if (!l->Assign(Layers[i].get())) return false;
    // Layer 0 stays the fixed base of the view.
    if (index == 0) {
      l->ShowBox = showBox;
      l->Locked = locked;
    }
  }
  return true;
}

}  // namespace

// With PSDLoadLayers and an attached view the document's layers become the view's layers;
// otherwise the merged image is read.
void TVoradIrIO::LoadFromFilePSD(const std::string& FileName) {
  if (HandOff([=, this] { LoadFromFilePSD(FileName); })) return;
  LoadFileFrame(FileName, ioPSD, postResolution | postAdjust | postApplyDPI,
                [&](platform::TStream& S, TIEProgressRec& R) { ReadPSDWithLayers(S, R); });
}

void TVoradIrIO::LoadFromStreamPSD(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { LoadFromStreamPSD(Stream); })) return;
  LoadStreamFrame(Stream, ioPSD, postResolution | postAdjust | postApplyDPI,
                  [&](platform::TStream& S, TIEProgressRec& R) { ReadPSDWithLayers(S, R); });
}

void TVoradIrIO::ReadPSDWithLayers(platform::TStream& Stream, TIEProgressRec& Progress) {
  auto* view = dynamic_cast<TIEViewHost*>(FAttachedVoradIr);
  if (!view || !FParams->PSDLoadLayers) {
    ReadPSDStream(Stream, *FIEBitmap, *FParams, false, Progress);
    return;
  }
  // The view's layers go before the document is read: a document without layers replaces them
  // with its picture in layer 0 as one with layers does, rather than drawing into the current
  // layer and leaving the old document's layers to be saved with it.
  if (FParams->PSDReplaceLayers) {
    view->RemoveExtraLayers();
    FollowView();
  }
  TIEPSDLayers layers;
  ReadPSDStream(Stream, *FIEBitmap, *FParams, false, Progress, &layers, true);
  if (Progress.Aborting && *Progress.Aborting) return;
  if (!layers.empty() && !PlacePSDLayers(*view, layers, FParams->PSDReplaceLayers, FParams->Width,
                                         FParams->Height, FAttachedVoradIr->Background()))
    Progress.Abort();
}

// With an attached view the view's layers are written, with their merge as the merged image
// in layer 0's pixel format; otherwise the working bitmap alone.
void TVoradIrIO::SaveToFilePSD(const std::string& FileName) {
  if (HandOff([=, this] { SaveToFilePSD(FileName); })) return;
  SaveFileFrame(FileName, ioPSD, TIEPixelFormatSet(),
                [&](platform::TStream& S, TIEProgressRec& R) { WritePSDWithLayers(S, R); });
}

void TVoradIrIO::SaveToStreamPSD(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { SaveToStreamPSD(Stream); })) return;
  SaveStreamFrame(Stream, TIEPixelFormatSet(),
                  [&](platform::TStream& S, TIEProgressRec& R) { WritePSDWithLayers(S, R); });
}

void TVoradIrIO::WritePSDWithLayers(platform::TStream& Stream, TIEProgressRec& Progress) {
  auto* view = dynamic_cast<TIEViewHost*>(FAttachedVoradIr);
  if (!view) {
    WritePSDStream(Stream, *FIEBitmap, *FParams, Progress);
    return;
  }
  TIEBitmap merged;
  if (!view->RenderLayersTo(&merged)) return Progress.Abort();
  const TIEPixelFormat base = view->GetLayer(0)->Bitmap->PixelFormat();
  if (merged.PixelFormat() != base && !merged.SetPixelFormat(base)) return Progress.Abort();
  std::vector<TIELayer*> layers;
  // The writer reads the layers' images after its events: a handler that removes a layer has
  // its image freed once the write has ended, and one that changes the layers or an image fails
  // the save (its layer records were written from the images as they were).
  std::vector<TIEBitmap*> images;
  std::vector<std::unique_ptr<TIEBitmapLease>> leases;
  std::vector<TIEBitmapGuard> guards;
  for (int32_t i = 0; i < view->LayersCount(); ++i) {
    TIELayer* l = view->GetLayer(i);
    layers.push_back(l);
    images.push_back(l->Bitmap);
    leases.push_back(std::make_unique<TIEBitmapLease>(l->Bitmap));
    guards.push_back(TIEBitmapGuard{l->Bitmap});
  }
  const TIEView* attached = FAttachedVoradIr;
  WritePSDStream(Stream, merged, *FParams, Progress, layers);
  // A view freed meanwhile is not asked.
  bool kept = FAttachedVoradIr == attached && view->LayersCount() == int32_t(images.size());
  for (size_t i = 0; kept && i < images.size(); ++i)
    kept = view->GetLayer(int32_t(i))->Bitmap == images[i] && !guards[i].Changed();
  if (!kept) Progress.Abort();
}

void TVoradIrIO::LoadFromFileHDP(const std::string& FileName) {
  if (HandOff([=, this] { LoadFromFileHDP(FileName); })) return;
  LoadFileWith(FileName, ioHDP, postResolution | postAdjust | postApplyDPI);
}

void TVoradIrIO::LoadFromStreamHDP(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { LoadFromStreamHDP(Stream); })) return;
  LoadStreamWith(Stream, ioHDP, postResolution | postAdjust | postApplyDPI);
}

void TVoradIrIO::SaveToFileHDP(const std::string& FileName) {
  if (HandOff([=, this] { SaveToFileHDP(FileName); })) return;
  SaveFileWith(FileName, ioHDP, IEWriteHDPEntry, kKeepAll);
}

void TVoradIrIO::SaveToStreamHDP(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { SaveToStreamHDP(Stream); })) return;
  SaveStreamWith(Stream, IEWriteHDPEntry, kKeepAll);
}

// --- PostScript, PDF -----------------------------------------------------------------

void TVoradIrIO::SaveToFilePS(const std::string& FileName) {
  if (HandOff([=, this] { SaveToFilePS(FileName); })) return;
  SaveFileWith(FileName, ioPS, WritePSStream, kKeep24And1);
}

void TVoradIrIO::SaveToStreamPS(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { SaveToStreamPS(Stream); })) return;
  SaveStreamWith(Stream, WritePSStream, kKeep24And1);
}

void TVoradIrIO::SaveToFilePDF(const std::string& FileName) {
  if (HandOff([=, this] { SaveToFilePDF(FileName); })) return;
  SaveFileWith(FileName, ioPDF, WritePDFStream, kKeep24And1);
}

void TVoradIrIO::SaveToStreamPDF(platform::TStream& Stream) {
  if (HandOff([this, &Stream] { SaveToStreamPDF(Stream); })) return;
  SaveStreamWith(Stream, WritePDFStream, kKeep24And1);
}

void TVoradIrIO::ClosePSFile() {
  if (FPSDocument && FPSStream) IEPSClose(FPSDocument, *FPSStream);
  FPSDocument.reset();
  FPSStream.reset();
}

void TVoradIrIO::ClosePDFFile() {
  if (FPDFDocument && FPDFStream && !IEPDFClose(FPDFDocument, *FPDFStream, *FParams)) Aborting = true;
  FPDFDocument.reset();
  FPDFStream.reset();
}

// --- AVI frames ----------------------------------------------------------------------

int32_t TVoradIrIO::OpenAVIFile(const std::string& FileName) {
  Aborting = false;
  CloseAVIFile();
  FParams->AVIFrameCount = 0;
  FParams->FileName = FileName;
  FParams->FileType = 0;
  auto reader = std::make_unique<TIEAVIReader>();
  bool ok = false;
  try {
    ok = reader->Open(std::make_unique<TIEWideFileStream>(FileName, platform::fmOpenRead | platform::fmShareDenyWrite));
  } catch (const platform::Exception&) {
    ok = false;
  }
  if (!ok) {
    Aborting = true;
    return 0;
  }
  FAVI = std::shared_ptr<TIEAVIReader>(std::move(reader));
  FParams->AVIFrameCount = FAVI->FrameCount();
  FParams->AVIFrameDelay = FAVI->FrameDelay();
  return FAVI->FrameCount();
}

void TVoradIrIO::CloseAVIFile() { FAVI.reset(); }

void TVoradIrIO::LoadFromAVIFrame(int32_t Frame) {
  // The thread keeps the reader: the caller may close the file as soon as this returns.
  std::shared_ptr<TIEAVIReader> reader = FAVI;
  if (HandOff([=, this] { ReadAVIFrame(reader, Frame); })) return;
  ReadAVIFrame(reader, Frame);
}

void TVoradIrIO::ReadAVIFrame(const std::shared_ptr<TIEAVIReader>& Reader, int32_t Frame) {
  Aborting = true;
  try {
    if (Reader && Frame >= 0 && Frame < Reader->FrameCount() && MakeConsistentBitmap(TIEPixelFormatSet())) {
      int32_t bits = 0;
      bool read = false;
      if (ReadUnderBudget([&] { read = Reader->ReadFrame(Frame, *FIEBitmap, bits); }) && read) {
        Aborting = false;
        FParams->AVIFrameCount = Reader->FrameCount();
        FParams->AVIFrameDelay = Reader->FrameDelay();
        if (bits == 1 || bits == 4 || bits == 8) {
          FParams->BitsPerSample = bits;
          FParams->SamplesPerPixel = 1;
        } else if (bits == 15) {
          FParams->BitsPerSample = 5;
          FParams->SamplesPerPixel = 3;
        } else {
          FParams->BitsPerSample = 8;
          FParams->SamplesPerPixel = 3;
        }
        FParams->SetDpiX(DefaultDpiX);
        FParams->SetDpiY(DefaultDpiY);
        FParams->Width = FIEBitmap->Width();
        FParams->Height = FIEBitmap->Height();
        FParams->OriginalWidth = FIEBitmap->Width();
        FParams->OriginalHeight = FIEBitmap->Height();
        FParams->FreeColorMap();
        UpdateAttachedImage();
      }
    }
  } catch (...) {
    DoFinishWork();
    throw;
  }
  DoFinishWork();
}

// One frame of a video file: open, read the frame ImageIndex, close.
void TVoradIrIO::LoadFromFileAVI(const std::string& FileName) {
  // Open, read and close run on one thread, so that Params is never written from two.
  if (HandOff([=, this] { LoadFromFileAVI(FileName); })) return;
  OpenAVIFile(FileName);
  if (!Aborting) LoadFromAVIFrame(FParams->ImageIndex);
  else DoFinishWork();
  CloseAVIFile();
  FParams->FileName = FileName;
  FParams->FileType = ioAVI;
}

// --- acquisition and attachment --------------------------------------------------------

void TVoradIrIO::DoAcquireBitmap(TIEBitmap* Bitmap, bool& Handled) {
  if (OnAcquireBitmap.Assigned()) OnAcquireBitmap(this, Bitmap, Handled);
}

TIOParamsVals* TVoradIrIO::ReceiveAcquiredBitmap(TIEBitmap* Bitmap) {
  if (!Bitmap || !MakeConsistentBitmap(TIEPixelFormatSet())) return nullptr;
  bool handled = false;
  DoAcquireBitmap(Bitmap, handled);
  if (handled) return nullptr;
  // A copy that cannot be made receives nothing: the working image stays as it was.
  if (!FIEBitmap->Assign(Bitmap)) {
    Aborting = true;
    return nullptr;
  }
  if (AutoAdjustDPI) AdjustDPI();
  UpdateAttachedImage();
  return FParams.get();
}

void TVoradIrIO::SetBWConversionMode(uint8_t Mode) {
  FBWConversion = Mode;
  if (FIEBitmap) FIEBitmap->BWConversion = Mode;
}

// The image control it has already (none, with a view attached) changes nothing: the component
// keeps the view and goes on hearing of its image changes (a layer the view removes frees its
// image), as SetAttachedIEBitmap(nil) does.
void TVoradIrIO::SetAttachedTImage(platform::TImage* Image) {
  if (FAttachedTImage == Image) return;
  if (FAttachedVoradIr && FViewCallbackHandle) {
    FAttachedVoradIr->RemoveBitmapChangeEvent(FViewCallbackHandle);
    FViewCallbackHandle = nullptr;
  }
  if (FAttachedTImage) FAttachedTImage->RemoveFreeNotification(this);
  FAttachedTImage = Image;
  if (!Image) {
    FIEBitmap->FreeImage(true);
    return;
  }
  // The wrapper is an image of our own: a view's image or a caller's is never turned into one.
  if (!FOwnsBitmap) SetIEBitmapInternal(nullptr);
  FIEBitmap->WrapTBitmap(Image->Picture()->Bitmap(), true);
  Image->FreeNotification(this);
  if (FAttachedVoradIr) {
    FAttachedVoradIr->RemoveFreeNotification(this);
    FAttachedVoradIr = nullptr;
  }
}

platform::TBitmap* TVoradIrIO::GetTBitmap() {
  if (FIEBitmap && FIEBitmap->Location() == ieTBitmap) return FIEBitmap->GetTBitmap();
  return nullptr;
}

// --- module routines -------------------------------------------------------------------

TIEFileType IEFindFileTypeByExt(const std::string& Ext) {
  TIEFileFormatInfo* row = IEFileFormatGetFromExt(Ext);
  return row ? row->FileType : ioUnknown;
}

void IEIODebugLog(const std::string& Message) {
  if (IEIODebugLogFile.empty()) return;
  std::ofstream f(IEIODebugLogFile, std::ios::app | std::ios::binary);
  if (!f) return;
  const platform::TDateTime now = platform::Now();
  f << platform::FormatDateTime("yyyy-mm-dd", now) << ' ' << platform::FormatDateTime("hh:nn:ss", now) << " : "
    << Message << "\r\n";
  f.flush();
}

}  // namespace imaging
