// Paths the tests read from: committed fixtures and the shared sample files.
#pragma once

#include <string>

namespace testing_support {

// <project>/tests/fixtures/<rel>
std::string FixturePath(const std::string& rel);
// <project>/../shared/fixtures/<rel>
std::string SharedFixturePath(const std::string& rel);
// A fresh, empty directory that is removed with its contents when the object dies.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return FPath; }
  std::string File(const std::string& name) const { return FPath + "/" + name; }

private:
  std::string FPath;
};

}  // namespace testing_support
