#include <gtest/gtest.h>

#include "engine3d/base/base_startup.h"

namespace {

// Runs the engine base's start-up steps once for the suite, as the program does.
class EngineBaseEnvironment : public ::testing::Environment {
public:
  void SetUp() override { engine3d::InitEngineBase(); }
  void TearDown() override { engine3d::FinalEngineBase(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new EngineBaseEnvironment);
  return RUN_ALL_TESTS();
}
