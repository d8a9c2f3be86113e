// Helpers shared by the OpenGL tests: a private runtime directory for EGL and pixel reads.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace gltest {

// EGL and Mesa want a private runtime directory; give the process one when it has none.
inline void EnsureRuntimeDir() {
  if (std::getenv("XDG_RUNTIME_DIR")) return;
  std::string dir = "/tmp/ravelt-gl-XXXXXX";
  if (mkdtemp(dir.data())) setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
}

}  // namespace gltest
