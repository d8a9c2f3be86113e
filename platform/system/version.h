// The program's file version, as its version resource would give it.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct TFileVersion {
  uint16_t Major = 0, Minor = 0, Release = 0, Build = 0;
  // "Major.Minor.Release.Build"
  std::string Text() const;
};

// The version the program was built as (the project version of the build); 0.0.0.0 when
// the build gave none.
TFileVersion ProgramFileVersion();
// Reads "1", "1.2", "1.2.3" or "1.2.3.4" (missing parts are 0). False for anything else,
// including parts above 65535.
bool ParseFileVersion(const std::string& Text, TFileVersion& Version);

}  // namespace platform
