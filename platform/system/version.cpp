/*
 * Turns dotted version text into four 16-bit numbers and back; the program's own version is parsed
 * from RAVELT_VERSION on each call.
 */
#include "platform/system/version.h"

#include <charconv>

#ifndef RAVELT_VERSION
#define RAVELT_VERSION ""
#endif

namespace platform {

std::string TFileVersion::Text() const {
  return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Release) + "." +
         std::to_string(Build);
}

bool ParseFileVersion(const std::string& Text, TFileVersion& Version) {
  uint16_t parts[4] = {0, 0, 0, 0};
  const char* p = Text.data();
  const char* end = p + Text.size();
  for (int i = 0; i < 4; ++i) {
    // A part must start with a digit, so "1..2" and "1." fail.
    if (p == end || *p < '0' || *p > '9') return false;
    const auto r = std::from_chars(p, end, parts[i]);
    if (r.ec != std::errc()) return false;
    p = r.ptr;
    if (p == end) {
      // Version is written only here, so failed text leaves the caller's value alone.
      Version = TFileVersion{parts[0], parts[1], parts[2], parts[3]};
      return true;
    }
    if (*p != '.') return false;
    ++p;
  }
  return false;
}

TFileVersion ProgramFileVersion() {
  TFileVersion v;
  if (!ParseFileVersion(RAVELT_VERSION, v)) v = TFileVersion{};
  return v;
}

}  // namespace platform
