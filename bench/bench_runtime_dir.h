// A private runtime folder for benchmark programs that start the windowing layer or OpenGL,
// which want one (and refuse a shared one).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

// Sets XDG_RUNTIME_DIR to a folder of this process's own (owner only) unless one is set.
inline void UsePrivateRuntimeDir() {
  if (std::getenv("XDG_RUNTIME_DIR")) return;
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("ravelt-bench-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
}
