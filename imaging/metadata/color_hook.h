// The colour conversion hook: readers and writers that meet pixels outside the 24-bit
// B,G,R layout convert rows through it. With colour management on, rows go through the
// image's ICC profile into the output profile (sRGB); otherwise, or when the profiles cannot
// be used, the built-in formulas apply.
#pragma once

#include <cstdint>

#include "imaging/core/ie_types.h"

namespace imaging {

class TIOParamsVals;

// Colour codes of a run of pixels.
constexpr uint8_t iecRGB = 0;      // R, G, B
constexpr uint8_t iecBGR = 1;      // B, G, R (ie24RGB)
constexpr uint8_t iecCMYK = 2;     // C, M, Y, K stored inverted (ieCMYK)
constexpr uint8_t iecCIELab = 4;   // the ieCIELab pixel
constexpr uint8_t iecGray = 5;     // one byte
constexpr uint8_t iecRGB48 = 6;    // 16-bit R, G, B in host order
constexpr uint8_t iecRGB48BE = 7;  // 16-bit R, G, B big-endian
constexpr uint8_t iecYCbCr = 8;    // Y, Cb, Cr

using TIEConvertColorFunction = void (*)(const void* Source, uint8_t SourceCode, void* Dest,
                                         TIOParamsVals* Params, int32_t Count, uint8_t DestCode);

// Converts Count elements: through the parameters' input profile into their output profile
// when colour management is on and both are open, else by the built-in rules; a pair of
// codes with no rule leaves Dest untouched.
void IEConvertColorRow(const void* Source, uint8_t SourceCode, void* Dest, TIOParamsVals* Params, int32_t Count,
                       uint8_t DestCode);
// The hook the codecs call; IEConvertColorRow unless replaced.
extern TIEConvertColorFunction IEConvertColorFunction;

// Use the parameters' ICC profiles (off at start-up).
extern bool IEEnableCMS;
// Convert CMYK through the built-in printer profile when one can be loaded.
extern bool IEUseCMYKProfile;
// No built-in printer profile is carried (docs/imaging.md says why): always False, so
// CMYK without an embedded profile converts by the ink formulas. Thread-safe; the first
// result is remembered.
bool IELoadCMYKProfile();
// Value: 4 bytes, code 2.
void IECMYKToRGB(const uint8_t* Value, TRGB& Out);
TCMYK IERGBToCMYK(const TRGB& Value);

}  // namespace imaging
