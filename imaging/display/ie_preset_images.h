// The preset frame pictures: four PNG files kept in the program, each with the area inside
// it meant for the framed picture. The list exists from the library's start-up to its
// shut-down.
#pragma once

#include <cstdint>

#include "platform/graphics/gdi_types.h"
#include "platform/rtl/lists.h"

namespace imaging {

class TIEPresetImage {
public:
  int32_t Size = 0;              // byte length of the image file
  const uint8_t* Data = nullptr;  // the file's bytes: program constants, never freed
  int32_t FileType = 0;          // 8 = PNG
  platform::TRect Rect;          // where the framed picture goes, in the picture's pixels
};

// The list of entries (TIEPresetImage*, owned by the list); nil before start-up and
// after shut-down.
platform::TList* IEPresetImages();

// Creates the list with its four entries.
void IEPresetImUnitInit();
// Frees every entry and the list.
void IEPresetImUnitFinal();

}  // namespace imaging
