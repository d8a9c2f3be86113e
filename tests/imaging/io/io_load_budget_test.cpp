#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "common/codec_run.h"
#include "common/test_paths.h"
#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/io/ie_io.h"
#include "platform/rtl/stream.h"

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

// Runs Load in a child process (so that a regression costs the child, not the suite) and
// measures how far its peak resident memory grew over what it had before the load.
template <class F>
ChildResult InChild(F Load) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    ChildResult r;
    FILE* clear = std::fopen("/proc/self/clear_refs", "w");
    if (clear) {
      std::fputs("5", clear);  // resets the peak to the present size
      std::fclose(clear);
      const int64_t before = StatusKB("VmRSS");
      Load(r);
      r.PeakGrowthKB = StatusKB("VmHWM") - before;
      r.Ran = true;
    }
    const ssize_t n = write(fds[1], &r, sizeof r);
    _exit(n == ssize_t(sizeof r) ? 0 : 1);
  }
  close(fds[1]);
  ChildResult r;
  const ssize_t n = read(fds[0], &r, sizeof r);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (n != ssize_t(sizeof r)) r = ChildResult();
  return r;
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
    const ChildResult r = InChild([&](ChildResult& out) {
      TIEBitmap image;
      std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(&image));
      io->LoadFromFile(path);
      out.Aborted = io->Aborting;
      out.WarningNamesLimit = io->LastWarning.find(std::to_string(IEDefaultMaxLoadPixels)) != std::string::npos;
    });
    ASSERT_TRUE(r.Ran) << c.File << ": the load did not come back";
    EXPECT_TRUE(r.Aborted) << c.File;
    EXPECT_EQ(r.WarningNamesLimit, c.OverBudget) << c.File;
    EXPECT_LT(r.PeakGrowthKB, 100 * 1024) << c.File;
  }
}

// Also without the component's frame, the reader refuses rows that its data cannot hold.
TEST(LoadBudget, PngReaderRefusesRowsItsDataCannotFill) {
  if (access("/proc/self/clear_refs", W_OK) != 0) GTEST_SKIP() << "the peak memory cannot be reset here";
  const ChildResult r = InChild([](ChildResult& out) {
    testing_support::TCodecRun<ReadPNGStream> run;
    run.LoadFile(FixturePath("imaging/budget/big-grey.png"));
    out.Aborted = run.Aborting;
  });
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
