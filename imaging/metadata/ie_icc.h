// ICC profiles: the bytes as stored in a file, the texts of their "cprt" and "desc" tags,
// and conversions of pixels from one profile to another through the platform's colour
// engine (platform/color).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/ie_types.h"
#include "platform/color/color_engine.h"
#include "platform/rtl/stream.h"

namespace imaging {

class TIEBitmap;

// Pixel-layout codes of TIEICC::Transform, as the colour hook's; 3 is C, M, Y, K not
// inverted followed by two bytes that are passed over. Only codes 1 and 2 can be written.
constexpr int32_t iccRGB = 0, iccBGR = 1, iccCMYK = 2, iccCMYKPadded = 3, iccCIELab = 4, iccGray = 5,
                  iccRGB48 = 6, iccRGB48Swapped = 7, iccThreeChannel = 8;

class TIEICC {
public:
  explicit TIEICC(bool = false) {}
  ~TIEICC();
  TIEICC(const TIEICC&) = delete;
  TIEICC& operator=(const TIEICC&) = delete;

  void Clear();
  void LoadFromBuffer(const void* Data, int64_t Size);
  // The source's bytes, opened again, and its applied mark; the engine's sRGB profile stays
  // the sRGB profile.
  void Assign(const TIEICC& Source);
  // Unless RawOnly, the length first (32-bit little-endian).
  void SaveToStream(platform::TStream& Stream, bool RawOnly) const;
  void OpenProfile();
  // The engine's sRGB profile; no bytes are kept.
  void LoadSRGB();
  void CloseProfile();
  bool IsProfileOpen() const { return FProfile != nullptr; }
  bool HasTransform() const { return FTransform != nullptr; }
  // Deleting a transform marks the profile applied.
  void FreeTransform();
  // Converts Count pixels of layout InputCode into layout OutputCode of Destination; the
  // transform is kept for the next call with the same codes, intent, flags and destination.
  // False when no transform can be made (a profile closed, layouts that do not suit the
  // profiles, profiles the engine cannot link, an output code that cannot be written).
  bool Transform(TIEICC& Destination, int32_t InputCode, int32_t Count, void* Output, void* Input, int32_t Flags,
                 int32_t Intent, int32_t OutputCode);
  // Replaces the pixels by their conversion into Target through Destination; False, with
  // the bitmap as it was, when either format has no code or no transform can be made.
  bool ConvertBitmap(TIEBitmap& Bitmap, TIEPixelFormat Target, TIEICC& Destination);
  void ReadTags();

  bool IsValid() const { return !FRaw.empty(); }
  const std::vector<uint8_t>& RawData() const { return FRaw; }
  // Set once a transform of this profile has been used and released: the pixels already
  // reflect it, so it is neither applied nor embedded again.
  bool Applied() const { return FApplied; }
  void SetApplied(bool Value) { FApplied = Value; }
  // Why the bytes did not open as a profile or the last transform could not be made;
  // empty when neither happened since the last Clear.
  const std::string& Warning() const { return FWarning; }
  std::string CprtText;
  std::string DescText;

private:
  std::vector<uint8_t> FRaw;
  platform::cms::HPROFILE FProfile = nullptr;
  platform::cms::HTRANSFORM FTransform = nullptr;
  bool FSRGB = false;
  bool FApplied = false;
  // What the current transform was asked for; a request that failed is not retried for
  // the same values.
  bool FRecorded = false;
  int32_t FInputCode = 0, FOutputCode = 0, FIntent = 0, FFlags = 0;
  platform::cms::HPROFILE FDestination = nullptr;
  std::string FWarning;
};

// Loads the platform colour engine on the first call; later calls report whether it is
// loaded (a failure is remembered). Thread-safe.
bool IELoadColorManagement();
// Releases the engine; the next IELoadColorManagement tries again (library start-up and
// shut-down, and tests that switch the engine off).
void IEFreeColorManagement();

}  // namespace imaging
