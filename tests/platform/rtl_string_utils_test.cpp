/*
 * Checks the string, path and file helpers against literal expected results, edge cases included.
 * The text and path tests pass literals and compare what comes back. The last test instead works
 * on a real file in a temporary folder, where the result of a check depends on the steps before
 * it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "common/test_paths.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/string_utils.h"

using namespace platform;

TEST(StringUtils, CaseOfAsciiAndOfEveryLetter) {
  EXPECT_EQ(UpperCase("abc\xC3\xA9z"), "ABC\xC3\xA9Z");  // only ASCII letters change
  EXPECT_EQ(LowerCase("ABC\xC3\x89"), "abc\xC3\x89");
  EXPECT_EQ(AnsiUpperCase("straße é ω ж"), "STRAßE É Ω Ж");  // ß has no one-letter upper case
  EXPECT_EQ(AnsiLowerCase("ÉCOLE ΣΩ Ж"), "école σω ж");
  // The literal is split because a hex escape takes in every hex digit that follows: "\xFFb" would
  // be read as one number.
  EXPECT_EQ(AnsiUpperCase("a\xFF" "b"), "A\xFF" "B");  // bytes that are no UTF-8 stay as they are
}

TEST(StringUtils, Comparisons) {
  EXPECT_EQ(CompareText("abc", "ABC"), 0);
  EXPECT_LT(CompareText("abc", "abd"), 0);
  EXPECT_GT(CompareText("abcd", "ABC"), 0);
  EXPECT_GT(CompareText("a_", "aZ"), 0);  // ASCII folds to upper case: "_" sorts after "Z"
  EXPECT_TRUE(SameText("Hello", "hELLO"));
  EXPECT_FALSE(SameText("Hello", "Hell"));
  EXPECT_FALSE(SameText("é", "É"));  // ASCII only
  EXPECT_TRUE(AnsiSameText("é", "É"));
  EXPECT_LT(CompareStr("B", "a"), 0);
  EXPECT_LT(AnsiCompareText("apple", "Banana"), 0);
  // The letter decides first and case only breaks ties, lower case in front; by byte value "a"
  // (0x61) would come after "A" (0x41).
  EXPECT_LT(AnsiCompareStr("a", "A"), 0);
  EXPECT_LT(AnsiCompareStr("A", "b"), 0);
  EXPECT_EQ(AnsiCompareStr("Ab", "Ab"), 0);
  // Bytes that are no UTF-8 still compare as themselves, never as one "invalid" value.
  EXPECT_NE(AnsiCompareText("x\xFE", "x\xFF"), 0);
  EXPECT_EQ(AnsiCompareText("x\xFE", "X\xFE"), 0);
}

TEST(StringUtils, TrimRemovesSpacesAndControlCharacters) {
  EXPECT_EQ(Trim(" \t\r\n x y \x01"), "x y");
  EXPECT_EQ(TrimLeft("  x "), "x ");
  EXPECT_EQ(TrimRight("  x \n"), "  x");
  EXPECT_EQ(Trim(" \t "), "");
}

TEST(StringUtils, StringReplace) {
  using F = TReplaceFlag;
  EXPECT_EQ(StringReplace("a.b.c", ".", "::", {}), "a::b.c");
  EXPECT_EQ(StringReplace("a.b.c", ".", "::", {F::rfReplaceAll}), "a::b::c");
  EXPECT_EQ(StringReplace("Ab ab AB", "ab", "x", {F::rfReplaceAll, F::rfIgnoreCase}), "x x x");
  EXPECT_EQ(StringReplace("Été été", "ÉTÉ", "s", {F::rfReplaceAll, F::rfIgnoreCase}), "s s");
  // The search goes on behind a match: "aa" at the start becomes "b", and the single "a" left over
  // no longer matches.
  EXPECT_EQ(StringReplace("aaa", "aa", "b", {F::rfReplaceAll}), "ba");
  EXPECT_EQ(StringReplace("abc", "", "x", {F::rfReplaceAll}), "abc");
}

TEST(StringUtils, PosCopyAndQuoting) {
  // Positions count from 1, which leaves 0 free to mean not found; the start position 5 below
  // skips the match at 4.
  EXPECT_EQ(Pos("lo", "hello lo"), 4);
  EXPECT_EQ(Pos("lo", "hello lo", 5), 7);
  EXPECT_EQ(Pos("x", "hello"), 0);
  EXPECT_EQ(Pos("", "hello"), 0);
  EXPECT_EQ(Copy("hello", 2, 3), "ell");
  EXPECT_EQ(Copy("hello", 0, 2), "he");
  EXPECT_EQ(Copy("hello", 4, 100), "lo");
  EXPECT_EQ(Copy("hello", 9, 1), "");
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  size_t p = 0;
  // p is a zero-based offset and ends just behind the closing quote, here on the comma at 6.
  EXPECT_EQ(AnsiExtractQuotedStr("\"a\"\"b\",c", p, '"'), "a\"b");
  EXPECT_EQ(p, 6u);
  EXPECT_EQ(AnsiDequotedStr("'x''y'", '\''), "x'y");
  // The inner quote is not doubled, so this is no well-formed quoted string and it comes back
  // whole.
  EXPECT_EQ(AnsiDequotedStr("'x'y'", '\''), "'x'y'");
}

TEST(FileNames, PartsOfAPath) {
  EXPECT_EQ(ExtractFileName("/a/b.c/name.tar.gz"), "name.tar.gz");
  EXPECT_EQ(ExtractFilePath("/a/b.c/name.tar.gz"), "/a/b.c/");
  EXPECT_EQ(ExtractFileDir("/a/b.c/name.tar.gz"), "/a/b.c");
  EXPECT_EQ(ExtractFileDir("/name"), "/");
  EXPECT_EQ(ExtractFileExt("/a/b.c/name.tar.gz"), ".gz");
  EXPECT_EQ(ExtractFileExt("/a/b.c/name"), "");
  EXPECT_EQ(ExtractFileExt("name."), ".");
  EXPECT_EQ(ChangeFileExt("/a/b.c/name.png", ".tga"), "/a/b.c/name.tga");
  // The dot in the folder "b.c" does not count as an extension, so ".tga" is appended.
  EXPECT_EQ(ChangeFileExt("/a/b.c/name", ".tga"), "/a/b.c/name.tga");
  EXPECT_EQ(ChangeFileExt("x.png", ""), "x");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp"), "/tmp/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp/"), "/tmp/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/tmp/"), "/tmp");
}

TEST(FileNames, ExistenceAndDeletion) {
  testing_support::TempDir d;
  const std::string f = d.File("x.txt");
  EXPECT_FALSE(FileExists(f));
  // The unnamed stream is closed at the end of the statement, so the file is complete before the
  // next check.
  std::ofstream(f) << "x";
  EXPECT_TRUE(FileExists(f));
  EXPECT_FALSE(FileExists(d.Path()));  // a directory is no file
  EXPECT_TRUE(DirectoryExists(d.Path()));
  EXPECT_FALSE(DirectoryExists(f));
  EXPECT_FALSE(DeleteFile(d.Path()));
  EXPECT_TRUE(DeleteFile(f));
  EXPECT_FALSE(FileExists(f));
  EXPECT_FALSE(DeleteFile(f));
}
