// Object undo of TVoradIrVect: snapshots are complete IEV blocks, kept in the control's own
// list (ieumSeparated) or handed to the processing component as ieuObject steps (ieumShared).
#include <memory>
#include <utility>

#include "imaging/core/ie_load_budget.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "imaging/processing/ie_proc.h"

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
  auto stream = std::make_unique<platform::TMemoryStream>();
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
  std::unique_ptr<platform::TMemoryStream> last = std::move(FObjUndoList.back());
  FObjUndoList.pop_back();
  last->SetPosition(0);
  // Recording stays off so that the restore leaves no snapshot of the state it replaces. The
  // snapshot is the control's own, not a file: the load budget does not hold it.
  const bool autoUndo = ObjAutoUndo;
  ObjAutoUndo = false;
  bool ok = false;
  {
    TIELoadBudgetLift lift;
    ok = LoadFromStreamIEV(*last);
  }
  ObjAutoUndo = autoUndo;
  // A snapshot that could not be read goes back on the list, as the objects are as they were.
  if (!ok) {
    PushObjUndo(std::move(last));
    return false;
  }
  DoVectorialChanged();
  return true;
}

}  // namespace imaging
