/*
 * Converts text and numbers, approximates fractions, sorts by index, writes Base64 and asks the
 * system a few questions, without keeping data of its own between calls. Number formatting ends by
 * turning a locale's comma into a point where the C library or runtime may have written one.
 * IESort hands its range to IEQuickSort, which touches the data only through the two callables.
 * IEWriteBase64Text feeds IEBase64EncodeBlock three bytes at a time, and IETempFileName draws
 * names until IEFileExists finds none.
 */
#include "imaging/core/ie_routines.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>

#include "imaging/core/ie_pixel_helpers.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/random.h"
#include "platform/rtl/string_utils.h"
#include "platform/rtl/text_encoding.h"
#include "platform/system/clipboard.h"
#include "platform/system/sysinfo.h"

namespace imaging {

std::string IEIntToAnsiStr(int32_t v) { return std::to_string(v); }

// Parsing goes through 64 bits so that the range can be tested before narrowing: "2147483648"
// parses, but yields def instead of wrapping to a negative number.
int32_t IEAnsiStrToIntDef(const std::string& s, int32_t def) {
  int64_t v;
  if (!platform::TryStrToInt(s, v) || v < INT32_MIN || v > INT32_MAX) return def;
  return int32_t(v);
}

// The cast hands over the 32-bit pattern, so -1 goes in as 4294967295 and not as a sign-extended
// wider value.
std::string IEIntToHexAnsi(int32_t v, int32_t digits) { return platform::IntToHex(uint32_t(v), digits); }

// Trims bytes 0 to 32 at both ends. Without the uint8_t casts, accented letters would be negative
// where char is signed and would be cut as well.
std::string IETrimAnsi(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && uint8_t(s[b]) <= ' ') ++b;
  while (e > b && uint8_t(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

namespace {
std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}
}  // namespace

// Byte strings change case through the runtime's Unicode routines and back.
std::string IEUpperCaseAnsi(const std::string& s) {
  return platform::Utf8ToAnsi(platform::AnsiUpperCase(platform::AnsiToUtf8(s)));
}

std::string IELowerCaseAnsi(const std::string& s) {
  return platform::Utf8ToAnsi(platform::AnsiLowerCase(platform::AnsiToUtf8(s)));
}

// An index below 1 is moved to 1 without shortening count, so ("abcd", 0, 2) gives "ab"; a count
// past the end is cut, so ("abcd", 3, 10) gives "cd".
std::string IECopyAnsi(const std::string& s, int32_t index, int32_t count) {
  if (index < 1) index = 1;
  if (count <= 0 || size_t(index) > s.size()) return {};
  return s.substr(size_t(index - 1), size_t(count));
}

int32_t IEPosAnsi(const std::string& sub, const std::string& s) {
  // find would report an empty text at the start, which would come out as position 1.
  if (sub.empty()) return 0;
  size_t p = s.find(sub);
  return p == std::string::npos ? 0 : int32_t(p + 1);
}

std::unique_ptr<char[]> IEStrNew(const char* s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s);
  std::unique_ptr<char[]> r(new char[n + 1]);
  std::memcpy(r.get(), s, n + 1);
  return r;
}

std::string IEFloatToStrF(double v, TFloatFormat format, int32_t precision, int32_t digits) {
  switch (format) {
    case ffFixed:
    case ffNumber:
    case ffCurrency: return platform::FloatToStrF(v, digits);
    case ffExponent: {
      char buf[64];
      // precision counts significant digits, one of which stands before the point: 1234.5 with
      // precision 3 gives "1.23E+03". The fixed formats above use digits instead.
      std::snprintf(buf, sizeof buf, "%.*E", std::max(precision - 1, 0), v);
      std::string r = buf;
      for (char& c : r)
        if (c == ',') c = '.';
      return r;
    }
    case ffGeneral:
    default: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.*G", std::max(precision, 1), v);
      std::string r = buf;
      for (char& c : r)
        if (c == ',') c = '.';
      return r;
    }
  }
}

std::string IEFloatToStrDot(double v) {
  std::string r = platform::FloatToStr(v);
  for (char& c : r)
    if (c == ',') c = '.';
  return r;
}

