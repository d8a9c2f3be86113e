// The dialog vocabulary: lookups and their fallbacks, the locale rows, the host's row and
// the stored code-page bytes of every built-in row.
#include <gtest/gtest.h>
#include <iconv.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/test_paths.h"
#include "imaging/display/ie_words.h"
#include "imaging/display/ie_words_locale.h"
#include "imaging/io/ie_io.h"
#include "platform/rtl/text_encoding.h"

namespace imaging {
namespace {

// Looks a word up as a dialog does, fallback to English included, and returns UTF-8 to compare
// with the literals here.
std::string Word(uint8_t Index, TMsgLanguage Language) {
  return platform::Utf16ToUtf8(IEGetLanguageWord(Index, Language));
}

// Reads the table itself with no fallback. For Polish word 123 Word gives "Rate" while this gives
// an empty string.
std::string Stored(TMsgLanguage Language, uint8_t Index) {
  return platform::Utf16ToUtf8(IELanguageWords(Language, Index));
}

// Restores the thread locale a test replaced.
class LocaleGuard {
public:
  // The initializer runs before the body, so the old locale is saved before the new one replaces
  // it.
  explicit LocaleGuard(uint32_t Id) : FSaved(IEThreadLocale()) { IESetThreadLocale(Id); }
  ~LocaleGuard() { IESetThreadLocale(FSaved); }

private:
  uint32_t FSaved;
};

// Encodes UTF-16 text in a code page with the system's iconv, independently of the
// platform layer's own conversions. Returns false when iconv cannot hold the text.
bool IconvEncode(uint16_t CodePage, std::u16string_view Text, std::string& Out) {
  // Naming the byte order in UTF-16LE keeps iconv from looking for a byte-order mark.
  iconv_t cd = iconv_open(("CP" + std::to_string(CodePage)).c_str(), "UTF-16LE");
  if (cd == iconv_t(-1)) return false;
  std::string in;
  // Splits each unit low byte first whatever the host's byte order, to match the UTF-16LE named
  // above.
  for (char16_t c : Text) {
    in.push_back(char(c & 0xFF));
    in.push_back(char(c >> 8));
  }
  // Room for four output bytes per UTF-16 unit and 16 to spare; the excess is cut off at the end.
  Out.assign(in.size() * 2 + 16, '\0');
  char* src = in.data();
  size_t srcLeft = in.size();
  char* dst = Out.data();
  size_t dstLeft = Out.size();
  // iconv moves src and dst forward and lowers both counts, so srcLeft shows what was not
  // converted and dstLeft what was not filled.
  size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  // Closed before the result is examined, so the failure return below does not leak the
  // descriptor.
  iconv_close(cd);
  if (r == size_t(-1) || srcLeft != 0) return false;
  Out.resize(Out.size() - dstLeft);
  return true;
}

TEST(DisplayWords, TellingWordsOfTheBuiltInRows) {
  struct Case {
    TMsgLanguage Language;
    uint8_t Index;
    const char* Text;
  } cases[] = {
      {msEnglish, 0, "Preview"},      {msEnglish, 4, "Cancel"},      {msEnglish, 11, "Value"},
      {msEnglish, 103, "Value"},      {msEnglish, 123, "Rate"},      {msEnglish, 145, "Fit"},
      {msEnglish, 128, "Automatically updates your preview with the changes you have selected"},
      {msItalian, 0, "Anteprima"},    {msItalian, 3, "OK"},          {msItalian, 4, "Annulla"},
      {msGerman, 0, "Vorschau"},      {msGerman, 3, "OK"},           {msGerman, 4, "Abbrechen"},
      {msSpanish, 0, "Vista Previa"}, {msSpanish, 3, "Aceptar"},     {msSpanish, 4, "Cancelar"},
      {msRussian, 0, "Просмотр"},     {msRussian, 3, "OK"},          {msRussian, 4, "Отмена"},
      {msJapanese, 0, "プレビュー"},  {msJapanese, 3, "OK"},         {msJapanese, 4, "キャンセル"},
      // Rows that keep the English word 123.
      {msGerman, 123, "Rate"},        {msSpanish, 123, "Rate"},      {msFrench, 123, "Rate"},
      {msPortuguese, 123, "Rate"},    {msGreek, 123, "Rate"},        {msDutch, 123, "Rate"},
      // The Polish row has none: a named lookup falls back to English.
      {msPolish, 123, "Rate"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Word(c.Index, c.Language), c.Text) << "language " << int(c.Language) << " word " << int(c.Index);
}

TEST(DisplayWords, StartUpFillsRowsOneToTwentyOneLessPolishWord123) {
  int32_t filled = 0;
  for (int32_t l = 0; l < IEMsgLanguageCount; ++l)
    for (int32_t i = 0; i < IELanguageWordCount; ++i) {
      const bool empty = IELanguageWords(TMsgLanguage(l), uint8_t(i)).empty();
      // The system row stands for the locale's row and the user row belongs to the host, so
      // neither has words of its own at start-up. The user row stays empty here because the tests
      // that write to it clear it again.
      const bool expectEmpty = l == msSystem || l == msUser || (l == msPolish && i == 123);
      EXPECT_EQ(empty, expectEmpty) << "row " << l << " word " << i;
      if (!empty) ++filled;
    }
  // 21 built-in rows of 146 words make 3066, less the one Polish gap.
  EXPECT_EQ(filled, 3065);
}

// The table holds UTF-16 decoded from the rows' bytes. Encoding it back with iconv and comparing
// with those bytes shows that the decoding lost or replaced nothing.
TEST(DisplayWords, EveryStoredWordRoundTripsThroughItsCodePage) {
  for (const TIEWordsRow& row : IEBuiltinWordRows) {
    const uint16_t cp = IELanguageCharInfo[row.Language].CodePage;
    for (int32_t i = 0; i < IELanguageWordCount; ++i) {
      // A null entry has no code-page bytes to compare with.
      if (!row.Words[i]) continue;
      std::string back;
      ASSERT_TRUE(IconvEncode(cp, IELanguageWords(row.Language, uint8_t(i)), back))
          << "row " << int(row.Language) << " word " << i;
      EXPECT_EQ(back, row.Words[i]) << "row " << int(row.Language) << " word " << i;
    }
  }
}

TEST(DisplayWords, ChineseKeepsItsTwoWideWords) {
  const TIEWordsRow* chinese = nullptr;
  for (const TIEWordsRow& row : IEBuiltinWordRows)
    if (row.Language == msChinese) chinese = &row;
  ASSERT_NE(chinese, nullptr);
  // Must stop the test on a mismatch, because the next lines index both wide words.
  ASSERT_EQ(chinese->WideCount, 2);
  EXPECT_EQ(chinese->WideWords[0].Index, 68);
  EXPECT_EQ(chinese->WideWords[1].Index, 74);
  EXPECT_EQ(Stored(msChinese, 68), "振幅");
  EXPECT_EQ(Stored(msChinese, 74), "窗口大小");
  // Every other row stores all its words as code-page bytes.
  for (const TIEWordsRow& row : IEBuiltinWordRows) {
    if (row.Language != msChinese) {
      EXPECT_EQ(row.WideCount, 0) << int(row.Language);
    }
  }
}

// The generated tables hold exactly the committed word lists, so a list edited without
// running the generator shows here.
TEST(DisplayWords, TablesMatchTheWordLists) {
  // The order has to follow TMsgLanguage from msEnglish on, because the loop turns the position
  // into the language.
  const char* files[] = {"english", "italian", "german", "spanish", "french", "portuguese", "greek",
                         "russian", "dutch", "swedish", "polish", "japanese", "czech", "finnish",
                         "farsi", "chinese", "chinese_traditional", "danish", "turkish", "korean",
                         "hungarian"};
  for (int32_t r = 0; r < IEBuiltinWordRowCount; ++r) {
    // Value 0 is msSystem, which has no list, so files[0] belongs to language 1 and files[11],
    // "japanese", to language 12.
    const TMsgLanguage language = TMsgLanguage(r + 1);
    std::ifstream in(std::string(RAVELT_SOURCE_DIR) + "/imaging/display/ie_words_data/" + files[r] + ".txt");
    ASSERT_TRUE(in) << files[r];
    std::string line;
    int32_t words = 0;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      std::string index, text;
      // Fields are separated by tabs: the index, then the text. Anything after a second tab is
      // ignored.
      std::getline(fields, index, '\t');
      std::getline(fields, text, '\t');
      EXPECT_EQ(Stored(language, uint8_t(std::stoi(index))), text) << files[r] << " word " << index;
      ++words;
    }
    // The loop checks just the lines it finds, so the count is what reveals a missing one. Polish
    // has one fewer because it lacks word 123.
    EXPECT_EQ(words, language == msPolish ? 145 : 146) << files[r];
  }
}

// Regional variants can share a row, as 0x0407 and 0x0807 both give German. Chinese depends on the
// region: 0x0804 and 0x0404 have rows of their own, while 0x0C04 and 0x1004 give English, as do
// languages without a row, such as 0x0418.
TEST(DisplayWords, LocaleChoosesTheRow) {
  struct Case {
    uint32_t Locale;
    TMsgLanguage Row;
  } cases[] = {
      {0x0804, msChinese},  {0x0404, msChineseTraditional}, {0x0C04, msEnglish}, {0x1004, msEnglish},
      {0x040D, msEnglish},  {0x0405, msCzech},              {0x0406, msDanish},  {0x0407, msGerman},
      {0x0807, msGerman},   {0x0408, msGreek},              {0x0409, msEnglish}, {0x0C0A, msSpanish},
      {0x040B, msFinnish},  {0x040C, msFrench},             {0x040E, msHungarian}, {0x0410, msItalian},
      {0x0411, msJapanese}, {0x0412, msKorean},             {0x0413, msDutch},   {0x0415, msPolish},
      {0x0816, msPortuguese}, {0x0419, msRussian},          {0x041D, msSwedish}, {0x041F, msTurkish},
      {0x0429, msFarsi},    {0x0418, msEnglish},            {0x0401, msEnglish},
  };
  for (const Case& c : cases) EXPECT_EQ(IELanguageOfLocale(c.Locale), c.Row) << std::hex << c.Locale;
}

TEST(DisplayWords, SystemLanguageReadsTheLocaleRowWithoutFallback) {
  {
    // Each guard has its own scope, so the former locale is back before the next one is set.
    LocaleGuard polish(0x0415);
    // Asking for msPolish by name gives "Rate" for this word; through msSystem the gap stays
    // visible as an empty string.
    EXPECT_EQ(Word(123, msSystem), "");
    EXPECT_EQ(Word(4, msSystem), "Anuluj");
  }
  {
    LocaleGuard chinese(0x0804);
    EXPECT_EQ(Word(4, msSystem), "取消");
  }
  {
    LocaleGuard traditional(0x0404);
    EXPECT_EQ(Word(0, msSystem), "預覽");
  }
  {
    LocaleGuard hongKong(0x0C04);
    EXPECT_EQ(Word(4, msSystem), "Cancel");
  }
  {
    LocaleGuard hebrew(0x040D);
    EXPECT_EQ(Word(0, msSystem), "Preview");
  }
  {
    // The platform's "no locale" answer stands for US English.
    LocaleGuard none(0);
    EXPECT_EQ(IEThreadLocale(), 0x0409u);
    EXPECT_EQ(Word(4, msSystem), "Cancel");
  }
}

// The character set after the dot and the modifier after the @ do not affect the result, and a
// language alone, such as "fr", is enough. "C", "POSIX", an empty name and an unknown one give 0,
// the "no locale" value.
TEST(DisplayWords, PosixLocaleNamesGiveLocaleIdentifiers) {
  struct Case {
    const char* Name;
    uint32_t Id;
  } cases[] = {
      {"de_DE.UTF-8", 0x0407}, {"zh_CN.UTF-8", 0x0804}, {"zh_TW", 0x0404}, {"zh_HK.UTF-8", 0x0C04},
      {"pl_PL", 0x0415},       {"he_IL.UTF-8", 0x040D}, {"fa_IR", 0x0429}, {"ja_JP.eucJP", 0x0411},
      {"fr", 0x040C},          {"ca_ES@valencia", 0x0403}, {"C", 0}, {"POSIX", 0}, {"C.UTF-8", 0},
      {"", 0},                 {"xx_YY", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(IELocaleIdFromName(c.Name), c.Id) << c.Name;
}

TEST(DisplayWords, UserRowFallsBackToEnglishUntilTheHostSetsAWord) {
  for (uint8_t i : {0, 4, 37, 123, 145}) EXPECT_EQ(Word(i, msUser), Word(i, msEnglish));
  // The fallback works word by word: after this, word 4 is the host's while words 3 and 5 still
  // come from English.
  IESetLanguageWordW(msUser, 4, u"Abandonner tout");
  EXPECT_EQ(Word(4, msUser), "Abandonner tout");
  EXPECT_EQ(Word(3, msUser), "OK");
  EXPECT_EQ(Word(5, msUser), "Lock preview");
  EXPECT_EQ(Word(4, msEnglish), "Cancel");
  // An empty text brings the fallback back, and it also leaves the user row empty for the tests
  // that expect it so.
  IESetLanguageWordW(msUser, 4, u"");
  EXPECT_EQ(Word(4, msUser), "Cancel");
}

TEST(DisplayWords, EightBitWordsAreReadInTheRowsCodePage) {
  // A copy of its own, because the calls below overwrite the table entry it comes from.
  const std::u16string saved(IELanguageWords(msRussian, 4));
  // "Отмена" in code page 1251; the same bytes would be Latin letters in 1252.
  IESetLanguageWord(msRussian, 4, "\xCE\xF2\xEC\xE5\xED\xE0");
  EXPECT_EQ(Word(4, msRussian), "Отмена");
  IESetLanguageWord(msRussian, 4, "\xCF\xF0\xEE\xF1\xEC\xEE\xF2\xF0");
  EXPECT_EQ(Word(4, msRussian), "Просмотр");
  IESetLanguageWordW(msRussian, 4, saved);

  const std::u16string savedJa(IELanguageWords(msJapanese, 0));
  // In code page 932 the second byte of a character may be an ASCII value: 'v', 'r' and '[' here
  // are halves of characters. Decoding byte by byte would leave them as stray letters.
  IESetLanguageWord(msJapanese, 0, "\x83v\x83\x8C\x83r\x83\x85\x81[");
  EXPECT_EQ(Word(0, msJapanese), "プレビュー");
  IESetLanguageWordW(msJapanese, 0, savedJa);
}

TEST(DisplayWords, IndicesOutsideTheTableAreIgnored) {
  // Valid indices run from 0 to 145, so 146 is the first one outside.
  EXPECT_EQ(Word(146, msEnglish), "");
  EXPECT_EQ(Word(255, msGerman), "");
  EXPECT_EQ(Word(0, TMsgLanguage(23)), "");
  // Writes outside the table, by word or by language, must change nothing and must not fail.
  IESetLanguageWordW(msUser, 200, u"x");
  IESetLanguageWord(TMsgLanguage(40), 0, "x");
  EXPECT_TRUE(IELanguageWords(msUser, 200).empty());
}

TEST(DisplayWords, ReleasedTableReadsEmptyAndRefills) {
  IEFreeLanguageTables();
  for (int32_t l = 0; l < IEMsgLanguageCount; ++l)
    for (int32_t i = 0; i < IELanguageWordCount; ++i)
      ASSERT_TRUE(IELanguageWords(TMsgLanguage(l), uint8_t(i)).empty());
  // With the tables released the English fallback is empty too, so a named lookup gives nothing.
  EXPECT_EQ(Word(4, msGerman), "");
  // The tables are shared by the whole process, so later tests need them filled again.
  IEFillLanguageTables();
  EXPECT_EQ(Word(4, msGerman), "Abbrechen");
  // The last word of the last built-in row shows that the refill ran to the end.
  EXPECT_EQ(Stored(msHungarian, 145), "Igazítás");
}

TEST(DisplayWords, CharInfoTable) {
  EXPECT_EQ(IELanguageCharInfo[msSystem].CodePage, 0);
  EXPECT_EQ(IELanguageCharInfo[msGreek].CharSet, 161);
  EXPECT_EQ(IELanguageCharInfo[msRussian].CharSet, 204);
  EXPECT_EQ(IELanguageCharInfo[msFarsi].CharSet, 178);
  EXPECT_EQ(IELanguageCharInfo[msFarsi].FontName, "Tahoma");
  EXPECT_EQ(IELanguageCharInfo[msFarsi].CodePage, 1256);
  EXPECT_EQ(IELanguageCharInfo[msKorean].CodePage, 949);
  EXPECT_EQ(IELanguageCharInfo[msUser].CodePage, 1252);
  // Farsi is the one row that names a font; the others must leave the name empty.
  for (int32_t l = 0; l < IEMsgLanguageCount; ++l) {
    if (l != msFarsi) {
      EXPECT_TRUE(IELanguageCharInfo[l].FontName.empty()) << l;
    }
  }
}

// On a machine that cannot convert a row's code page the word shows in English, and the I/O
// debug log says which word and why.
TEST(DisplayWords, AWordWhoseCodePageCannotBeConvertedIsLogged) {
  testing_support::TempDir dir;
  IEIODebugLogFile = dir.File("debug.log");
  const std::u16string kept(IELanguageWords(msJapanese, 4));
  const TIECodePageToUtf16 converter = IEWordsCodePageToUtf16;
  // Stands in for a failing conversion that has already written part of its result, so the test
  // can tell whether that part is wrongly kept.
  IEWordsCodePageToUtf16 = [](uint32_t, std::string_view, std::u16string& Result) {
    Result = u"half";
    return false;
  };
  IESetLanguageWord(msJapanese, 4, "\x83\x4c\x83\x83\x83\x93\x83\x5a\x83\x8b");
  // Put back straight after the one call, so the failing converter cannot affect other words.
  IEWordsCodePageToUtf16 = converter;
  IEIODebugLogFile.clear();
  // "half" must not reach the table: the entry stays empty, and that is what makes the named
  // lookup below fall back to English.
  EXPECT_EQ(Stored(msJapanese, 4), "");
  EXPECT_EQ(Word(4, msJapanese), "Cancel");
  std::stringstream log;
  log << std::ifstream(dir.File("debug.log")).rdbuf();
  // 932 is the code page of the Japanese row and 12 is the value of msJapanese.
  EXPECT_NE(log.str().find("IESetLanguageWord: code page 932 cannot be converted here; word 4 of language 12"),
            std::string::npos)
      << log.str();
  IESetLanguageWordW(msJapanese, 4, kept);
}

}  // namespace
}  // namespace imaging
