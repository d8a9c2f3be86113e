// Text conversions of the binary archive: the system's ANSI code page (Windows-1252),
// UTF-16 units, and the archive's own decoder for UTF-8 string values.
#pragma once

#include <string>

namespace engine3d {

// Windows-1252 bytes to UTF-8 (the five unassigned bytes map to the C1 controls).
std::string AnsiToUtf8(const std::string& Ansi);
// UTF-8 to Windows-1252; characters outside the code page become '?'.
std::string Utf8ToAnsi(const std::string& Utf8);
// Invalid UTF-8 sequences and lone surrogates become U+FFFD.
std::u16string Utf8ToUtf16(const std::string& Utf8);
std::string Utf16ToUtf8(const std::u16string& Units);
// The decoder used for archive tag 20: lead byte gives the continuation count (up to 5),
// continuation bytes are taken as they come, values above $7FFFFFFF give U+FFFD.
std::u16string DecodeArchiveUtf8(const std::string& Bytes);

}  // namespace engine3d