std::string IEFloatToAnsiStrDot(double v) { return IEFloatToStrDot(v); }

long double IEAnsiStrToFloatDef(const std::string& s, long double def) {
  double v;
  if (platform::TryStrToFloat(s, v)) return v;
  std::string t = s;
  size_t p = t.find(',');
  if (p != std::string::npos) {
    t[p] = '.';
  } else {
    p = t.find('.');
    if (p != std::string::npos) t[p] = ',';
  }
  if (platform::TryStrToFloat(t, v)) return v;
  return def;
}

// Each step adds one continued-fraction term to the denominator (d current, p the one before) and
// gets the numerator by rounding a * d. For 0.75 the first term gives 1/1, the second x = 3 and d
// = 3 * 1 + 1 = 4, so n = 3. The sign is set aside in s and put back at the end.
void IEFloatToRational(int32_t& numerator, int32_t& denominator, double precision, double v) {
  const double s = v >= 0 ? 1 : -1;
  const double a = std::fabs(v);
  // Whole values must leave here, as the first step of the loop would divide by their zero
  // fraction.
  if (std::trunc(a) == a) {
    numerator = platform::TruncSat32(a * s);
    denominator = 1;
    return;
  }
  if (a < 1e-19) {
    numerator = int32_t(s);
    denominator = 999999999;
    return;
  }
  if (a > 1e19) {
    numerator = int32_t(s * 999999999);
    denominator = 1;
    return;
  }
  double d = 1, p = 0, x = a, n = 0;
  // Doubles converge within a few dozen steps; the bound guards against NaN input.
  for (int i = 0; i < 100; ++i) {
    x = 1 / (x - std::trunc(x));
    const double nd = std::trunc(x) * d + p;
    p = d;
    d = nd;
    n = std::trunc(a * d + 0.5);
    if (std::fabs(a - n / d) < precision || std::trunc(x) == x || !std::isfinite(x)) break;
  }
  numerator = platform::TruncSat32(n * s);
  denominator = platform::TruncSat32(d);
}

std::string IEExtractFileExtLower(const std::string& fileName, bool keepDot) {
  std::string n = platform::AnsiLowerCase(fileName);
  // Searching for separators together with the point keeps a point in a directory name from
  // counting: "a.b/file" stops at the slash and gives an empty result.
  size_t p = n.find_last_of("./\\:");
  if (p == std::string::npos || n[p] != '.') return {};
  return keepDot ? n.substr(p) : n.substr(p + 1);
}

int32_t IEURLKind(const std::string& s) {
  std::string t = AsciiLower(s);
  if (t.rfind("http://", 0) == 0) return 1;
  if (t.rfind("https://", 0) == 0) return 2;
  if (t.rfind("ftp://", 0) == 0) return 3;
  return 0;
}

int32_t IEColorCount(int32_t bits, int32_t count) {
  // Unsigned arithmetic makes overflow wrap in a defined way: 8 bits and count 3 give 16777216,
  // while count 4 gives 0.
  uint32_t base = 1;
  for (int32_t i = 0; i < bits; ++i) base *= 2u;
  uint32_t r = 1;
  for (int32_t i = 0; i < count; ++i) r *= base;
  return int32_t(r);
}

uint16_t IESwapWordIf(uint16_t v, bool swap) { return swap ? IESwapWord(v) : v; }
uint32_t IESwapDWordIf(uint32_t v, bool swap) { return swap ? IESwapDWord(v) : v; }

bool IEEqualGUID(const void* a, const void* b) { return std::memcmp(a, b, 16) == 0; }

platform::TFontStyles IELogFontStyles(const platform::TLogFont* lf) {
  platform::TFontStyles r;
  if (!lf) return r;
  if (lf->lfWeight >= 700) r.Include(platform::TFontStyle::fsBold);
  if (lf->lfItalic) r.Include(platform::TFontStyle::fsItalic);
  if (lf->lfUnderline) r.Include(platform::TFontStyle::fsUnderline);
  if (lf->lfStrikeOut) r.Include(platform::TFontStyle::fsStrikeOut);
  return r;
}

