#include "imaging/display/vector/ie_voradir_vect.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/core/ie_routines.h"
#include "imaging/display/vector/ie_vect_user_objects.h"
#include "imaging/processing/ie_analysis.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/picture.h"
#include "platform/graphics/stock_icons.h"

namespace imaging {

PLATFORM_CLASS_INFO(TVoradIrVect, TVoradIrView, {})

TIEVObjectRec::TIEVObjectRec() = default;
TIEVObjectRec::~TIEVObjectRec() { ClearUserBlock(); }

TIEVObjectRec::TIEVObjectRec(TIEVObjectRec&& o) noexcept
    : TIEVObjectFields(std::move(o)), UserBlock(o.UserBlock), UserBlockSize(o.UserBlockSize),
      UserObject(std::move(o.UserObject)) {
  o.UserBlock = nullptr;
  o.UserBlockSize = 0;
}

TIEVObjectRec& TIEVObjectRec::operator=(TIEVObjectRec&& o) noexcept {
  if (this == &o) return *this;
  ClearUserBlock();
  TIEVObjectFields::operator=(std::move(o));
  UserBlock = std::exchange(o.UserBlock, nullptr);
  UserBlockSize = std::exchange(o.UserBlockSize, 0);
  UserObject = std::move(o.UserObject);
  return *this;
}

void TIEVObjectRec::ClearUserBlock() {
  if (UserBlockSize > 0) std::free(UserBlock);
  UserBlock = nullptr;
  UserBlockSize = 0;
}

namespace {

// Kinds whose two points keep their order (start, end).
bool KeepsPointOrder(TIEVObjKind K) {
  return K == ievkLINE || K == ievkRULER || K == ievkPOLYLINE || K == ievkLABELLEDLINE;
}

}  // namespace

TVoradIrVect::TVoradIrVect(platform::TComponent* AOwner) : TVoradIrView(AOwner) {
  CreateMouseEditingParts();
  CreateTextEditors();
  InitMeasureHint();
  ComputeMeasureFactors(FMUnit, MeasureFactorX, MeasureFactorY);
  NewObjectTemplate.RulerUnit = FMUnit;
  platform::TFont* font = GetCanvas()->Font();
  font->SetName("Arial");
  SetObjFont(IEV_TEMPLATE, font);
  SetObjBitmapFromIcon(IEV_TEMPLATE, platform::IDI_ERROR, 64, 64);
}

TVoradIrVect::~TVoradIrVect() {
  StopOwnIO();
  FTextEditDestroying = true;
  // Its change handlers may raise, which cannot leave a destructor.
  platform::WithoutRaise([this] { EndTextEdit(); });
  FreeObjectList();
  FreeObjectParts(NewObjectTemplate);
  ClearObjUndo();
}

void TVoradIrVect::Update() {
  TVoradIrView::Update();
  PlaceTextEditor();
}

void TVoradIrVect::DoViewChange(int32_t Change) {
  TVoradIrView::DoViewChange(Change);
  if (EditingObject >= 0) PlaceTextEditor();
}

void TVoradIrVect::SetDpiX(int32_t Value) {
  TVoradIrView::SetDpiX(Value);
  ComputeMeasureFactors(FMUnit, MeasureFactorX, MeasureFactorY);
  RefreshMeasureHint(IEV_UNSET, IEV_UNSET);
  Update();
}

void TVoradIrVect::SetDpiY(int32_t Value) {
  TVoradIrView::SetDpiY(Value);
  ComputeMeasureFactors(FMUnit, MeasureFactorX, MeasureFactorY);
  RefreshMeasureHint(IEV_UNSET, IEV_UNSET);
  Update();
}

// A view mouse mode ends the object modes but the two measurement bits and the
// no-click-create bit.
void TVoradIrVect::SetMouseInteract(uint16_t Value) {
  TVoradIrView::SetMouseInteract(Value);
  if (Value != 0) {
    for (int bit = 2; bit <= 14; ++bit) VectorMouseModes &= ~(1u << bit);
    VectorMouseModes &= ~(1u << 16);
  }
  CancelInteraction();
}

void TVoradIrVect::CancelInteraction() {
  CreatingKind = 0;
  ActiveGrip = 0;
  ForgetMouseGesture();
  // Cleared before the edit's end tells the handlers: one that raises leaves no edit named.
  const bool editing = EditingObject >= 0;
  EditingObject = -1;
  EndTextEdit();
  if (editing) Update();
}

// --- object table ------------------------------------------------------------------------

int32_t TVoradIrVect::ResolveHandle(int32_t hobj) const {
  return hobj == IEV_LAST_OBJECT ? int32_t(FObjectRecords.size()) - 1 : hobj;
}

TIEVObjectRec* TVoradIrVect::GetObjRecord(int32_t hobj) {
  if (hobj == IEV_TEMPLATE) return &NewObjectTemplate;
  hobj = ResolveHandle(hobj);
  // A made-up handle, or one kept from before RemoveAllObjects, names nothing.
  if (hobj < 0 || hobj >= int32_t(FObjectRecords.size())) return nullptr;
  return &FObjectRecords[size_t(hobj)];
}

int32_t TVoradIrVect::AppendObject(const TIEVObjectRec& SourceRec) {
  // Kind 0 is no object; in streams it is a record that only carries nested ones.
  if (SourceRec.Kind == ievkNONE) return IEV_NONE;
  // The source may be one of the records, which the growth below moves.
  const TIEVObjectRec* src = &SourceRec;
  std::ptrdiff_t inside = -1;
  if (!FObjectRecords.empty() && src >= FObjectRecords.data() && src < FObjectRecords.data() + FObjectRecords.size())
    inside = src - FObjectRecords.data();
  // The user object is cloned before the record is made: Clone is the user's code and may
  // itself append objects (moving the records) or remove them all (taking the source away).
  std::unique_ptr<TIEVUserObject> clone;
  if (SourceRec.Kind == ievkUSER && SourceRec.UserObject) {
    TUserObjectCall call(*this);
    clone = SourceRec.UserObject->Clone();
    if (inside >= int32_t(FObjectRecords.size())) return IEV_NONE;
    if (inside >= 0) src = &FObjectRecords[size_t(inside)];
  }
  const TIEVObjectRec* const before = FObjectRecords.data();
  // Grown geometrically (records are moved, not copied), so appending stays linear; record
  // pointers stay valid until the next growth.
  auto grow = [](auto& v) {
    if (v.size() == v.capacity()) v.reserve(std::max<size_t>(512, v.size() * 2));
  };
  grow(FObjectRecords);
  grow(FObjectList);
  const int32_t h = int32_t(FObjectRecords.size());
  FObjectRecords.emplace_back();
  if (FObjectRecords.data() != before) ++FObjectTableEpoch;
  if (inside >= 0) src = &FObjectRecords[size_t(inside)];
  const TIEVObjectRec& Source = *src;
  FObjectList.push_back(h);
  TIEVObjectRec& r = FObjectRecords.back();
  static_cast<TIEVObjectFields&>(r) = Source;
  // Owned parts come back below by kind; the user block is never shared or copied.
  r.BitmapIndex = -1;
  r.Text.reset();
  r.Font.reset();
  r.MemoCharIndex.reset();
  r.MemoFormats.clear();
  r.CurvePoints.clear();
  r.DrawPoints.clear();
  if (Source.Kind == ievkBITMAP || (Source.Kind == ievkMEMO && Source.MemoHasBitmap))
    SetObjBitmapIndex(h, Source.BitmapIndex);
  TIEVObjectRec& n = FObjectRecords[size_t(h)];
  switch (Source.Kind) {
    case ievkTEXT:
    case ievkLABELLEDLINE:
    case ievkUSER:
      n.Text = Source.Text.value_or(std::string());
      n.Font = Source.Font;
      n.CurvePoints = Source.CurvePoints;
      break;
    case ievkMEMO:
      n.Text = Source.Text;
      n.Font = Source.Font;
      if (Source.MemoCharIndex) {
        // One index per character of the text, however long the source's array was.
        const size_t len = Source.Text ? Source.Text->size() : 0;
        n.MemoCharIndex = std::vector<uint32_t>(len, 0);
        std::copy_n(Source.MemoCharIndex->begin(), std::min(len, Source.MemoCharIndex->size()),
                    n.MemoCharIndex->begin());
      }
      n.MemoFormats = Source.MemoFormats;
      break;
    case ievkRULER:
    case ievkANGLE: n.Font = Source.Font; break;
    default: break;
  }
  n.Name = Source.Name.value_or(std::string());
  if (!KeepsPointOrder(n.Kind)) IEOrderCorners(n.X1, n.Y1, n.X2, n.Y2);
  if (n.Kind != ievkPOLYLINE) {
    n.PolyPoints.clear();
    n.PolyPoints.shrink_to_fit();
    n.PolyBaseX1 = n.PolyBaseY1 = n.PolyBaseX2 = n.PolyBaseY2 = 0;
  } else {
    n.PolyPoints.shrink_to_fit();
  }
  // Attaching runs the user's SetHandle: the record is not touched after it.
  if (clone) {
    TIEVUserObject* attached = clone.get();
    n.UserObject = std::move(clone);
    TUserObjectCall call(*this);
    attached->Attach(this, h);
  }
  return h;
}

void TVoradIrVect::FreeObjTextParts(TIEVObjectRec& Rec) {
  Rec.Text.reset();
  Rec.MemoCharIndex.reset();
  Rec.MemoFormats.clear();
}

void TVoradIrVect::FreeObjectParts(TIEVObjectRec& Rec) {
  if (Rec.BitmapIndex >= 0) ReleaseSharedBitmap(Rec.BitmapIndex);
  Rec.BitmapIndex = -1;
  Rec.Name.reset();
  Rec.Font.reset();
  FreeObjTextParts(Rec);
  Rec.CurvePoints.clear();
  Rec.PolyPoints.clear();
  Rec.PolyPoints.shrink_to_fit();
  Rec.PolyBaseX1 = Rec.PolyBaseY1 = Rec.PolyBaseX2 = Rec.PolyBaseY2 = 0;
  Rec.DrawPoints.clear();
  Rec.SoftShadow = TIEVSoftShadow();
  if (FUserObjectCalls > 0 && Rec.UserObject) FRetiredUserObjects.push_back(std::move(Rec.UserObject));
  Rec.UserObject.reset();
  Rec.ClearUserBlock();
}

void TVoradIrVect::FreeObjectList() {
  for (int32_t h : FObjectList) FreeObjectParts(FObjectRecords[size_t(h)]);
  FObjectList.clear();
}

void TVoradIrVect::DropObjectRecords() {
  // A gesture in progress names records by handle.
  ForgetMouseGesture();
  FreeObjectList();
  FObjectRecords.clear();
  FObjectRecords.shrink_to_fit();
  ++FObjectTableEpoch;
  ++FObjectTableRemovals;
}

TVoradIrVect::TObjectTables TVoradIrVect::TakeObjectTables() {
  ForgetMouseGesture();
  TObjectTables t;
  t.Records = std::exchange(FObjectRecords, {});
  t.List = std::exchange(FObjectList, {});
  t.Selected = std::exchange(FSelectedObjects, {});
  t.Shared = std::exchange(FSharedBitmaps, {});
  t.TemplateBitmap = std::exchange(NewObjectTemplate.BitmapIndex, -1);
  t.MeasureScale = MeasureScale;
  t.MeasureFactorX = MeasureFactorX;
  t.MeasureFactorY = MeasureFactorY;
  ++FObjectTableEpoch;
  ++FObjectTableRemovals;
  return t;
}

void TVoradIrVect::PutObjectTables(TObjectTables& Tables) {
  DropObjectRecords();
  FObjectRecords = std::move(Tables.Records);
  FObjectList = std::move(Tables.List);
  FSelectedObjects = std::move(Tables.Selected);
  FSharedBitmaps = std::move(Tables.Shared);
  NewObjectTemplate.BitmapIndex = Tables.TemplateBitmap;
  MeasureScale = Tables.MeasureScale;
  MeasureFactorX = Tables.MeasureFactorX;
  MeasureFactorY = Tables.MeasureFactorY;
}

void TVoradIrVect::FreeObjectTables(TObjectTables& Tables) {
  for (int32_t h : Tables.List) {
    TIEVObjectRec& r = Tables.Records[size_t(h)];
    // Its image is in the taken table, which goes as a whole.
    r.BitmapIndex = -1;
    FreeObjectParts(r);
  }
  Tables.Records.clear();
  Tables.List.clear();
  Tables.Shared.clear();
}

TVoradIrVect::TUserObjectCall::~TUserObjectCall() {
  if (--FView.FUserObjectCalls == 0) FView.FRetiredUserObjects.clear();
}

TVoradIrVect::TRecordWatch TVoradIrVect::WatchRecord(const TIEVObjectRec& Rec) const {
  // The template and a caller's own record do not move with the table.
  const bool inTable = !FObjectRecords.empty() && &Rec >= FObjectRecords.data() &&
                       &Rec < FObjectRecords.data() + FObjectRecords.size();
  if (!inTable) return {};
  return {FObjectTableEpoch, FObjectRecords.data()};
}

void TVoradIrVect::RemoveAllObjects() {
  CancelInteraction();
  SaveObjUndo();
  DropObjectRecords();
  FSelectedObjects.clear();
  std::unique_ptr<TIEBitmap> kept;
  const int32_t t = NewObjectTemplate.BitmapIndex;
  if (t >= 0 && t < int32_t(FSharedBitmaps.size())) kept = std::move(FSharedBitmaps[size_t(t)].Bitmap);
  NewObjectTemplate.BitmapIndex = -1;
  FSharedBitmaps.clear();
  if (kept) SetObjBitmap(IEV_TEMPLATE, kept.get());
  DoVectorialChanged();
  Update();
}

void TVoradIrVect::AddPolylinePoint(int32_t hobj, int32_t X, int32_t Y) {
  TIEVObjectRec* r = GetObjRecord(hobj);
  if (!r) return;
  if (!r->PolyPoints.empty() && r->PolyPoints.back().X == X && r->PolyPoints.back().Y == Y) return;
  if (r->PolyPoints.size() == r->PolyPoints.capacity()) r->PolyPoints.reserve(2 * (r->PolyPoints.size() + 1));
  r->PolyPoints.push_back({X, Y});
  if (r->PolyPoints.size() == 1) {
    r->X1 = r->X2 = X;
    r->Y1 = r->Y2 = Y;
  } else {
    r->X1 = std::min(r->X1, X);
    r->Y1 = std::min(r->Y1, Y);
    r->X2 = std::max(r->X2, X);
    r->Y2 = std::max(r->Y2, Y);
  }
  r->PolyBaseX1 = r->X1;
  r->PolyBaseY1 = r->Y1;
  r->PolyBaseX2 = r->X2;
  r->PolyBaseY2 = r->Y2;
}

void TVoradIrVect::SetObjUserBlock(int32_t hobj, void* Block) {
  if (TIEVObjectRec* r = GetObjRecord(hobj)) r->UserBlock = Block;
  if (hobj != IEV_TEMPLATE) Update();
}

void TVoradIrVect::SetObjUserBlockSize(int32_t hobj, int32_t Size) {
  if (TIEVObjectRec* r = GetObjRecord(hobj)) r->UserBlockSize = Size;
  if (hobj != IEV_TEMPLATE) Update();
}

void TVoradIrVect::SetObjFont(int32_t hobj, const platform::TFont* Font) {
  TIEVObjectRec* r = GetObjRecord(hobj);
  if (!r || !Font) return;
  r->Font = Font->LogFont();
  r->PenColor = Font->Color();
  if (hobj != IEV_TEMPLATE) Update();
}

platform::TFontStyles TVoradIrVect::GetObjFontStyles(int32_t hobj) {
  TIEVObjectRec* r = GetObjRecord(hobj);
  if (!r || !r->Font) return {};
  return IELogFontStyles(&*r->Font);
}

// --- selection ---------------------------------------------------------------------------

void TVoradIrVect::AddToSelection(int32_t hobj) {
  hobj = ResolveHandle(hobj);
  // The template (-1, also the last record of an empty table) is no object.
  TIEVObjectRec* r = hobj >= 0 ? GetObjRecord(hobj) : nullptr;
  if (r && (r->Flags & ievfSELECTABLE)) FSelectedObjects.push_back(hobj);
}

void TVoradIrVect::SelectObject(int32_t hobj) {
  AddToSelection(hobj);
  if (OnSelectObject.Assigned()) OnSelectObject(this);
}

bool TVoradIrVect::IsObjectSelected(int32_t hobj) const {
  hobj = ResolveHandle(hobj);
  return std::find(FSelectedObjects.begin(), FSelectedObjects.end(), hobj) != FSelectedObjects.end();
}

void TVoradIrVect::DeselectObject(int32_t hobj) {
  hobj = ResolveHandle(hobj);
  auto it = std::find(FSelectedObjects.begin(), FSelectedObjects.end(), hobj);
  if (it == FSelectedObjects.end()) return;
  FSelectedObjects.erase(it);
  if (OnSelectObject.Assigned()) OnSelectObject(this);
}

void TVoradIrVect::DeselectAll() {
  FSelectedObjects.clear();
  if (OnSelectObject.Assigned()) OnSelectObject(this);
}

void TVoradIrVect::DeselectAllAndUpdate() {
  DeselectAll();
  Update();
}

// --- shared bitmaps ------------------------------------------------------------------------

int32_t TVoradIrVect::AllocSharedBitmapSlot() {
  for (size_t i = 0; i < FSharedBitmaps.size(); ++i)
    if (!FSharedBitmaps[i].Bitmap) return int32_t(i);
  FSharedBitmaps.emplace_back();
  return int32_t(FSharedBitmaps.size()) - 1;
}

void TVoradIrVect::ReleaseSharedBitmap(int32_t Index) {
  if (Index < 0 || Index >= int32_t(FSharedBitmaps.size())) return;
  TIEVSharedBitmap& e = FSharedBitmaps[size_t(Index)];
  if (e.UseCount <= 1) {
    e.Bitmap.reset();
    e.UseCount = 0;
  } else {
    --e.UseCount;
  }
}

TIEBitmap* TVoradIrVect::GetSharedBitmap(int32_t Index) const {
  if (Index < 0 || Index >= int32_t(FSharedBitmaps.size())) return nullptr;
  return FSharedBitmaps[size_t(Index)].Bitmap.get();
}

int32_t TVoradIrVect::SharedBitmapUseCount(int32_t Index) const {
  if (Index < 0 || Index >= int32_t(FSharedBitmaps.size())) return 0;
  return FSharedBitmaps[size_t(Index)].UseCount;
}

int32_t TVoradIrVect::FindSharedBitmap(TIEBitmap* Bitmap) const {
  for (int32_t i = int32_t(FSharedBitmaps.size()) - 1; i >= 0; --i) {
    TIEBitmap* b = FSharedBitmaps[size_t(i)].Bitmap.get();
    if (b && IEBitmapsEqual(b, Bitmap)) return i;
  }
  return -1;
}

void TVoradIrVect::SetObjBitmap(int32_t hobj, TIEBitmap* Bitmap) {
  TIEVObjectRec* r = GetObjRecord(hobj);
  if (!r) return;
  // The new image is taken before the old one is released: Bitmap may be the object's own
  // stored image, which the release would free. An image without pixels is no picture: the
  // object is left without one, as with none (no image format could store it).
  int32_t index = -1;
  if (Bitmap && !Bitmap->IsEmpty() && Bitmap->Width() > 0 && Bitmap->Height() > 0) {
    if (ShareBitmaps) index = FindSharedBitmap(Bitmap);
    if (index >= 0) {
      ++FSharedBitmaps[size_t(index)].UseCount;
    } else if (auto copy = std::make_unique<TIEBitmap>(); copy->Assign(Bitmap)) {
      // One that cannot be copied leaves the object without an image.
      index = AllocSharedBitmapSlot();
      FSharedBitmaps[size_t(index)] = {std::move(copy), 1};
    }
  }
  ReleaseSharedBitmap(r->BitmapIndex);
  r->BitmapIndex = index;
}

void TVoradIrVect::SetObjBitmapIndex(int32_t hobj, int32_t Index) {
  TIEVObjectRec* r = GetObjRecord(hobj);
  if (!r) return;
  // As in SetObjBitmap, the new reference comes first: Index may be the object's own.
  int32_t index = -1;
  if (Index < 0) {
    index = Index;
  } else if (TIEBitmap* source = GetSharedBitmap(Index)) {
    // An index that names no stored image gives no image (it would otherwise point past the
    // table or at a free entry).
    if (ShareBitmaps) {
      index = Index;
      ++FSharedBitmaps[size_t(Index)].UseCount;
    } else if (auto copy = std::make_unique<TIEBitmap>(); copy->Assign(source)) {
      // One that cannot be copied leaves the object without an image.
      index = AllocSharedBitmapSlot();
      FSharedBitmaps[size_t(index)] = {std::move(copy), 1};
    }
  }
  ReleaseSharedBitmap(r->BitmapIndex);
  r->BitmapIndex = index;
}

void TVoradIrVect::CompactSharedBitmaps() {
  std::vector<int32_t> renumber(FSharedBitmaps.size(), -1);
  std::vector<TIEVSharedBitmap> packed;
  for (size_t i = 0; i < FSharedBitmaps.size(); ++i) {
    if (!FSharedBitmaps[i].Bitmap) continue;
    renumber[i] = int32_t(packed.size());
    packed.push_back(std::move(FSharedBitmaps[i]));
  }
  FSharedBitmaps = std::move(packed);
  auto remap = [&](TIEVObjectRec& r) {
    if (r.BitmapIndex >= 0 && r.BitmapIndex < int32_t(renumber.size())) r.BitmapIndex = renumber[size_t(r.BitmapIndex)];
  };
  remap(NewObjectTemplate);
  for (int32_t h : FObjectList) remap(FObjectRecords[size_t(h)]);
}

void TVoradIrVect::SetObjBitmapFromIcon(int32_t hobj, int32_t IconId, int32_t Width, int32_t Height) {
  platform::TBitmap icon;
  icon.SetPixelFormat(platform::TPixelFormat::pf24bit);
  icon.SetSize(Width, Height);
  // An icon the platform does not have leaves the bitmap as it was made.
  platform::DrawStockIcon(*icon.Canvas(), IconId, platform::TRect{0, 0, Width, Height});
  TIEBitmap wrapped;
  wrapped.WrapTBitmap(&icon, false);
  SetObjBitmap(hobj, &wrapped);
  if (hobj != IEV_TEMPLATE) Update();
}

}  // namespace imaging
