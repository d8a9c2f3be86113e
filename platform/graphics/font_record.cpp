/*
 * Converts logical font records to and from a fixed 60-byte little-endian layout and wraps them in
 * font objects. ReadFrom and WriteTo mirror each other offset by offset, so a change to one needs
 * the same change in the other. The written bytes also serve as identity: operator== compares them
 * and RealizeFont builds its cache key from them.
 */
#include "platform/graphics/font_record.h"

#include <cstring>

namespace platform {

namespace {
int32_t Get32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}
void Put32(uint8_t* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  p[0] = uint8_t(u); p[1] = uint8_t(u >> 8); p[2] = uint8_t(u >> 16); p[3] = uint8_t(u >> 24);
}
}  // namespace

std::string TLogFont::FaceName() const {
  // Stops at the array's end too, since a record that was read may fill all 32 bytes without a
  // NUL.
  size_t n = 0;
  while (n < sizeof lfFaceName && lfFaceName[n] != 0) ++n;
  return std::string(lfFaceName, n);
}

void TLogFont::SetFaceName(const std::string& Name) {
  // Clearing first ends the name with a NUL and leaves no old bytes behind it, which would make
  // equal names compare unequal.
  std::memset(lfFaceName, 0, sizeof lfFaceName);
  std::memcpy(lfFaceName, Name.data(), std::min<size_t>(Name.size(), sizeof lfFaceName - 1));
}

void TLogFont::ReadFrom(const uint8_t* d) {
  lfHeight = Get32(d);
  lfWidth = Get32(d + 4);
  lfEscapement = Get32(d + 8);
  lfOrientation = Get32(d + 12);
  lfWeight = Get32(d + 16);
  lfItalic = d[20];
  lfUnderline = d[21];
  lfStrikeOut = d[22];
  lfCharSet = d[23];
  lfOutPrecision = d[24];
  lfClipPrecision = d[25];
  lfQuality = d[26];
  lfPitchAndFamily = d[27];
  std::memcpy(lfFaceName, d + 28, 32);
}

void TLogFont::WriteTo(uint8_t* d) const {
  Put32(d, lfHeight);
  Put32(d + 4, lfWidth);
  Put32(d + 8, lfEscapement);
  Put32(d + 12, lfOrientation);
  Put32(d + 16, lfWeight);
  d[20] = lfItalic;
  d[21] = lfUnderline;
  d[22] = lfStrikeOut;
  d[23] = lfCharSet;
  d[24] = lfOutPrecision;
  d[25] = lfClipPrecision;
  d[26] = lfQuality;
  d[27] = lfPitchAndFamily;
  std::memcpy(d + 28, lfFaceName, 32);
}

bool TLogFont::operator==(const TLogFont& o) const {
  uint8_t a[RecordSize], b[RecordSize];
  WriteTo(a);
  o.WriteTo(b);
  return std::memcmp(a, b, RecordSize) == 0;
}

HFONT CreateFontIndirect(const TLogFont& LF) { return new TFontObject(LF); }

}  // namespace platform
