/*
 * Checks that a temporary file has a predictable name pattern and private permissions, and that it
 * leaves nothing behind in its folder. The file is unlinked while its stream is still open, so the
 * tests reach it through the handle and see an empty folder. The same holds when the creating
 * process is killed and no destructor can run.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "common/test_paths.h"
#include "platform/system/tempfile.h"

using namespace platform;

namespace {
bool IsEmptyDir(const std::string& dir) { return std::filesystem::is_empty(dir); }
}  // namespace

TEST(SystemTempFile, NameFollowsThePatternAndFileIsGoneAfterClose) {
  testing_support::TempDir dir;
  auto s = CreateTempFileStream("IMG", dir.Path());
  const std::string name = s->FileName();
  const std::string head = dir.Path() + "/IMG-";
  ASSERT_EQ(name.compare(0, head.size(), head), 0) << name;
  EXPECT_TRUE(std::regex_match(name.substr(head.size()), std::regex("[0-9A-F]{8}\\.tmp"))) << name;
  // Unlinked at once: nothing in the folder even while the stream is open.
  EXPECT_TRUE(IsEmptyDir(dir.Path()));
  struct stat st {};
  ASSERT_EQ(fstat(s->Handle(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const char data[] = "scratch";
  // The size includes the terminating zero, so the bytes read back can be compared as a string.
  s->WriteBuffer(data, sizeof data);
  // Writing left the position at the end, so it must go back to the start before reading.
  s->SetPosition(0);
  char back[sizeof data] = {};
  s->ReadBuffer(back, sizeof back);
  EXPECT_STREQ(back, data);
  s.reset();
  EXPECT_TRUE(IsEmptyDir(dir.Path()));
}

TEST(SystemTempFile, NamesAreDistinct) {
  testing_support::TempDir dir;
  auto a = CreateTempFileStream("IMG", dir.Path());
  auto b = CreateTempFileStream("IMG", dir.Path());
  EXPECT_NE(a->FileName(), b->FileName());
}

TEST(SystemTempFile, FileIsGoneAfterTheCreatingProcessIsKilled) {
  testing_support::TempDir dir;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto s = CreateTempFileStream("IMG", dir.Path());
    s->WriteBuffer("x", 1);
    (void)!write(ready[1], "k", 1);
    // The child must not return into the test runner, so it sleeps here with the stream open until
    // it is killed.
    for (;;) pause();
  }
  // With the parent's copy of the write end closed, the read below returns 0 instead of hanging if
  // the child dies early.
  close(ready[1]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(IsEmptyDir(dir.Path()));
}

TEST(SystemTempFile, UnusableFolderRaisesWithThePath) {
  testing_support::TempDir dir;
  const std::string missing = dir.File("missing");
  try {
    CreateTempFileStream("IMG", missing);
    FAIL() << "no exception";
  } catch (const EFCreateError& e) {
    EXPECT_NE(e.Message().find("Cannot create file \"" + missing + "/IMG-"), std::string::npos) << e.Message();
  }
}

TEST(SystemTempFile, TempPathComesFromTmpdirWhenUsable) {
  testing_support::TempDir dir;
  const char* old = std::getenv("TMPDIR");
  // The text is copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  setenv("TMPDIR", dir.Path().c_str(), 1);
  EXPECT_EQ(GetTempPath(), dir.Path() + "/");
  setenv("TMPDIR", dir.File("missing").c_str(), 1);
  // A TMPDIR that names a missing folder is passed over in favour of /tmp/.
  EXPECT_EQ(GetTempPath(), "/tmp/");
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}
