// Pixel formats: description, the classic closest-match choice and the extended choice by
// attribute lists.
//
// Formats are numbered from 1 and are the same for every device of the display, so a
// format chosen on one device can be set on another. Each usable EGL configuration gives
// a double-buffered window format (X11 display only) and a single-buffered pbuffer format.
// Only 5-6-5 and 8-bit colour channels are offered. Colour bits count all channels
// including alpha (32 for 8-8-8-8), as the drivers of the original desktop report them.
#pragma once

#include <cstdint>

#include "platform/opengl/wgl_types.h"

namespace platform::gl {

// Number of formats; fills Descriptor (when not null) with format Format (1-based).
// 0 on a bad device or format number.
int32_t DescribePixelFormat(HGLDC DC, int32_t Format, uint32_t Size, TPixelFormatDescriptor* Descriptor);
// The closest format to the descriptor, or 0 (GetLastError tells why). On the utility
// device, which renders nowhere, the draw-to flags are preferences rather than demands.
int32_t ChoosePixelFormat(HGLDC DC, const TPixelFormatDescriptor& Descriptor);
// The format set on the device, or 0.
int32_t GetPixelFormat(HGLDC DC);
// Sets the device's format; a window keeps its first format for good (a later call with
// another format fails). Creates the window's drawable.
bool SetPixelFormat(HGLDC DC, int32_t Format, const TPixelFormatDescriptor* Descriptor);

// Extended choice: IntAttribs and FloatAttribs are key/value lists ending with 0 (either may
// be null). Bit counts and sample counts are minimums, the other attributes must match.
// Matching formats are returned best first (fewest surplus bits). False, with
// ERROR_INVALID_DATA, for an attribute this platform does not know.
bool wglChoosePixelFormatARB(HGLDC DC, const int32_t* IntAttribs, const float* FloatAttribs,
                             uint32_t MaxFormats, int32_t* Formats, uint32_t* NumFormats);
bool wglGetPixelFormatAttribivARB(HGLDC DC, int32_t Format, int32_t LayerPlane, uint32_t NumAttributes,
                                  const int32_t* Attributes, int32_t* Values);
bool wglGetPixelFormatAttribfvARB(HGLDC DC, int32_t Format, int32_t LayerPlane, uint32_t NumAttributes,
                                  const int32_t* Attributes, float* Values);

}  // namespace platform::gl
