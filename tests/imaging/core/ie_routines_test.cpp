/*
 * Checks the general helpers for text, numbers, sorting, files, fonts, lists and the clipboard,
 * mostly by comparing results with literal values. Base64 output is also compared with what the
 * system's base64 command prints for the same random bytes. The number tests run once in the
 * locale the process has and once under a decimal comma, which a guard object sets for the whole
 * process and takes back at the end of its scope.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <random>

#include "common/test_paths.h"
#include "imaging/core/ie_routines.h"
#include "platform/system/clipboard.h"

using namespace imaging;

namespace {
// The line width of 76 is also the default of the base64 command, so both outputs can be compared
// byte for byte, line ends included.
std::string Base64Of(const std::string& bytes) {
  platform::TStringStream in(bytes), out;
  IEWriteBase64Text(in, out, 76);
  return out.DataString();
}

// Collects only standard output and ignores the exit status. A command that cannot be started
// gives an empty string, so the caller has to check for that.
std::string RunCommand(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}
}  // namespace

TEST(Base64, KnownTextsAndCoreutils) {
  EXPECT_EQ(Base64Of("abcd"), "YWJjZA==\n");
  EXPECT_EQ(Base64Of("ab"), "YWI=\n");
  EXPECT_EQ(Base64Of("abc"), "YWJj\n");
  EXPECT_EQ(Base64Of(""), "");

  testing_support::TempDir dir;
  // 10240 bytes are 3413 groups of three and one byte over, so the data also exercises the padding
  // and a last line shorter than 76 characters. The fixed seed repeats the same bytes in each run.
  std::string data(10 * 1024, '\0');
  std::mt19937 rng(5);
  for (char& c : data) c = char(rng());
  const std::string file = dir.File("data.bin");
  // The temporary stream closes the file at the end of this statement, so the data is on disk
  // before the command reads it.
  std::ofstream(file, std::ios::binary).write(data.data(), std::streamsize(data.size()));
  const std::string expected = RunCommand("base64 " + file);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Base64Of(data), expected);
}

TEST(NumberText, FloatsWithPointWhateverTheLocale) {
  EXPECT_EQ(IEFloatToStrDot(2.5), "2.5");
  EXPECT_EQ(IEFloatToAnsiStrDot(-0.125), "-0.125");
  // Comma and point are both read as the decimal separator; the default 9 comes back only for text
  // that is no number.
  EXPECT_DOUBLE_EQ(double(IEAnsiStrToFloatDef("1,5", 9)), 1.5);
  EXPECT_DOUBLE_EQ(double(IEAnsiStrToFloatDef("2.25", 9)), 2.25);
  EXPECT_DOUBLE_EQ(double(IEAnsiStrToFloatDef("abc", 9)), 9);
  EXPECT_EQ(IEFloatToStrF(3.14159, ffFixed, 15, 2), "3.14");
}

namespace {
// Switches the process to a locale whose decimal separator is a comma: an installed one,
// or one compiled into a private folder with localedef. Restores everything when done.
class DecimalCommaLocale {
public:
  // The name is copied into a string because later setlocale calls may overwrite the buffer it
  // points to.
  DecimalCommaLocale() : FOld(setlocale(LC_ALL, nullptr)) {
    if (const char* lp = getenv("LOCPATH")) FOldLocPath = lp;
    for (const char* n : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
      if (setlocale(LC_ALL, n) && Comma()) return;
    if (system(("localedef -i de_DE -f UTF-8 " + FDir.File("de_DE.utf8") + " >/dev/null 2>&1").c_str()) != 0) return;
    // The C library looks in LOCPATH when a locale is loaded, so it has to be set before the next
    // call.
    setenv("LOCPATH", FDir.Path().c_str(), 1);
    setlocale(LC_ALL, "de_DE.UTF-8");
  }
  ~DecimalCommaLocale() {
    setlocale(LC_ALL, FOld.c_str());
    // An empty saved value stands for a variable that was not set, so it is removed again. The
    // temporary folder is a member and is deleted only after this body has run.
    if (FOldLocPath.empty())
      unsetenv("LOCPATH");
    else
      setenv("LOCPATH", FOldLocPath.c_str(), 1);
  }
  static bool Comma() { return localeconv()->decimal_point[0] == ','; }

private:
  testing_support::TempDir FDir;
  std::string FOld;
  std::string FOldLocPath;
};
}  // namespace

TEST(NumberText, FloatToStrDotUnderDecimalCommaLocale) {
  DecimalCommaLocale loc;
  // The constructor does not report failure, so the separator itself is asked. Skipping still runs
  // the destructor, which restores the old locale.
  if (!DecimalCommaLocale::Comma()) GTEST_SKIP() << "no decimal-comma locale available";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.1f", 2.5);
  ASSERT_STREQ(buf, "2,5");  // the C library does use the comma now
  EXPECT_EQ(IEFloatToStrDot(2.5), "2.5");
  EXPECT_EQ(IEFloatToStrF(2.5, ffGeneral, 15, 0), "2.5");
  EXPECT_DOUBLE_EQ(double(IEAnsiStrToFloatDef("1,5", 0)), 1.5);
}

TEST(NumberText, Rationals) {
  struct Case { double v; int32_t n, d; };
  // The sign goes to the numerator, as -0.2 gives -1/5. A value far below the tolerance still gets
  // a nonzero fraction, 1/999999999.
  const Case cases[] = {{0.5, 1, 2}, {-2, -2, 1}, {1e-20, 1, 999999999}, {0.75, 3, 4}, {-0.2, -1, 5}, {1.0 / 3, 1, 3}};
  for (const Case& c : cases) {
    int32_t n = 0, d = 0;
    IEFloatToRational(n, d, 0.0001, c.v);
    EXPECT_EQ(n, c.n) << c.v;
    EXPECT_EQ(d, c.d) << c.v;
  }
  int32_t n = 0, d = 0;
  // Only closeness is checked, because several fractions fit: 22/7 is off by about 0.0013, but
  // 333/106 and 355/113 are both within 0.0001.
  IEFloatToRational(n, d, 0.0001, 3.14159265);
  EXPECT_NEAR(double(n) / d, 3.14159265, 0.0001);
}

TEST(AnsiText, Helpers) {
  EXPECT_EQ(IEIntToAnsiStr(-42), "-42");
  EXPECT_EQ(IEAnsiStrToIntDef("17", 0), 17);
  EXPECT_EQ(IEAnsiStrToIntDef("x17", -1), -1);
  EXPECT_EQ(IEIntToHexAnsi(255, 4), "00FF");
  EXPECT_EQ(IETrimAnsi(" \t ab c\r\n"), "ab c");
  // Case is changed byte by byte in a single-byte Western code page, where E9 and C9 are the small
  // and capital form of one letter.
  EXPECT_EQ(IEUpperCaseAnsi("abc\xE9"), "ABC\xC9");
  EXPECT_EQ(IELowerCaseAnsi("ABC\xC9"), "abc\xE9");
  // Positions count from 1, so a start of 2 takes "bcd"; a start past the end gives an empty
  // string. IEPosAnsi counts the same way, which leaves 0 free to mean not found.
  EXPECT_EQ(IECopyAnsi("abcdef", 2, 3), "bcd");
  EXPECT_EQ(IECopyAnsi("abc", 5, 3), "");
  EXPECT_EQ(IEPosAnsi("cd", "abcdcd"), 3);
  EXPECT_EQ(IEPosAnsi("x", "abc"), 0);
  EXPECT_EQ(std::string(IEStrNew("text").get()), "text");
  EXPECT_EQ(IEStrNew(nullptr), nullptr);
  EXPECT_EQ(IEExtractFileExtLower("/a.b/Photo.JPEG", false), "jpeg");
  EXPECT_EQ(IEExtractFileExtLower("Photo.PNG", true), ".png");
  // The dot belongs to the folder, not to the file name, so there is no extension.
  EXPECT_EQ(IEExtractFileExtLower("/a.b/noext", true), "");
  EXPECT_EQ(IEURLKind("HTTP://x"), 1);
  EXPECT_EQ(IEURLKind("hTTpS://x"), 2);
  EXPECT_EQ(IEURLKind("FTP://x"), 3);
  EXPECT_EQ(IEURLKind("file://x"), 0);
  EXPECT_EQ(IEColorCount(8, 3), 16777216);
  EXPECT_EQ(IEColorCount(1, 1), 2);
  EXPECT_EQ(IESwapWordIf(0x1234, true), 0x3412);
  EXPECT_EQ(IESwapDWordIf(0x12345678, false), 0x12345678u);
  const uint8_t g1[16] = {1, 2, 3}, g2[16] = {1, 2, 3}, g3[16] = {1, 2, 4};
  EXPECT_TRUE(IEEqualGUID(g1, g2));
  EXPECT_FALSE(IEEqualGUID(g1, g3));
}

TEST(Sorting, QuickSortThroughCallbacks) {
  std::mt19937 rng(1);
  for (int n : {0, 1, 2, 3, 10, 257}) {
    std::vector<int> v(static_cast<size_t>(n), 0);
    for (int& x : v) x = int(rng() % 50);
    // IESort sees only indices; the callbacks move and compare the elements. The difference cannot
    // overflow since the values are 0 to 49, and 257 of them must contain duplicates.
    IESort(n, [&](int32_t i, int32_t j) { std::swap(v[size_t(i)], v[size_t(j)]); },
           [&](int32_t i, int32_t j) { return int32_t(v[size_t(i)] - v[size_t(j)]); });
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << n;
  }
}

TEST(SystemRoutines, FilesAndTempNames) {
  testing_support::TempDir dir;
  EXPECT_FALSE(IEFileExists(dir.Path()));  // a directory is no file
  std::ofstream(dir.File("x")) << "x";
  EXPECT_TRUE(IEFileExists(dir.File("x")));
  EXPECT_FALSE(IEFileExists(dir.File("y")));
  std::string name;
  IETempFileName("IMG", dir.Path() + "/", name);
  EXPECT_TRUE(testing::Matches(testing::ContainsRegex("/IMG-[0-9A-F]{8}\\.tmp$"))(name)) << name;
  // Only a name is made up; no file is created under it.
  EXPECT_FALSE(IEFileExists(name));
  EXPECT_EQ(IEGetWindowsVersion(), 9);
}

TEST(SystemRoutines, FontStylesListsAndClipboard) {
  EXPECT_TRUE(IELogFontStyles(nullptr).Empty());
  platform::TLogFont lf;
  // Bold starts at a weight of exactly 700, which is why 699 is tried below.
  lf.lfWeight = 700;
  lf.lfUnderline = 1;
  const platform::TFontStyles st = IELogFontStyles(&lf);
  EXPECT_TRUE(st.Contains(platform::TFontStyle::fsBold));
  EXPECT_TRUE(st.Contains(platform::TFontStyle::fsUnderline));
  EXPECT_FALSE(st.Contains(platform::TFontStyle::fsItalic));
  lf.lfWeight = 699;
  EXPECT_FALSE(IELogFontStyles(&lf).Contains(platform::TFontStyle::fsBold));

  int a = 1, b = 2;
  platform::TList src, dst;
  src.Add(&a);
  src.Add(&b);
  dst.Add(&b);
  dst.Add(&b);
  dst.Add(&b);
  // The target's old entries are replaced, not added to: three items become two. The lists hold
  // the pointers themselves, so the addresses are compared.
  IECopyList(src, dst);
  ASSERT_EQ(dst.Count(), 2);
  EXPECT_EQ(dst.Items(0), &a);
  EXPECT_EQ(dst.Items(1), &b);

  platform::ResetClipboardForTesting();
  // An opened clipboard stays held until it is closed, so a successful open needs the matching
  // close below.
  ASSERT_TRUE(IEOpenClipboard());
  platform::CloseClipboard();
}
