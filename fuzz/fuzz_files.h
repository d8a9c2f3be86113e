// Shared by the fuzz targets whose readers take a file name: one private folder per fuzzing
// process, made on first use, in which each target writes its input under the names it needs.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/system/tempfile.h"

inline const std::string& FuzzFolder() {
  static const std::string dir = [] {
    std::string t = platform::GetTempPath() + "ravelt-fuzz-XXXXXX";
    if (!mkdtemp(t.data())) std::abort();
    return t + "/";
  }();
  return dir;
}

// The file's full path after writing Bytes to it.
inline std::string WriteFuzzFile(const std::string& Name, const std::string& Bytes) {
  const std::string path = FuzzFolder() + Name;
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  if (!f) std::abort();
  return path;
}
