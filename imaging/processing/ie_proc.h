// TVoradIrProc: the non-visual component that applies image operations to one working
// image (its own, an attached TIEBitmap, the image of an attached view or the bitmap of an
// attached TImage), with the pixel-format gate, the work area, the operation frame, undo
// and redo, and the colour operations.
#pragma once

#include <atomic>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/ie_types.h"
#include "platform/graphics/gdi_types.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/events.h"

namespace platform {
class TBitmap;
class TFont;
class TForm;
class TImage;
class TMemoryStream;
class TStream;
struct TPoint;
}  // namespace platform

namespace imaging {

class TIEBitmap;
class TIEBitmapLease;
class TIEMask;
class TIEView;
class TIEViewHost;

enum TIEUndoSource : uint8_t {
  ieuUnknown = 0,
  ieuImage = 1,
  ieuSelection = 2,
  ieuObject = 3,
  ieuLayer = 4,
  ieuFullLayer = 5,
  ieuObjectsAndLayers = 6,
};

enum TPRPreviewsParamsItems : uint8_t {
  prppDefaultLockPreview,
  prppShowResetButton,
  prppHardReset,
  prppResetSelectedTab,
};
using TPRPreviewsParams = platform::TSet<TPRPreviewsParamsItems>;

using TIESaveUndoEvent = platform::TEvent<void(platform::TObject*, TIEUndoSource)>;

// Reads a stream undo record (any kind but ieuImage) back into View, as Undo and Redo do:
// the selection, the vector objects, the layers matched by identifier, or objects and layers.
// Unreadable records leave what they could not read as it was.
void IERestoreUndoRecord(TIEViewHost& View, TIEUndoSource Kind, platform::TStream& Stream);
using TIEPreviewEvent = platform::TEvent<void(platform::TObject*, platform::TForm*)>;

// Preferred conversions of the format gate, 7 per working format (ieNull fills the rest).
extern const TIEPixelFormat IEFormatPreferences[IEPixelFormatCount][7];

class TVoradIrProc : public platform::TComponent {
  PLATFORM_CLASS(TVoradIrProc, platform::TComponent)

public:
  // AutoUndo starts as (AOwner != nullptr).
  explicit TVoradIrProc(platform::TComponent* AOwner);
  ~TVoradIrProc() override;

  // --- attachment -----------------------------------------------------------------
  void SetAttachedIEBitmap(TIEBitmap* Bitmap);
  // The working image; with a view attached, the view's present image.
  TIEBitmap* AttachedIEBitmap() {
    FollowView();
    return FIEBitmap;
  }
  TIEView* AttachedVoradIr() const { return FAttachedVoradIr; }
  void SetAttachedVoradIr(TIEView* View);
  platform::TImage* AttachedTImage() const { return FAttachedTImage; }
  void SetAttachedTImage(platform::TImage* Image);
  TColor GetBackground() const;
  void SetBackground(TColor Value);
  TPRPreviewsParams GetPreviewsParams() const { return FPreviewsParams; }
  void SetPreviewsParams(TPRPreviewsParams Value) { FPreviewsParams = Value; }
  platform::TFont* PreviewFont() const { return FPreviewFont.get(); }
  void SetPreviewFont(platform::TFont* Font);
  int32_t UndoLimit() const { return FUndoLimit; }
  void SetUndoLimit(int32_t Value) { FUndoLimit = Value; }
  TIELocation UndoLocation() const { return FUndoLocation; }

  // --- frame ----------------------------------------------------------------------
  // False when there is no working image or its format is refused; a conversion to an
  // accepted format whose pixels cannot be had raises EOutOfMemory, the image as it was.
  bool PrepareImage(TIEPixelFormatSet Formats);
  bool AcceptPixelFormat(TIEPixelFormatSet Formats);
  // Exclusive bounds; True when the attached view has a selection.
  virtual bool GetWorkArea(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, const platform::TPoint*& Polygon,
                           int32_t& PointCount, TIEMask*& Mask);
  bool BeginOperation(TIEPixelFormatSet Formats, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2,
                      const std::string& Caption, TIEBitmap*& Bitmap, TIEMask*& Mask);
  void EndOperation(TIEBitmap* Bitmap, TIEMask* Mask);
  // An operation left by a raise (a handler's, to cancel) between BeginOperation and
  // EndOperation: a selection copy it took is freed, nothing written back and no event fired.
  void DiscardOperationCopy(TIEBitmap* Bitmap);
  void Update();
  virtual void DoFinishWork();

