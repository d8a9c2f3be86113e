// The dialog vocabulary: 146 words in 23 language rows, looked up by word index and
// language. Rows 1..21 are filled at library start-up from the built-in tables (each row
// stored in its own code page and converted to UTF-16 then); row 0 (msSystem) stands for
// the program's locale and is never written; row 22 (msUser) belongs to the host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "imaging/core/ie_types.h"
#include "imaging/display/ie_words_tables.h"

namespace imaging {

// Character information of one language row. Only CodePage is read, by IESetLanguageWord.
struct TIELANGUAGECHARINFO {
  uint8_t CharSet;           // GDI character-set identifier
  std::string_view FontName;  // empty: the dialog keeps its own font
  uint16_t CodePage;          // the code page of the row's built-in words
};

extern const TIELANGUAGECHARINFO IELanguageCharInfo[IEMsgLanguageCount];

// The conversion IESetLanguageWord uses (platform::CodePageToUtf16); false when this machine
// cannot convert the code page. Tests put a failing one here.
using TIECodePageToUtf16 = bool (*)(uint32_t CodePage, std::string_view Bytes, std::u16string& Result);
extern TIECodePageToUtf16 IEWordsCodePageToUtf16;

// Stores Text, taken as bytes of the row's code page whatever it was built in, as word
// Index of row Language, replacing what was there. A code page this machine cannot convert
// leaves the entry empty (a named language then shows the English word) and says so in the
// I/O debug log (IEIODebugLog).
void IESetLanguageWord(TMsgLanguage Language, uint8_t Index, std::string_view Text);
// Stores Text unchanged as word Index of row Language; a host fills msUser through it.
void IESetLanguageWordW(TMsgLanguage Language, uint8_t Index, std::u16string_view Text);
// The word in a named language, its English word where that entry is empty. msSystem
// picks the row from the thread locale and gives its entry as it is, empty or not.
// An index or language outside the table gives the empty string.
std::u16string IEGetLanguageWord(uint8_t Index, TMsgLanguage Language);

// The table entry itself, without any fallback: empty when never set, released, or
// outside the table.
std::u16string_view IELanguageWords(TMsgLanguage Language, uint8_t Index);

// Start-up ("ieutils" step): stores the built-in rows msEnglish .. msHungarian, each in
// index order, 3065 words in all.
void IEFillLanguageTables();
// Releases every word of the table; done by the vocabulary's finalization at program
// exit, callable earlier. Every entry reads empty afterwards until it is set again.
void IEFreeLanguageTables();

// The row msSystem stands for on a locale identifier: primary language = Id & 0x3FF,
// sub-language = Id >> 10.
TMsgLanguage IELanguageOfLocale(uint32_t LocaleId);
// The thread locale as the program read it at start (0x0409 when the platform gives
// none). Tests and hosts may replace it.
uint32_t IEThreadLocale();
void IESetThreadLocale(uint32_t LocaleId);

}  // namespace imaging
