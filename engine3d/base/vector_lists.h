// Typed lists of vectors, quaternions, texture points and numbers, with whole-list geometry.
#pragma once

#include <cstdint>

#include "engine3d/base/base_list.h"
#include "engine3d/base/vector_types.h"

namespace engine3d {

// Lists whose items start with X, Y, Z floats, whatever their size.
class TBaseVectorList : public TBaseList {
  // Lerp is pure virtual, so this class cannot be instantiated; a concrete list passes its item
  // size to the inherited constructor and supplies its own Lerp.
  PLATFORM_CLASS(TBaseVectorList, TBaseList)
public:
  // An empty list gives (+inf, +inf, +inf) and (-inf, -inf, -inf).
  virtual void GetExtents(TAffineVector& Min, TAffineVector& Max) const;
  virtual TAffineVector Sum() const;
  virtual void Normalize();
  virtual float MaxSpacing(const TBaseVectorList* List) const;
  virtual void Translate(const TAffineVector& Delta);
  virtual void TranslateItems(const TBaseVectorList* List);
  virtual void SubtractItems(const TBaseVectorList* List);
  virtual void Lerp(const TBaseVectorList* List1, const TBaseVectorList* List2, float T) = 0;
  virtual void Combine(const TBaseVectorList* List, float Factor);
  // Items are Euler-angle triples in radians.
  void AngleLerp(const TBaseVectorList* List1, const TBaseVectorList* List2, float T);
  // Neither this nor AngleLerp is virtual, so a call through a base pointer runs the same code
  // whatever the list's item type.
  void AngleCombine(const TBaseVectorList* List, float Factor);

  void WriteToArchive(TVirtualWriter& Writer) const override;
  void ReadFromArchive(TVirtualReader& Reader) override;

protected:
  using TBaseList::TBaseList;
  // Works for 12-byte and 16-byte items alike because the address comes from the item size the
  // list was built with, and just the first 12 bytes are viewed. A fourth float is out of its
  // reach. The method is const but hands out a writable reference, so a const list does not
  // protect its items.
  TAffineVector& XYZ(int32_t I) const { return *reinterpret_cast<TAffineVector*>(ItemAddress(I)); }
};

class TAffineVectorList : public TBaseVectorList {
  PLATFORM_CLASS(TAffineVectorList, TBaseVectorList)
public:
  TAffineVectorList() : TBaseVectorList(sizeof(TAffineVector)) {}
  // A typed view of the base's raw buffer, not a copy: writing through the pointer changes the
  // list, even when the list is const.
  TAffineVector* List() const { return reinterpret_cast<TAffineVector*>(FBaseList); }

  int32_t Add(const TAffineVector& V);
  void AddThree(const TAffineVector& A, const TAffineVector& B, const TAffineVector& C);
  int32_t Add2D(float X, float Y);
  void AddList(const TAffineVectorList* List);
  // No range check.
  TAffineVector GetItem(int32_t I) const { return List()[I]; }
  void SetItem(int32_t I, const TAffineVector& V) { List()[I] = V; }
  int32_t IndexOf(const TAffineVector& V) const;
  int32_t FindOrAdd(const TAffineVector& V);
  void Scale(float Factor);
  void ScaleByVector(const TAffineVector& V);
  void Translate(const TAffineVector& Delta) override;
  void Normalize() override;
  void Lerp(const TBaseVectorList* List1, const TBaseVectorList* List2, float T) override;
};

class TVectorList : public TBaseVectorList {
  PLATFORM_CLASS(TVectorList, TBaseVectorList)
public:
  // Items are 16 bytes apart. Code that goes through XYZ touches X, Y and Z and leaves W as it
  // was.
  TVectorList() : TBaseVectorList(sizeof(TVector4f)) {}
  TVector4f* List() const { return reinterpret_cast<TVector4f*>(FBaseList); }

  int32_t Add(const TVector4f& V);
  // The caller chooses W here, whereas AddPoint and AddPointXYZ take no W and have to supply one
  // themselves.
  int32_t AddVec3(const TAffineVector& V, float W);
  int32_t AddPoint(const TAffineVector& V);
  int32_t AddPointXYZ(float X, float Y, float Z);
  TVector4f GetItem(int32_t I) const { return List()[I]; }
  void SetItem(int32_t I, const TVector4f& V) { List()[I] = V; }
  void Lerp(const TBaseVectorList* List1, const TBaseVectorList* List2, float T) override;
};

class TQuaternionList : public TBaseVectorList {
  PLATFORM_CLASS(TQuaternionList, TBaseVectorList)
public:
  // TQuaternion is the same record as TVector4f, so code that goes through XYZ sees the imaginary
  // part without the real part in W.
  TQuaternionList() : TBaseVectorList(sizeof(TQuaternion)) {}
  TQuaternion* List() const { return reinterpret_cast<TQuaternion*>(FBaseList); }

