#include "imaging/metadata/ie_icc.h"

#include <cstring>
#include <mutex>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_utils_values.h"
#include "platform/rtl/binary_io.h"

namespace imaging {

namespace cms = platform::cms;

namespace {

// Guards GEngineTried and the changes these functions make to the engine handle, so that two
// threads asking first do not both load it.
std::mutex GEngineLock;
bool GEngineTried = false;

// The engine's layout of a pixel-layout code; false for a code outside the table.
bool LayoutOf(int32_t Code, cms::TPixelLayout& Layout) {
  switch (Code) {
    case iccRGB: Layout = cms::TPixelLayout::RGB8; return true;
    case iccBGR: Layout = cms::TPixelLayout::BGR8; return true;
    case iccCMYK: Layout = cms::TPixelLayout::CMYK8Inverted; return true;
    case iccCMYKPadded: Layout = cms::TPixelLayout::CMYK8Padded; return true;
    case iccCIELab: Layout = cms::TPixelLayout::Lab8; return true;
    case iccGray: Layout = cms::TPixelLayout::Gray8; return true;
    case iccRGB48: Layout = cms::TPixelLayout::RGB16; return true;
    case iccRGB48Swapped: Layout = cms::TPixelLayout::RGB16Swapped; return true;
    case iccThreeChannel: Layout = cms::TPixelLayout::Three8; return true;
    default: return false;
  }
}

// Gives the layout code of a bitmap's rows, or -1 for a format that cannot be converted. ie24RGB
// maps to the B, G, R code, the byte order of its rows.
int32_t CodeOf(TIEPixelFormat F) {
  switch (F) {
    case ie8g: return iccGray;
    case ie24RGB: return iccBGR;
    case ieCMYK: return iccCMYK;
    case ieRGB48: return iccRGB48;
    case ieCIELab: return iccCIELab;
    default: return -1;
  }
}

// A zero-terminated text of fewer than 1000 characters inside the profile, else empty.
std::string TextAt(const std::vector<uint8_t>& Raw, uint64_t At) {
  if (At >= Raw.size()) return {};
  const char* p = reinterpret_cast<const char*>(Raw.data() + At);
  const size_t n = strnlen(p, Raw.size() - At);
  // A text that runs to the end without a zero is refused: with 200 bytes, At 190 and no zero in
  // the last 10, n is 10 and 190 + 10 reaches the size.
  if (n >= 1000 || At + n >= Raw.size()) return {};
  return std::string(p, n);
}

}  // namespace

bool IELoadColorManagement() {
  std::lock_guard<std::mutex> lock(GEngineLock);
  if (!GEngineTried) {
    GEngineTried = true;
    IEColorProfileLibrary = cms::LoadColorEngine();
  }
  return IEColorProfileLibrary != nullptr;
}

void IEFreeColorManagement() {
  std::lock_guard<std::mutex> lock(GEngineLock);
  if (IEColorProfileLibrary) cms::FreeColorEngine(static_cast<cms::HCOLORENGINE>(IEColorProfileLibrary));
  IEColorProfileLibrary = nullptr;
  GEngineTried = false;
}

TIEICC::~TIEICC() { CloseProfile(); }

void TIEICC::Clear() {
  CloseProfile();
  FRaw.clear();
  FSRGB = false;
  // Must come after CloseProfile, which sets this mark when it frees a live transform.
  FApplied = false;
  FWarning.clear();
  CprtText.clear();
  DescText.clear();
}

// Data must not point into this profile's own bytes, because Clear drops them before the copy is
// made. Null data or a size of zero or less leaves an empty, closed profile.
void TIEICC::LoadFromBuffer(const void* Data, int64_t Size) {
  Clear();
  if (Data && Size > 0) FRaw.assign(static_cast<const uint8_t*>(Data), static_cast<const uint8_t*>(Data) + Size);
  OpenProfile();
}

void TIEICC::Assign(const TIEICC& Source) {
  if (&Source == this) return;
  // An sRGB profile opened from the engine has no bytes to copy, so it is opened anew.
  if (Source.FSRGB) {
    LoadSRGB();
    return;
  }
  const std::vector<uint8_t> raw = Source.FRaw;
  LoadFromBuffer(raw.data(), static_cast<int64_t>(raw.size()));
  // A copy describes the same pixels: a profile they already reflect is not embedded again.
  FApplied = Source.FApplied;
}

void TIEICC::SaveToStream(platform::TStream& Stream, bool RawOnly) const {
  if (!RawOnly) {
    // The length is written even for an empty profile, as four zero bytes; 3144 bytes give 48 0C
    // 00 00.
    const uint32_t n = static_cast<uint32_t>(FRaw.size());
    const uint8_t len[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    Stream.WriteBuffer(len, 4);
  }
  if (!FRaw.empty()) Stream.WriteBuffer(FRaw.data(), static_cast<int64_t>(FRaw.size()));
}

void TIEICC::OpenProfile() {
  CloseProfile();
  // Without an engine the profile stays closed and no warning is set, but the bytes are kept and
  // can still be saved or embedded.
  if (!FRaw.empty() && IELoadColorManagement()) {
    std::string err;
    FProfile = cms::OpenProfileFromMemory(FRaw.data(), FRaw.size(), err);
    if (!FProfile) FWarning = "ICC profile not opened: " + err;
  }
  ReadTags();
}

void TIEICC::LoadSRGB() {
  Clear();
  if (IELoadColorManagement()) {
    FProfile = cms::OpenSRGBProfile();
    // Set only when the engine delivered the profile. Such a profile is open although IsValid is
    // false, since that tests the stored bytes.
    FSRGB = FProfile != nullptr;
  }
}

void TIEICC::CloseProfile() {
  // The transform was made from this profile, so it is released before the profile is closed.
  FreeTransform();
  cms::CloseProfile(FProfile);
  FProfile = nullptr;
  // Needed as well as the reset in FreeTransform, which returns early when there is no transform.
  // A request that failed with the old profile would otherwise count as already tried with the
  // next one.
  FRecorded = false;
  FInputCode = FOutputCode = FIntent = FFlags = 0;
  FDestination = nullptr;
}

void TIEICC::FreeTransform() {
  // A request for which no transform was made stops here and does not mark the profile as applied.
  if (!FTransform) return;
  cms::DeleteTransform(FTransform);
  FTransform = nullptr;
  FApplied = true;
  // The settings recorded were those of the transform just freed: the next call with them makes
  // a new one. (Settings for which no transform could be made stay recorded, so that a failing
  // combination is not tried again for every row.)
  FRecorded = false;
}

bool TIEICC::Transform(TIEICC& Destination, int32_t InputCode, int32_t Count, void* Output, void* Input,
                       int32_t Flags, int32_t Intent, int32_t OutputCode) {
  const bool same = FRecorded && FInputCode == InputCode && FOutputCode == OutputCode && FIntent == Intent &&
                    FFlags == Flags && FDestination == Destination.FProfile;
  if (!same) {
    FreeTransform();
    // Recorded after FreeTransform, which clears the record, and before the attempt, so that a
    // failure is remembered too.
    FRecorded = true;
    FInputCode = InputCode;
    FOutputCode = OutputCode;
    FIntent = Intent;
    FFlags = Flags;
    FDestination = Destination.FProfile;
    cms::TPixelLayout in, out;
    // Only B, G, R and inverted CMYK rows are written: the callers have no other target.
    const bool writable = OutputCode == iccBGR || OutputCode == iccCMYK;
    if (FProfile && Destination.FProfile && LayoutOf(InputCode, in) && writable && LayoutOf(OutputCode, out)) {
      std::string err;
      FTransform = cms::CreateTransform(FProfile, in, Destination.FProfile, out, cms::TRenderingIntent::Perceptual,
                                        cms::ctfBestQuality, err);
      if (!FTransform) FWarning = "colour transform not made: " + err;
    }
  }
  if (!FTransform) return false;
  // A Count of 0 or a null buffer converts nothing but still tells whether the transform exists;
  // ConvertBitmap uses this as a test.
  if (Count > 0 && Input && Output) cms::TransformPixels(FTransform, Input, Output, static_cast<size_t>(Count));
  return true;
}

bool TIEICC::ConvertBitmap(TIEBitmap& Bitmap, TIEPixelFormat Target, TIEICC& Destination) {
  const int32_t in = CodeOf(Bitmap.PixelFormat()), out = CodeOf(Target);
  if (in < 0 || out < 0 || Bitmap.IsEmpty()) return false;
  // Makes the transform before any pixel is touched, so a combination that is not possible leaves
  // the bitmap unchanged. The calls for the rows then find the same settings and reuse it.
  if (!Transform(Destination, in, 0, nullptr, nullptr, 0, 0, out)) return false;
  if (Target == Bitmap.PixelFormat()) {
    // Same layout on both sides: the engine converts each row in place.
    for (int32_t y = 0; y < Bitmap.Height(); ++y) {
      void* row = Bitmap.ScanLine(y);
      Transform(Destination, in, Bitmap.Width(), row, row, 0, 0, out);
    }
    // Releasing the transform is also what marks this profile as applied to the pixels.
    FreeTransform();
    return true;
  }
  TIEBitmap converted;
  converted.FileThreshold = Bitmap.FileThreshold;
  if (!converted.Allocate(Bitmap.Width(), Bitmap.Height(), Target)) return false;
  for (int32_t y = 0; y < Bitmap.Height(); ++y)
    Transform(Destination, in, Bitmap.Width(), converted.ScanLine(y), Bitmap.ScanLine(y), 0, 0, out);
  FreeTransform();
  return Bitmap.TakeImage(converted);
}

void TIEICC::ReadTags() {
  CprtText.clear();
  DescText.clear();
  // The header takes 128 bytes and the tag count 4 more, so a shorter or equally long profile has
  // no table entry to read.
  if (FRaw.size() <= 132) return;
  const int32_t count = static_cast<int32_t>(platform::GetBE32(FRaw.data() + 128));
  if (count < 0 || count > 1000) return;
  for (int32_t i = 0; i < count; ++i) {
    // Entries are 12 bytes: signature, offset and size, big-endian. The first is at 132, the
    // second at 144.
    const uint64_t at = 132 + uint64_t(i) * 12;
    if (at + 12 > FRaw.size()) return;
    const uint8_t* e = FRaw.data() + at;
    const int32_t off = static_cast<int32_t>(platform::GetBE32(e + 4));
    const int32_t size = static_cast<int32_t>(platform::GetBE32(e + 8));
    // An entry that points outside the profile ends the scan; texts found before it are kept.
    if (off < 0 || size < 0 || uint64_t(off) > FRaw.size() || uint64_t(size) > FRaw.size()) return;
    // The text of a "cprt" tag follows 8 bytes of type and reserved data; in "desc" a 4-byte
    // length comes before it as well, hence 12. Tags in the multi-language form have a zero byte
    // at these places and give an empty text.
    if (size < 1000 && std::memcmp(e, "cprt", 4) == 0) CprtText = TextAt(FRaw, uint64_t(off) + 8);
    if (size < 1000 && std::memcmp(e, "desc", 4) == 0) DescText = TextAt(FRaw, uint64_t(off) + 12);
  }
}

}  // namespace imaging
