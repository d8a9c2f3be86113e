// Object undo of TVoradIrVect: snapshots are complete IEV blocks, kept in the control's own
// list (ieumSeparated) or handed to the processing component as ieuObject steps (ieumShared).
#include <memory>
#include <optional>
#include <utility>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "imaging/processing/ie_proc.h"
#include "platform/rtl/scopes.h"

namespace imaging {

void TVoradIrVect::SaveObjUndo() {
  LastUndoAutomatic = ObjAutoUndo;
  if (!ObjAutoUndo) return;
  if (ObjUndoMode == ieumSeparated)
    SaveObjUndoSeparated();
  else
    GetProc()->SaveUndo(ieuObject);
}

void TVoradIrVect::SaveObjUndoSeparated() {
  if (ObjUndoLimit == 0) return;
  // The control's own state: read back past the load budget.
  auto stream = std::make_unique<TIEOwnStateStream>();
  if (!SaveToStreamIEV(*stream)) return;
  PushObjUndo(std::move(stream));
  if (GetOnSaveUndo().Assigned()) GetOnSaveUndo()(this, ieuObject);
}

void TVoradIrVect::PushObjUndo(std::unique_ptr<platform::TMemoryStream> Stream) {
  // A negative limit trims to nothing before the push, as a limit of 0 would: one entry stays.
  while (!FObjUndoList.empty() && int32_t(FObjUndoList.size()) >= ObjUndoLimit) FObjUndoList.erase(FObjUndoList.begin());
  FObjUndoList.push_back(std::move(Stream));
}

void TVoradIrVect::DropLastObjUndo() {
  if (!FObjUndoList.empty()) FObjUndoList.pop_back();
}

void TVoradIrVect::ClearObjUndo() { FObjUndoList.clear(); }

const platform::TMemoryStream* TVoradIrVect::ObjUndoAt(int32_t Index) const {
  if (Index < 0 || Index >= int32_t(FObjUndoList.size())) return nullptr;
  return FObjUndoList[size_t(Index)].get();
}

bool TVoradIrVect::RestoreObjUndo() {
  if (FObjUndoList.empty()) return false;
  // Recording stays off so that the restore leaves no snapshot of the state it replaces, and
  // comes back however the restore ends (a handler that raises included).
  std::optional<platform::TRollback<bool>> recording(std::in_place, ObjAutoUndo, false);
  // The snapshot is taken off the list while it is read (code that runs meanwhile may change
  // the list), and goes back at its end unless it was read into the control: a handler that
  // raises as an open edit ends, or a snapshot that cannot be read, loses nothing.
  struct TSnapshot {
    TVoradIrVect& View;
    std::unique_ptr<platform::TMemoryStream> Stream;
    ~TSnapshot() {
      if (!Stream) return;
      try {
        View.FObjUndoList.push_back(std::move(Stream));
      } catch (...) {
        // Out of memory: the snapshot is lost, the objects are as they were.
      }
    }
  } snapshot{*this, std::move(FObjUndoList.back())};
  FObjUndoList.pop_back();
  // An edit in progress goes back into its object first.
  CancelInteraction();
  platform::TMemoryStream& stream = *snapshot.Stream;
  stream.SetPosition(0);
  const char version = ReadIEVHeader(stream);
  TObjectTables held;
  if (!version || !ReadObjectsBlock(stream, version, IEIsOwnState(stream), held)) {
    Update();
    return false;
  }
  KeepObjectsBlock(held);
  snapshot.Stream.reset();
  recording.reset();
  DoVectorialChanged();
  Update();
  return true;
}

}  // namespace imaging
