/*
 * Holds the vocabulary as one flat table of UTF-16 words, a row per language, and answers lookups
 * from it. The fill step walks the built-in rows and stores each word either directly as UTF-16 or
 * converted from the row's code page. Lookups by language fall back to English, while the system
 * language is first mapped from a cached locale id to a row. The table is made by the first store,
 * and reads before that give empty text.
 */
#include "imaging/display/ie_words.h"

#include <array>
#include <memory>

#include "imaging/display/ie_words_locale.h"
#include "imaging/io/ie_io.h"
#include "platform/rtl/text_encoding.h"

namespace imaging {

TIECodePageToUtf16 IEWordsCodePageToUtf16 = platform::CodePageToUtf16;

// Indexed directly by language number, so the rows must stay in the order of the language
// constants; a row out of place would convert another language's words with the wrong code page.
const TIELANGUAGECHARINFO IELanguageCharInfo[IEMsgLanguageCount] = {
    {1, "", 0},          // msSystem
    {1, "", 1252},       // msEnglish
    {1, "", 1252},       // msItalian
    {1, "", 1252},       // msGerman
    {1, "", 1252},       // msSpanish
    {1, "", 1252},       // msFrench
    {1, "", 1252},       // msPortuguese
    {161, "", 1253},     // msGreek
    {204, "", 1251},     // msRussian
    {1, "", 1252},       // msDutch
    {1, "", 1252},       // msSwedish
    {1, "", 1250},       // msPolish
    {1, "", 932},        // msJapanese
    {1, "", 1250},       // msCzech
    {1, "", 1252},       // msFinnish
    {178, "Tahoma", 1256},  // msFarsi
    {1, "", 936},        // msChinese
    {1, "", 950},        // msChineseTraditional
    {1, "", 1252},       // msDanish
    {1, "", 1254},       // msTurkish
    {1, "", 949},        // msKorean
    {1, "", 1250},       // msHungarian
    {1, "", 1252},       // msUser
};

namespace {

using TWordTable = std::array<std::u16string, size_t(IEMsgLanguageCount) * IELanguageWordCount>;

// Made on the first store; its release at exit is the vocabulary's finalization.
std::unique_ptr<TWordTable> GWords;

bool GLocaleRead = false;
uint32_t GThreadLocale = 0;

// Entry and Stored do no range check, so callers test here first: an Index past the row's end
// would land in the next language's words.
bool InTable(TMsgLanguage Language, uint8_t Index) {
  return Language < IEMsgLanguageCount && Index < IELanguageWordCount;
}

std::u16string& Entry(TMsgLanguage Language, uint8_t Index) {
  if (!GWords) GWords = std::make_unique<TWordTable>();
  return (*GWords)[size_t(Language) * IELanguageWordCount + Index];
}

// Unlike Entry, reading never creates the table; null means nothing has been stored yet.
const std::u16string* Stored(TMsgLanguage Language, uint8_t Index) {
  if (!GWords) return nullptr;
  return &(*GWords)[size_t(Language) * IELanguageWordCount + Index];
}

}  // namespace

void IESetLanguageWord(TMsgLanguage Language, uint8_t Index, std::string_view Text) {
  if (!InTable(Language, Index)) return;
  std::u16string wide;
  // The row's own code page, never the machine's: a Japanese row reads the same anywhere.
  const uint16_t codePage = IELanguageCharInfo[Language].CodePage;
  if (!IEWordsCodePageToUtf16(codePage, Text, wide)) {
    // A failed conversion still overwrites the entry, with empty text, which is what makes
    // IEGetLanguageWord fall back to English for it.
    wide.clear();
    IEIODebugLog("IESetLanguageWord: code page " + std::to_string(codePage) + " cannot be converted here; word " +
                 std::to_string(Index) + " of language " + std::to_string(Language) +
                 " is left empty and shows in English");
  }
  Entry(Language, Index) = std::move(wide);
}

void IESetLanguageWordW(TMsgLanguage Language, uint8_t Index, std::u16string_view Text) {
  if (!InTable(Language, Index)) return;
  Entry(Language, Index) = std::u16string(Text);
}

// Splits the id into the primary language (low 10 bits) and the sublanguage above them. 0x0804
// gives primary 4, sub 2, hence msChinese; 0x0404 gives sub 1, hence msChineseTraditional. Other
// sublanguages of 4 and unlisted primaries become English.
TMsgLanguage IELanguageOfLocale(uint32_t LocaleId) {
  uint32_t primary = LocaleId & 0x3FF;
  uint32_t sub = LocaleId >> 10;
  switch (primary) {
    case 4:
      if (sub == 1) return msChineseTraditional;
      if (sub == 2) return msChinese;
      return msEnglish;
    case 5: return msCzech;
    case 6: return msDanish;
    case 7: return msGerman;
    case 8: return msGreek;
    case 9: return msEnglish;
    case 10: return msSpanish;
    case 11: return msFinnish;
    case 12: return msFrench;
    case 14: return msHungarian;
    case 16: return msItalian;
    case 17: return msJapanese;
    case 18: return msKorean;
    case 19: return msDutch;
    case 21: return msPolish;
    case 22: return msPortuguese;
    case 25: return msRussian;
    case 29: return msSwedish;
    case 31: return msTurkish;
    case 41: return msFarsi;
    default: return msEnglish;
  }
}

uint32_t IEThreadLocale() {
  if (!GLocaleRead) {
    GLocaleRead = true;
    GThreadLocale = IEGetThreadLocale();
    if (GThreadLocale == 0) GThreadLocale = 0x0409;
  }
  return GThreadLocale;
}

// Marks the locale as read, so a value set before the first lookup is not overwritten by the
// system's; 0 selects 0x0409, English.
void IESetThreadLocale(uint32_t LocaleId) {
  GLocaleRead = true;
  GThreadLocale = LocaleId == 0 ? 0x0409 : LocaleId;
}

// Returns the stored word with no English fallback. The view points into the table, so it must not
// be kept past a new store to that entry or IEFreeLanguageTables.
std::u16string_view IELanguageWords(TMsgLanguage Language, uint8_t Index) {
  if (!InTable(Language, Index)) return {};
  const std::u16string* word = Stored(Language, Index);
  return word ? std::u16string_view(*word) : std::u16string_view();
}

std::u16string IEGetLanguageWord(uint8_t Index, TMsgLanguage Language) {
  if (!InTable(Language, Index)) return {};
  if (Language == msSystem) {
    // The locale's row as it is: an entry that row lacks stays empty.
    const std::u16string* word = Stored(IELanguageOfLocale(IEThreadLocale()), Index);
    return word ? *word : std::u16string();
  }
  const std::u16string* word = Stored(Language, Index);
  if (word && !word->empty()) return *word;
  word = Stored(msEnglish, Index);
  return word ? *word : std::u16string();
}

void IEFillLanguageTables() {
  IEThreadLocale();
  for (const TIEWordsRow& row : IEBuiltinWordRows) {
    for (int32_t i = 0; i < IELanguageWordCount; ++i) {
      const uint8_t index = uint8_t(i);
      // The UTF-16 form wins over the code page form of the same index, and the last match wins
      // among duplicates. With neither form present the entry is left untouched.
      const TIEWideWord* wide = nullptr;
      for (int32_t w = 0; w < row.WideCount; ++w)
        if (row.WideWords[w].Index == index) wide = &row.WideWords[w];
      if (wide)
        IESetLanguageWordW(row.Language, index, wide->Text);
      else if (row.Words[i])
        IESetLanguageWord(row.Language, index, row.Words[i]);
    }
  }
}

// Later lookups give empty text until a store makes a new table; the cached locale is kept.
void IEFreeLanguageTables() { GWords.reset(); }

}  // namespace imaging
