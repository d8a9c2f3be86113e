/*
 * Implements the growable lists of vectors, quaternions, texture points and numbers, plus a sort
 * that keeps a key list and an object list in step. TBaseVectorList works through XYZ(i), so its
 * bulk operations serve lists of different item sizes; derived lists replace some of them with
 * versions that run directly over the buffer. Additions first obtain room through AppendIndex,
 * GrowForMore or SetCapacity and only then write, since growing can move the buffer.
 * InitVectorLists and FinalVectorLists register and unregister a fixed set of the classes.
 */
#include "engine3d/base/vector_lists.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine3d/base/rotations.h"
#include "engine3d/base/scalar_math.h"
#include "engine3d/base/vector_geometry.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TBaseVectorList, TBaseList)
PLATFORM_CLASS_INFO(TAffineVectorList, TBaseVectorList)
PLATFORM_CLASS_INFO(TVectorList, TBaseVectorList)
PLATFORM_CLASS_INFO(TQuaternionList, TBaseVectorList)
PLATFORM_CLASS_INFO(TTexPointList, TBaseList)
PLATFORM_CLASS_INFO(TIntegerList, TBaseList)
PLATFORM_CLASS_INFO(TSingleList, TBaseList)
PLATFORM_CLASS_INFO(TByteList, TBaseList)
PLATFORM_CLASS_INFO(TDoubleList, TBaseList)
PLATFORM_CLASS_INFO(T4ByteList, TBaseList)
PLATFORM_CLASS_INFO(TLongWordList, TBaseList)

// ---------------------------------------------------------------------------
// TBaseVectorList

void TBaseVectorList::GetExtents(TAffineVector& Min, TAffineVector& Max) const {
  // Starting from inverted infinities lets the first ordinary item set both bounds. An empty list
  // keeps them, so Min > Max on return signals that there were no items.
  const float inf = std::numeric_limits<float>::infinity();
  Min = {inf, inf, inf};
  Max = {-inf, -inf, -inf};
  for (int32_t i = 0; i < FCount; ++i) {
    const TAffineVector& v = XYZ(i);
    for (int k = 0; k < 3; ++k) {
      if (!(v[k] >= Min[k])) Min[k] = v[k];
      if (v[k] > Max[k]) Max[k] = v[k];
    }
  }
}

// An empty list gives the zero vector.
TAffineVector TBaseVectorList::Sum() const {
  TAffineVector r = NullVector;
  for (int32_t i = 0; i < FCount; ++i) Vec3AddInPlace(r, XYZ(i));
  return r;
}

// XYZ(i) exposes three floats, so further components of an item, such as W, are left alone.
void TBaseVectorList::Normalize() {
  for (int32_t i = 0; i < FCount; ++i) Vec3NormalizeInPlace(XYZ(i));
}

// Largest per-item Vec3Spacing between the two lists, thus a sum of axis differences and not a
// straight-line distance. Empty lists give 0.
float TBaseVectorList::MaxSpacing(const TBaseVectorList* List) const {
  PLATFORM_ASSERT(List && List->Count() == FCount);
  float r = 0;
  for (int32_t i = 0; i < FCount; ++i) {
    const float s = static_cast<float>(Vec3Spacing(XYZ(i), List->XYZ(i)));
    if (s > r) r = s;
  }
  return r;
}

void TBaseVectorList::Translate(const TAffineVector& Delta) {
  for (int32_t i = 0; i < FCount; ++i) Vec3AddInPlace(XYZ(i), Delta);
}

// List may be longer than this list; its extra items are ignored. SubtractItems and Combine follow
// the same rule.
void TBaseVectorList::TranslateItems(const TBaseVectorList* List) {
  PLATFORM_ASSERT(List && List->Count() >= FCount);
  for (int32_t i = 0; i < FCount; ++i) Vec3AddInPlace(XYZ(i), List->XYZ(i));
}

void TBaseVectorList::SubtractItems(const TBaseVectorList* List) {
  PLATFORM_ASSERT(List && List->Count() >= FCount);
  for (int32_t i = 0; i < FCount; ++i) Vec3SubInPlace(XYZ(i), List->XYZ(i));
}

void TBaseVectorList::Combine(const TBaseVectorList* List, float Factor) {
  PLATFORM_ASSERT(List && List->Count() >= FCount);
  for (int32_t i = 0; i < FCount; ++i) Vec3CombineInPlace(XYZ(i), List->XYZ(i), Factor);
}