void IECopyList(const platform::TList& Source, platform::TList& Dest) {
  Dest.SetCount(Source.Count());
  for (int32_t i = 0; i < Source.Count(); ++i) Dest.SetItems(i, Source.Items(i));
}

void IESort(int32_t count, const TIESwapProc& swap, const TIECompareFunc& compare) {
  if (count > 0) IEQuickSort(0, count - 1, swap, compare);
}

// Partitions around a pivot known by its index, recurses into the left part and loops on the
// right. Equal items may change order. Both callables can be given the same index twice, so swap
// must cope with i == j.
void IEQuickSort(int32_t low, int32_t high, const TIESwapProc& swap, const TIECompareFunc& compare) {
  while (low < high) {
    int32_t i = low, j = high;
    int32_t pivot = low + int32_t(uint32_t(high - low) >> 1);
    do {
      while (compare(i, pivot) < 0) ++i;
      while (compare(j, pivot) > 0) --j;
      if (i <= j) {
        // The pivot item may itself be moved by the swap, so its index follows it; otherwise later
        // comparisons would use another item.
        if (i == pivot)
          pivot = j;
        else if (j == pivot)
          pivot = i;
        swap(i, j);
        ++i;
        --j;
      }
    } while (i <= j);
    if (low < j) IEQuickSort(low, j, swap, compare);
    low = i;
  }
}

// All three source bytes are read whatever n is, so the unused ones must be zero: their bits enter
// the last character before the padding. "Ma" with n = 2 gives "TWE=".
void IEBase64EncodeBlock(const uint8_t src[3], char out[4], int32_t n) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const uint32_t v = (uint32_t(src[0]) << 16) | (uint32_t(src[1]) << 8) | uint32_t(src[2]);
  out[0] = alphabet[(v >> 18) & 63];
  out[1] = alphabet[(v >> 12) & 63];
  out[2] = n < 2 ? '=' : alphabet[(v >> 6) & 63];
  out[3] = n < 3 ? '=' : alphabet[v & 63];
}

void IEWriteBase64Text(platform::TStream& Stream, platform::TStream& Text, int32_t lineLength) {
  // A line holds whole groups of four characters: 78 gives 19 groups, or 76 characters, and a
  // length below 4 still gives one group.
  const int32_t groupsPerLine = std::max(lineLength / 4, 1);
  std::string line;
  int32_t groups = 0;
  const int64_t size = Stream.Size();
  while (Stream.Position() < size) {
    uint8_t b[3] = {0, 0, 0};
    int32_t n = 0;
    for (int k = 0; k < 3; ++k)
      if (Stream.Read(&b[k], 1) == 1) ++n;
    if (n > 0) {
      char out[4];
      IEBase64EncodeBlock(b, out, n);
      line.append(out, 4);
      ++groups;
    }
    if (groups >= groupsPerLine || Stream.Position() >= size || n == 0) {
      if (groups > 0) {
        line += '\n';
        Text.WriteBuffer(line.data(), int64_t(line.size()));
      }
      line.clear();
      groups = 0;
      // Ends the loop when the stream delivers nothing although its position is still below the
      // size read at the start.
      if (n == 0) break;
    }
  }
}

int32_t IEGetWindowsVersion() { return 9; }

bool IEIsRemoteSession() { return false; }

// On success the clipboard is left open, so closing it falls to the caller. Ten failures cost 200
// ms in pauses.
bool IEOpenClipboard() {
  for (int i = 0; i < 10; ++i) {
    if (platform::OpenClipboard(0)) return true;
    platform::Sleep(20);
  }
  return false;
}

bool IEFileExists(const std::string& fileName) {
  struct stat st;
  // A failing stat counts as absent, whatever the reason, and a symbolic link is judged by its
  // target.
  return ::stat(fileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IEFileExistsW(const std::string& fileName) { return IEFileExists(fileName); }

void IETempFileName(const std::string& prefix, const std::string& directory, std::string& name) {
  do {
    // directory is joined as it stands, so it must end with its separator.
    name = directory + prefix + "-" + platform::IntToHex(uint32_t(platform::Random(2147483647)), 8) + ".tmp";
  } while (IEFileExists(name));
}

}  // namespace imaging
