// RAVELT: the program's start.
#include <cstdio>

int main() {
  std::puts("RAVELT " RAVELT_VERSION ": the main window is not built yet; only the libraries and their tests exist.");
  return 0;
}
