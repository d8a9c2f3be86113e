// A growable array of rectangles, appended to by the micro-tile and repaint code.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/rects.h"

namespace toolkit {

class TRectArrayList {
public:
  virtual ~TRectArrayList() = default;
  // Index of the new entry.
  int32_t Add(const TRect& Rect);
  virtual void Grow();
  virtual void Clear();

  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return FCapacity; }
  const TRect& Items(int32_t Index) const { return FList[Index]; }
  TRect* List() { return FList.data(); }

protected:
  std::vector<TRect> FList;
  int32_t FCount = 0;
  int32_t FCapacity = 0;
};

}  // namespace toolkit
