// The DICOM fixture script (dcmtk, ImageMagick, OpenJPEG) run again over a copy of its folder:
// it remakes its own files and leaves the hand-kept ones (fuzzing finds) alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "common/run_command.h"
#include "common/test_paths.h"

using testing_support::RunCommand;
using testing_support::TempDir;
using testing_support::ToolInstalled;

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& P) {
  std::ifstream f(P, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(DicomFixtureScriptInterop, RerunKeepsTheFilesItDoesNotMake) {
  for (const char* tool : {"dump2dcm", "dcmcjpeg", "opj_compress", "convert", "python3"})
    if (!ToolInstalled(tool)) GTEST_SKIP() << tool << " is not installed";
  const fs::path source = testing_support::FixturePath("imaging/dicom");
  TempDir dir;
  std::map<std::string, std::string> before;
  for (const auto& e : fs::directory_iterator(source))
    if (e.is_regular_file()) {
      fs::copy_file(e.path(), fs::path(dir.Path()) / e.path().filename());
      before[e.path().filename().string()] = ReadAll(e.path());
    }
  // A find of a later fuzzing run, not yet committed, is kept too.
  { std::ofstream(dir.File("fuzz_later_find.dcm"), std::ios::binary) << std::string(132, '\0'); }
  before["fuzz_later_find.dcm"] = std::string(132, '\0');

  const std::string out = RunCommand("bash " + dir.File("make_fixtures.sh") + " >/dev/null 2>&1 && echo done");
  ASSERT_EQ(out, "done\n");

  for (const auto& [name, bytes] : before) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(dir.File(name)));
    if (name.rfind("fuzz_", 0) == 0) { EXPECT_EQ(ReadAll(dir.File(name)), bytes); }
  }
  // The hand-kept files get no listings of their own.
  for (const auto& e : fs::directory_iterator(dir.Path()))
    if (e.path().filename().string().rfind("fuzz_", 0) == 0) { EXPECT_EQ(e.path().extension(), ".dcm") << e.path(); }
}

}  // namespace
