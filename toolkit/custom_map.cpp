#include "toolkit/custom_map.h"

namespace toolkit {

PLATFORM_CLASS_INFO(TCustomMap, TThreadPersistent)
PLATFORM_CLASS_INFO(TIntegerMap, TCustomMap)

void TCustomMap::SetHeight(int32_t NewHeight) { SetSize(FWidth, NewHeight); }

void TCustomMap::SetWidth(int32_t NewWidth) { SetSize(NewWidth, FHeight); }

void TCustomMap::Clear() { SetSize(0, 0); }

bool TCustomMap::Empty() const { return FWidth == 0 || FHeight == 0; }

bool TCustomMap::SetSize(int32_t NewWidth, int32_t NewHeight) {
  if (NewWidth < 0) NewWidth = 0;
  if (NewHeight < 0) NewHeight = 0;
  if (NewWidth == FWidth && NewHeight == FHeight) return false;
  ChangeSize(FWidth, FHeight, NewWidth, NewHeight);
  // A change handler may free this map: then nothing is left to resize.
  TNotifiableLink alive;
  alive.Set(this);
  Changed();
  if (alive.Get()) Resized();
  return true;
}

void TCustomMap::Changed() {
  ++FChangeStamp;
  TThreadPersistent::Changed();
}

void TCustomMap::ChangeSize(int32_t& Width, int32_t& Height, int32_t NewWidth, int32_t NewHeight) {
  ++FChangeStamp;
  Width = NewWidth;
  Height = NewHeight;
}

// A handler may free this map (its delegate with it): nothing of it is touched afterwards.
void TCustomMap::Resized() { OnResize(this); }

void TIntegerMap::ChangeSize(int32_t& Width, int32_t& Height, int32_t NewWidth, int32_t NewHeight) {
  Bits.resize(static_cast<size_t>(NewWidth) * static_cast<size_t>(NewHeight), 0);
  TCustomMap::ChangeSize(Width, Height, NewWidth, NewHeight);
}

}  // namespace toolkit
