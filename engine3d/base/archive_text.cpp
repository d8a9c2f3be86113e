/*
 * Converts strings between Windows-1252, UTF-8 and UTF-16. It has two UTF-8 decoders of different
 * strictness: ForEachCodePoint, behind Utf8ToAnsi and Utf8ToUtf16, validates each sequence, while
 * DecodeArchiveUtf8 works by plain arithmetic, does not check continuation bytes and also takes
 * five- and six-byte forms. The two can therefore give different text for the same malformed
 * bytes.
 */
#include "engine3d/base/archive_text.h"

#include <cstdint>

namespace engine3d {

namespace {

// Code points of bytes $80..$9F in Windows-1252; unassigned bytes keep their C1 value.
constexpr char16_t cCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Checks neither range nor surrogates, so callers must pass a valid code point. U+20AC takes the
// three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& Out, uint32_t Cp) {
  if (Cp < 0x80) {
    Out += static_cast<char>(Cp);
  } else if (Cp < 0x800) {
    Out += static_cast<char>(0xC0 | (Cp >> 6));
    Out += static_cast<char>(0x80 | (Cp & 0x3F));
  } else if (Cp < 0x10000) {
    Out += static_cast<char>(0xE0 | (Cp >> 12));
    Out += static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Cp & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (Cp >> 18));
    Out += static_cast<char>(0x80 | ((Cp >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Cp & 0x3F));
  }
}

// Decodes UTF-8 into code points; malformed input gives U+FFFD per bad byte.
template <class F>
void ForEachCodePoint(const std::string& S, F&& Fn) {
  size_t i = 0;
  const size_t n = S.size();
  while (i < n) {
    const auto b0 = static_cast<uint8_t>(S[i]);
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (b0 < 0x80) {
      cp = b0;
    } else {
      size_t need = 0;
      uint32_t minCp = 0;
      if ((b0 & 0xE0) == 0xC0) { need = 1; cp = b0 & 0x1F; minCp = 0x80; }
      else if ((b0 & 0xF0) == 0xE0) { need = 2; cp = b0 & 0x0F; minCp = 0x800; }
      else if ((b0 & 0xF8) == 0xF0) { need = 3; cp = b0 & 0x07; minCp = 0x10000; }
      // A stray continuation byte, or a lead whose sequence would run past the end, fails here and
      // counts as one bad byte.
      bool ok = need > 0 && i + need < n;
      if (ok) {
        for (size_t k = 1; k <= need; ++k) {
          const auto b = static_cast<uint8_t>(S[i + k]);
          if ((b & 0xC0) != 0x80) { ok = false; break; }
          cp = (cp << 6) | (b & 0x3F);
        }
      }
      // The minimum rejects overlong forms. A rejected lead advances by one byte only, so C0 80
      // yields U+FFFD twice.
      if (ok && cp >= minCp && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
        len = need + 1;
      } else {
        cp = 0xFFFD;
      }
    }
    Fn(cp);
    i += len;
  }
}

}  // namespace

std::string AnsiToUtf8(const std::string& Ansi) {
  std::string r;
  r.reserve(Ansi.size());
  for (char c : Ansi) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x80)
      r += c;
    else if (b < 0xA0)
      AppendUtf8(r, cCp1252High[b - 0x80]);
    else
      AppendUtf8(r, b);
  }
  return r;
}

std::string Utf8ToAnsi(const std::string& Utf8) {
  std::string r;
  r.reserve(Utf8.size());
  ForEachCodePoint(Utf8, [&r](uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      r += static_cast<char>(cp);
      return;
    }
    // Finds the byte by its table position: U+20AC is entry 0 and becomes 80. Unassigned bytes
    // such as 81 survive a round trip because the table maps them to themselves.
    for (int i = 0; i < 32; ++i)
      if (cCp1252High[i] == cp) {
        r += static_cast<char>(0x80 + i);
        return;
      }
    // Malformed input ends here too, since it arrives as U+FFFD.
    r += '?';
  });
  return r;
}

std::u16string Utf8ToUtf16(const std::string& Utf8) {
  std::u16string r;
  r.reserve(Utf8.size());
  ForEachCodePoint(Utf8, [&r](uint32_t cp) {
    if (cp < 0x10000) {
      r += static_cast<char16_t>(cp);
    } else {
      // For U+1F600, w is F600, which splits into D83D and DE00.
      const uint32_t w = cp - 0x10000;
      r += static_cast<char16_t>(0xD800 + (w >> 10));
      r += static_cast<char16_t>(0xDC00 + (w & 0x3FF));
    }
  });
  return r;
}

std::string Utf16ToUtf8(const std::u16string& Units) {
  std::string r;
  r.reserve(Units.size());
  for (size_t i = 0; i < Units.size(); ++i) {
    const uint32_t u = Units[i];
    // Only a high unit directly followed by a low one is a pair; any other surrogate becomes
    // U+FFFD.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < Units.size() && Units[i + 1] >= 0xDC00 && Units[i + 1] <= 0xDFFF) {
      AppendUtf8(r, 0x10000 + ((u - 0xD800) << 10) + (Units[i + 1] - 0xDC00u));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      AppendUtf8(r, 0xFFFD);
    } else {
      AppendUtf8(r, u);
    }
  }
  return r;
}

std::u16string DecodeArchiveUtf8(const std::string& Bytes) {
  // Indexed by the number of continuation bytes, each offset removes the marker bits the sum below
  // picks up. C3 A9 adds up to 3169, and less 3080 that is E9.
  static constexpr uint32_t cOffsets[6] = {0x0, 0x3080, 0xE2080, 0x3C82080, 0xFA082080u, 0x82082080u};
  std::u16string r;
  r.reserve(Bytes.size());
  size_t i = 0;
  const size_t n = Bytes.size();
  while (i < n) {
    const auto lead = static_cast<uint8_t>(Bytes[i]);
    size_t extra = 0;
    if (lead >= 0xFC) extra = 5;
    else if (lead >= 0xF8) extra = 4;
    else if (lead >= 0xF0) extra = 3;
    else if (lead >= 0xE0) extra = 2;
    else if (lead >= 0xC0) extra = 1;
    // Decoding stops here, unlike in ForEachCodePoint, which reports the cut bytes as U+FFFD.
    if (i + extra >= n) break;  // a sequence cut by the end of the string is dropped
    uint32_t v = 0;
    for (size_t k = 0; k < extra; ++k) v = (v + static_cast<uint8_t>(Bytes[i + k])) << 6;
    v += static_cast<uint8_t>(Bytes[i + extra]);
    v -= cOffsets[extra];
    i += extra + 1;
    // Surrogate values encoded as three bytes pass through as single units. A subtraction that
    // went below zero has wrapped to a huge value and becomes U+FFFD, as C0 00 does.
    if (v <= 0xFFFF) {
      r += static_cast<char16_t>(v);
    } else if (v > 0x7FFFFFFFu) {
      r += u'\xFFFD';
    } else {
      const uint32_t w = v - 0x10000;
      r += static_cast<char16_t>(0xD800 + ((w >> 10) & 0xFFFF));
      r += static_cast<char16_t>(0xDC00 + (w & 0x3FF));
    }
  }
  return r;
}

}  // namespace engine3d
