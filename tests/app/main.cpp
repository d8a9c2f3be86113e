#include <gtest/gtest.h>

#include "app/program_start.h"

namespace {

// The start-up steps the program runs before its window exists.
class TAppEnvironment : public ::testing::Environment {
public:
  void SetUp() override { app::ProgramStartup(); }
  void TearDown() override { app::ProgramShutdown(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new TAppEnvironment);
  return RUN_ALL_TESTS();
}