// Interpolates angles item by item through EulerAnglesLerp. The ends T = 0 and T = 1, and a list
// paired with itself, need no interpolation and become plain copies.
void TBaseVectorList::AngleLerp(const TBaseVectorList* List1, const TBaseVectorList* List2, float T) {
  PLATFORM_ASSERT(List1 && List2 && List1->Count() == List2->Count());
  if (List1 == List2 || T == 1) {
    Assign(List2);
    return;
  }
  if (T == 0) {
    Assign(List1);
    return;
  }
  const int32_t n = List1->Count();
  // Room is made before the count is raised, so that the slots written through XYZ(i) exist.
  SetCapacity(n);
  FCount = n;
  for (int32_t i = 0; i < n; ++i) XYZ(i) = EulerAnglesLerp(List1->XYZ(i), List2->XYZ(i), T);
}

// Adds the scaled angles as plain numbers, with no wrap at a full turn: 350 combined with 40 at
// Factor 0.5 gives 370. Unlike Combine, it requires equal counts.
void TBaseVectorList::AngleCombine(const TBaseVectorList* List, float Factor) {
  PLATFORM_ASSERT(List && List->Count() == FCount);
  for (int32_t i = 0; i < FCount; ++i) XYZ(i) = Vec3AddScaled(XYZ(i), List->XYZ(i), Factor);
}

// This level writes its own version number, 0, after the base list's data. ReadFromArchive must
// read in the same order, or the version would be taken from the wrong place in the stream.
void TBaseVectorList::WriteToArchive(TVirtualWriter& Writer) const {
  TBaseList::WriteToArchive(Writer);
  Writer.WriteInteger(0);
}

void TBaseVectorList::ReadFromArchive(TVirtualReader& Reader) {
  TBaseList::ReadFromArchive(Reader);
  const int32_t version = Reader.ReadInteger();
  // Another version number means a layout this reader does not know, so reading stops with an
  // error here.
  if (version != 0) RaiseArchiveVersionError(version);
}

// ---------------------------------------------------------------------------
// TAffineVectorList

int32_t TAffineVectorList::Add(const TAffineVector& V) {
  const TAffineVector v = V;  // V may live in the buffer about to move
  const int32_t i = AppendIndex();
  List()[i] = v;
  return i;
}

void TAffineVectorList::AddThree(const TAffineVector& A, const TAffineVector& B, const TAffineVector& C) {
  // All three are copied before growing, because the arguments may refer to items of this list.
  const TAffineVector a = A, b = B, c = C;
  // GrowForMore also raises FCount, so the new slots are the last three, FCount - 3 to FCount - 1.
  GrowForMore(3);
  List()[FCount - 3] = a;
  List()[FCount - 2] = b;
  List()[FCount - 1] = c;
}

int32_t TAffineVectorList::Add2D(float X, float Y) { return Add({X, Y, 0}); }

void TAffineVectorList::AddList(const TAffineVectorList* Src) {
  if (!Src || Src->Count() == 0) return;
  // Both counts are taken before anything changes. When a list is added to itself, n equals old
  // and the list doubles, for example from 4 items to 8.
  const int32_t n = Src->Count(), old = FCount;
  // The sum is formed in 64 bits, so the check itself cannot overflow.
  if (static_cast<int64_t>(old) + n > INT32_MAX) throw platform::EOutOfMemory("Out of memory");
  // Grows to exactly the new count, never below the capacity it has.
  if (old + n > FCapacity) SetCapacity(old + n);
  // List() is read again after the possible growth, so for a list added to itself the source is
  // the moved buffer and not the old address.
  if (Src == this)
    std::memmove(List() + old, List(), static_cast<size_t>(n) * sizeof(TAffineVector));
  else
    std::memcpy(List() + old, Src->List(), static_cast<size_t>(n) * sizeof(TAffineVector));
  // The count is raised last, once the new items are in place.
  FCount = old + n;
}

// Linear search for the first item with identical bits, so 0.0 does not match -0.0. Returns -1 if
// there is none.
int32_t TAffineVectorList::IndexOf(const TAffineVector& V) const {
  for (int32_t i = 0; i < FCount; ++i)
    if (Vec3SameBits(List()[i], V)) return i;
  return -1;
}

// Scans the list on each call, so building a list of n distinct items this way takes on the order
// of n * n comparisons.
int32_t TAffineVectorList::FindOrAdd(const TAffineVector& V) {
  const int32_t i = IndexOf(V);
  return i >= 0 ? i : Add(V);
}

