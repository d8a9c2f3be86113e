/*
 * Turns the POSIX locale settings into a platform locale identifier. The environment lookup picks
 * one name and hands it to the parser, which cuts off codeset and modifier, splits language from
 * territory and searches a fixed table. A result of 0 means that no known language was found.
 */
#include "imaging/display/ie_words_locale.h"

#include <cstdlib>
#include <string>

namespace imaging {

namespace {

struct TLanguageCode {
  std::string_view Code;
  uint16_t Primary;
};

// ISO 639 codes and the platform's primary language numbers.
constexpr TLanguageCode KLanguages[] = {
    {"ar", 1},  {"bg", 2},  {"ca", 3},  {"zh", 4},  {"cs", 5},  {"da", 6},  {"de", 7},  {"el", 8},
    {"en", 9},  {"es", 10}, {"fi", 11}, {"fr", 12}, {"he", 13}, {"hu", 14}, {"is", 15}, {"it", 16},
    {"ja", 17}, {"ko", 18}, {"nl", 19}, {"nb", 20}, {"nn", 20}, {"no", 20}, {"pl", 21}, {"pt", 22},
    {"ro", 24}, {"ru", 25}, {"hr", 26}, {"sk", 27}, {"sq", 28}, {"sv", 29}, {"th", 30}, {"tr", 31},
    {"ur", 32}, {"id", 33}, {"uk", 34}, {"be", 35}, {"sl", 36}, {"et", 37}, {"lv", 38}, {"lt", 39},
    {"fa", 41}, {"vi", 42},
};

// Chinese sub-languages by territory: 1 traditional (Taiwan), 2 simplified (mainland),
// 3 Hong Kong, 4 Singapore, 5 Macao.
uint32_t ChineseSubLanguage(std::string_view Territory) {
  if (Territory == "TW") return 1;
  if (Territory == "HK") return 3;
  if (Territory == "SG") return 4;
  if (Territory == "MO") return 5;
  // A missing or unlisted territory lands here too, so plain "zh" gives 4 | 2 << 10 = 0x0804.
  return 2;
}

}  // namespace

uint32_t IELocaleIdFromName(std::string_view Name) {
  // language[_territory][.codeset][@modifier]
  size_t end = Name.find_first_of(".@");
  if (end != std::string_view::npos) Name = Name.substr(0, end);
  std::string_view language = Name.substr(0, Name.find('_'));
  std::string_view territory;
  if (size_t sep = Name.find('_'); sep != std::string_view::npos) territory = Name.substr(sep + 1);
  for (const TLanguageCode& l : KLanguages) {
    if (l.Code != language) continue;
    // Only Chinese looks at the territory: "de_AT" and "de_DE" both give 7 | 1 << 10 = 0x0407.
    uint32_t sub = l.Primary == 4 ? ChineseSubLanguage(territory) : 1;
    return l.Primary | (sub << 10);
  }
  return 0;
}

uint32_t IEGetThreadLocale() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(var);
    // The first non-empty variable decides alone: LC_ALL=C gives 0 even if LANG names a known
    // language.
    if (value && *value) return IELocaleIdFromName(value);
  }
  return 0;
}

}  // namespace imaging
