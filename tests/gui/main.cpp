// Window tests run on Qt's offscreen platform with the same start-up sequence as the
// program's windowing layer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/gui/application.h"

namespace {

// Brings the GUI unit up once before the tests and down after them, through a global GoogleTest
// environment that main registers after setting the environment variables Qt reads at start-up.
class GuiEnvironment : public ::testing::Environment {
public:
  void SetUp() override { platform::InitGuiUnit(); }
  void TearDown() override { platform::FinalizeGuiUnit(); }
};

}  // namespace

int main(int argc, char** argv) {
  // The 0 keeps a platform the caller has already set, so the tests can also run on a real
  // display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (!getenv("XDG_RUNTIME_DIR")) {
    std::string dir = (std::filesystem::temp_directory_path() / ("ravelt-gui-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    // A runtime directory must be open to its owner only.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new GuiEnvironment);
  return RUN_ALL_TESTS();
}
