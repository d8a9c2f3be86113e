// TVoradIrIO: the non-visual component that reads and writes image files, streams and
// memory blocks. It works on one working image (its own, or one the caller attaches) and on
// its parameter record Params. Every load and save runs the shared frame around one codec;
// with AsyncMode and an attached image, operations run on I/O threads of their own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/core/ie_types.h"
#include "imaging/io/ie_format_registry.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/events.h"
#include "platform/rtl/stream.h"
#include "platform/system/sync.h"

namespace platform {
class TBitmap;
class TFont;
class TForm;
class TImage;
class TMetafile;
}  // namespace platform

namespace imaging {

class TIEBitmap;
class TIEBitmapLease;
class TIEDirectShow;
class TIEIOThread;
class TIEMask;
class TIETWainParams;
class TIEWia;
class TIEView;
class TIOParamsVals;
struct TIEPSDocumentRec;
struct TIEPDFDocumentRec;
class TIEAVIReader;

using TIEAcquireBitmapEvent = platform::TEvent<void(platform::TObject*, TIEBitmap*, bool&)>;
// Lets the application show its own parameters dialog: setting Handled skips ours.
using TIEDoPreviewsEvent = platform::TEvent<void(platform::TObject* Sender, bool& Handled)>;
// Fired with the parameters dialog before it is shown.
using TIEIOPreviewEvent = platform::TEvent<void(platform::TObject* Sender, platform::TForm* PreviewForm)>;

// Options of the parameters dialog, as bits of TVoradIrIO::PreviewsParams.
enum TIOPreviewsParamsItem : uint8_t { ioppDefaultLockPreview = 1, ioppApplyButton = 2 };

// Pages the parameters dialog offers (TVoradIrIO::DoPreviews): every page, the page of
// Params' file type, or one format's page.
enum TPreviewParams : uint16_t {
  ppALL = 1, ppAUTO = 2, ppJPEG = 4, ppTIFF = 8, ppGIF = 16, ppBMP = 32, ppPCX = 64, ppPNG = 128, ppTGA = 256,
  ppJ2000 = 512
};

enum TIEDialogsMeasureUnit : uint8_t { ieduInches, ieduCm };

// Settings of the print preview; nothing here reads them yet.
struct TIOPrintPreviewParams {
  double MarginTop = 1.0, MarginLeft = 1.0, MarginRight = 1.0, MarginBottom = 1.0;
  int32_t Position = 4;
  int32_t Size = 1;
  double Width = -1.0, Height = -1.0;
  double Gamma = 1.0;
};


// While one is alive on a thread, operations started on that thread run on it (buffer loads,
// whose memory stream ends with the call).
struct TIESynchronousScope {
  TIESynchronousScope();
  ~TIESynchronousScope();
  TIESynchronousScope(const TIESynchronousScope&) = delete;
  TIESynchronousScope& operator=(const TIESynchronousScope&) = delete;
};

class TVoradIrIO : public platform::TComponent {
  PLATFORM_CLASS(TVoradIrIO, platform::TComponent)

public:
  explicit TVoradIrIO(platform::TComponent* AOwner);
  // Without owner, working on the caller's bitmap.
  static TVoradIrIO* CreateFromBitmap(TIEBitmap* Bitmap);
  // Waits for the I/O threads first.
  ~TVoradIrIO() override;

  // --- state -----------------------------------------------------------------
  TIOParamsVals& Params() { return *FParams; }
  // The working bitmap; with a view attached, the view's present image.
  TIEBitmap* IEBitmap() {
    FollowView();
    return FIEBitmap;
  }
  void SetAttachedIEBitmap(TIEBitmap* Bitmap);
  TIEBitmap* AttachedIEBitmap() {
    FollowView();
    return FOwnsBitmap ? nullptr : FIEBitmap;
  }
  TIEView* AttachedVoradIr() const { return FAttachedVoradIr; }
  void SetAttachedVoradIr(TIEView* View);
  TColor Background() const;
  void SetBackground(TColor Value);
  bool NativePixelFormat() const { return FParams ? FParams->NativePixelFormat : false; }
  void SetNativePixelFormat(bool Value) {
    if (FParams) FParams->NativePixelFormat = Value;
  }

