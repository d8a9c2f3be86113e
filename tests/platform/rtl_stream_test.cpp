#include <gtest/gtest.h>

#include "common/test_paths.h"
#include "platform/rtl/stream.h"

using namespace platform;

TEST(Stream, SeekOriginsAndShortReads) {
  TMemoryStream m;
  m.WriteBuffer("abcdef", 6);
  EXPECT_EQ(m.Seek(-2, soEnd), 4);
  EXPECT_EQ(m.Seek(1, soCurrent), 5);
  char c[4];
  EXPECT_EQ(m.Read(c, 4), 1);
  m.SetPosition(4);
  try {
    m.ReadBuffer(c, 3);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "Stream read error");
  }
}

TEST(Stream, FileOpenFailureNamesTheFullPath) {
  testing_support::TempDir d;
  try {
    TFileStream f(d.File("missing.bin"), fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + d.File("missing.bin") + "\". No such file or directory");
  }
}
