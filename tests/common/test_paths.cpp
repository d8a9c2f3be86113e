/*
 * Builds fixture paths from two root macros and gives tests a scratch directory that lives as long
 * as its object.
 */
#include "common/test_paths.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace testing_support {

std::string FixturePath(const std::string& rel) { return std::string(RAVELT_SOURCE_DIR) + "/tests/fixtures/" + rel; }

std::string SharedFixturePath(const std::string& rel) {
  return std::string(RAVELT_SHARED_DIR) + "/fixtures/" + rel;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "ravelt-test-XXXXXX").string();
  // mkdtemp rewrites the X's in place, so FPath is taken afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  FPath = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(FPath, ec);
}

}  // namespace testing_support
