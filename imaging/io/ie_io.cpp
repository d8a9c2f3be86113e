#include "imaging/io/ie_io.h"

#include <algorithm>

#include "imaging/codecs/avi_frames.h"
#include "imaging/codecs/ie_writer_guard.h"
#include "imaging/codecs/pdf/pdf_writer.h"
#include "imaging/codecs/ps_writer.h"
#include "imaging/core/convert/ie_pixel_conversion.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/services/ie_display_services.h"
#include "imaging/core/view/ie_view.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/core/services/ie_display_values.h"
#include "imaging/io/ie_io_threads.h"
#include "imaging/io/ie_twain_release.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/graphics_objects.h"
#include "platform/graphics/picture.h"
#include "platform/gui/messages.h"
#include "platform/gui/picture_controls.h"
#include "platform/rtl/scopes.h"
#include "platform/system/thread.h"

namespace imaging {

PLATFORM_CLASS_INFO(TVoradIrIO, platform::TComponent,
                    b.Property("NativePixelFormat", &TVoradIrIO::NativePixelFormat,
                               &TVoradIrIO::SetNativePixelFormat))

TVoradIrIO::TVoradIrIO(platform::TComponent* AOwner) : platform::TComponent(AOwner) {
  FIEBitmap = new TIEBitmap();
  FOwnsBitmap = true;
  FParams = std::make_unique<TIOParamsVals>(this);
  FPreviewFont = std::make_unique<platform::TFont>();
  FTWainParams = std::make_unique<TIETWainParams>(this);
}

TVoradIrIO* TVoradIrIO::CreateFromBitmap(TIEBitmap* Bitmap) {
  auto* io = new TVoradIrIO(nullptr);
  io->SetAttachedIEBitmap(Bitmap);
  return io;
}

TVoradIrIO::~TVoradIrIO() {
  WaitThreads();
  ClosePSFile();
  ClosePDFFile();
  CloseAVIFile();
  if (FAttachedVoradIr && FViewCallbackHandle) FAttachedVoradIr->RemoveBitmapChangeEvent(FViewCallbackHandle);
  FParams.reset();
  FTWainParams.reset();
  if (FOwnsBitmap) IEFreeBitmap(FIEBitmap);
  FIEBitmap = nullptr;
  if (FDShow) FDShow->ReleaseGraph();
  FDShow.reset();
  FWia.reset();
}

TIEWia* TVoradIrIO::GetWIAParams() {
  if (!FWia) {
    FWia = std::make_unique<TIEWia>(this);
    FWia->ProgressHook = [this](int32_t Percent) {
      DoProgress(this, Percent);
      return !Aborting.load();
    };
  }
  return FWia.get();
}

TIEDirectShow* TVoradIrIO::GetDShowParams() {
  if (!FDShow) {
    FDShow = std::make_unique<TIEDirectShow>();
    SyncDirectShowNotifyWindow();
  }
  return FDShow.get();
}

void TVoradIrIO::SyncDirectShowNotifyWindow() {
  if (!FDShow || !FAttachedVoradIr || !FAttachedVoradIr->HandleAllocated()) return;
  void* window = reinterpret_cast<void*>(FAttachedVoradIr->Handle());
  if (window != FDShow->NotifyWindow()) FDShow->SetNotifyWindow(window, IEM_NEWFRAME, IEM_EVENT);
}

// A nil bitmap while a view or an image control is attached changes nothing: the component
// keeps the control and goes on hearing of the view's image changes (a layer the view removes
// frees its image). Otherwise the bitmap replaces the working one and a view stops being the
// image's source.
void TVoradIrIO::SetAttachedIEBitmap(TIEBitmap* Bitmap) {
  if (!Bitmap && (FAttachedVoradIr || FAttachedTImage)) return;
  if (FAttachedVoradIr && FViewCallbackHandle) {
    FAttachedVoradIr->RemoveBitmapChangeEvent(FViewCallbackHandle);
    FViewCallbackHandle = nullptr;
  }
  if (FAttachedTImage) {
    FAttachedTImage->RemoveFreeNotification(this);
    FAttachedTImage = nullptr;
  }
  SetIEBitmapInternal(Bitmap);
  if (Bitmap && FAttachedVoradIr) {
    FAttachedVoradIr->RemoveFreeNotification(this);
    FAttachedVoradIr = nullptr;
  }
}

// Without a bitmap the component works on a new one of its own. An image of its own that an
// operation still holds (a handler gave the component another one) is freed when that
// operation ends. Its own image given back to it stays its own.
void TVoradIrIO::SetIEBitmapInternal(TIEBitmap* Bitmap) {
  if (Bitmap && Bitmap == FIEBitmap) return;
  if (FOwnsBitmap) IEFreeBitmap(FIEBitmap);
  if (Bitmap) {
    FIEBitmap = Bitmap;
    FOwnsBitmap = false;
  } else {
    FIEBitmap = new TIEBitmap();
    FOwnsBitmap = true;
  }
}

void TVoradIrIO::SetAttachedVoradIr(TIEView* View) {
  if (FAttachedVoradIr && FViewCallbackHandle) FAttachedVoradIr->RemoveBitmapChangeEvent(FViewCallbackHandle);
  FViewCallbackHandle = nullptr;
  if (FAttachedVoradIr && FAttachedVoradIr != View) FAttachedVoradIr->RemoveFreeNotification(this);
  FAttachedVoradIr = View;
  if (!View) {
    SetIEBitmapInternal(nullptr);
    return;
  }
  if (FAttachedTImage) {
    FAttachedTImage->RemoveFreeNotification(this);
    FAttachedTImage = nullptr;
  }
  if (TIEBitmap* image = View->GetIEBitmap()) {
    SetIEBitmapInternal(image);
  } else {
    // A control that holds only a GUI-library bitmap: a wrapper of it becomes the working one.
    SetIEBitmapInternal(nullptr);
    if (platform::TBitmap* bmp = View->GetTBitmap()) FIEBitmap->WrapTBitmap(bmp, true);
  }
  View->FreeNotification(this);
  FViewCallbackHandle = View->AddBitmapChangeEvent(TIEBitmapChangeEvent(this, &TVoradIrIO::ViewBitmapChanged));
  SyncDirectShowNotifyWindow();
}

void TVoradIrIO::FollowView() {
  if (!FAttachedVoradIr) return;
  TIEBitmap* image = FAttachedVoradIr->GetIEBitmap();
  if (image && image != FIEBitmap) SetIEBitmapInternal(image);
}

void TVoradIrIO::ViewBitmapChanged(platform::TObject*, bool Destroying) {
  if (Destroying) {
    // The control forgets its callbacks itself, and its image goes with it.
    FViewCallbackHandle = nullptr;
    FAttachedVoradIr = nullptr;
    SetIEBitmapInternal(nullptr);
    return;
  }
  if (!FAttachedVoradIr) return;
  if (TIEBitmap* image = FAttachedVoradIr->GetIEBitmap()) {
    SetIEBitmapInternal(image);
  } else if (platform::TBitmap* bmp = FAttachedVoradIr->GetTBitmap()) {
    if (!FOwnsBitmap) SetIEBitmapInternal(nullptr);
    FIEBitmap->WrapTBitmap(bmp, true);
  }
  FParams->SetDpiX(FAttachedVoradIr->DpiX());
  FParams->SetDpiY(FAttachedVoradIr->DpiY());
}

void TVoradIrIO::CreateViewHandle() {
  if (FAttachedVoradIr) FAttachedVoradIr->HandleNeeded();
}

bool TVoradIrIO::PostToView(uint32_t Message, uintptr_t Param) {
  if (!FAttachedVoradIr || !FAttachedVoradIr->Parent() || !IsInsideAsyncThreads()) return false;
  if (!FAttachedVoradIr->HandleAllocated()) {
    TIEIOThread* self = nullptr;
    {
      const platform::TThreadID me = platform::CurrentThreadID();
      platform::TCriticalSectionGuard g(FThreadsLock);
      for (TIEIOThread* t : FThreads)
        if (t->ThreadID() == me) self = t;
    }
    if (self) platform::TThread::Synchronize(self, [this] { CreateViewHandle(); });
  }
  platform::PostMessage(FAttachedVoradIr->Handle(), Message, Param, 0);
  return true;
}

void TVoradIrIO::Notification(platform::TComponent* AComponent, platform::TOperation Operation) {
  platform::TComponent::Notification(AComponent, Operation);
  // The image control's bitmap dies with it: the working image lets go of it first.
  if (Operation == platform::TOperation::opRemove && FAttachedTImage &&
      AComponent == FAttachedTImage) {
    FAttachedTImage = nullptr;
    if (FIEBitmap) FIEBitmap->FreeImage(true);
  }
  if (Operation == platform::TOperation::opRemove && AComponent == FAttachedVoradIr) {
    if (FViewCallbackHandle) FAttachedVoradIr->RemoveBitmapChangeEvent(FViewCallbackHandle);
    FViewCallbackHandle = nullptr;
    FAttachedVoradIr = nullptr;
    SetIEBitmapInternal(nullptr);
  }
}

TColor TVoradIrIO::Background() const { return FAttachedVoradIr ? FAttachedVoradIr->Background() : FBackground; }

// With a view attached both colours stay as they are: the view owns its background.
void TVoradIrIO::SetBackground(TColor Value) {
  if (!FAttachedVoradIr) FBackground = Value;
}

// --- threads -------------------------------------------------------------------

uint64_t TVoradIrIO::RegisterThread(TIEIOThread* Thread) {
  platform::TCriticalSectionGuard g(FThreadsLock);
  FThreads.push_back(Thread);
  FThreadsFinished.ResetEvent();
  std::lock_guard<std::mutex> turn(FTurnLock);
  return FNextTicket++;
}

void TVoradIrIO::WaitTurn(uint64_t Ticket) {
  std::unique_lock<std::mutex> turn(FTurnLock);
  FTurnChanged.wait(turn, [&] { return FServing == Ticket; });
}

void TVoradIrIO::EndTurn() {
  {
    std::lock_guard<std::mutex> turn(FTurnLock);
    ++FServing;
  }
  FTurnChanged.notify_all();
}

void TVoradIrIO::UnregisterThread(TIEIOThread* Thread) {
  platform::TCriticalSectionGuard g(FThreadsLock);
  FThreads.erase(std::remove(FThreads.begin(), FThreads.end(), Thread), FThreads.end());
  if (FThreads.empty()) FThreadsFinished.SetEvent();
}

int32_t TVoradIrIO::ThreadCount() {
  platform::TCriticalSectionGuard g(FThreadsLock);
  return static_cast<int32_t>(FThreads.size());
}

bool TVoradIrIO::IsInsideAsyncThreads() {
  platform::TThreadID me = platform::CurrentThreadID();
  platform::TCriticalSectionGuard g(FThreadsLock);
  for (TIEIOThread* t : FThreads)
    if (t->ThreadID() == me) return true;
  return false;
}

void TVoradIrIO::WaitThreads() {
  const bool main = platform::IsMainThread();
  while (ThreadCount() > 0) {
    // An I/O thread may be waiting for the main thread to run a synchronise call: the main
    // thread keeps running them, or both would wait for ever.
    if (main)
      platform::CheckSynchronize(5);
    else
      FThreadsFinished.WaitFor(50);
  }
}

namespace {
// Buffer loads run on the calling thread: their memory stream ends with the call.
thread_local int32_t GSynchronousDepth = 0;
}  // namespace

TIESynchronousScope::TIESynchronousScope() { ++GSynchronousDepth; }
TIESynchronousScope::~TIESynchronousScope() { --GSynchronousDepth; }

bool TVoradIrIO::HandOff(std::function<void()> Operation) {
  if (FOwnsBitmap || !AsyncMode || GSynchronousDepth > 0 || IsInsideAsyncThreads()) return false;
  platform::TThread::Create<TIEIOThread>(this, std::move(Operation));
  return true;
}

// --- frame ---------------------------------------------------------------------

bool TVoradIrIO::MakeConsistentBitmap(TIEPixelFormatSet Allowed) {
  FollowView();
  if (!FIEBitmap) return false;
  // The image control may hold another bitmap by now (the one wrapped before may be freed).
  if (FAttachedTImage) FIEBitmap->WrapTBitmap(FAttachedTImage->Picture()->Bitmap(), false);
  if (Allowed.Empty()) return true;
  return Allowed.Contains(FIEBitmap->PixelFormat());
}

void TVoradIrIO::UpdateAttachedImage() {
  // An image control's bitmap keeps no alpha channel.
  if (FAttachedTImage && FIEBitmap) FIEBitmap->RemoveAlphaChannel(false);
  if (FAttachedVoradIr) {
    if (!PostToView(IEM_UPDATE, 0) && !IsInsideAsyncThreads()) FAttachedVoradIr->Update();
    // From an I/O thread the control hears of the change on the GUI thread, after its update.
    if (!PostToView(IEM_IMAGECHANGE, 0)) FAttachedVoradIr->ImageChange();
    return;
  }
  // The image control repaints when its picture's bitmap says it changed.
  if (FAttachedTImage) FAttachedTImage->Picture()->Bitmap()->SetModified(true);
}

void TVoradIrIO::DoProgress(platform::TObject* Sender, int32_t Percent) {
  if (!OnProgress.Assigned()) return;
  if (!PostToView(IEM_PROGRESS, uintptr_t(Percent))) OnProgress(Sender, Percent);
}

void TVoradIrIO::DoFinishWork() {
  DoProgress(this, 100);
  if (OnFinishWork.Assigned() && !PostToView(IEM_FINISHWORK, 0)) OnFinishWork(this);
}

void TVoradIrIO::ApplyDPIToView() {
  if (FAttachedVoradIr) FAttachedVoradIr->SetDPI(FParams->DpiX, FParams->DpiY);
}

// What readers and writers report through. The handler may reallocate or free the picture the
// codec is filling or reading, whose rows the codec sized (and may hold) before the event, or
// give the component another image (the operation's lease keeps the one it works on): such a
// change stops the codec through the abort flag, which every row loop reads.
void TVoradIrIO::DoCodecProgress(platform::TObject* Sender, int32_t Percent) {
  TIEBitmap* before = FIEBitmap;
  const TIEBitmapGuard guard{FIEBitmap};
  {
    // The handler's work is its own: the memory budget of the load weighs only the file's.
    const TIELoadBudgetHandlerScope handler;
    DoProgress(Sender, Percent);
  }
  FollowView();
  if (FIEBitmap != before) FImageReplaced = true;
  if (FIEBitmap != before || guard.Changed()) Aborting = true;
}

TIEBitmapLease TVoradIrIO::BeginOperation() {
  FollowView();
  FImageReplaced = false;
  return TIEBitmapLease(FIEBitmap);
}

TIEProgressRec TVoradIrIO::MakeProgress() {
  TIEProgressRec rec;
  rec.fOnProgress = TIEProgressEvent(this, &TVoradIrIO::DoCodecProgress);
  rec.Sender = this;
  rec.Aborting = &Aborting;
  return rec;
}

TIEReadFunction TVoradIrIO::ReaderOf(TIEFileType FileType) const {
  TIEFileFormatInfo* row = IEFileFormatGetInfo(FileType);
  return row ? row->ReadFunction : nullptr;
}

TIEWriteFunction TVoradIrIO::WriterOf(TIEFileType FileType) const {
  TIEFileFormatInfo* row = IEFileFormatGetInfo(FileType);
  return row ? row->WriteFunction : nullptr;
}

void TVoradIrIO::Fail() {
  Aborting = true;
  DoFinishWork();
}

bool TVoradIrIO::ReadUnderBudget(const std::function<void()>& Read) {
  LastWarning.clear();
  // A read makes the picture anew, also one that fills it as it is (raw pixels): whatever was
  // working on the image (a load whose handler runs this one) stops.
  IEStopWorkOn(FIEBitmap);
  TIELoadBudgetScope budget(ReadsOwnData);
  // A refusal fails the load; a part of the file the budget left out while its main picture
  // loaded (a document's layers) is only told.
  auto report = [&] {
    LastWarning = budget.Warning();
    if (!budget.Refused()) return;
    Aborting = true;
    IEIODebugLog(LastWarning);
  };
  try {
    Read();
  } catch (...) {
    report();
    throw;
  }
  report();
  return !budget.Refused();
}

void TVoradIrIO::PostLoad(uint8_t Post, const std::string& FileName, TIEFileType FileType) {
  if (Post & postResolution) {
    if (FParams->DpiX < 2) FParams->SetDpiX(DefaultDpiX);
    if (FParams->DpiY < 2) FParams->SetDpiY(DefaultDpiY);
    // An image a handler gave the component meanwhile is not the one loaded.
    if (AutoAdjustDPI && (Post & postAdjust) && !FImageReplaced) AdjustDPI();
  }
  FParams->FileName = FileName;
  FParams->FileType = FileType;
  if (Post & postApplyDPI) ApplyDPIToView();
  UpdateAttachedImage();
}

namespace {
// Runs Fn and then Finally, also when Fn raises (the exception goes on).
template <class F, class G>
void WithFinally(F&& Fn, G&& Finally) {
  try {
    Fn();
  } catch (...) {
    Finally();
    throw;
  }
  Finally();
}
}  // namespace

void TVoradIrIO::LoadFileFrame(const std::string& FileName, TIEFileType FileType, uint8_t Post,
                               const TStreamCall& Read) {
  const TIEBitmapLease lease = BeginOperation();
  Aborting = true;
  WithFinally(
      [&] {
        if (!MakeConsistentBitmap(TIEPixelFormatSet())) return;
        FParams->ResetInfo();
        TIEWideFileStream fs(FileName, platform::fmOpenRead | platform::fmShareDenyWrite);
        Aborting = false;
        TIEProgressRec rec = MakeProgress();
        FIEBitmap->RemoveAlphaChannel(false);
        ReadUnderBudget([&] { Read(fs, rec); });
        PostLoad(Post, FileName, FileType);
      },
      [&] { DoFinishWork(); });
}

void TVoradIrIO::LoadStreamFrame(platform::TStream& Stream, TIEFileType FileType, uint8_t Post,
                                 const TStreamCall& Read, const std::string& FileName) {
  const TIEBitmapLease lease = BeginOperation();
  Aborting = false;
  WithFinally(
      [&] {
        if (!MakeConsistentBitmap(TIEPixelFormatSet())) return;
        FParams->ResetInfo();
        TIEProgressRec rec = MakeProgress();
        FIEBitmap->RemoveAlphaChannel(false);
        // A stream that cannot seek (a pipe) is read through a forward view, which keeps what
        // it read: its bytes load as they do from memory, and what follows the file stays in
        // the pipe. Readers take a few bytes at a time: a stream that reads nothing ahead by
        // itself (a caller's own file stream) is read through a read-ahead, which leaves it
        // where the reader stopped.
        std::unique_ptr<TIEForwardReadStream> forward;
        platform::TStream& source = IESeekableView(Stream, forward);
        std::unique_ptr<TIEReadAheadStream> ahead;
        platform::TStream& in = IEReadAheadView(source, ahead);
        ReadUnderBudget([&] { Read(in, rec); });
        ahead.reset();
        PostLoad(Post, FileName, FileType);
      },
      [&] { DoFinishWork(); });
}

TIEBitmap* TVoradIrIO::SavePicture(TIEPixelFormatSet Keep, std::unique_ptr<TIEBitmap>& Copy) {
  if (Keep.Empty() || Keep.Contains(FIEBitmap->PixelFormat())) return FIEBitmap;
  Copy = IEConvertedCopy(*FIEBitmap, ie24RGB);
  return Copy.get();
}

void TVoradIrIO::SaveFileFrame(const std::string& FileName, TIEFileType FileType, TIEPixelFormatSet Keep,
                               const TStreamCall& Write) {
  const TIEBitmapLease lease = BeginOperation();
  Aborting = true;
  WithFinally(
      [&] {
        if (!MakeConsistentBitmap(TIEPixelFormatSet())) return;
        // An image without pixels (none, or a size given while it had none) has nothing for a
        // writer to read, and a copy that cannot be made nothing to write from: nothing is
        // written, no file made, with the abort flag.
        if (FIEBitmap->IsEmpty()) return;
        std::unique_ptr<TIEBitmap> copy;
        TIEBitmap* picture = SavePicture(Keep, copy);
        if (!picture) return;
        const platform::TRollback<TIEBitmap*> shown(FSaveBitmap, picture);
        TIEWideFileStream fs(FileName, platform::fmCreate);
        Aborting = false;
        TIEProgressRec rec = MakeProgress();
        // The name may be a FIFO's.
        IEWriteFrame(fs, picture, rec, Write);
        FParams->FileName = FileName;
        FParams->FileType = FileType;
      },
      [&] { DoFinishWork(); });
}

void TVoradIrIO::SaveStreamFrame(platform::TStream& Stream, TIEPixelFormatSet Keep, const TStreamCall& Write) {
  const TIEBitmapLease lease = BeginOperation();
  Aborting = false;
  WithFinally(
      [&] {
        if (!MakeConsistentBitmap(TIEPixelFormatSet())) return;
        std::unique_ptr<TIEBitmap> copy;
        TIEBitmap* picture = FIEBitmap->IsEmpty() ? nullptr : SavePicture(Keep, copy);
        if (!picture) {
          Aborting = true;  // nothing to write, as in SaveFileFrame
          return;
        }
        const platform::TRollback<TIEBitmap*> shown(FSaveBitmap, picture);
        TIEProgressRec rec = MakeProgress();
        // The format's writer, and a stream header written before its file, may seek back: on a
        // stream that cannot, they write into memory and the stream gets the whole.
        IEWriteFrame(Stream, picture, rec, Write);
      },
      [&] { DoFinishWork(); });
}

}  // namespace imaging
