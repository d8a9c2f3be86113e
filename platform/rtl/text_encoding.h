// Every conversion between the program's text forms: UTF-8 (std::string), UTF-16
// (std::u16string), Windows-1252 "ansi" bytes, and the other Windows code pages by number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Code page numbers with a meaning of their own.
constexpr uint32_t CP_ACP = 0;  // the system's single-byte code page: Windows-1252 here
constexpr uint32_t CP_UTF16LE = 1200;
constexpr uint32_t CP_UTF16BE = 1201;
constexpr uint32_t CP_WINDOWS_1252 = 1252;
constexpr uint32_t CP_US_ASCII = 20127;
constexpr uint32_t CP_UTF8 = 65001;

// Invalid UTF-8 sequences and unpaired surrogates become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view S);
std::string Utf16ToUtf8(std::u16string_view S);
// One code point as UTF-8 (U+FFFD for surrogates and values above U+10FFFF).
std::string CodePointToUtf8(char32_t C);
// True when S is well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(std::string_view S);

// Windows-1252 "ansi" bytes. The five bytes the code page leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the C1 control characters of the same value, as the platform's
// conversion does; characters the code page cannot hold become "?".
char16_t AnsiCharToUnicode(uint8_t B);
// The 1252 byte of a character, or -1 when the code page has none.
int32_t UnicodeToAnsiChar(char32_t C);
std::string AnsiToUtf8(std::string_view S);
std::string Utf8ToAnsi(std::string_view S);
std::u16string AnsiToUtf16(std::string_view S);
std::string Utf16ToAnsi(std::u16string_view S);

// Any code page by number (CP_ACP, 1252, UTF-8 and UTF-16 are handled here; the others
// go through iconv: 437, 850, 852, 866, 874, 932, 936, 949, 950, 1250-1258, 10000,
// 20127, 28591-28605...). Bytes that are not valid in the code page become U+FFFD;
// characters it cannot hold become "?". Both return false, leaving Result empty, when the
// code page is not available on this machine.
bool IsCodePageAvailable(uint32_t CodePage);
bool CodePageToUtf16(uint32_t CodePage, std::string_view Bytes, std::u16string& Result);
bool Utf16ToCodePage(uint32_t CodePage, std::u16string_view Text, std::string& Result);
// The same through UTF-8 text.
bool CodePageToUtf8(uint32_t CodePage, std::string_view Bytes, std::string& Result);
bool Utf8ToCodePage(uint32_t CodePage, std::string_view Text, std::string& Result);

}  // namespace platform
