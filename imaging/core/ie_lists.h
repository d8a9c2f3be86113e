// Small containers of the imaging library: a growable byte array, lists of fixed-size items
// stored contiguously, and the scroll-bar and mouse-wheel settings of the display view.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/rtl/classes.h"
#include "platform/rtl/stream.h"

namespace imaging {

// Bytes in use, with up to one block size of slack: it reallocates once per block of growth.
// A block that cannot be had, or a count beyond 2^31 - 1, raises EOutOfMemory and leaves the
// array as it was; a negative block size is 0.
class TIEByteArray : public platform::TObject {
public:
  explicit TIEByteArray(int32_t BlockSize);
  void SetSize(int32_t NewCount);
  void AppendByte(uint8_t b);
  // Reads up to n bytes from the stream at the end; returns the count read (0 for n <= 0).
  int32_t AppendFromStream(platform::TStream& Stream, int32_t n);

  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FCapacity; }
  int32_t BlockSize() const { return FBlockSize; }
  uint8_t* Data() { return FData.get(); }
  const uint8_t* Data() const { return FData.get(); }

private:
  void Reallocate(int64_t NewCapacity, int32_t Keep);
  int32_t FCount = 0;
  int32_t FCapacity = 0;
  int32_t FBlockSize = 0;
  std::unique_ptr<uint8_t[]> FData;
};

// Fixed-size items stored contiguously. Lists are made with Create<T>(...), which runs the
// virtual Clear once the object is complete so that each kind sets its own item size.
// A negative count is 0; a count whose block cannot be had, or beyond 2^31 - 1, raises
// EOutOfMemory and leaves the list as it was.
class TIEList : public platform::TObject {
public:
  template <class T, class... A>
  static std::unique_ptr<T> Create(A&&... args) {
    std::unique_ptr<T> p(new T(std::forward<A>(args)...));
    p->Clear();
    p->AfterCreate();
    return p;
  }
  ~TIEList() override;

  virtual void SetCount(int32_t n);
  virtual void Delete(int32_t index);
  virtual void Clear();
  virtual void Assign(const TIEList* Source);

  int32_t Add(const void* item);
  // No range check: callers stay within Count.
  void* GetItem(int32_t index) const { return FData.get() + int64_t(index) * FItemSize; }

  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FCapacity; }
  int32_t ItemSize() const { return FItemSize; }
  // The "changed" flag: set by every operation that alters the items, cleared by Clear.
  bool Changed() const { return FChanged; }

protected:
  TIEList() = default;
  virtual void AfterCreate() {}
  int32_t FItemSize = 0;

private:
  int32_t FCapacity = 0;
  int32_t FCount = 0;
  std::unique_ptr<uint8_t[]> FData;
  bool FChanged = false;
};

// Doubles, with four values whose meaning the owning settings decide.
class TIEDoubleList : public TIEList {
public:
  void Clear() override;
  void Assign(const TIEList* Source) override;
  double Get(int32_t i) const { return *static_cast<const double*>(GetItem(i)); }
  int32_t AddValue(double v) { return Add(&v); }
  double Values[4] = {0, 0, 0, 0};

protected:
  friend class TIEList;
  TIEDoubleList() = default;
};

class TIEIntegerList : public TIEList {
public:
  void Clear() override;
  void Assign(const TIEList* Source) override;
  int32_t Get(int32_t i) const { return *static_cast<const int32_t*>(GetItem(i)); }
  int32_t AddValue(int32_t v) { return Add(&v); }
  int32_t Values[4] = {0, 0, 0, 0};

protected:
  friend class TIEList;
  TIEIntegerList() = default;
};

// Records of the size given at creation.
class TIERecordList : public TIEList {
protected:
  friend class TIEList;
  explicit TIERecordList(int32_t RecordSize) : FRecordSize(RecordSize < 0 ? 0 : RecordSize) {}
  void AfterCreate() override { FItemSize = FRecordSize; }

private:
  int32_t FRecordSize;
};

class TIEScrollBarParams : public platform::TObject {
public:
  int32_t SmallStep = -1;  // -1: one line amount of the view
  int32_t LargeStep = -1;  // -1: the visible extent
  bool TrackThumb = true;
};

class TIEMouseWheelParams : public platform::TObject {
public:
  bool Reversed = false;
  uint8_t WheelAction = 2;  // 0 nothing, 1 scroll, 2 zoom
  uint8_t StepKind = 1;     // 0 absolute, 1 relative
  int32_t StepValue = 8;
  bool ZoomAtCursor = false;
};

}  // namespace imaging
