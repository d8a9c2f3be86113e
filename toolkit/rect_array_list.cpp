#include "toolkit/rect_array_list.h"

namespace toolkit {

int32_t TRectArrayList::Add(const TRect& Rect) {
  if (FCount == FCapacity) Grow();
  FList[FCount] = Rect;
  return FCount++;
}

// Small lists grow in steps of 16, longer ones by half again.
void TRectArrayList::Grow() {
  FCapacity = FCapacity < 64 ? FCapacity + 16 : FCapacity + FCapacity / 2;
  FList.resize(FCapacity);
}

void TRectArrayList::Clear() {
  FList.clear();
  FList.shrink_to_fit();
  FCount = 0;
  FCapacity = 0;
}

}  // namespace toolkit
