// The I/O and processing components driven by a script, with handlers that act at the events
// the script picks. Input: one byte K (at most 48), K script bytes, then the file bytes every
// load reads. Script byte 0 chooses what the components work on (a bare bitmap of the caller's,
// an image of their own, an image control's bitmap, a display control with two layers, kept in
// the container's storage or in GUI bitmaps) and whether operations save undo steps; byte 1 the
// number of calls (1 to 4). Each call then takes five bytes: the call (a load by content or by
// one of the registered readers, a save by one of the writers, or a processing operation), its
// argument, the event the handler acts at (progress, finish, undo save, the view's image change;
// its n-th occurrence, or each one), the action and its argument. Actions: another bitmap
// attached, the component detached, the image control given another bitmap or none, the
// working image resized, reformatted, freed or given or robbed of its alpha channel, the output
// stream written to, the layer being worked on (or another) removed, the extra layers removed,
// a layer added or made current, the view shown another image, the components attached
// elsewhere, the abort flag set, a processing operation run from inside the handler, the image
// control freed, a raise (a handler cancelling; it reaches the caller), the caller's own bitmap
// detached from both components and deleted, ResampleTo's target deleted, and the picture made
// anew at the shape it has (the file loaded again into the component, the working image freed
// and allocated again, or assigned a picture of its shape), where its rows may keep their size
// and address. Whatever the script does ends without a crash, and after each call the
// components still work on what they are attached to.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_view_support.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/view/ie_layer.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "imaging/io/ie_format_registry.h"
#include "imaging/io/ie_io.h"
#include "imaging/processing/ie_proc.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/picture.h"
#include "platform/gui/picture_controls.h"
#include "platform/rtl/stream.h"