  int32_t Add(const TQuaternion& Q);
  TQuaternion GetItem(int32_t I) const { return List()[I]; }
  void SetItem(int32_t I, const TQuaternion& Q) { List()[I] = Q; }
  void Lerp(const TBaseVectorList* List1, const TBaseVectorList* List2, float T) override;
  // Replaces the inherited version for calls through a TBaseVectorList pointer too, so quaternions
  // are not combined as plain vectors there.
  void Combine(const TBaseVectorList* List, float Factor) override;
};

class TTexPointList : public TBaseList {
  PLATFORM_CLASS(TTexPointList, TBaseList)
public:
  // A texture point is 8 bytes, so this list derives from TBaseList: the 12-byte view of XYZ would
  // run 4 bytes into the next item.
  TTexPointList() : TBaseList(sizeof(TTexPoint)) {}
  TTexPoint* List() const { return reinterpret_cast<TTexPoint*>(FBaseList); }
  int32_t Add(const TTexPoint& P);
  TTexPoint GetItem(int32_t I) const { return List()[I]; }
  void SetItem(int32_t I, const TTexPoint& P) { List()[I] = P; }
};

class TIntegerList : public TBaseList {
  PLATFORM_CLASS(TIntegerList, TBaseList)
public:
  TIntegerList() : TBaseList(sizeof(int32_t)) {}
  int32_t* List() const { return reinterpret_cast<int32_t*>(FBaseList); }
  int32_t Add(int32_t V);
  void AddTwo(int32_t A, int32_t B);
  void AddThree(int32_t A, int32_t B, int32_t C);
  int32_t GetItem(int32_t I) const { return List()[I]; }
  void SetItem(int32_t I, int32_t V) { List()[I] = V; }
};

class TSingleList : public TBaseList {
  PLATFORM_CLASS(TSingleList, TBaseList)
public:
  // As keys of QuickSortKeyedPointers these floats compare by bit pattern: 1.0f is $3F800000 and
  // 2.0f is $40000000, so they sort numerically. Two negative keys come out reversed, -1.0f
  // ($BF800000) before -2.0f ($C0000000).
  TSingleList() : TBaseList(sizeof(float)) {}
  float* List() const { return reinterpret_cast<float*>(FBaseList); }
  int32_t Add(float V);
  float GetItem(int32_t I) const { return List()[I]; }
  void SetItem(int32_t I, float V) { List()[I] = V; }
};

class TByteList : public TBaseList {
  PLATFORM_CLASS(TByteList, TBaseList)
public:
  TByteList() : TBaseList(1) {}
  // The raw buffer already consists of bytes, so neither this nor the item accessors need a cast.
  uint8_t* List() const { return FBaseList; }
  int32_t Add(uint8_t V);
  uint8_t GetItem(int32_t I) const { return FBaseList[I]; }
  void SetItem(int32_t I, uint8_t V) { FBaseList[I] = V; }
};

class TDoubleList : public TBaseList {
  PLATFORM_CLASS(TDoubleList, TBaseList)
public:
  TDoubleList() : TBaseList(sizeof(double)) {}
  double* List() const { return reinterpret_cast<double*>(FBaseList); }
};

// Four views of the same four bytes, so storing through one changes what the others show: Float =
// 1.0f leaves $3F800000 in UInt.
union T4ByteData {
  uint8_t Bytes[4];
  int32_t Int;
  uint32_t UInt;
  float Float;
};
// T4ByteList uses this size as the distance between items, so a wider member would change the
// layout of the whole list.
static_assert(sizeof(T4ByteData) == 4, "T4ByteData is 4 bytes");

class T4ByteList : public TBaseList {
  PLATFORM_CLASS(T4ByteList, TBaseList)
public:
  T4ByteList() : TBaseList(sizeof(T4ByteData)) {}
  T4ByteData* List() const { return reinterpret_cast<T4ByteData*>(FBaseList); }
};

class TLongWordList : public TBaseList {
  PLATFORM_CLASS(TLongWordList, TBaseList)
public:
  TLongWordList() : TBaseList(sizeof(uint32_t)) {}
  uint32_t* List() const { return reinterpret_cast<uint32_t*>(FBaseList); }
};

// Sorts Keys[Lo..Hi] and Items[Lo..Hi] in step; keys compare as the signed integers of
// their bit patterns, which orders non-negative floats numerically.
void QuickSortKeyedPointers(int32_t Lo, int32_t Hi, TSingleList& Keys, TPersistentObjectList& Items);

// Registers the list classes that archives may name.
void InitVectorLists();
void FinalVectorLists();

}  // namespace engine3d