void TAffineVectorList::Scale(float Factor) {
  if (FCount <= 0 || Factor == 1) return;
  // Three floats an item can pass the 32-bit count the array routine takes: scale in pieces.
  auto* values = reinterpret_cast<float*>(FBaseList);
  // 800,000,000 items hold 2,400,000,000 floats, more than int32_t can count; they go out as two
  // pieces of 1,073,741,824 and a last one of 252,516,352.
  for (int64_t done = 0, total = int64_t(FCount) * 3; done < total;) {
    const auto n = static_cast<int32_t>(std::min<int64_t>(total - done, int64_t(1) << 30));
    ScaleSingleArray(values + done, n, Factor);
    done += n;
  }
}

void TAffineVectorList::ScaleByVector(const TAffineVector& V) {
  for (int32_t i = 0; i < FCount; ++i) Vec3MulInPlace(List()[i], V);
}

// Works in place: source and destination are the same buffer. Vec3ArrayAddConstant copies Delta
// first, so Delta may be an item of this list.
void TAffineVectorList::Translate(const TAffineVector& Delta) { Vec3ArrayAddConstant(List(), Delta, FCount, List()); }

void TAffineVectorList::Normalize() { Vec3ArrayNormalize(List(), FCount); }

// Both sources must be TAffineVectorList; with null or another list type the call returns and
// leaves this list unchanged. TVectorList and TQuaternionList follow the same pattern with their
// own types.
void TAffineVectorList::Lerp(const TBaseVectorList* List1, const TBaseVectorList* List2, float T) {
  const auto* a = dynamic_cast<const TAffineVectorList*>(List1);
  const auto* b = dynamic_cast<const TAffineVectorList*>(List2);
  if (!a || !b) return;
  PLATFORM_ASSERT(a->Count() == b->Count());
  const int32_t n = a->Count();
  SetCapacity(n);
  FCount = n;
  Vec3ArrayLerp(a->List(), b->List(), n, List(), T);
}

// ---------------------------------------------------------------------------
// TVectorList, TQuaternionList

int32_t TVectorList::Add(const TVector4f& V) {
  // Copied first for the same reason as in TAffineVectorList::Add: growing may move the item V
  // refers to.
  const TVector4f v = V;
  const int32_t i = AppendIndex();
  List()[i] = v;
  return i;
}

int32_t TVectorList::AddVec3(const TAffineVector& V, float W) { return Add(Vec4FromVec3(V, W)); }
// Stores W = 1; use AddVec3 to choose W, for instance 0 for a direction.
int32_t TVectorList::AddPoint(const TAffineVector& V) { return Add(Vec4PointFromVec3(V)); }
int32_t TVectorList::AddPointXYZ(float X, float Y, float Z) { return Add({X, Y, Z, 1}); }

void TVectorList::Lerp(const TBaseVectorList* List1, const TBaseVectorList* List2, float T) {
  const auto* a = dynamic_cast<const TVectorList*>(List1);
  const auto* b = dynamic_cast<const TVectorList*>(List2);
  if (!a || !b) return;
  PLATFORM_ASSERT(a->Count() == b->Count());
  const int32_t n = a->Count();
  SetCapacity(n);
  FCount = n;
  Vec4ArrayLerp(a->List(), b->List(), n, List(), T);
}

int32_t TQuaternionList::Add(const TQuaternion& Q) {
  const TQuaternion q = Q;
  const int32_t i = AppendIndex();
  List()[i] = q;
  return i;
}

void TQuaternionList::Lerp(const TBaseVectorList* List1, const TBaseVectorList* List2, float T) {
  const auto* a = dynamic_cast<const TQuaternionList*>(List1);
  const auto* b = dynamic_cast<const TQuaternionList*>(List2);
  if (!a || !b) return;
  PLATFORM_ASSERT(a->Count() == b->Count());
  const int32_t n = a->Count();
  SetCapacity(n);
  FCount = n;
  // Quaternions are interpolated spherically, not component by component as in the other two
  // lists.
  for (int32_t i = 0; i < n; ++i) List()[i] = QuatSlerp(a->List()[i], b->List()[i], T);
}

