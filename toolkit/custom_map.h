// Two-dimensional maps of a given width and height, and the integer map.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/persistent_bases.h"

namespace toolkit {

class TCustomMap : public TThreadPersistent {
  PLATFORM_CLASS(TCustomMap, TThreadPersistent)
public:
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  virtual void SetHeight(int32_t NewHeight);
  virtual void SetWidth(int32_t NewWidth);
  virtual void Clear();
  virtual bool Empty() const;
  // Negative sizes become 0. False (and no notification) when the size is unchanged;
  // otherwise ChangeSize, Changed, Resized (unless the change handler freed the map) and true.
  virtual bool SetSize(int32_t NewWidth, int32_t NewHeight);
  // Counts Changed as well.
  void Changed() override;
  // Counts every change the map is told of (also while updates are suspended, when no handler
  // hears of it) and every change of its size: code that holds its cells across a caller's
  // handler compares it before and after.
  uint64_t ChangeStamp() const { return FChangeStamp; }

  platform::TNotifyEvent OnResize;

protected:
  virtual void ChangeSize(int32_t& Width, int32_t& Height, int32_t NewWidth, int32_t NewHeight);
  // Calls OnResize whatever the update count.
  virtual void Resized();

private:
  int32_t FHeight = 0;
  int32_t FWidth = 0;
  uint64_t FChangeStamp = 0;
};

using TArrayOfInteger = std::vector<int32_t>;

class TIntegerMap : public TCustomMap {
  PLATFORM_CLASS(TIntegerMap, TCustomMap)
public:
  TIntegerMap() = default;
  TIntegerMap(int32_t Width, int32_t Height) { SetSize(Width, Height); }
  bool Empty() const override { return Bits.empty(); }
  // Unchecked address of Bits[X + Y * Width].
  int32_t* ValuePtr(int32_t X, int32_t Y) { return Bits.data() + X + static_cast<intptr_t>(Y) * Width(); }

  TArrayOfInteger Bits;

protected:
  // Existing values keep their array positions; new ones are 0.
  void ChangeSize(int32_t& Width, int32_t& Height, int32_t NewWidth, int32_t NewHeight) override;
};

}  // namespace toolkit
