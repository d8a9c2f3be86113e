#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/codec_run.h"
#include "common/test_paths.h"
#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/io/ie_io.h"
#include "platform/rtl/stream.h"

extern char** environ;

namespace {

using namespace imaging;
using testing_support::FixturePath;

class BudgetGuard {
public:
  explicit BudgetGuard(int64_t Pixels) { IESetMaxLoadPixels(Pixels); }
  ~BudgetGuard() { IESetMaxLoadPixels(IEDefaultMaxLoadPixels); }
};

int64_t StatusKB(const char* Key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  const std::string key = std::string(Key) + ":";
  while (std::getline(f, line))
    if (line.rfind(key, 0) == 0) return std::stoll(line.substr(key.size()));
  return -1;
}

struct ChildResult {
  bool Ran = false;
  bool Aborted = false;
  bool WarningNamesLimit = false;
  int64_t PeakGrowthKB = -1;
};

// What the child process loads, and where it writes what it saw.
constexpr const char* kChildLoad = "RAVELT_LOAD_BUDGET_CHILD";
constexpr const char* kChildOut = "RAVELT_LOAD_BUDGET_CHILD_OUT";

// Loads a file in a process of its own (so that a regression costs the child, not the suite)
// and measures how far the child's peak resident memory grew over what it had before the load.
// The child is this test program started again to run only the test below: a process forked
// from this one would inherit the locks its other threads (the thread pool, the sanitizers')
// held at that moment, and could wait on them forever. Kind is "component" (the I/O
// component's load, as the program does) or "png" (the PNG reader alone).
ChildResult InChild(const std::string& Kind, const std::string& Path) {
  testing_support::TempDir dir;
  const std::string out = dir.File("result");
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    // The child runs its one test whole: no shard of it, no report over the suite's.
    if (v.rfind("GTEST_", 0) != 0 && v.rfind(kChildLoad, 0) != 0) env.push_back(v);
  }
  env.push_back(std::string(kChildLoad) + "=" + Kind + ":" + Path);
  env.push_back(std::string(kChildOut) + "=" + out);
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe", filter = "--gtest_filter=LoadBudget.DISABLED_LoadInAProcessOfItsOwn",
              disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return {};
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  ChildResult r;
  std::ifstream in(out);
  int ran = 0, aborted = 0, names = 0;
  if (!(in >> ran >> aborted >> names >> r.PeakGrowthKB)) return {};
  r.Ran = ran;
  r.Aborted = aborted;
  r.WarningNamesLimit = names;
  return r;
}

// Run by InChild in a process of its own: loads the file it is given and writes whether it
// aborted, whether the warning named the default limit, and how far the peak memory grew.
TEST(LoadBudget, DISABLED_LoadInAProcessOfItsOwn) {
  const char* load = getenv(kChildLoad);
  const char* out = getenv(kChildOut);
  if (!load || !out) GTEST_SKIP() << "run by the tests that measure a load's memory";
  const std::string what = load;
  const size_t colon = what.find(':');
  ASSERT_NE(colon, std::string::npos);
  const std::string kind = what.substr(0, colon), path = what.substr(colon + 1);
  ASSERT_TRUE(kind == "component" || kind == "png") << kind;
  ChildResult r;
  FILE* clear = std::fopen("/proc/self/clear_refs", "w");
  ASSERT_NE(clear, nullptr);
  std::fputs("5", clear);  // resets the peak to the present size
  std::fclose(clear);
  const int64_t before = StatusKB("VmRSS");
  if (kind == "component") {
    TIEBitmap image;
    std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(&image));
    io->LoadFromFile(path);
    r.Aborted = io->Aborting;
    r.WarningNamesLimit = io->LastWarning.find(std::to_string(IEDefaultMaxLoadPixels)) != std::string::npos;
  } else {
    testing_support::TCodecRun<ReadPNGStream> run;
    run.LoadFile(path);
    r.Aborted = run.Aborting;
  }
  r.PeakGrowthKB = StatusKB("VmHWM") - before;
  std::ofstream f(out);
  f << 1 << ' ' << int(r.Aborted) << ' ' << int(r.WarningNamesLimit) << ' ' << r.PeakGrowthKB << '\n';
  f.close();
  ASSERT_FALSE(f.fail());
}

