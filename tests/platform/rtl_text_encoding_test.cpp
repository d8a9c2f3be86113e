/*
 * Checks conversions between UTF-8, UTF-16 and various code pages, mostly in both directions.
 * Malformed input and characters that the target lacks do not make a conversion fail: they turn
 * into U+FFFD when decoding and into "?" when encoding. A code page that is not available makes
 * the call return false and empties the output.
 */
#include <gtest/gtest.h>

#include "platform/rtl/text_encoding.h"

using namespace platform;

TEST(TextEncoding, Windows1252TableSpotChecks) {
  struct Case {
    uint8_t Byte;
    char16_t Unicode;
  } cases[] = {{0x41, u'A'},    {0x80, 0x20AC}, {0x82, 0x201A}, {0x8A, 0x0160}, {0x92, 0x2019}, {0x99, 0x2122},
               {0x9F, 0x0178},  {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
               // undefined in the code page: kept as the C1 control of the same value
               {0x81, 0x0081},  {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D}};
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiCharToUnicode(c.Byte), c.Unicode) << int(c.Byte);
    EXPECT_EQ(UnicodeToAnsiChar(c.Unicode), c.Byte) << int(c.Byte);
  }
  // Every byte survives ansi -> UTF-8 -> ansi.
  std::string all;
  // b is an int because a uint8_t would wrap from 255 to 0 and never end the loop. The text holds
  // a zero byte too, so the conversions must go by length.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
  EXPECT_EQ(Utf16ToAnsi(AnsiToUtf16(all)), all);
  EXPECT_EQ(AnsiToUtf8("\x80 caf\xE9"), "\xE2\x82\xAC caf\xC3\xA9");
}

TEST(TextEncoding, AnsiCannotHoldEveryCharacter) {
  // -1 lies outside the byte range 0 to 255, so it cannot be mistaken for a converted character.
  EXPECT_EQ(UnicodeToAnsiChar(0x0416), -1);
  EXPECT_EQ(Utf8ToAnsi("\xD0\x96x\xF0\x9F\x98\x80"), "?x?");  // Cyrillic Zhe, then an emoji: one "?" each
}

TEST(TextEncoding, Utf8AndUtf16RoundTripWithSurrogatePairs) {
  const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // A, e acute, euro, U+1F600
  const std::u16string w = Utf8ToUtf16(text);
  // U+1F600 less 0x10000 is 0xF600: the upper ten bits, 0x3D, give 0xD800 + 0x3D = 0xD83D, and the
  // lower ten, 0x200, give 0xDC00 + 0x200 = 0xDE00.
  EXPECT_EQ(w, (std::u16string{u'A', 0x00E9, 0x20AC, 0xD83D, 0xDE00}));
  EXPECT_EQ(Utf16ToUtf8(w), text);
  EXPECT_TRUE(IsValidUtf8(text));
}

TEST(TextEncoding, MalformedInputBecomesReplacementCharacters) {
  // A stray continuation byte, an overlong "/", a truncated sequence, an encoded surrogate.
  EXPECT_EQ(Utf8ToUtf16("a\x80" "b"), (std::u16string{u'a', 0xFFFD, u'b'}));
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), (std::u16string{0xFFFD, 0xFFFD}));
  // Each byte of the broken sequence gets its own replacement, not the sequence as a whole: E2 and
  // 82 give two.
  EXPECT_EQ(Utf8ToUtf16("x\xE2\x82"), (std::u16string{u'x', 0xFFFD, 0xFFFD}));
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), (std::u16string{0xFFFD, 0xFFFD, 0xFFFD}));
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));
  // Unpaired surrogates in UTF-16.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD800, u'a'}), "\xEF\xBF\xBD" "a");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0xDC00}), "a\xEF\xBF\xBD");
}