  // --- undo and redo ----------------------------------------------------------------
  virtual bool CanUndo() const { return !FUndo.Objects.empty(); }
  virtual bool CanRedo() const { return !FRedo.Objects.empty(); }
  virtual int32_t UndoCount() const { return int32_t(FUndo.Objects.size()); }
  virtual int32_t RedoCount() const { return int32_t(FRedo.Objects.size()); }
  // Index 0 is the newest entry; out of range gives "".
  virtual std::string GetRedoCaption(int32_t Index) const;
  virtual std::string GetUndoCaption(int32_t Index) const;
  virtual void SaveUndo(TIEUndoSource Source = ieuImage);
  virtual void SaveUndoCaptioned(const std::string& Caption, TIEUndoSource Source = ieuImage);
  virtual void DiscardNewestUndo();
  virtual void ClearAllUndo();
  virtual void Undo(bool AddRedo = false) { UndoAt(0, AddRedo); }
  virtual void UndoAt(int32_t Index, bool AddRedo = false);
  virtual void SaveRedo(TIEUndoSource Source = ieuImage);
  virtual void SaveRedoCaptioned(const std::string& Caption, TIEUndoSource Source = ieuImage);
  virtual void ClearAllRedo();
  virtual void DiscardNewestRedo();
  virtual void Redo() { RedoAt(0); }
  virtual void RedoAt(int32_t Index);
  // Index 0 is the OLDEST entry here; ieuUnknown out of range.
  TIEUndoSource GetUndoSource(int32_t Index) const;
  // Index 0 is the newest entry.
  void DiscardUndoAt(int32_t Index);

