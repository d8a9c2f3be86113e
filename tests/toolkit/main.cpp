/*
 * Runs every linked test, with ToolkitEnvironment registered before RUN_ALL_TESTS sets it up.
 */
#include <gtest/gtest.h>

#include "toolkit_startup.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new toolkit_test::ToolkitEnvironment());
  return RUN_ALL_TESTS();
}
