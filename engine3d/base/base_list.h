// Growable lists of fixed-size plain items in one contiguous buffer, so that vertex,
// normal, colour and texture-coordinate lists go to OpenGL as client arrays unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "engine3d/base/persistent_object.h"
#include "platform/rtl/classes.h"

namespace engine3d {

// A list count worked out in 64 bits from other counts; EOutOfMemory "Out of memory" when it
// does not fit a list (beyond the 32-bit range or negative).
inline int32_t CheckedListCount(int64_t Count) {
  if (Count < 0 || Count > INT32_MAX) throw platform::EOutOfMemory("Out of memory");
  return static_cast<int32_t>(Count);
}

enum class TBaseListOption {
  bloExternalMemory,       // the buffer is not the list's own
  bloSetCountResetsMemory  // items added by SetCount are zero-filled
};
using TBaseListOptions = platform::TSet<TBaseListOption>;

class TBaseList : public TPersistentObject {
  PLATFORM_CLASS(TBaseList, TPersistentObject)
public:
  ~TBaseList() override;

  int32_t Count() const { return FCount; }
  // A negative count is an assertion. Grows the capacity to exactly Count when needed.
  void SetCount(int32_t NewCount);
  int32_t Capacity() const { return FCapacity; }
  // The capacity becomes exactly NewCapacity items, the contents kept up to it; a count above
  // it comes down to it. The storage behind it may be larger (growth takes half as much
  // again at least).
  virtual void SetCapacity(int32_t NewCapacity);
  int32_t GrowthDelta() const { return FGrowthDelta; }
  // Below 1 becomes 1: a full list must grow on every append.
  void SetGrowthDelta(int32_t V) { FGrowthDelta = V < 1 ? 1 : V; }
  int32_t ItemSize() const { return FItemSize; }
  TBaseListOptions Options() const { return FOptions; }
  void SetOptions(TBaseListOptions V) { FOptions = V; }

  void AddNulls(int32_t N);
  void EnsureCapacity(int32_t N);
  void Flush();  // count 0, capacity kept
  void Clear();  // count and capacity 0
  void Exchange(int32_t I, int32_t J);
  void Reverse();
  // Address of item I (I * item size from the start of the buffer).
  uint8_t* ItemAddress(int32_t I) const { return FBaseList + static_cast<int64_t>(I) * FItemSize; }
  uint8_t* BaseList() const { return FBaseList; }

  void Assign(const platform::TPersistent* Source) override;
  void WriteToArchive(TVirtualWriter& Writer) const override;
  // Refuses an archive whose item size differs from this list's or whose count cannot
  // be backed by the bytes that follow, so typed access never runs past the buffer.
  void ReadFromArchive(TVirtualReader& Reader) override;

  // The form property "Items": the archive as upper-case hexadecimal text.
  virtual void ReadItemsProperty(const std::string& Value);
  virtual std::string WriteItemsProperty() const;

protected:
  explicit TBaseList(int32_t AItemSize);
  // Room for one more item: grows the capacity by the growth delta when full.
  int32_t AppendIndex();
  // Room for N more items at the end (grown by the delta until the count fits), then the
  // count raised by N; a failed allocation changes nothing.
  void GrowForMore(int32_t N);

  int32_t FCount = 0;
  int32_t FCapacity = 0;
  int32_t FGrowthDelta = 16;
  TBaseListOptions FOptions{TBaseListOption::bloSetCountResetsMemory};
  uint8_t* FBaseList = nullptr;
  int32_t FItemSize;

private:
  int32_t FAllocated = 0;  // items the buffer has room for, at least the capacity
};

// Upper-case hexadecimal text of bytes ("0123456789ABCDEF"), and back (stops at the first
// pair that is not hexadecimal).
std::string BytesToHex(const std::string& Bytes);
std::string HexToBytes(const std::string& Hex);

}  // namespace engine3d