TEST(TextEncoding, OtherCodePagesThroughIconv) {
  struct Case {
    uint32_t CodePage;
    std::string Bytes;
    std::string Utf8;
  } cases[] = {
      {1251, "\xCF\xF0\xEE\xF1\xEC\xEE\xF2\xF0", "Просмотр"},
      {1251, "\xCE\xF2\xEC\xE5\xED\xE0", "Отмена"},
      {932, "\x83\x76\x83\x8C\x83\x72\x83\x85\x81\x5B", "プレビュー"},
      {1253, "\xE1\xE2\xE3", "αβγ"},
      {437, "\x82\xB0", "é░"},
      {866, "\x8F\xE0\xA8", "При"},
      {1250, "\x8A\xE8", "Šč"},
      {20127, "plain", "plain"},
      {10000, "\x8E", "é"},
  };
  // In the 932 case two bytes make one character, and the second may look like ASCII, as 0x5B in
  // the last pair does, so bytes cannot be converted one at a time.
  for (const Case& c : cases) {
    ASSERT_TRUE(IsCodePageAvailable(c.CodePage)) << c.CodePage;
    std::string utf8, back;
    ASSERT_TRUE(CodePageToUtf8(c.CodePage, c.Bytes, utf8)) << c.CodePage;
    EXPECT_EQ(utf8, c.Utf8) << c.CodePage;
    ASSERT_TRUE(Utf8ToCodePage(c.CodePage, c.Utf8, back)) << c.CodePage;
    EXPECT_EQ(back, c.Bytes) << c.CodePage;
  }
}

TEST(TextEncoding, InvalidBytesAndMissingCharactersInOtherCodePages) {
  std::u16string w;
  // A Shift-JIS lead byte cut off at the end of the text.
  ASSERT_TRUE(CodePageToUtf16(932, "a\x85", w));
  EXPECT_EQ(w, (std::u16string{u'a', 0xFFFD}));
  std::string bytes;
  ASSERT_TRUE(Utf8ToCodePage(1251, "Жx€é", bytes));
  EXPECT_EQ(bytes, "\xC6x\x88?");  // Cyrillic Zhe and the euro exist in 1251, e acute does not
}

TEST(TextEncoding, UnavailableCodePageSaysSo) {
  // The old contents show that a failed call clears its output instead of leaving it alone.
  std::u16string w = u"stale";
  std::string s = "stale";
  EXPECT_FALSE(IsCodePageAvailable(12345));
  EXPECT_FALSE(CodePageToUtf16(12345, "abc", w));
  EXPECT_TRUE(w.empty());
  EXPECT_FALSE(Utf16ToCodePage(12345, u"abc", s));
  EXPECT_TRUE(s.empty());
}

TEST(TextEncoding, BuiltInCodePagesNeedNoIconv) {
  std::u16string w;
  ASSERT_TRUE(CodePageToUtf16(CP_ACP, "\x80", w));
  EXPECT_EQ(w, std::u16string(1, 0x20AC));
  // The length is given because the data begins with a zero byte, where a plain C string would
  // end. The split keeps the "A" out of the hex escape. Big endian puts the high byte first: 00
  // 41, then 20 AC.
  ASSERT_TRUE(CodePageToUtf16(CP_UTF16BE, std::string("\x00" "A\x20\xAC", 4), w));
  EXPECT_EQ(w, (std::u16string{u'A', 0x20AC}));
  std::string s;
  ASSERT_TRUE(Utf16ToCodePage(CP_UTF16LE, u"A\u20AC", s));
  // Little endian: 0x0041 is stored as 41 00 and 0x20AC as AC 20.
  EXPECT_EQ(s, std::string("A\x00\xAC\x20", 4));
}

TEST(TextEncoding, CodePagesThatFontsAndFilesNameAreAvailable) {
  const uint32_t pages[] = {437,  850,  852,  866,  874,  932,   936,   949,   950,   1250, 1251,
                            1252, 1253, 1254, 1255, 1256, 1257,  1258,  10000, 20127, 28591, 65001};
  for (uint32_t cp : pages) {
    EXPECT_TRUE(IsCodePageAvailable(cp)) << cp;
    std::string bytes;
    ASSERT_TRUE(Utf8ToCodePage(cp, "Preview 1.5", bytes)) << cp;
    EXPECT_EQ(bytes, "Preview 1.5") << cp;  // ASCII is the same in all of them
  }
}
