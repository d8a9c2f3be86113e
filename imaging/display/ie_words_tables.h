// The built-in rows of the dialog vocabulary as stored in the program: each word as the
// bytes of its row's code page, generated from the word lists in ie_words_data/.
#pragma once

#include <cstdint>

#include "imaging/core/ie_types.h"

namespace imaging {

constexpr int32_t IELanguageWordCount = 146;
// msEnglish .. msHungarian.
constexpr int32_t IEBuiltinWordRowCount = 21;

// A word kept as UTF-16 instead of code-page bytes.
struct TIEWideWord {
  uint8_t Index;
  const char16_t* Text;
};

struct TIEWordsRow {
  TMsgLanguage Language;
  // IELanguageWordCount entries; nullptr where the row has no word or keeps it wide.
  const char* const* Words;
  const TIEWideWord* WideWords;
  int32_t WideCount;
};

// In language order, msEnglish first.
extern const TIEWordsRow IEBuiltinWordRows[IEBuiltinWordRowCount];

}  // namespace imaging
