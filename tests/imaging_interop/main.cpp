#include <gtest/gtest.h>

#include "imaging/core/ie_startup.h"

namespace {
// Runs the library's start-up before the first test and its shut-down after the last,
// as the program does.
class ImagingEnvironment : public ::testing::Environment {
public:
  void SetUp() override { imaging::IEStaticInit(); }
  void TearDown() override { imaging::IEStaticFinal(); }
};
}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new ImagingEnvironment);
  return RUN_ALL_TESTS();
}
