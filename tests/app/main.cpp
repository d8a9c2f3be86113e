#include <gtest/gtest.h>

#include "imaging/core/ie_startup.h"

namespace {

// The start-up steps the program runs before its window exists.
class TAppEnvironment : public ::testing::Environment {
public:
  void SetUp() override { imaging::IEStaticInit(); }
  void TearDown() override { imaging::IEStaticFinal(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new TAppEnvironment);
  return RUN_ALL_TESTS();
}
