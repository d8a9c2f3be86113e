/*
 * Converts text between UTF-8, UTF-16, Windows-1252 and the code pages iconv knows, with UTF-16 as
 * the middle form for code page work. NextUtf8 and NextUtf16 read one code point at a time and
 * turn malformed input into U+FFFD; AppendUtf8 and AppendUtf16 write it out. Windows-1252 and the
 * Unicode forms are handled here, and other pages open an iconv descriptor for the length of one
 * call. Bad or unmappable text is replaced rather than reported: the code page conversions return
 * false only when no converter can be had, and leave Result empty then.
 */
#include "platform/rtl/text_encoding.h"

#include <errno.h>
#include <iconv.h>

#include <cstring>
#include <string>

namespace platform {

namespace {

// Marks input that could not be decoded. Windows-1252 has no such character, so it ends up as "?"
// there.
constexpr char16_t kReplacement = 0xFFFD;

// Windows-1252 0x80..0x9F; the undefined bytes keep their own value as C1 controls.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Reads one code point from UTF-8; advances i past the sequence (or one byte when invalid).
char32_t NextUtf8(std::string_view s, size_t& i) {
  const auto b0 = static_cast<uint8_t>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t cp = 0, min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  // Checked before the continuation bytes are read, so a sequence cut off at the end never reads
  // past the text.
  if (i + len > s.size()) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<uint8_t>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      // Only the lead byte is given up, so a valid character right after it survives: E2 41 gives
      // U+FFFD and then "A".
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Refuses overlong forms, values beyond Unicode and encoded surrogates. C0 80 would give 0,
  // below the minimum of 0x80 for two bytes; ED A0 80 is a surrogate and yields three
  // replacements, one per byte.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += len;
  return cp;
}

// Surrogates and values above 0x10FFFF have no UTF-8 form and are written as U+FFFD. U+20AC takes
// the three-byte branch: E2, 82, AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) c = kReplacement;
  if (c > 0x10FFFF) c = kReplacement;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Expects a code point up to 0x10FFFF that is no surrogate, as both readers here return; nothing
// is checked. 0x1F600 less 0x10000 is 0xF600, which splits into D83D and DE00.
void AppendUtf16(std::u16string& out, char32_t c) {
  if (c >= 0x10000) {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  } else {
    out += static_cast<char16_t>(c);
  }
}

// Reads one code point from UTF-16; unpaired surrogates give U+FFFD.
char32_t NextUtf16(std::u16string_view s, size_t& i) {
  const char16_t c = s[i++];
  if (c >= 0xD800 && c <= 0xDBFF) {
    if (i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
      const char32_t lo = s[i++];
      return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (lo - 0xDC00);
    }
    // Only the high surrogate has been consumed; the unit after it is read on its own next time.
    return kReplacement;
  }
  if (c >= 0xDC00 && c <= 0xDFFF) return kReplacement;
  return c;
}

// iconv's name for a Windows code page number, or empty when we know of none.
std::string IconvName(uint32_t cp) {
  // Lists the pages whose iconv name is not simply "CP" and the number. Others are composed, 1251
  // giving "CP1251", and whether iconv knows such a name shows only when it is opened.
  switch (cp) {
    case 10000: return "MACINTOSH";
    case 20127: return "ANSI_X3.4-1968";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case 28593: return "ISO-8859-3";
    case 28594: return "ISO-8859-4";
    case 28595: return "ISO-8859-5";
    case 28596: return "ISO-8859-6";
    case 28597: return "ISO-8859-7";
    case 28598: return "ISO-8859-8";
    case 28599: return "ISO-8859-9";
    case 28603: return "ISO-8859-13";
    case 28605: return "ISO-8859-15";
    case 50220: return "ISO-2022-JP";
    case 51932: return "EUC-JP";
    case 51949: return "EUC-KR";
    case 54936: return "GB18030";
    case 1361: return "JOHAB";
    case 65000: return "UTF-7";
    default: break;
  }
  if (cp == 0 || cp > 0xFFFF) return {};
  return "CP" + std::to_string(cp);
}

// An open iconv descriptor, closed on scope exit.
class IconvHandle {
public:
  IconvHandle(const char* to, const char* from) : FCd(iconv_open(to, from)) {}
  ~IconvHandle() {
    if (Valid()) iconv_close(FCd);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  bool Valid() const { return FCd != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const { return FCd; }

private:
  iconv_t FCd;
};

// Must agree with the cases handled directly in CodePageToUtf16 and Utf16ToCodePage, since
// IsCodePageAvailable answers from it without trying iconv.
bool IsBuiltIn(uint32_t cp) {
  return cp == CP_ACP || cp == CP_WINDOWS_1252 || cp == CP_UTF8 || cp == CP_UTF16LE || cp == CP_UTF16BE;
}

}  // namespace

// ---------------------------------------------------------------------------

std::u16string Utf8ToUtf16(std::string_view S) {
  std::u16string r;
  // Enough for any input: no byte yields more than one unit, and four-byte sequences yield two.
  r.reserve(S.size());
  for (size_t i = 0; i < S.size();) AppendUtf16(r, NextUtf8(S, i));
  return r;
}

std::string Utf16ToUtf8(std::u16string_view S) {
  std::string r;
  // Only a lower bound, as one unit can take three bytes; the string grows when needed.
  r.reserve(S.size());
  for (size_t i = 0; i < S.size();) AppendUtf8(r, NextUtf16(S, i));
  return r;
}

std::string CodePointToUtf8(char32_t C) {
  std::string r;
  AppendUtf8(r, C);
  return r;
}

bool IsValidUtf8(std::string_view S) {
  for (size_t i = 0; i < S.size();) {
    const size_t before = i;
    const char32_t c = NextUtf8(S, i);
    // A genuine U+FFFD takes three bytes; a replacement for a bad byte advances by one.
    if (c == kReplacement && i - before == 1) return false;
  }
  return true;
}

char16_t AnsiCharToUnicode(uint8_t B) {
  // Outside 0x80..0x9F, Windows-1252 bytes equal their Unicode values.
  if (B >= 0x80 && B <= 0x9F) return kCp1252High[B - 0x80];
  return B;
}

// The reverse of AnsiCharToUnicode, or -1 when the page lacks the character. U+20AC is found at
// index 0 of the table and gives 0x80.
int32_t UnicodeToAnsiChar(char32_t C) {
  if (C < 0x80 || (C >= 0xA0 && C <= 0xFF)) return static_cast<int32_t>(C);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == C) return 0x80 + i;
  return -1;
}

std::u16string AnsiToUtf16(std::string_view S) {
  std::u16string r;
  r.reserve(S.size());
  for (char c : S) r += AnsiCharToUnicode(static_cast<uint8_t>(c));
  return r;
}

std::string AnsiToUtf8(std::string_view S) {
  std::string r;
  r.reserve(S.size());
  // Runs of ASCII are the same bytes in both: copied whole (texts of megabytes arrive here).
  for (size_t i = 0; i < S.size();) {
    size_t j = i;
    while (j < S.size() && static_cast<uint8_t>(S[j]) < 0x80) ++j;
    r.append(S.data() + i, j - i);
    // The text ended in ASCII; S[j] below would lie past the end.
    if (j == S.size()) break;
    AppendUtf8(r, AnsiCharToUnicode(static_cast<uint8_t>(S[j])));
    i = j + 1;
  }
  return r;
}

std::string Utf8ToAnsi(std::string_view S) {
  std::string r;
  r.reserve(S.size());
  for (size_t i = 0; i < S.size();) {
    // A malformed byte arrives as U+FFFD and so becomes one "?".
    const int32_t b = UnicodeToAnsiChar(NextUtf8(S, i));
    r += b < 0 ? '?' : static_cast<char>(b);
  }
  return r;
}

std::string Utf16ToAnsi(std::u16string_view S) {
  std::string r;
  r.reserve(S.size());
  for (size_t i = 0; i < S.size();) {
    const int32_t b = UnicodeToAnsiChar(NextUtf16(S, i));
    r += b < 0 ? '?' : static_cast<char>(b);
  }
  return r;
}

// ---------------------------------------------------------------------------

bool IsCodePageAvailable(uint32_t CodePage) {
  if (IsBuiltIn(CodePage)) return true;
  const std::string name = IconvName(CodePage);
  if (name.empty()) return false;
  // Opened only as a trial, in the direction towards UTF-16, and closed on return.
  IconvHandle h("UTF-16LE", name.c_str());
  return h.Valid();
}

bool CodePageToUtf16(uint32_t CodePage, std::string_view Bytes, std::u16string& Result) {
  Result.clear();
  switch (CodePage) {
    case CP_ACP:
    case CP_WINDOWS_1252: Result = AnsiToUtf16(Bytes); return true;
    case CP_UTF8: Result = Utf8ToUtf16(Bytes); return true;
    case CP_UTF16LE:
    case CP_UTF16BE: {
      const bool be = CodePage == CP_UTF16BE;
      // Units are taken over as they are, surrogates unchecked. The bytes 20 AC give 0x20AC when
      // big-endian and 0xAC20 when little-endian.
      for (size_t i = 0; i + 1 < Bytes.size(); i += 2) {
        const auto a = static_cast<uint8_t>(Bytes[i]), b = static_cast<uint8_t>(Bytes[i + 1]);
        Result += static_cast<char16_t>(be ? (a << 8) | b : (b << 8) | a);
      }
      if (Bytes.size() % 2) Result += kReplacement;
      return true;
    }
    default: break;
  }
  const std::string name = IconvName(CodePage);
  if (name.empty()) return false;
  IconvHandle h("UTF-16LE", name.c_str());
  if (!h.Valid()) return false;

  // iconv takes a pointer to non-const input, hence the copy; it moves src and srcLeft along as it
  // consumes bytes.
  std::string in(Bytes);
  char* src = in.data();
  size_t srcLeft = in.size();
  char buf[4096];
  // Appends the units written so far, putting each together from its low and high byte so that the
  // host's byte order does not matter.
  auto flush = [&](char* end) {
    for (char* p = buf; p + 1 < end; p += 2)
      Result += static_cast<char16_t>(static_cast<uint8_t>(p[0]) | (static_cast<uint8_t>(p[1]) << 8));
  };
  while (srcLeft > 0) {
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    const size_t rc = iconv(h.Get(), &src, &srcLeft, &dst, &dstLeft);
    // Done before the result is examined, because iconv also leaves valid output behind when it
    // stops at an error or a full buffer.
    flush(dst);
    if (rc != static_cast<size_t>(-1)) continue;
    // The buffer was full, which is no error in the text; the next round goes on from src with an
    // empty buffer.
    if (errno == E2BIG) continue;
    // An invalid byte: replace it and resynchronise on the next one. An incomplete
    // sequence at the end gives one replacement for all its bytes.
    Result += kReplacement;
    if (errno == EINVAL) break;
    ++src;
    --srcLeft;
    // Puts the descriptor back into its initial state before the bytes after the bad one are read.
    iconv(h.Get(), nullptr, nullptr, nullptr, nullptr);
  }
  // Let stateful encodings (ISO-2022) emit what they hold back.
  char* dst = buf;
  size_t dstLeft = sizeof buf;
  iconv(h.Get(), nullptr, nullptr, &dst, &dstLeft);
  flush(dst);
  return true;
}

bool Utf16ToCodePage(uint32_t CodePage, std::u16string_view Text, std::string& Result) {
  Result.clear();
  switch (CodePage) {
    case CP_ACP:
    case CP_WINDOWS_1252: Result = Utf16ToAnsi(Text); return true;
    case CP_UTF8: Result = Utf16ToUtf8(Text); return true;
    case CP_UTF16LE:
    case CP_UTF16BE:
      for (char16_t c : Text) {
        // Splits each unit by value, independent of the host: 0x20AC is written 20 AC for
        // big-endian and AC 20 for little-endian. No byte order mark is added.
        const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
        if (CodePage == CP_UTF16BE) {
          Result += hi;
          Result += lo;
        } else {
          Result += lo;
          Result += hi;
        }
      }
      return true;
    default: break;
  }
  const std::string name = IconvName(CodePage);
  if (name.empty()) return false;
  IconvHandle h(name.c_str(), "UTF-16LE");
  if (!h.Valid()) return false;

  // Convert one code point at a time so that each one the code page lacks becomes "?".
  std::string in;
  char buf[64];
  for (size_t i = 0; i < Text.size();) {
    char32_t cp = NextUtf16(Text, i);
    in.clear();
    std::u16string unit;
    // A code point above 0xFFFF needs both its surrogates in one iconv call, so the input is two
    // or four bytes.
    AppendUtf16(unit, cp);
    for (char16_t c : unit) {
      in += static_cast<char>(c & 0xFF);
      in += static_cast<char>(c >> 8);
    }
    char* src = in.data();
    size_t srcLeft = in.size();
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    const size_t rc = iconv(h.Get(), &src, &srcLeft, &dst, &dstLeft);
    // U+FFFD always becomes "?", even on a page that could encode it, such as GB18030; what iconv
    // wrote to buf is dropped then.
    if (rc == static_cast<size_t>(-1) || cp == kReplacement) {
      Result += '?';
      iconv(h.Get(), nullptr, nullptr, nullptr, nullptr);
      continue;
    }
    Result.append(buf, dst);
  }
  // Lets a stateful encoding finish: ISO-2022-JP text ending in Japanese characters gets its
  // escape back to ASCII here.
  char* dst = buf;
  size_t dstLeft = sizeof buf;
  iconv(h.Get(), nullptr, nullptr, &dst, &dstLeft);
  Result.append(buf, dst);
  return true;
}

bool CodePageToUtf8(uint32_t CodePage, std::string_view Bytes, std::string& Result) {
  // Cleared before Bytes is read, so Bytes must not be a view into Result.
  Result.clear();
  if (CodePage == CP_UTF8) {
    // Not a plain copy: the way through UTF-16 turns each malformed byte into U+FFFD, so the
    // result is valid UTF-8.
    Result = Utf16ToUtf8(Utf8ToUtf16(Bytes));
    return true;
  }
  std::u16string w;
  if (!CodePageToUtf16(CodePage, Bytes, w)) return false;
  Result = Utf16ToUtf8(w);
  return true;
}

bool Utf8ToCodePage(uint32_t CodePage, std::string_view Text, std::string& Result) {
  // Text is fully converted before Result is cleared, so here it may be a view into Result.
  return Utf16ToCodePage(CodePage, Utf8ToUtf16(Text), Result);
}

}  // namespace platform