  // --- geometry (the application's road) ---------------------------------------------
  // -1 keeps the aspect from the other size, 0 keeps the size; a keep-aspect size taken
  // from a non-positive other size leaves the image untouched.
  void Resample(int32_t NewWidth, int32_t NewHeight, TResampleFilter Filter);
  void ResampleTo(TIEBitmap* Target, int32_t NewWidth, int32_t NewHeight, TResampleFilter Filter);
  // 0 mirrors left and right, 1 turns the image upside down.
  void Flip(uint8_t Direction);
  // Canvas size without scaling (ie_proc_geometry.cpp); alignments 0 left/top, 1 centre,
  // 2 right/bottom; the new area takes Background and, in the alpha channel, FillAlpha.
  void ImageResize(int32_t NewWidth, int32_t NewHeight, uint8_t HorizAlign = 0, uint8_t VertAlign = 0,
                   int32_t FillAlpha = 255);
  // Keeps x1..x2, y1..y2 (inclusive); CropToRect takes Right and Bottom as inclusive too.
  void Crop(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void CropToRect(const platform::TRect& Rect);
  // Crops to the non-transparent pixels, without undo.
  void CropTransparentBorder();

  // --- colour operations --------------------------------------------------------------
  void ConvertToGray();
  void ConvertTo(int32_t NColors, bool Threshold);
  void ConvertToPalette(int32_t NColors, TRGB* Palette, bool Threshold);
  void Clear();
  void Fill(const TRGB& FillColor);

  // --- rotation (ie_geometry_ops.cpp) -----------------------------------------------------
  // Positive angles turn counter-clockwise; Background -1 is the Background property.
  void Rotate(double Angle, bool AntiAlias = true, uint8_t AntialiasMode = 0, TColor Background = -1);

  // --- published state ------------------------------------------------------------------
  bool AutoUndo = false;
  bool AutoConvertFormat = true;
  TMsgLanguage MsgLanguage = msSystem;
  TIEPreviewEvent OnPreview;
  TIEProgressEvent OnProgress;
  platform::TNotifyEvent OnFinishWork;
  // Set when an operation stopped because a handler of one of its events (OnProgress,
  // OnSaveUndo, the OnFinishWork of an operation it runs) reallocated or freed the image it
  // works on or gave the component another image (the image, or ResampleTo's target, is then
  // left as the handler made it); cleared as each operation starts.
  std::atomic<bool> Aborting{false};
  TIESaveUndoEvent OnSaveUndo;

protected:
  void Notification(platform::TComponent* AComponent, platform::TOperation Operation) override;

private:
  // Runs an event of a running operation (its undo save, an operation it runs, whose finish
  // fires OnFinishWork): False, with Aborting set, once a handler gave the component another
  // image or changed or freed the one the operation works on.
  bool HeldAcross(const std::function<void()>& Event);
  // The undo save an operation makes before its change (when AutoUndo): False when its
  // OnSaveUndo handler took the image away or changed it, and the operation stops.
  bool SaveOperationUndo(const std::string& Caption);
  // With a view attached, the working image becomes the view's present image, whether or not the
  // view has told of its change yet: an image the view freed meanwhile must never be worked on.
  void FollowView();
  // The GUI-library bitmap the working image wraps: the attached image control's present
  // bitmap, or that of a view that offers no image of its own; nil otherwise.
  platform::TBitmap* ControlBitmap();
  // An image copy for ieuImage, a stream for every other kind.
  struct TUndoObject {
    std::unique_ptr<TIEBitmap> Image;
    std::unique_ptr<platform::TMemoryStream> Stream;
    TUndoObject(std::unique_ptr<TIEBitmap> I, std::unique_ptr<platform::TMemoryStream> S);
    TUndoObject(TUndoObject&&) noexcept;
    TUndoObject& operator=(TUndoObject&&) noexcept;
    ~TUndoObject();
    const void* Key() const;
  };
  struct TUndoStack {
    std::vector<TUndoObject> Objects;
    std::vector<TIEUndoSource> Kinds;
    std::vector<std::string> Captions;
    std::vector<int32_t> LayerIndices;
    void Clear();
    void RemoveAt(size_t Position);
  };
  // Saves on Stack; True when an entry was pushed.
  bool SaveOn(TUndoStack& Stack, TIEUndoSource Source, bool& Handled);
  void Push(TUndoStack& Stack, TUndoObject Object, TIEUndoSource Kind, int32_t LayerIndex);
  void RestoreFrom(TUndoStack& Stack, size_t Position);
  void ViewChanged(platform::TObject* Sender, bool Destroying);
  // The size ResampleTo makes; False when there is nothing to do.
  bool ResampleSize(int32_t NewWidth, int32_t NewHeight, int32_t& w, int32_t& h);
  void UnregisterViewCallback();
  // What the operations give their routines in place of OnProgress (nothing when it is not
  // assigned): OnProgress, then Aborting when the handler changed the image or FOperationTarget.
  TIEProgressEvent OperationProgress();
  void DoOperationProgress(platform::TObject* Sender, int32_t Percent);
  // The gate's conversion of the working image (see AcceptPixelFormat).
  bool ConvertWorkingImage(TIEPixelFormat Format);
  void ReplaceWorkingImage(TIEBitmap* Bitmap, bool Owned);

  TIEView* FAttachedVoradIr = nullptr;
  void* FViewCallback = nullptr;
  TColor FBackground = 0;
  TPRPreviewsParams FPreviewsParams{prppShowResetButton, prppHardReset};
  std::unique_ptr<platform::TFont> FPreviewFont;
  platform::TImage* FAttachedTImage = nullptr;
  TIEBitmap* FIEBitmap = nullptr;
  TIEBitmap* FOperationTarget = nullptr;  // ResampleTo's target while it runs
  // The selection copies of the operations running (one may run inside another's handler), each
  // with the image it was taken from: EndOperation frees these and nothing else.
  struct TOperationCopy {
    TIEBitmap* Copy;
    TIEBitmap* Image;
  };
  std::vector<TOperationCopy> FOperationCopies;
  bool FIEBitmapCreated = false;
  TUndoStack FUndo, FRedo;
  TIELocation FUndoLocation = ieFile;
  int32_t FUndoLimit = 1;
  // The working image is a wrapper of the attached view's GUI-library bitmap.
  bool FWrapsViewTBitmap = false;
};

}  // namespace imaging
