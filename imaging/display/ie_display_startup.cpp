#include "imaging/display/ie_display_startup.h"

namespace imaging {

bool IEGDIPEnabled = false;
void* IEGDIPLibrary = nullptr;
int32_t IEGDIPRefCount = 0;

void IEGDIPlusUnitInit() {
  IEGDIPEnabled = true;
  IEGDIPLibrary = nullptr;
  IEGDIPRefCount = 0;
}

void IEGDIPlusUnitFinal() {}

void IEVectUnitInit() {}
void IEVectUnitFinal() {}

void VoradIrViewUnitInit() {
  // The display controls are not built yet: there is no screen to ask, so the logical
  // resolution is the desktop's customary 96 pixels per inch at 24 bits.
  ScreenBitDepth = 24;
  ScreenDpiX = 96;
  ScreenDpiY = 96;
  DefaultDpiX = 300;
  DefaultDpiY = 300;
}

void VoradIrViewUnitFinal() {}

void IETextCUnitInit() {}
void IETextCUnitFinal() {}

}  // namespace imaging