  // Failure / abort flag of the last operation; a caller may set it to stop a codec.
  std::atomic<bool> Aborting{false};
  // Why the last load failed when the memory budget of loads refused its picture
  // (IEGetLoadBudget), or what the budget left out of a file whose main picture loaded (the
  // layers of a document, an EXIF tag over the bounds of the tags kept without a field), or which metadata block of the last JPEG save was too large for a
  // marker (the file keeps the one it was read with); empty otherwise.
  std::string LastWarning;
  // Set by the display's own readers on components of their own that read back what this
  // process wrote (an undo snapshot's images, a layer image checked after it was written, the
  // preview of our own encoder's output): their loads run in a lifted scope of the memory
  // budget (TIELoadBudgetScope). A load another component begins meanwhile is held as any.
  bool ReadsOwnData = false;
  bool AsyncMode = false;
  bool StreamHeaders = false;
  bool AutoAdjustDPI = false;
  bool FilteredAdjustDPI = false;
  bool SimplifiedParamsDialogs = true;
  TMsgLanguage MsgLanguage = msSystem;
  TIEProgressEvent OnProgress;
  platform::TNotifyEvent OnFinishWork;

  // --- parameters dialog (ie_io_previews.cpp) --------------------------------------
  uint8_t PreviewsParams = 0;  // TIOPreviewsParamsItem bits
  TIEDoPreviewsEvent OnDoPreviews;
  TIEIOPreviewEvent OnIOPreview;
  TIEDialogsMeasureUnit DialogsMeasureUnit = ieduInches;
  TIOPrintPreviewParams PrintPreviewParams;
  platform::TFont* PreviewFont() const { return FPreviewFont.get(); }
  // Copies the font into the owned one.
  void SetPreviewFont(const platform::TFont* Font);
  // Shows the parameters dialog with the pages of Pages (TPreviewParams bits) over the
  // working image; true when the user confirmed it (or an OnDoPreviews handler took over).
  virtual bool DoPreviews(uint16_t Pages);

  // --- threads ---------------------------------------------------------------
  // Blocks until every I/O thread has ended; on the main thread it keeps running the
  // threads' synchronise calls meanwhile.
  void WaitThreads();
  bool IsInsideAsyncThreads();
  int32_t ThreadCount();

  // --- frame -----------------------------------------------------------------
  bool MakeConsistentBitmap(TIEPixelFormatSet Allowed);
  void UpdateAttachedImage();
  // The attached control's bitmap-change callback: the working bitmap follows the control's.
  void ViewBitmapChanged(platform::TObject* Sender, bool Destroying);
  // Makes sure the attached control has its window (GUI thread).
  void CreateViewHandle();
  virtual void DoProgress(platform::TObject* Sender, int32_t Percent);
  virtual void DoFinishWork();
  virtual void ApplyDPIToView();
  // With AutoAdjustDPI: resizes the image so that both resolutions become equal.
  void AdjustDPI();

  // --- general entry points ----------------------------------------------------
  virtual void LoadFromFile(const std::string& FileName);
  virtual void LoadFromFileAuto(const std::string& FileName);
  virtual void SaveToFile(const std::string& FileName);
  // Form 0 constant array, 1 hexadecimal list, 2 Base64, 3 character picture.
  virtual void SaveToText(const std::string& FileName, TIEFileType FileType, int32_t Form);
  virtual void LoadFromFileFormat(const std::string& FileName, TIEFileType FileType);
  virtual void LoadFromBuffer(const void* Buffer, int64_t Size, TIEFileType FileType);
  virtual void ParamsFromBuffer(const void* Buffer, int64_t Size, TIEFileType FileType);
  virtual void ParamsFromFile(const std::string& FileName);
  virtual void ParamsFromFileFormat(const std::string& FileName, TIEFileType FileType);
  virtual void ParamsFromStream(platform::TStream& Stream);
  virtual void ParamsFromStreamFormat(platform::TStream& Stream, TIEFileType FileType);
  virtual void LoadFromStream(platform::TStream& Stream);
  virtual void LoadFromStreamFormat(platform::TStream& Stream, TIEFileType FileType);
  virtual void SaveToStream(platform::TStream& Stream, TIEFileType FileType);

