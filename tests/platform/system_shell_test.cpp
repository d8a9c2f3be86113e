/*
 * Checks that text passed to another program arrives as one unaltered argument that no shell has
 * interpreted. The first test replaces the launcher with a lambda that records argument lists, so
 * nothing is opened. The second starts a real sh and reads back through a FIFO what it got as its
 * first parameter.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/test_paths.h"
#include "platform/system/shell.h"

using namespace platform;

TEST(SystemShell, OpenHandsTheTargetToTheOpenerAsOneArgument) {
  std::vector<std::vector<std::string>> calls;
  SetShellLauncherForTesting([&](const std::vector<std::string>& argv) {
    calls.push_back(argv);
    // The list is stored before its size is read, so the first call succeeds and later ones fail.
    return calls.size() == 1;
  });
  const std::string hostile = "https://example.org/a b?q='x'&y=\"$(touch z)\";`id`|more";
  EXPECT_TRUE(ShellOpen(hostile));
  EXPECT_FALSE(ShellOpen("/home/u/My File.png"));  // the launcher's answer is passed on
  EXPECT_FALSE(ShellOpen(""));
  // A leading dash would read as an option, so the name is expected with "./" in front.
  ShellOpen("-rf.png");
  SetShellLauncherForTesting(nullptr);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"xdg-open", hostile}));
  EXPECT_EQ(calls[1], (std::vector<std::string>{"xdg-open", "/home/u/My File.png"}));
  EXPECT_EQ(calls[2], (std::vector<std::string>{"xdg-open", "./-rf.png"}));
}

TEST(SystemShell, DetachedLaunchPassesArgumentsVerbatim) {
  testing_support::TempDir dir;
  const std::string fifo = dir.File("out");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string arg = "a b;$(echo no) `echo no` 'q' \"d\" \\ *";
  // After the script, "sh" becomes $0, arg $1 and the FIFO path $2.
  ASSERT_TRUE(LaunchDetached({"sh", "-c", "printf '%s' \"$1\" > \"$2\"", "sh", arg, fifo}));
  // Opening the FIFO waits for the detached program to open its end: no sleeping.
  const int fd = open(fifo.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::string got;
  char buf[256];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  close(fd);
  EXPECT_EQ(got, arg);
  EXPECT_FALSE(LaunchDetached({"no-such-program-ravelt"}));
  EXPECT_FALSE(LaunchDetached({dir.File("out")}));  // not executable
  EXPECT_FALSE(LaunchDetached({}));
}
