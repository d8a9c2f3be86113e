/*
 * Handles UTF-8 text at two levels. Plain case, comparison, trimming, Pos, Copy and quoting look
 * at single bytes, while the Ansi case and comparison routines read whole code points through
 * Decode and fold them with UnicodeUpper or UnicodeLower. Decode moves its index forward on every
 * call and gives malformed bytes values above U+10FFFF, so loops over damaged text end and such
 * bytes can be copied unchanged. StringReplace works at either level, depending on rfIgnoreCase.
 * The shared state is one locale, made on first need.
 */
#include "platform/rtl/string_utils.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

#include "platform/rtl/text_encoding.h"

namespace platform {

namespace {

// Unicode case tables of the C library, independent of the user's locale. Debian always
// ships C.UTF-8; without it only ASCII letters change case.
locale_t CaseLocale() {
  // Created once and kept for the life of the program. A failed newlocale leaves null here, which
  // both Unicode case functions test for.
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

// Returns the code point at s[i] and moves i past it; i must be below s.size().
char32_t Decode(std::string_view s, size_t& i) {
  // Fast path for ASCII; other sequences through the one conversion module.
  const auto b = static_cast<uint8_t>(s[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
  len = std::min(len, s.size() - i);
  const std::u16string w = Utf8ToUtf16(s.substr(i, len));
  const bool literalReplacement = s.substr(i, len) == "\xEF\xBF\xBD";
  char32_t c = 0xFFFD;
  // Each bad byte converts to its own U+FFFD: a cut-off E2 82 gives two units, a lone C3 gives
  // one. These tests tell both from real characters, while a U+FFFD spelled out as EF BF BD
  // passes.
  if (w.size() == 1 && (w[0] != 0xFFFD || literalReplacement)) {
    c = w[0];
  } else if (w.size() == 2 && w[0] >= 0xD800 && w[0] <= 0xDBFF) {
    // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    c = 0x10000 + ((char32_t(w[0]) - 0xD800) << 10) + (w[1] - 0xDC00);
  } else {
    // A byte that starts no valid sequence: stepped over alone, and given a value beyond
    // Unicode of its own so that different stray bytes still compare as different.
    len = 1;
    c = 0x110000 + b;
  }
  i += len;
  return c;
}

// Applies f to each code point. The result can differ in length from S, since the two cases of a
// letter may take different numbers of bytes, so the reserve is only a first estimate.
template <class F>
std::string MapChars(std::string_view S, F f) {
  std::string r;
  r.reserve(S.size());
  for (size_t i = 0; i < S.size();) {
    const size_t start = i;
    const char32_t c = Decode(S, i);
    const char32_t m = f(c);
    if (m == c)
      r.append(S.substr(start, i - start));  // keeps even invalid bytes as they were
    else
      r += CodePointToUtf8(m);
  }
  return r;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

int32_t Sign(int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

}  // namespace

char32_t UnicodeUpper(char32_t C) {
  // ASCII is settled without the locale, so it changes case even when CaseLocale gives null; other
  // characters then come back as they are.
  if (C < 0x80) return static_cast<char32_t>(AsciiUpper(static_cast<char>(C)));
  const locale_t loc = CaseLocale();
  return loc ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(C), loc)) : C;
}

char32_t UnicodeLower(char32_t C) {
  if (C < 0x80) return static_cast<char32_t>(AsciiLower(static_cast<char>(C)));
  const locale_t loc = CaseLocale();
  return loc ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(C), loc)) : C;
}

std::string UpperCase(std::string_view S) {
  std::string r(S);
  for (char& c : r) c = AsciiUpper(c);
  return r;
}

std::string LowerCase(std::string_view S) {
  std::string r(S);
  for (char& c : r) c = AsciiLower(c);
  return r;
}

std::string AnsiUpperCase(std::string_view S) { return MapChars(S, UnicodeUpper); }
std::string AnsiLowerCase(std::string_view S) { return MapChars(S, UnicodeLower); }

int32_t CompareStr(std::string_view S1, std::string_view S2) { return Sign(S1.compare(S2)); }

int32_t CompareText(std::string_view S1, std::string_view S2) {
  const size_t n = std::min(S1.size(), S2.size());
  for (size_t i = 0; i < n; ++i) {
    // Compared unsigned, so that bytes of non-ASCII characters sort after ASCII whatever the sign
    // of char.
    const auto a = static_cast<uint8_t>(AsciiUpper(S1[i])), b = static_cast<uint8_t>(AsciiUpper(S2[i]));
    if (a != b) return a < b ? -1 : 1;
  }
  // With one text a prefix of the other, the shorter sorts first: "ab" against "ABC" gives -1.
  return Sign(static_cast<int64_t>(S1.size()) - static_cast<int64_t>(S2.size()));
}

// Sizes can be compared first because ASCII folding keeps the length. AnsiSameText cannot do this:
// U+023A takes two bytes, its lower case U+2C65 three.
bool SameText(std::string_view S1, std::string_view S2) { return S1.size() == S2.size() && CompareText(S1, S2) == 0; }

int32_t AnsiCompareText(std::string_view S1, std::string_view S2) {
  size_t i = 0, j = 0;
  while (i < S1.size() && j < S2.size()) {
    // Each text has its own index, as matching characters may differ in byte length.
    const char32_t a = UnicodeLower(Decode(S1, i)), b = UnicodeLower(Decode(S2, j));
    if (a != b) return a < b ? -1 : 1;
  }
  if (i < S1.size()) return 1;
  if (j < S2.size()) return -1;
  return 0;
}

int32_t AnsiCompareStr(std::string_view S1, std::string_view S2) {
  const int32_t r = AnsiCompareText(S1, S2);
  if (r != 0) return r;
  // Same letters: the first difference in case decides, lower case first.
  size_t i = 0, j = 0;
  // A zero from AnsiCompareText means equal numbers of characters, so both indexes reach their
  // ends together.
  while (i < S1.size() && j < S2.size()) {
    const char32_t a = Decode(S1, i), b = Decode(S2, j);
    if (a == b) continue;
    const bool aLower = UnicodeLower(a) == a, bLower = UnicodeLower(b) == b;
    if (aLower != bLower) return aLower ? -1 : 1;
    return a < b ? -1 : 1;
  }
  return 0;
}

bool AnsiSameText(std::string_view S1, std::string_view S2) { return AnsiCompareText(S1, S2) == 0; }

// The temporary from TrimRight lives until TrimLeft has returned its own copy.
std::string Trim(std::string_view S) { return TrimLeft(TrimRight(S)); }

std::string TrimLeft(std::string_view S) {
  // The unsigned cast below keeps bytes from 0x80 up from looking negative and being trimmed as
  // blanks.
  size_t b = 0;
  while (b < S.size() && static_cast<uint8_t>(S[b]) <= ' ') ++b;
  return std::string(S.substr(b));
}

std::string TrimRight(std::string_view S) {
  size_t e = S.size();
  while (e > 0 && static_cast<uint8_t>(S[e - 1]) <= ' ') --e;
  return std::string(S.substr(0, e));
}

std::string StringReplace(std::string_view S, std::string_view OldPattern, std::string_view NewPattern,
                          TReplaceFlags Flags) {
  if (OldPattern.empty()) return std::string(S);
  const bool all = Flags.Contains(TReplaceFlag::rfReplaceAll);
  std::string r;
  if (!Flags.Contains(TReplaceFlag::rfIgnoreCase)) {
    // The search resumes after the matched text and never looks into the replacement: "aaa" with
    // "aa" to "b" gives "ba".
    size_t from = 0;
    while (true) {
      const size_t at = S.find(OldPattern, from);
      if (at == std::string_view::npos) break;
      r.append(S.substr(from, at - from));
      r.append(NewPattern);
      from = at + OldPattern.size();
      if (!all) break;
    }
    r.append(S.substr(from));
    return r;
  }
  // Match character by character so that positions stay in the original text.
  const std::string pat = AnsiLowerCase(OldPattern);
  size_t i = 0;
  bool done = false;
  while (i < S.size()) {
    if (!done) {
      // Tries a match at i, with a walking S and k the lowered pattern. As the pattern is not
      // empty, a full match moves i forward.
      size_t a = i, k = 0;
      while (a < S.size() && k < pat.size()) {
        size_t next = a;
        const char32_t c = UnicodeLower(Decode(S, next));
        size_t pk = k;
        const char32_t p = Decode(pat, pk);
        if (c != p) break;
        a = next;
        k = pk;
      }
      if (k == pat.size()) {
        r.append(NewPattern);
        i = a;
        if (!all) done = true;
        continue;
      }
    }
    // Copies one whole character in its original bytes, so the next attempt starts on a character
    // boundary.
    size_t next = i;
    Decode(S, next);
    r.append(S.substr(i, next - i));
    i = next;
  }
  return r;
}

int32_t Pos(std::string_view SubStr, std::string_view S, int32_t Offset) {
  if (SubStr.empty() || Offset < 1 || static_cast<size_t>(Offset) > S.size()) return 0;
  // Offset turns 0-based for the search and the result 1-based again: "b" in "abcb" from 3 is
  // found at index 3, giving 4.
  const size_t at = S.find(SubStr, static_cast<size_t>(Offset - 1));
  return at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1);
}

std::string Copy(std::string_view S, int64_t Index, int64_t Count) {
  if (Index < 1) Index = 1;
  const auto size = static_cast<int64_t>(S.size());
  if (Index > size || Count <= 0) return {};
  // Index is within 1..size here, so at least one byte remains: for "abcde", Index 4 and Count 10,
  // the count becomes 2 and the result "de".
  Count = std::min(Count, size - Index + 1);
  return std::string(S.substr(static_cast<size_t>(Index - 1), static_cast<size_t>(Count)));
}

std::string QuotedStr(std::string_view S) { return AnsiQuotedStr(S, '\''); }

std::string AnsiQuotedStr(std::string_view S, char Quote) {
  std::string r;
  r.reserve(S.size() + 2);
  r += Quote;
  for (char c : S) {
    r += c;
    if (c == Quote) r += Quote;
  }
  r += Quote;
  return r;
}

std::string AnsiExtractQuotedStr(std::string_view S, size_t& Pos, char Quote) {
  std::string r;
  // Pos stays put when no quote starts here, which sets this case apart from an empty quoted text,
  // where Pos moves by two.
  if (Pos >= S.size() || S[Pos] != Quote) return r;
  ++Pos;
  while (Pos < S.size()) {
    if (S[Pos] == Quote) {
      if (Pos + 1 < S.size() && S[Pos + 1] == Quote) {
        r += Quote;
        Pos += 2;
        continue;
      }
      ++Pos;  // closing quote
      return r;
    }
    r += S[Pos++];
  }
  return r;
}

std::string AnsiDequotedStr(std::string_view S, char Quote) {
  if (S.size() < 2 || S.front() != Quote || S.back() != Quote) return std::string(S);
  size_t p = 0;
  // Extraction stops at the first undoubled quote: for 'a' 'b' p ends at 3 of 7, so the text is
  // returned unchanged.
  std::string r = AnsiExtractQuotedStr(S, p, Quote);
  // Only a text that is one whole quoted run is dequoted.
  return p == S.size() ? r : std::string(S);
}

}  // namespace platform
