// Object events of TVoradIrVect, copying objects between controls, and the small queries and
// settings that go with them.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/display/vector/ie_vect_user_objects.h"
#include "imaging/display/vector/ie_voradir_vect.h"

namespace imaging {

// --- change notifications and dispatchers ----------------------------------------------------

void TVoradIrVect::DoVectorialChanged() {
  GestureChanged = true;
  BeforeChangeSent = false;
  if (OnVectorialChanged.Assigned()) OnVectorialChanged(this);
}

// Once per run of changes: a drag that moves objects many times tells the application only
// before its first change.
void TVoradIrVect::DoBeforeVectorialChanged() {
  if (BeforeChangeSent) return;
  if (OnBeforeVectorialChanged.Assigned()) OnBeforeVectorialChanged(this);
  BeforeChangeSent = true;
}

void TVoradIrVect::DoObjectMoveResize(int32_t hobj, int32_t Grip, int32_t& OffsetX, int32_t& OffsetY) {
  if (OnObjectMoveResize.Assigned()) OnObjectMoveResize(this, hobj, Grip, OffsetX, OffsetY);
}

void TVoradIrVect::DoObjectClick(int32_t hobj) {
  if (OnObjectClick.Assigned()) OnObjectClick(this, hobj);
}

void TVoradIrVect::DoObjectDblClick(int32_t hobj) {
  if (OnObjectDblClick.Assigned()) OnObjectDblClick(this, hobj);
}

void TVoradIrVect::DoObjectOver(int32_t hobj) {
  if (OnObjectOver.Assigned()) OnObjectOver(this, hobj);
}

void TVoradIrVect::DoNewObject(int32_t hobj) {
  if (OnNewObject.Assigned()) OnNewObject(this, hobj);
}

void TVoradIrVect::DoUserSelectObject(int32_t hobj) {
  if (OnUserSelectObject.Assigned()) OnUserSelectObject(this, hobj);
}

void TVoradIrVect::DoUserDeselectObject(int32_t hobj) {
  if (OnUserDeselectObject.Assigned()) OnUserDeselectObject(this, hobj);
}

// --- copying -------------------------------------------------------------------------------

void TVoradIrVect::Assign(const platform::TPersistent* Source) {
  // Copying a control onto itself would remove the objects it is about to copy.
  if (Source == this) return;
  TVoradIrView::Assign(Source);
  auto* vect = const_cast<TVoradIrVect*>(dynamic_cast<const TVoradIrVect*>(Source));
  if (Source && !vect) return;
  CancelInteraction();
  RemoveAllObjects();
  if (!vect) return;
  vect->CopyObjectsTo(this);
  SetMeasureScale(vect->MeasureScale);
  DoVectorialChanged();
  Update();
}

void TVoradIrVect::CopyObjectsTo(TVoradIrVect* Dest) {
  if (!Dest || Dest == this) return;
  // A user object's Clone may remove this control's objects: the copy stops there.
  const uint64_t removals = FObjectTableRemovals;
  const std::vector<int32_t> handles = FObjectList;
  for (int32_t h : handles) {
    if (removals != FObjectTableRemovals) break;
    CopyObjectTo(h, Dest);
  }
  Dest->Update();
}

int32_t TVoradIrVect::CopyObjectTo(int32_t hobj, TVoradIrVect* Dest) {
  TIEVObjectRec* r = GetObjRecord(hobj);
  if (!r || !Dest) return IEV_NONE;
  // A user object is cloned first: Clone is the user's code and may change either control.
  std::unique_ptr<TIEVUserObject> clone;
  if (r->Kind == ievkUSER && r->UserObject) {
    const uint64_t removals = FObjectTableRemovals;
    TUserObjectCall call(*this);
    clone = r->UserObject->Clone();
    if (removals != FObjectTableRemovals || !(r = GetObjRecord(hobj))) return IEV_NONE;
  }
  TIEBitmap* image = nullptr;
  if (r->Kind == ievkBITMAP || (r->Kind == ievkMEMO && r->MemoHasBitmap)) image = GetSharedBitmap(r->BitmapIndex);
  int32_t slot = -1;
  // An image that cannot be copied leaves the copied object without one.
  if (auto copy = std::make_unique<TIEBitmap>(); image && copy->Assign(image)) {
    slot = Dest->AllocSharedBitmapSlot();
    Dest->FSharedBitmaps[size_t(slot)] = {std::move(copy), 1};
  }
  // The record's index names an entry of this control's table, not of Dest's: the append
  // must not look it up there.
  const int32_t index = r->BitmapIndex;
  r->BitmapIndex = -1;
  // The append copies the record without its user object, which the clone above replaces.
  std::unique_ptr<TIEVUserObject> own = std::move(r->UserObject);
  const int32_t h = Dest->AppendObject(*r);
  // Appending to this control itself may have moved its records.
  r = GetObjRecord(hobj);
  r->BitmapIndex = index;
  r->UserObject = std::move(own);
  if (h < 0) {
    Dest->ReleaseSharedBitmap(slot);
    return h;
  }
  TIEVObjectRec& n = Dest->FObjectRecords[size_t(h)];
  if (slot >= 0) n.BitmapIndex = slot;
  if (clone) {
    TIEVUserObject* attached = clone.get();
    n.UserObject = std::move(clone);
    TUserObjectCall call(*Dest);
    attached->Attach(Dest, h);
  }
  Dest->Update();
  return h;
}

// --- queries and settings --------------------------------------------------------------------

platform::TRect TVoradIrVect::GetObjectsExtent() {
  // Corners read from a file may sit at the largest int32.
  int64_t right = 0, bottom = 0;
  for (int32_t h : FObjectList) {
    const TIEVObjectRec& o = FObjectRecords[size_t(h)];
    right = std::max(right, int64_t(std::max(o.X1, o.X2)) + 1);
    bottom = std::max(bottom, int64_t(std::max(o.Y1, o.Y2)) + 1);
  }
  return platform::TRect{0, 0, int32_t(std::min<int64_t>(right, INT32_MAX)),
                         int32_t(std::min<int64_t>(bottom, INT32_MAX))};
}

int32_t TVoradIrVect::AnglePointCount(const platform::TPoint* Points) {
  int32_t n = 0;
  while (n < 3 && Points[n].X != IEV_UNSET) ++n;
  return n;
}

void TVoradIrVect::SetObjGripImage(const platform::TPicture* Value) {
  FObjGripImage.Assign(Value);
  if (FObjGripImage.Graphic()) ObjGripSize = std::max(FObjGripImage.Width(), FObjGripImage.Height()) / 2;
}

}  // namespace imaging