  // --- per-format operations ---------------------------------------------------
  int32_t LoadFromFileGIF(const std::string& FileName);
  int32_t LoadFromStreamGIF(platform::TStream& Stream);
  void SaveToFileGIF(const std::string& FileName);
  void SaveToStreamGIF(platform::TStream& Stream);
  void LoadFromFileDCX(const std::string& FileName);
  void LoadFromStreamDCX(platform::TStream& Stream);
  void SaveToFileDCX(const std::string& FileName);
  void SaveToStreamDCX(platform::TStream& Stream);
  void LoadFromFilePCX(const std::string& FileName);
  void LoadFromStreamPCX(platform::TStream& Stream);
  void SaveToFilePCX(const std::string& FileName);
  void SaveToStreamPCX(platform::TStream& Stream);
  int32_t LoadFromFileTIFF(const std::string& FileName);
  int32_t LoadFromStreamTIFF(platform::TStream& Stream);
  void SaveToFileTIFF(const std::string& FileName);
  void SaveToStreamTIFF(platform::TStream& Stream);
  void LoadFromFileJPEG(const std::string& FileName);
  void LoadFromStreamJPEG(platform::TStream& Stream);
  void SaveToFileJPEG(const std::string& FileName);
  void SaveToStreamJPEG(platform::TStream& Stream);
  void LoadFromFileTGA(const std::string& FileName);
  void LoadFromStreamTGA(platform::TStream& Stream);
  void SaveToFileTGA(const std::string& FileName);
  void SaveToStreamTGA(platform::TStream& Stream);
  void LoadFromFileBMP(const std::string& FileName);
  void LoadFromStreamBMP(platform::TStream& Stream);
  void SaveToFileBMP(const std::string& FileName);
  void SaveToStreamBMP(platform::TStream& Stream);
  void LoadFromFilePNG(const std::string& FileName);
  void LoadFromStreamPNG(platform::TStream& Stream);
  void SaveToFilePNG(const std::string& FileName);
  void SaveToStreamPNG(platform::TStream& Stream);
  void LoadFromFileDICOM(const std::string& FileName);
  void LoadFromStreamDICOM(platform::TStream& Stream);
  void LoadFromFileICO(const std::string& FileName);
  void LoadFromStreamICO(platform::TStream& Stream);
  void LoadFromFileCUR(const std::string& FileName);
  void LoadFromStreamCUR(platform::TStream& Stream);
  // Metafiles (ie_io_metafile.cpp), rendered at Width x Height: both positive give exactly
  // that size; a negative one follows the other in the picture's proportions; both negative
  // keep the picture's own size; sides over IEMetafileRasterLimit are scaled down. The
  // working image is filled with Background first; with WithAlpha, pixels the picture leaves
  // untouched get alpha 0.
  void ImportMetafile(const platform::TMetafile& Metafile, int32_t Width, int32_t Height, bool WithAlpha);
  void ImportMetafileFile(const std::string& FileName, int32_t Width, int32_t Height, bool WithAlpha);
  void ImportMetafileStream(platform::TStream& Stream, int32_t Width, int32_t Height, bool WithAlpha);
  // Params of the metafile at the stream's position (raises for what is no metafile).
  void MetafileParams(platform::TStream& Stream);
  void LoadFromFileViewFormat(const std::string& FileName, TIEFileType FileType);
  void LoadFromStreamViewFormat(platform::TStream& Stream, TIEFileType FileType);
  // The formats read and written by their registry row's codec alone (anymap, JPEG 2000,
  // WBMP, camera RAW, raw pixels, PSD, icon writer, PostScript, PDF, HD Photo).
  void LoadFromFileCodec(const std::string& FileName, TIEFileType FileType);
  void LoadFromStreamCodec(platform::TStream& Stream, TIEFileType FileType);
  void SaveToFileCodec(const std::string& FileName, TIEFileType FileType);
  void SaveToStreamCodec(platform::TStream& Stream, TIEFileType FileType);
  // Writes Params' resolution into the resolution resource of the APP13 marker.
  void UpdateJPEGResolution();

