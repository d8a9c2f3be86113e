// Undo and redo of TVoradIrProc: two stacks of saved states, oldest entry at position 0.
#include <algorithm>
#include <memory>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/view/ie_view.h"
#include "imaging/processing/ie_proc.h"
#include "imaging/processing/ie_work_image.h"
#include "platform/rtl/stream.h"

namespace imaging {

namespace {
// An image under 2 pixels a side, or one given a size while it has no pixels, keeps no undo
// entry: a copy of it holds nothing, and restoring that copy would take the image's size and
// alpha channel away.
bool KeepsUndoOf(TIEBitmap& Image) { return Image.Width() >= 2 && Image.Height() >= 2 && !Image.IsEmpty(); }
}  // namespace

TVoradIrProc::TUndoObject::TUndoObject(std::unique_ptr<TIEBitmap> I, std::unique_ptr<platform::TMemoryStream> S)
    : Image(std::move(I)), Stream(std::move(S)) {}
TVoradIrProc::TUndoObject::TUndoObject(TUndoObject&&) noexcept = default;
TVoradIrProc::TUndoObject& TVoradIrProc::TUndoObject::operator=(TUndoObject&&) noexcept = default;
TVoradIrProc::TUndoObject::~TUndoObject() = default;
const void* TVoradIrProc::TUndoObject::Key() const {
  return Image ? static_cast<const void*>(Image.get()) : static_cast<const void*>(Stream.get());
}

void TVoradIrProc::TUndoStack::Clear() {
  Objects.clear();
  Kinds.clear();
  Captions.clear();
  LayerIndices.clear();
}

void TVoradIrProc::TUndoStack::RemoveAt(size_t Position) {
  Objects.erase(Objects.begin() + int64_t(Position));
  Kinds.erase(Kinds.begin() + int64_t(Position));
  Captions.erase(Captions.begin() + int64_t(Position));
  LayerIndices.erase(LayerIndices.begin() + int64_t(Position));
}

void TVoradIrProc::Push(TUndoStack& Stack, TUndoObject Object, TIEUndoSource Kind,
                        int32_t LayerIndex) {
  while (!Stack.Objects.empty() && int32_t(Stack.Objects.size()) >= FUndoLimit) Stack.RemoveAt(0);
  Stack.Objects.push_back(std::move(Object));
  Stack.Kinds.push_back(Kind);
  Stack.Captions.emplace_back();
  Stack.LayerIndices.push_back(LayerIndex);
}

bool TVoradIrProc::SaveOn(TUndoStack& Stack, TIEUndoSource Source, bool& Handled) {
  Handled = false;
  if (FUndoLimit == 0) return false;
  auto* view = dynamic_cast<TIEViewHost*>(FAttachedVoradIr);
  auto* vect = view && view->HasObjects() ? view : nullptr;
  switch (Source) {
    case ieuImage: {
      if (!PrepareImage(TIEPixelFormatSet())) return false;
      Handled = true;
      if (!KeepsUndoOf(*FIEBitmap)) return false;
      auto copy = IENewWorkImage(FUndoLocation);
      copy->FileThreshold = 0;
      // A copy that cannot be made raises, and nothing is pushed: an empty entry would wipe the
      // image when undone, and the operation that asked for it must not run without it.
      IECopyWorkImage(*copy, *FIEBitmap);
      Push(Stack, TUndoObject(std::move(copy), nullptr), Source, view ? view->LayersCurrent() : -1);
      return true;
    }
    case ieuSelection:
    case ieuObject:
    case ieuLayer:
    case ieuFullLayer:
    case ieuObjectsAndLayers: {
      Handled = true;
      // The view's own state: its readers do not hold it to the load budget.
      auto stream = std::make_unique<TIEOwnStateStream>();
      bool ok = false;
      if (Source == ieuSelection && view) {
        ok = view->SaveSelectionToStream(*stream);
      } else if (Source == ieuObject && vect) {
        ok = vect->SaveToStreamIEV(*stream);
      } else if ((Source == ieuLayer || Source == ieuFullLayer) && view) {
        ok = true;
        for (int32_t i = 0; i < view->LayersCount() && ok; ++i)
          ok = view->SaveLayerToStream(i, *stream, Source == ieuFullLayer && i == view->LayersCurrent());
      } else if (Source == ieuObjectsAndLayers && vect) {
        ok = vect->SaveToStreamALL(*stream, -1);
      } else if (Source == ieuObjectsAndLayers && view) {
        ok = view->SaveToStreamLYR(*stream, -2);
      }
      // A view service that could not write its state leaves no entry.
      if (!ok) return false;
      Push(Stack, TUndoObject(nullptr, std::move(stream)), Source, -1);
      return true;
    }
    default: Handled = true; return false;
  }
}

void TVoradIrProc::SaveUndo(TIEUndoSource Source) {
  bool handled = false;
  SaveOn(FUndo, Source, handled);
  if (handled && OnSaveUndo.Assigned()) OnSaveUndo(this, Source);
}

void TVoradIrProc::SaveRedo(TIEUndoSource Source) {
  bool handled = false;
  SaveOn(FRedo, Source, handled);
}

void TVoradIrProc::SaveUndoCaptioned(const std::string& Caption, TIEUndoSource Source) {
  if (!PrepareImage(TIEPixelFormatSet())) return;
  if (!KeepsUndoOf(*FIEBitmap)) return;
  const size_t before = FUndo.Objects.size();
  const void* newest = before ? FUndo.Objects.back().Key() : nullptr;
  SaveUndo(Source);
  if (!FUndo.Objects.empty() && (FUndo.Objects.size() != before || FUndo.Objects.back().Key() != newest))
    FUndo.Captions.back() = Caption;
}

void TVoradIrProc::SaveRedoCaptioned(const std::string& Caption, TIEUndoSource Source) {
  if (!PrepareImage(TIEPixelFormatSet())) return;
  if (!KeepsUndoOf(*FIEBitmap)) return;
  const size_t before = FRedo.Objects.size();
  const void* newest = before ? FRedo.Objects.back().Key() : nullptr;
  SaveRedo(Source);
  if (!FRedo.Objects.empty() && (FRedo.Objects.size() != before || FRedo.Objects.back().Key() != newest))
    FRedo.Captions.back() = Caption;
}

void IERestoreUndoRecord(TIEViewHost& View, TIEUndoSource Kind, platform::TStream& Stream) {
  TIEViewHost* vect = View.HasObjects() ? &View : nullptr;
  switch (Kind) {
    case ieuSelection:
      View.LoadSelectionFromStream(Stream, 1);
      break;
    case ieuObject:
      if (vect) vect->LoadFromStreamIEV(Stream);
      break;
    case ieuLayer:
    case ieuFullLayer:
      while (Stream.Position() < Stream.Size()) {
        const int64_t start = Stream.Position();
        uint8_t head[20];
        if (Stream.Read(head, 20) != 20) break;
        const uint32_t length = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 |
                                uint32_t(head[3]) << 24;
        int32_t match = -1;
        uint8_t id[16];
        for (int32_t i = 0; i < View.LayersCount() && match < 0; ++i)
          if (View.LayerIdentifier(i, id) && std::equal(id, id + 16, head + 4)) match = i;
        Stream.SetPosition(start);
        if (match >= 0) {
          if (!View.LoadLayerFromStream(match, Stream)) break;
        } else {
          // A record length of 0 would never move on.
          if (length == 0) break;
          Stream.SetPosition(start + length);
        }
        if (Stream.Position() <= start) break;
      }
      break;
    case ieuObjectsAndLayers:
      if (vect)
        vect->LoadFromStreamALL(Stream);
      else
        View.LoadFromStreamLYR(Stream);
      break;
    default: break;
  }
}

void TVoradIrProc::RestoreFrom(TUndoStack& Stack, size_t Position) {
  TUndoObject& object = Stack.Objects[Position];
  auto* view = dynamic_cast<TIEViewHost*>(FAttachedVoradIr);
  const TIEUndoSource kind = Stack.Kinds[Position];
  if (kind == ieuImage) {
    TIEBitmap* target = FIEBitmap;
    const int32_t layer = Stack.LayerIndices[Position];
    if (view && layer >= 0)
      if (TIEBitmap* l = view->LayerBitmap(std::min(layer, view->LayersCount() - 1))) target = l;
    if (object.Image) {
      // The copy this component made: not held to the budget of a load running around the undo.
      // One that cannot be restored raises with the image as it was.
      TIELoadBudgetScope own(true);
      IECopyWorkImage(*target, *object.Image);
    }
    Update();
    return;
  }
  platform::TMemoryStream* stream = object.Stream.get();
  if (!stream || !view) return;
  stream->SetPosition(0);
  // The record is the view's own state, written by this component into a stream that says so:
  // the view's readers read it past the load budget (the objects and layers of a document may
  // pass it together), and only it: the handlers the view calls meanwhile are held as always.
  IERestoreUndoRecord(*view, kind, *stream);
  if (kind == ieuLayer || kind == ieuFullLayer) FAttachedVoradIr->Update();
}

void TVoradIrProc::UndoAt(int32_t Index, bool AddRedo) {
  if (!PrepareImage(TIEPixelFormatSet())) return;
  const int32_t count = UndoCount();
  if (count == 0 || Index < 0 || Index >= count) return;
  const size_t position = size_t(count - 1 - Index);
  if (!AddRedo) return RestoreFrom(FUndo, position);
  const size_t before = FRedo.Objects.size();
  const void* newest = before ? FRedo.Objects.back().Key() : nullptr;
  SaveRedo(FUndo.Kinds[position]);
  try {
    RestoreFrom(FUndo, position);
  } catch (...) {
    // Nothing was undone: the present state saved for a redo goes again.
    if (!FRedo.Objects.empty() && (FRedo.Objects.size() != before || FRedo.Objects.back().Key() != newest))
      FRedo.RemoveAt(FRedo.Objects.size() - 1);
    throw;
  }
}

void TVoradIrProc::RedoAt(int32_t Index) {
  if (!PrepareImage(TIEPixelFormatSet())) return;
  const int32_t count = RedoCount();
  if (count == 0 || Index < 0 || Index >= count) return;
  RestoreFrom(FRedo, size_t(count - 1 - Index));
}

void TVoradIrProc::DiscardNewestUndo() {
  if (!FUndo.Objects.empty()) FUndo.RemoveAt(FUndo.Objects.size() - 1);
}

void TVoradIrProc::DiscardNewestRedo() {
  if (!FRedo.Objects.empty()) FRedo.RemoveAt(FRedo.Objects.size() - 1);
}

void TVoradIrProc::ClearAllUndo() { FUndo.Clear(); }

void TVoradIrProc::ClearAllRedo() { FRedo.Clear(); }

std::string TVoradIrProc::GetUndoCaption(int32_t Index) const {
  const int32_t count = UndoCount();
  if (Index < 0 || Index >= count) return {};
  return FUndo.Captions[size_t(count - 1 - Index)];
}

std::string TVoradIrProc::GetRedoCaption(int32_t Index) const {
  const int32_t count = RedoCount();
  if (Index < 0 || Index >= count) return {};
  return FRedo.Captions[size_t(count - 1 - Index)];
}

TIEUndoSource TVoradIrProc::GetUndoSource(int32_t Index) const {
  if (Index < 0 || Index >= UndoCount()) return ieuUnknown;
  return FUndo.Kinds[size_t(Index)];
}

void TVoradIrProc::DiscardUndoAt(int32_t Index) {
  const int32_t count = UndoCount();
  if (count == 0 || Index < 0 || Index >= count) return;
  FUndo.RemoveAt(size_t(count - 1 - Index));
}

}  // namespace imaging