// For another quaternion list, combining means composing rotations: the source rotation is taken
// in part, by slerp from the identity with Factor, and multiplied onto the item. Other list types
// fall back to the componentwise sum of the base class.
void TQuaternionList::Combine(const TBaseVectorList* Src, float Factor) {
  PLATFORM_ASSERT(Src && Src->Count() >= FCount);
  const auto* q = dynamic_cast<const TQuaternionList*>(Src);
  if (!q) {
    TBaseVectorList::Combine(Src, Factor);
    return;
  }
  // The item is the left operand and the partial rotation the right one; quaternion products do
  // not commute, so swapping them changes the result.
  for (int32_t i = 0; i < FCount; ++i)
    List()[i] = QuatMul(List()[i], QuatSlerp(IdentityQuaternion, q->List()[i], Factor));
}

// ---------------------------------------------------------------------------
// Plain lists

int32_t TTexPointList::Add(const TTexPoint& P) {
  const TTexPoint p = P;
  const int32_t i = AppendIndex();
  List()[i] = p;
  return i;
}

int32_t TIntegerList::Add(int32_t V) {
  const int32_t i = AppendIndex();
  List()[i] = V;
  return i;
}

void TIntegerList::AddTwo(int32_t A, int32_t B) {
  GrowForMore(2);
  List()[FCount - 2] = A;
  List()[FCount - 1] = B;
}

void TIntegerList::AddThree(int32_t A, int32_t B, int32_t C) {
  GrowForMore(3);
  List()[FCount - 3] = A;
  List()[FCount - 2] = B;
  List()[FCount - 1] = C;
}

int32_t TSingleList::Add(float V) {
  const int32_t i = AppendIndex();
  List()[i] = V;
  return i;
}

int32_t TByteList::Add(uint8_t V) {
  const int32_t i = AppendIndex();
  // Items are single bytes, so the item index is also the offset into FBaseList.
  FBaseList[i] = V;
  return i;
}

// ---------------------------------------------------------------------------

namespace {

// Reads a key's float bits as an integer. For keys of zero or above this keeps their order: 1.0 is
// 0x3F800000 and 2.0 is 0x40000000. Integers always compare one way or the other, so even a
// not-a-number key has a definite place.
int32_t KeyBits(const TSingleList& Keys, int32_t I) {
  int32_t k;
  std::memcpy(&k, Keys.List() + I, 4);
  return k;
}

// Each key belongs to the object at the same index, so the two lists must be swapped together.
void SwapKeyed(TSingleList& Keys, TPersistentObjectList& Items, int32_t I, int32_t J) {
  Keys.Exchange(I, J);
  Items.Exchange(I, J);
}

}  // namespace

// Sorts the inclusive range Lo to Hi in ascending order of KeyBits, moving Items along. Equal keys
// may change their relative order. Keys 3, 1, 2 take pivot 1, become 1, 3, 2 after the first pass,
// and the remaining pair is then swapped to give 1, 2, 3.
void QuickSortKeyedPointers(int32_t Lo, int32_t Hi, TSingleList& Keys, TPersistentObjectList& Items) {
  while (Lo < Hi) {
    if (Hi - Lo == 1) {
      if (KeyBits(Keys, Lo) > KeyBits(Keys, Hi)) SwapKeyed(Keys, Items, Lo, Hi);
      return;
    }
    int32_t i = Lo, j = Hi;
    // The pivot is held as a value, not an index, so swaps that move its item do not disturb the
    // scans.
    const int32_t pivot = KeyBits(Keys, (Lo + Hi) / 2);
    do {
      while (KeyBits(Keys, i) < pivot) ++i;
      while (KeyBits(Keys, j) > pivot) --j;
      if (i <= j) {
        if (i != j) SwapKeyed(Keys, Items, i, j);
        ++i;
        --j;
      }
    } while (i <= j);
    // The left part is sorted by recursion; the right part, starting at i, is handled by the next
    // turn of the loop, which saves a call.
    if (Lo < j) QuickSortKeyedPointers(Lo, j, Keys, Items);
    Lo = i;
  }
}

void InitVectorLists() {
  platform::RegisterClasses({TAffineVectorList::StaticClass(), TVectorList::StaticClass(), TTexPointList::StaticClass(),
                             TSingleList::StaticClass(), TDoubleList::StaticClass(), T4ByteList::StaticClass(),
                             TLongWordList::StaticClass()});
}

// Removes the same seven classes that InitVectorLists registers; a class added to one list must be
// added to the other.
void FinalVectorLists() {
  for (platform::TClass c : {TAffineVectorList::StaticClass(), TVectorList::StaticClass(), TTexPointList::StaticClass(),
                             TSingleList::StaticClass(), TDoubleList::StaticClass(), T4ByteList::StaticClass(),
                             TLongWordList::StaticClass()})
    platform::UnRegisterClass(c);
}

}  // namespace engine3d
