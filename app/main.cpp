// RAVELT: the program's start.
#include <cstdio>

#include "toolkit/toolkit_startup.h"

int main() {
  toolkit::InitBitmapToolkit();
  std::puts("RAVELT " RAVELT_VERSION ": the main window is not built yet; only the libraries and their tests exist.");
  toolkit::FinalBitmapToolkit();
  return 0;
}
