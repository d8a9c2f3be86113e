// String routines of the runtime on UTF-8 text: case, comparison, trimming, search and
// replace, quoting. Positions and counts are in bytes, 1-based where the runtime's are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/classes.h"

namespace platform {

// Case of ASCII letters only; other bytes are left alone (the runtime's UpperCase).
std::string UpperCase(std::string_view S);
std::string LowerCase(std::string_view S);
// Case of every letter, by Unicode's simple one-to-one mapping (AnsiUpperCase).
std::string AnsiUpperCase(std::string_view S);
std::string AnsiLowerCase(std::string_view S);
char32_t UnicodeUpper(char32_t C);
char32_t UnicodeLower(char32_t C);

// Byte order; CompareText folds ASCII letters to upper case first. Results are <0, 0, >0.
int32_t CompareStr(std::string_view S1, std::string_view S2);
int32_t CompareText(std::string_view S1, std::string_view S2);
bool SameText(std::string_view S1, std::string_view S2);
// Comparison of whole characters, letters ignoring case; the case-sensitive form puts a
// lower-case letter just before its upper-case form ("a" < "A" < "b").
int32_t AnsiCompareText(std::string_view S1, std::string_view S2);
int32_t AnsiCompareStr(std::string_view S1, std::string_view S2);
bool AnsiSameText(std::string_view S1, std::string_view S2);

// Remove spaces and control characters (bytes <= ' ') at the ends.
std::string Trim(std::string_view S);
std::string TrimLeft(std::string_view S);
std::string TrimRight(std::string_view S);

enum class TReplaceFlag { rfReplaceAll, rfIgnoreCase };
using TReplaceFlags = TSet<TReplaceFlag>;
// rfIgnoreCase matches letters of any case (AnsiUpperCase folding).
std::string StringReplace(std::string_view S, std::string_view OldPattern, std::string_view NewPattern,
                          TReplaceFlags Flags);

// 1-based position of the first occurrence of SubStr in S, 0 when absent or SubStr is empty.
int32_t Pos(std::string_view SubStr, std::string_view S, int32_t Offset = 1);
// Count bytes from the 1-based Index; out-of-range parts are cut, as the runtime's Copy.
std::string Copy(std::string_view S, int64_t Index, int64_t Count);

// Quote is doubled inside and put around ("it's" -> "'it''s'").
std::string QuotedStr(std::string_view S);
std::string AnsiQuotedStr(std::string_view S, char Quote);
// Reads a quoted text starting at S[Pos] (which must be Quote) and advances Pos past its
// closing quote (or to the end when it has none); doubled quotes give one.
std::string AnsiExtractQuotedStr(std::string_view S, size_t& Pos, char Quote);
// The text without its surrounding quotes when it has them; otherwise unchanged.
std::string AnsiDequotedStr(std::string_view S, char Quote);

}  // namespace platform