namespace {

using namespace imaging;

// Script bytes, 0 once they run out.
class TScript {
public:
  TScript(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
  uint8_t Next() { return FPos < FSize ? FData[FPos++] : 0; }

private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

enum TAttachment : uint8_t { atBare, atOwn, atImageControl, atView };
enum TEventKind : uint8_t { evProgress, evFinishWork, evSaveUndo, evImageChange };

void Pattern(TIEBitmap& B, int32_t W, int32_t H, uint8_t Seed) {
  if (!B.Allocate(W, H, ie24RGB)) return;
  for (int32_t y = 0; y < H; ++y) {
    auto* row = static_cast<uint8_t*>(B.ScanLine(y));
    for (int32_t x = 0; x < W * 3; ++x) row[x] = uint8_t(x * 5 + y * 11 + Seed);
  }
}

std::unique_ptr<platform::TBitmap> GUIBitmap(int32_t W, int32_t H) {
  auto b = std::make_unique<platform::TBitmap>();
  b->SetPixelFormat(platform::TPixelFormat::pf24bit);
  b->SetSize(W, H);
  return b;
}

// What a handler raises to cancel.
struct TCancel {};

struct TRun {
  TRun(TScript& S, const uint8_t* File, size_t FileSize) : Script(S), FileData(File), FileBytes(FileSize) {}

  TScript& Script;
  const uint8_t* FileData;
  size_t FileBytes;

  // The caller's own bitmap and ResampleTo's target: a handler may delete them (a new one
  // takes their place for the calls after).
  std::unique_ptr<TIEBitmap> Bare = std::make_unique<TIEBitmap>(), Target = std::make_unique<TIEBitmap>();
  TIEBitmap Other;
  std::unique_ptr<platform::TImage> Image;
  std::unique_ptr<TVoradIrView> View;
  std::unique_ptr<TVoradIrIO> IO;
  std::unique_ptr<TVoradIrProc> Proc;
  platform::TMemoryStream Out;

  // The handler of the call running.
  uint8_t Event = 0, Action = 0, Argument = 0;
  int32_t Seen = 0, Acts = 0;
  bool Busy = false;

  void Attach(TAttachment A) {
    switch (A) {
      case atBare:
        IO->SetAttachedIEBitmap(Bare.get());
        Proc->SetAttachedIEBitmap(Bare.get());
        break;
      case atOwn:
        // The I/O component's own image, which it frees when given another.
        IO->SetAttachedIEBitmap(nullptr);
        Pattern(*IO->IEBitmap(), 24, 16, 3);
        Proc->SetAttachedVoradIr(nullptr);
        Pattern(*Proc->AttachedIEBitmap(), 24, 16, 3);
        break;
      case atImageControl:
        if (!Image) break;
        IO->SetAttachedTImage(Image.get());
        Proc->SetAttachedTImage(Image.get());
        break;
      case atView:
        if (!View) break;
        IO->SetAttachedVoradIr(View.get());
        Proc->SetAttachedVoradIr(View.get());
        break;
    }
  }

  void Act(platform::TObject* Sender, TEventKind Kind) {
    if (Busy || Acts >= 6) return;
    const uint8_t wanted = Event & 3;
    if (wanted != Kind) return;
    const int32_t at = (Event >> 2) & 15;
    const bool every = (Event & 0x40) != 0;
    if (Seen++ < at && !every) return;
    if (!every && Acts > 0) return;
    ++Acts;
    // No longer busy once the action ends, however it ends (a raise).
    struct TBusy {
      bool& Flag;
      ~TBusy() { Flag = false; }
    } busy{Busy};
    Busy = true;
    Perform(Sender);
  }

  // The component whose event runs (the view's image change counts as the processing one's).
  // What the handler asks of the working image may be refused (memory, sizes): the running work
  // must bear either outcome, so those results are not looked at here.
  void Perform(platform::TObject* Sender) {
    const bool fromIO = Sender == IO.get();
    TIEBitmap* working = fromIO ? IO->IEBitmap() : Proc->AttachedIEBitmap();
    const uint8_t a = Argument;
    switch (Action % 24) {
      case 0: break;
      case 1:
        if (fromIO)
          IO->SetAttachedIEBitmap(&Other);
        else
          Proc->SetAttachedIEBitmap(&Other);
        break;
      case 2:
        if (fromIO)
          IO->SetAttachedIEBitmap(nullptr);
        else
          Proc->SetAttachedIEBitmap(nullptr);
        break;
      case 3:
        if (Image) {
          if (a & 1)
            Image->Picture()->SetBitmap(GUIBitmap(1 + a % 40, 1 + a / 8).get());
          else
            Image->Picture()->Assign(nullptr);
        }
        break;
      case 4:
        if (working) (void)working->Allocate(1 + a % 33, 1 + (a >> 3), working->PixelFormat() == ieNull ? ie24RGB : working->PixelFormat());
        break;
      case 5:
        if (working) {
          static const TIEPixelFormat formats[] = {ie1g, ie8g, ie8p, ie24RGB, ie16g, ie32f, ieCMYK, ieRGB48};
          if (a & 1)
            (void)working->ConvertToPixelFormat(formats[(a >> 1) % 8]);
          else
            (void)working->Allocate(working->Width(), working->Height(), formats[(a >> 1) % 8]);
        }
        break;
      case 6:
        if (working) working->FreeImage(a & 1);
        break;
      case 7:
        if (working) {
          if (a & 1)
            working->RemoveAlphaChannel(a & 2);
          else if (!working->IsAlpha)
            working->GetAlphaChannel();
        }
        break;
      case 8:
        if (a & 1) Out.SetSize(a >> 1);
        if (a & 2) Out.SetPosition(a * 3);
        if (a & 4) {
          const uint8_t junk[64] = {0xFF, 0xD8, 0x42};
          Out.WriteBuffer(junk, 1 + a % 64);
        }
        break;
      case 9:
        if (View && View->LayersCount() > 1)
          View->RemoveLayer(a & 1 ? View->LayersCurrent() : a % View->LayersCount());
        break;
      case 10:
        if (View) View->RemoveExtraLayers();
        break;
      case 11:
        // A layer a load's budget refuses is not added, which is as good.
        if (View && View->LayersCount() < 6) static_cast<void>(View->AddLayer());
        break;
      case 12:
        if (View) View->SetLayersCurrent(a % std::max(View->LayersCount(), 1));
        break;
      case 13:
        if (View) View->UseExternalBitmap(a & 1 ? &Other : nullptr);
        break;
      case 14:
        Attach(TAttachment(a % 4));
        break;
      case 15:
        IO->Aborting = true;
        Proc->Aborting = true;
        break;
      case 16:
        // Another operation from inside the handler.
        if (a & 1)
          Proc->Flip(a >> 1 & 1);
        else
          Proc->Rotate(90, false);
        break;
      case 17:
        // The image control itself goes (the components hear of it) and a new one is made.
        if (Image) {
          Image.reset();
          Image = std::make_unique<platform::TImage>(nullptr);
          Image->Picture()->SetBitmap(GUIBitmap(12, 9).get());
        }
        break;
      case 18:
        // The user cancels: the raise goes through the operation to the caller.
        throw TCancel();
      case 19: {
        // The caller's own bitmap, given up by both components (as its owner must first), is
        // deleted while the operation may still work on it.
        std::unique_ptr<TIEBitmap> dying = std::move(Bare);
        Bare = std::make_unique<TIEBitmap>();
        Pattern(*Bare, 1 + a % 30, 1 + a / 9, 6);
        if (IO->IEBitmap() == dying.get()) IO->SetAttachedIEBitmap(&Other);
        if (Proc->AttachedIEBitmap() == dying.get()) Proc->SetAttachedIEBitmap(&Other);
        break;
      }
      case 20: {
        // ResampleTo's target, the caller's, deleted.
        std::unique_ptr<TIEBitmap> dying = std::move(Target);
        Target = std::make_unique<TIEBitmap>();
        break;
      }
      case 21: {
        // The file loaded again into the component, at the size a load of it gives (by content,
        // or by the format the argument picks); into the processing component's image as well.
        platform::TPointerStream s(FileData, int64_t(FileBytes));
        TVoradIrIO* into = IO.get();
        std::unique_ptr<TVoradIrIO> own;
        if (!fromIO && working) {
          own = std::make_unique<TVoradIrIO>(nullptr);
          own->SetAttachedIEBitmap(working);
          into = own.get();
        }
        if (a & 1)
          into->LoadFromStreamFormat(s, TIEFileType(a >> 1 & 31));
        else
          into->LoadFromStream(s);
        break;
      }
      case 22:
        // Freed and allocated again at the same shape, the alpha channel kept or not.
        if (working) {
          const int32_t w = working->Width(), h = working->Height();
          const TIEPixelFormat pf = working->PixelFormat();
          working->FreeImage(a & 1);
          (void)working->Allocate(w, h, pf == ieNull ? ie24RGB : pf);
          if (a & 2) working->Fill(a);
        }
        break;
      case 23:
        // Assigned a picture of the shape it has, or allocated at that shape in place.
        if (working) {
          const TIEPixelFormat pf = working->PixelFormat() == ieNull ? ie24RGB : working->PixelFormat();
          if (a & 1) {
            (void)working->Allocate(working->Width(), working->Height(), pf);
          } else {
            TIEBitmap other;
            if (other.Allocate(working->Width(), working->Height(), pf)) other.Fill(a);
            if (a & 2) other.GetAlphaChannel();
            if (a & 4)
              (void)working->AssignImage(&other);
            else
              (void)working->Assign(&other);
          }
        }
        break;
    }
  }

  // Kind's low two bits: 0 a load by content, 1 a load by a registered reader, 2 a save by a
  // writer, 3 a processing operation; the rest picks which.
  void Call(uint8_t Kind, uint8_t Arg) {
    try {
      Run(Kind, Arg);
    } catch (const platform::Exception&) {
    } catch (const TCancel&) {
    }
  }

  void Run(uint8_t Kind, uint8_t Arg) {
    std::vector<TIEFileFormatInfo*> readers, writers;
    for (const auto& row : IEFileFormats) {
      if (row->ReadFunction) readers.push_back(row.get());
      if (row->WriteFunction) writers.push_back(row.get());
    }
    const uint8_t which = Kind >> 2;
    {
      if ((Kind & 3) < 2) {
        platform::TPointerStream s(FileData, int64_t(FileBytes));
        if ((Kind & 3) == 0)
          IO->LoadFromStream(s);
        else if (!readers.empty())
          IO->LoadFromStreamFormat(s, readers[which % readers.size()]->FileType);
        return;
      }
      if ((Kind & 3) == 2) {
        Out.SetSize(0);
        if (!writers.empty()) IO->SaveToStream(Out, writers[which % writers.size()]->FileType);
        return;
      }
    }
    const int32_t w = 1 + Arg % 40, h = 1 + Arg / 6;
    static const TResampleFilter filters[] = {rfNone, rfTriangle, rfFastLinear, rfBilinear, rfLanczos3, rfProjectBW};
    switch (which % 14) {
      case 0: Proc->ConvertTo(Arg & 1 ? 200 : 2, Arg & 2); break;
      case 1: Proc->ConvertToGray(); break;
      case 2: Proc->ConvertToPalette(16, nullptr, Arg & 1); break;
      case 3: {
        static const double angles[] = {30, 90, -45, 180, 17.5, 270};
        Proc->Rotate(angles[Arg % 6], Arg & 8, uint8_t(Arg >> 4 & 3));
        break;
      }
      case 4: Proc->Flip(Arg & 1); break;
      case 5: Proc->Resample(w, h, filters[Arg % 6]); break;
      case 6: Proc->ResampleTo(Target.get(), w, h, filters[Arg % 6]); break;
      case 7: Proc->Crop(Arg % 7 - 2, Arg % 5 - 1, w, h); break;
      case 8: Proc->Clear(); break;
      case 9: Proc->ImageResize(w, h, Arg % 3, Arg / 3 % 3, Arg); break;
      case 10: Proc->Fill(TRGB{Arg, 2, 3}); break;
      case 11: Proc->CropTransparentBorder(); break;
      case 12:
        if (Arg & 1)
          Proc->Redo();
        else
          Proc->Undo(Arg & 2);
        break;
      case 13: Proc->SaveUndo(); break;
    }
  }

  // What the components work on is what they are attached to.
  void Check() {
    if (!IO->IEBitmap()) std::abort();
    if (View) {
      if (IO->AttachedVoradIr() == View.get() && IO->IEBitmap() != View->GetIEBitmap()) std::abort();
      if (Proc->AttachedVoradIr() == View.get() && Proc->AttachedIEBitmap() != View->GetIEBitmap()) std::abort();
      for (int32_t i = 0; i < View->LayersCount(); ++i)
        if (!View->GetLayer(i)->Bitmap) std::abort();
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitViewFuzzing();
  // A few bytes may declare any size: a small budget keeps each run fast.
  imaging::IESetLoadBudget(int64_t(4) << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace imaging;
  if (Size < 1) return 0;
  const size_t k = std::min<size_t>(Data[0], 48);
  if (Size < 1 + k) return 0;
  TScript script(Data + 1, k);
  TRun run(script, Data + 1 + k, Size - 1 - k);
  const uint8_t setup = script.Next();
  const auto attachment = TAttachment(setup & 3);
  Pattern(*run.Bare, 24, 16, 1);
  Pattern(run.Other, 9, 7, 2);
  run.Image = std::make_unique<platform::TImage>(nullptr);
  run.Image->Picture()->SetBitmap(GUIBitmap(24, 16).get());
  run.View = std::make_unique<TVoradIrView>(nullptr);
  // Layers in the container's own storage, or in GUI bitmaps as a view starts.
  if (setup & 4) run.View->SetLegacyBitmap(false);
  Pattern(*run.View->GetIEBitmap(), 24, 16, 4);
  if (run.View->AddLayer() != 1) std::abort();
  Pattern(*run.View->GetIEBitmap(), 16, 12, 5);
  run.IO = std::make_unique<TVoradIrIO>(nullptr);
  run.Proc = std::make_unique<TVoradIrProc>(nullptr);
  run.Proc->AutoUndo = (setup & 8) != 0;
  run.Proc->SetUndoLimit(2);
  run.Attach(attachment);

  TRun* r = &run;
  run.IO->OnProgress = TIEProgressEvent([r](platform::TObject* S, int32_t) { r->Act(S, evProgress); });
  run.IO->OnFinishWork = platform::TNotifyEvent([r](platform::TObject* S) { r->Act(S, evFinishWork); });
  run.Proc->OnProgress = TIEProgressEvent([r](platform::TObject* S, int32_t) { r->Act(S, evProgress); });
  run.Proc->OnFinishWork = platform::TNotifyEvent([r](platform::TObject* S) { r->Act(S, evFinishWork); });
  run.Proc->OnSaveUndo = TIESaveUndoEvent([r](platform::TObject* S, TIEUndoSource) { r->Act(S, evSaveUndo); });
  run.View->OnImageChange = platform::TNotifyEvent([r](platform::TObject*) { r->Act(r->Proc.get(), evImageChange); });

  const int32_t calls = 1 + script.Next() % 4;
  for (int32_t i = 0; i < calls; ++i) {
    const uint8_t kind = script.Next(), arg = script.Next();
    run.Event = script.Next();
    run.Action = script.Next();
    run.Argument = script.Next();
    run.Seen = 0;
    run.Acts = 0;
    run.Call(kind, arg);
    run.Check();
  }
  // The components go before what they are attached to.
  run.Proc.reset();
  run.IO.reset();
  return 0;
}