// Headers of a few bytes declaring gigapixels (or rows the data cannot inflate to) fail fast,
// without the reader committing memory for them, as the program loads them.
TEST(LoadBudget, ForgedSizesAbortWithinBoundedMemory) {
  if (access("/proc/self/clear_refs", W_OK) != 0) GTEST_SKIP() << "the peak memory cannot be reset here";
  struct Case {
    const char* File;
    bool OverBudget;
  };
  for (const Case c : {Case{"huge-interlaced.png", true}, Case{"huge-rgba16.png", true},
                       Case{"huge-png.ico", true}, Case{"big-grey.png", false}}) {
    const std::string path = FixturePath(std::string("imaging/budget/") + c.File);
    const ChildResult r = InChild("component", path);
    ASSERT_TRUE(r.Ran) << c.File << ": the load did not come back";
    EXPECT_TRUE(r.Aborted) << c.File;
    EXPECT_EQ(r.WarningNamesLimit, c.OverBudget) << c.File;
    EXPECT_LT(r.PeakGrowthKB, 100 * 1024) << c.File;
  }
}

// Also without the component's frame, the reader refuses rows that its data cannot hold.
TEST(LoadBudget, PngReaderRefusesRowsItsDataCannotFill) {
  if (access("/proc/self/clear_refs", W_OK) != 0) GTEST_SKIP() << "the peak memory cannot be reset here";
  const ChildResult r = InChild("png", FixturePath("imaging/budget/big-grey.png"));
  ASSERT_TRUE(r.Ran);
  EXPECT_TRUE(r.Aborted);
  EXPECT_LT(r.PeakGrowthKB, 100 * 1024);
}

// Every format the component reads is held to the one budget; the limit is the caller's.
TEST(LoadBudget, EveryReaderKeepsTheCallersLimit) {
  for (const char* name : {"sample.png", "sample.bmp", "sample.tga", "sample.jpg", "sample.ppm", "sample.ico",
                           "sample.psd"}) {
    const std::string path = FixturePath(std::string("imaging/detect/") + name);
    TIEBitmap image;
    std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(&image));
    io->LoadFromFile(path);
    ASSERT_FALSE(io->Aborting) << name;
    const int64_t pixels = int64_t(image.Width()) * image.Height();
    {
      BudgetGuard budget(pixels - 1);
      const std::string limit = "over the limit of " + std::to_string(pixels - 1) + " pixels";
      io->LoadFromFile(path);
      EXPECT_TRUE(io->Aborting) << name;
      EXPECT_NE(io->LastWarning.find(limit), std::string::npos) << name << ": " << io->LastWarning;
      platform::TMemoryStream ms;
      ms.LoadFromFile(path);
      io->LoadFromStream(ms);
      EXPECT_TRUE(io->Aborting) << name << " (stream)";
      EXPECT_NE(io->LastWarning.find(limit), std::string::npos) << name << " (stream)";
    }
    BudgetGuard budget(pixels);
    io->LoadFromFile(path);
    EXPECT_FALSE(io->Aborting) << name;
    EXPECT_EQ(io->LastWarning, "") << name;
    EXPECT_EQ(int64_t(image.Width()) * image.Height(), pixels) << name;
  }
}

TEST(LoadBudget, OnlyLoadsAreHeldToIt) {
  BudgetGuard budget(100);
  TIEBitmap made(20, 20, ie24RGB);  // made by the program, not read from a file
  EXPECT_EQ(made.Width(), 20);
  {
    TIELoadBudgetScope load;
    TIEBitmap read;
    EXPECT_FALSE(read.Allocate(20, 20, ie24RGB));
    EXPECT_TRUE(read.Allocate(10, 10, ie24RGB));
    EXPECT_TRUE(load.Refused());
    EXPECT_EQ(load.Warning(), "Image of 20 x 20 pixels not loaded: it is over the limit of 100 pixels");
  }
  BudgetGuard off(0);
  TIELoadBudgetScope load;
  TIEBitmap read;
  EXPECT_TRUE(read.Allocate(200, 200, ie24RGB));
}

}  // namespace