  // --- further formats (ie_io_more_ops.cpp) --------------------------------------
  void LoadFromFilePXM(const std::string& FileName);
  void LoadFromStreamPXM(platform::TStream& Stream);
  // The file form keeps 48-bit RGB; the stream form writes 24 bits.
  void SaveToFilePXM(const std::string& FileName);
  void SaveToStreamPXM(platform::TStream& Stream);
  void LoadFromFileWBMP(const std::string& FileName);
  void LoadFromStreamWBMP(platform::TStream& Stream);
  void SaveToFileWBMP(const std::string& FileName);
  void SaveToStreamWBMP(platform::TStream& Stream);
  // Writes the ICOSizes entries up to the first width of 0 or less (at most 16).
  void SaveToFileICO(const std::string& FileName);
  void SaveToStreamICO(platform::TStream& Stream);
  void LoadFromFileJP2(const std::string& FileName);
  void LoadFromStreamJP2(platform::TStream& Stream);
  void LoadFromFileJ2K(const std::string& FileName);
  void LoadFromStreamJ2K(platform::TStream& Stream);
  void SaveToFileJP2(const std::string& FileName);
  void SaveToStreamJP2(platform::TStream& Stream);
  void SaveToFileJ2K(const std::string& FileName);
  void SaveToStreamJ2K(platform::TStream& Stream);
  void LoadFromFileRAW(const std::string& FileName);
  void LoadFromStreamRAW(platform::TStream& Stream);
  // Raw pixels into the working bitmap's present size and pixel format.
  void LoadFromFileBMPRAW(const std::string& FileName);
  void LoadFromStreamBMPRAW(platform::TStream& Stream);
  void LoadFromFilePSD(const std::string& FileName);
  void LoadFromStreamPSD(platform::TStream& Stream);
  void SaveToFilePSD(const std::string& FileName);
  void SaveToStreamPSD(platform::TStream& Stream);
  void LoadFromFileHDP(const std::string& FileName);
  void LoadFromStreamHDP(platform::TStream& Stream);
  void SaveToFileHDP(const std::string& FileName);
  void SaveToStreamHDP(platform::TStream& Stream);
  void SaveToFilePS(const std::string& FileName);
  void SaveToStreamPS(platform::TStream& Stream);
  void SaveToFilePDF(const std::string& FileName);
  void SaveToStreamPDF(platform::TStream& Stream);
  // Finish an open multi-page document on its stream and free the stream.
  void ClosePSFile();
  void ClosePDFFile();

  // --- AVI frames (uncompressed video read from the RIFF structure) -----------------
  // The frame count, 0 (and Aborting) on failure.
  int32_t OpenAVIFile(const std::string& FileName);
  void CloseAVIFile();
  void LoadFromAVIFrame(int32_t Frame);
  // One frame (ImageIndex) of a video file: open, read, close (all on one I/O thread when
  // the load is asynchronous).
  void LoadFromFileAVI(const std::string& FileName);

  // --- addresses (ie_io_url.cpp) ----------------------------------------------------
  // Downloads an http, https or ftp address and loads it by its content.
  void LoadFromURL(const std::string& URL);
  std::string ProxyAddress;
  std::string ProxyUser;
  std::string ProxyPassword;

  // --- acquisition and attachment helpers ------------------------------------------
  // Makes Bitmap the working bitmap, freeing an owned one.
  void SetIEBitmapInternal(TIEBitmap* Bitmap);
  TIEAcquireBitmapEvent OnAcquireBitmap;
  void DoAcquireBitmap(TIEBitmap* Bitmap, bool& Handled);
  // Hands an acquired image to the component: the parameters it fills, or nil when an
  // OnAcquireBitmap handler took the image.
  TIOParamsVals* ReceiveAcquiredBitmap(TIEBitmap* Bitmap);
  void ClearAcquireFlag() { FAcquiring = false; }
  void SetBWConversionMode(uint8_t Mode);
  // A GUI-library image control whose picture bitmap becomes the working image.
  platform::TImage* AttachedTImage() const { return FAttachedTImage; }
  void SetAttachedTImage(platform::TImage* Image);
  // The GUI-library bitmap the working image lives in, nil when it lives elsewhere.
  platform::TBitmap* GetTBitmap();
  uint8_t BWConversionMode() const { return FBWConversion; }
  // The scanner settings, made with the component.
  TIETWainParams& TWainParams() { return *FTWainParams; }
  // The scanner-events object, made on first use; its progress hook reports through
  // DoProgress and asks to stop once Aborting is set.
  virtual TIEWia* GetWIAParams();
  // The video-capture wrapper, made on first use; with an attached control it notifies that
  // control's window.
  virtual TIEDirectShow* GetDShowParams();
  // Points the video wrapper's notices at the attached control's present window.
  void SyncDirectShowNotifyWindow();

