#include <gtest/gtest.h>

#include "imaging/display/ie_startup.h"
#include "platform/gui/application.h"

namespace {
// Runs the library's start-up before the first test and its shut-down after the last,
// as the program does. The window suites start the windowing layer when they first need it;
// it is stopped here, once, after the last test.
class ImagingEnvironment : public ::testing::Environment {
public:
  void SetUp() override { imaging::IEStaticInit(); }
  void TearDown() override {
    imaging::IEStaticFinal();
    platform::FinalizeGuiUnit();
  }
};
}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ImagingEnvironment);
  return RUN_ALL_TESTS();
}
