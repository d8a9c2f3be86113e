// The platform's colour engine: ICC profiles opened from memory (or the built-in sRGB
// profile) and transforms between two of them for the pixel layouts the imaging code keeps
// in its rows. Built on Little CMS 2. A test switch makes the engine missing, so that
// callers' paths for a machine without one can be run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::cms {

struct TColorEngine;
struct TColorProfile;
struct TColorTransform;
using HCOLORENGINE = TColorEngine*;
using HPROFILE = TColorProfile*;
using HTRANSFORM = TColorTransform*;

// How the pixels of a run are laid out in memory.
enum class TPixelLayout : uint8_t {
  RGB8,           // R, G, B
  BGR8,           // B, G, R
  CMYK8Inverted,  // C, M, Y, K, 255 = no ink
  CMYK8Padded,    // C, M, Y, K, 255 = full ink, then two bytes that are passed over
  Lab8,           // L scaled to 0..255, a and b signed bytes
  Gray8,          // one byte
  RGB16,          // R, G, B 16-bit in host order
  RGB16Swapped,   // R, G, B 16-bit with the bytes of each sample swapped
  Three8,         // three bytes in the profile's own colour space
};

// Bytes one pixel of the layout takes.
size_t BytesPerPixel(TPixelLayout Layout);

enum class TRenderingIntent : uint8_t { Perceptual, RelativeColorimetric, Saturation, AbsoluteColorimetric };

// Transform flags.
constexpr uint32_t ctfBestQuality = 1;  // table-based profiles evaluated exactly, not through a coarser table

// A handle while the engine is present (null when the test switch removed it); each call
// is paired with FreeColorEngine. Profiles and transforms need no engine handle.
HCOLORENGINE LoadColorEngine();
void FreeColorEngine(HCOLORENGINE Engine);
// Test switch: with false, LoadColorEngine finds no engine. Handles already given out stay
// valid.
void SetColorEnginePresent(bool Present);
bool ColorEnginePresent();

// The profile in Data (copied by the engine), or null with the engine's reason in Error.
HPROFILE OpenProfileFromMemory(const void* Data, size_t Size, std::string& Error);
// The engine's own sRGB profile (version 2, as the sRGB profiles files carry).
HPROFILE OpenSRGBProfile();
void CloseProfile(HPROFILE Profile);

// A transform from one profile to another, each side in its layout; null with the engine's
// reason in Error when the layouts do not suit the profiles or the profiles cannot be
// linked. The profiles may be closed afterwards.
HTRANSFORM CreateTransform(HPROFILE From, TPixelLayout In, HPROFILE To, TPixelLayout Out, TRenderingIntent Intent,
                           uint32_t Flags, std::string& Error);
// Converts Count pixels; In and Out may not overlap unless they have the same layout.
void TransformPixels(HTRANSFORM Transform, const void* In, void* Out, size_t Count);
void DeleteTransform(HTRANSFORM Transform);

}  // namespace platform::cms