  void Notification(platform::TComponent* AComponent, platform::TOperation Operation) override;

private:
  friend class TIEIOThread;

  // Post-processing steps after a reader, per format.
  enum TPost : uint8_t {
    postResolution = 1,  // resolution defaults
    postApplyDPI = 2,    // hand DpiX/DpiY to the attached view
    postAdjust = 4,      // with postResolution: the AutoAdjustDPI adjustment
    postFull = postResolution | postAdjust | postApplyDPI,
  };
  using TStreamCall = std::function<void(platform::TStream&, TIEProgressRec&)>;

  // With a view attached, the working bitmap becomes the view's present image, whether or not
  // the view has told of its change yet: an image the view freed meanwhile must never be
  // worked on.
  void FollowView();
  // Hand-off rule: true when Operation was given to an I/O thread.
  bool HandOff(std::function<void()> Operation);
  // Lists the thread and returns its turn ticket.
  uint64_t RegisterThread(TIEIOThread* Thread);
  void UnregisterThread(TIEIOThread* Thread);
  void WaitTurn(uint64_t Ticket);
  void EndTurn();
  void DoCodecProgress(platform::TObject* Sender, int32_t Percent);
  // What a load or save holds from its start to its end, events included: the working image it
  // starts on stays allocated (a handler may give the component another one, which frees one
  // of its own), and the operation stops once a handler replaced or changed it.
  TIEBitmapLease BeginOperation();
  TIEProgressRec MakeProgress();
  TIEReadFunction ReaderOf(TIEFileType FileType) const;
  TIEWriteFunction WriterOf(TIEFileType FileType) const;
  // Load frame with the file opened inside; the reader gets the file stream.
  void LoadFileFrame(const std::string& FileName, TIEFileType FileType, uint8_t Post, const TStreamCall& Read);
  // Load frame on a stream (file name "" unless given).
  void LoadStreamFrame(platform::TStream& Stream, TIEFileType FileType, uint8_t Post, const TStreamCall& Read,
                       const std::string& FileName = std::string());
  void PostLoad(uint8_t Post, const std::string& FileName, TIEFileType FileType);
  // Save frames. Keep holds the formats the writer takes as they are (empty: every format); any
  // other is written from a 24-bit copy (SavePicture), which Write reaches as SaveBitmap().
  void SaveFileFrame(const std::string& FileName, TIEFileType FileType, TIEPixelFormatSet Keep,
                     const TStreamCall& Write);
  void SaveStreamFrame(platform::TStream& Stream, TIEPixelFormatSet Keep, const TStreamCall& Write);
  // The picture a save hands its writer: the working image when Keep (empty: every format)
  // holds its format, else a 24-bit copy made in Copy. The working image itself is never
  // converted: a save leaves the caller's picture as it was, whatever its writer then does (an
  // image in a GUI-library bitmap, which cannot be converted there, is written all the same).
  // Nil when the copy cannot be made: the save then fails with Aborting, nothing written.
  TIEBitmap* SavePicture(TIEPixelFormatSet Keep, std::unique_ptr<TIEBitmap>& Copy);
  // The formats most writers take as they are: others are written from a 24-bit copy.
  static TIEPixelFormatSet Save24Formats() { return TIEPixelFormatSet{ie24RGB, ie1g}; }
  // The picture the running save's writer writes from.
  TIEBitmap& SaveBitmap() { return FSaveBitmap ? *FSaveBitmap : *FIEBitmap; }
  // The 12-byte stream header around Write.
  void AdoptTIFFMask(TIEBitmap& Read, TIEMask*& Mask);
  void WriteWithHeader(platform::TStream& Stream, const char* Tag, bool OnlyWhenOk, const TStreamCall& Write,
                       TIEProgressRec& Progress);
  void PrepareJPEGMetadata();
  // A file or stream saver by id; false when this component has none for the id.
  bool SaveFileById(const std::string& FileName, TIEFileType FileType);
  bool LoadFileById(const std::string& FileName, TIEFileType FileType, bool FromFormat);
  bool LoadStreamById(platform::TStream& Stream, TIEFileType FileType, bool FromFormat);
  void LoadFileGeneric(const std::string& FileName, TIEFileFormatInfo& Row, bool CatchReader);
  void LoadStreamGeneric(platform::TStream& Stream, TIEFileFormatInfo& Row);
  void ParamsFromStreamId(platform::TStream& Stream, TIEFileType FileType);
  void Fail();
  // Runs Read under the memory budget of loads: a picture over it fails the load with LastWarning
  // (and the result False); a part of the file it left out while the rest loaded is told in
  // LastWarning alone. Not held at all while ReadsOwnData is set.
  bool ReadUnderBudget(const std::function<void()>& Read);
  // From an I/O thread with a parented control attached, a message to the control carries the
  // call to the GUI thread; False when the caller must do it itself.
  bool PostToView(uint32_t Message, uintptr_t Param);
  // Frames of the further formats (ie_io_more_ops.cpp).
  void LoadFileWith(const std::string& FileName, TIEFileType FileType, uint8_t Steps);
  // The PSD reader and writer with the attached view's layers (ie_io_more_ops.cpp).
  void ReadPSDWithLayers(platform::TStream& Stream, TIEProgressRec& Progress);
  void WritePSDWithLayers(platform::TStream& Stream, TIEProgressRec& Progress);
  void LoadStreamWith(platform::TStream& Stream, TIEFileType FileType, uint8_t Steps);
  // The frame read of LoadFromAVIFrame on the reader that was open when it was asked for.
  void ReadAVIFrame(const std::shared_ptr<TIEAVIReader>& Reader, int32_t Frame);
  // Formats outside Keep (empty: none) are written from a 24-bit copy.
  void SaveFileWith(const std::string& FileName, TIEFileType FileType, TIEWriteFunction Write,
                    TIEPixelFormatSet Keep);
  void SaveStreamWith(platform::TStream& Stream, TIEWriteFunction Write, TIEPixelFormatSet Keep);

  std::unique_ptr<TIOParamsVals> FParams;
  TIEBitmap* FIEBitmap = nullptr;
  // Set by a save frame for the length of its writer (SaveBitmap).
  TIEBitmap* FSaveBitmap = nullptr;
  bool FOwnsBitmap = true;
  // Set when a handler of the running operation gave the component another image.
  bool FImageReplaced = false;
  TIEView* FAttachedVoradIr = nullptr;
  void* FViewCallbackHandle = nullptr;
  TColor FBackground = 0;

  platform::TCriticalSection FThreadsLock;
  platform::TEventObject FThreadsFinished{false, false};
  std::vector<TIEIOThread*> FThreads;
  // The operations of I/O threads share the working bitmap and Params: they take turns, in
  // the order they were started (a thread's ticket is given when it registers).
  std::mutex FTurnLock;
  std::condition_variable FTurnChanged;
  uint64_t FNextTicket = 0;
  uint64_t FServing = 0;

  bool FAcquiring = false;
  platform::TImage* FAttachedTImage = nullptr;
  uint8_t FBWConversion = 1;
  std::unique_ptr<TIEPSDocumentRec> FPSDocument;
  std::unique_ptr<platform::TStream> FPSStream;
  std::unique_ptr<TIEPDFDocumentRec> FPDFDocument;
  std::unique_ptr<platform::TStream> FPDFStream;
  // Shared with a frame read handed to an I/O thread, which may outlive CloseAVIFile.
  std::shared_ptr<TIEAVIReader> FAVI;
  std::unique_ptr<platform::TFont> FPreviewFont;
  std::unique_ptr<TIETWainParams> FTWainParams;
  std::unique_ptr<TIEWia> FWia;
  std::unique_ptr<TIEDirectShow> FDShow;
};

// Largest side of a rendered metafile, in pixels (8000).
extern int32_t IEMetafileRasterLimit;
// Renders the metafile into Target as TVoradIrIO::ImportMetafile does; false when it has no
// size or the pixels cannot be had.
bool IERenderMetafile(const platform::TMetafile& Metafile, TIEBitmap& Target, int32_t Width, int32_t Height,
                      TColor Background, bool WithAlpha);
// The registry rows' reader of both metafile formats: the picture at its own size over white,
// with alpha (Preview: Params only).
void IEReadMetafileEntry(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                         TIEProgressRec& Progress);

// The built-in file type of an extension (with or without its dot), 0 when none.
TIEFileType IEFindFileTypeByExt(const std::string& Ext);
// Appends "<date> <time> : <message>" to IEIODebugLogFile when it is set.
extern std::string IEIODebugLogFile;
void IEIODebugLog(const std::string& Message);

}  // namespace imaging
