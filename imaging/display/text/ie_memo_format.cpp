/*
 * Gives typed access to memo format records held as raw bytes: getters and setters work at fixed
 * offsets, and 32-bit fields go through little-endian helpers. Since two records count as the same
 * format when their bytes after the use count match, the setters must leave no stale bytes behind.
 * The style helpers translate between the stored bits and the platform's font style set. The last
 * two functions pack characters with their records into a clipboard block and take one apart
 * again.
 */
#include "imaging/display/text/ie_memo_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/rtl/binary_io.h"

namespace imaging {

namespace {
// The name field is a length byte at 4 plus 255 bytes, so it ends at 259 and the height starts at
// 260. Stored records depend on these offsets.
constexpr int OfsUseCount = 0, OfsName = 4, OfsHeight = 260, OfsStyle = 264, OfsFontColor = 268, OfsBackColor = 272,
              OfsBackStyle = 276, OfsAlign = 277;
constexpr size_t NameMax = 255;
}  // namespace

int32_t IEMemoUseCount(const TIEMemoCharFormat& F) { return int32_t(platform::GetLE32(F.Bytes + OfsUseCount)); }
void IEMemoSetUseCount(TIEMemoCharFormat& F, int32_t V) { platform::PutLE32(F.Bytes + OfsUseCount, uint32_t(V)); }

std::string IEMemoFontName(const TIEMemoCharFormat& F) {
  return std::string(reinterpret_cast<const char*>(F.Bytes + OfsName + 1), F.Bytes[OfsName]);
}

// The whole field is zeroed first because IEMemoSameFormat compares raw bytes: the tail of a
// longer earlier name would make two equal names differ.
void IEMemoSetFontName(TIEMemoCharFormat& F, const std::string& Name8) {
  const size_t n = std::min(Name8.size(), NameMax);
  std::memset(F.Bytes + OfsName, 0, NameMax + 1);
  F.Bytes[OfsName] = uint8_t(n);
  std::memcpy(F.Bytes + OfsName + 1, Name8.data(), n);
}

int32_t IEMemoFontHeight(const TIEMemoCharFormat& F) { return int32_t(platform::GetLE32(F.Bytes + OfsHeight)); }
int32_t IEMemoBoundFontHeight(double Height) {
  // NaN has to go first, since clamp would let it through and converting it to an integer is
  // undefined. Other values are clamped, then cut toward zero: 5000.7 gives 2048, -12.9 gives -12.
  if (std::isnan(Height)) return 0;
  return int32_t(std::clamp(Height, -double(IEMemoMaxFontHeight), double(IEMemoMaxFontHeight)));
}

void IEMemoSetFontHeight(TIEMemoCharFormat& F, int32_t V) { platform::PutLE32(F.Bytes + OfsHeight, uint32_t(V)); }
uint8_t IEMemoFontStyle(const TIEMemoCharFormat& F) { return F.Bytes[OfsStyle]; }
void IEMemoSetFontStyle(TIEMemoCharFormat& F, uint8_t V) { F.Bytes[OfsStyle] = V; }
TColor IEMemoFontColor(const TIEMemoCharFormat& F) { return TColor(platform::GetLE32(F.Bytes + OfsFontColor)); }
void IEMemoSetFontColor(TIEMemoCharFormat& F, TColor V) { platform::PutLE32(F.Bytes + OfsFontColor, uint32_t(V)); }
TColor IEMemoBackColor(const TIEMemoCharFormat& F) { return TColor(platform::GetLE32(F.Bytes + OfsBackColor)); }
void IEMemoSetBackColor(TIEMemoCharFormat& F, TColor V) { platform::PutLE32(F.Bytes + OfsBackColor, uint32_t(V)); }

platform::TBrushStyle IEMemoBackStyle(const TIEMemoCharFormat& F) {
  const uint8_t v = F.Bytes[OfsBackStyle];
  return v <= uint8_t(platform::TBrushStyle::bsDiagCross) ? platform::TBrushStyle(v) : platform::TBrushStyle::bsClear;
}

void IEMemoSetBackStyle(TIEMemoCharFormat& F, platform::TBrushStyle V) { F.Bytes[OfsBackStyle] = uint8_t(V); }
uint8_t IEMemoAlignment(const TIEMemoCharFormat& F) { return F.Bytes[OfsAlign]; }
void IEMemoSetAlignment(TIEMemoCharFormat& F, uint8_t V) { F.Bytes[OfsAlign] = V; }

// The comparison also covers the name's zero padding and the bytes after the alignment.
bool IEMemoSameFormat(const TIEMemoCharFormat& A, const TIEMemoCharFormat& B) {
  return std::memcmp(A.Bytes + 4, B.Bytes + 4, TIEMemoCharFormat::RecordSize - 4) == 0;
}

uint8_t IEMemoStyleBits(platform::TFontStyles S) {
  using platform::TFontStyle;
  return uint8_t((S.Contains(TFontStyle::fsBold) ? iemsBold : 0) | (S.Contains(TFontStyle::fsItalic) ? iemsItalic : 0) |
                 (S.Contains(TFontStyle::fsUnderline) ? iemsUnderline : 0) |
                 (S.Contains(TFontStyle::fsStrikeOut) ? iemsStrikeOut : 0));
}

// Bits without a style are ignored, so 0x15 gives bold and underline, and converting back gives 5.
platform::TFontStyles IEMemoFontStyles(uint8_t Bits) {
  using platform::TFontStyle;
  platform::TFontStyles s;
  if (Bits & iemsBold) s.Include(TFontStyle::fsBold);
  if (Bits & iemsItalic) s.Include(TFontStyle::fsItalic);
  if (Bits & iemsUnderline) s.Include(TFontStyle::fsUnderline);
  if (Bits & iemsStrikeOut) s.Include(TFontStyle::fsStrikeOut);
  return s;
}

// Formats needs at least one record per character, as it is indexed unchecked. Chars must hold no
// zero byte, because the reader ends the characters at the first one.
std::string IEMemoClipboardBlock(const std::string& Chars, const std::vector<TIEMemoCharFormat>& Formats) {
  std::string b = Chars;
  b.push_back('\0');
  for (size_t i = 0; i < Chars.size(); ++i)
    b.append(reinterpret_cast<const char*>(Formats[i].Bytes), TIEMemoCharFormat::RecordSize);
  return b;
}

bool IEReadMemoClipboardBlock(const std::string& Block, std::string& Chars, std::vector<TIEMemoCharFormat>& Formats) {
  Chars.clear();
  Formats.clear();
  // Two characters need 2 + 1 + 560 = 563 bytes; bytes beyond that are ignored. A block starting
  // with its zero byte has n = 0 and succeeds with empty outputs.
  const size_t n = Block.find('\0');
  if (n == std::string::npos) return false;
  // n < Block.size() here, so n * 280 cannot overflow a size_t.
  if (Block.size() - n - 1 < n * size_t(TIEMemoCharFormat::RecordSize)) return false;
  Chars.assign(Block, 0, n);
  Formats.resize(n);
  for (size_t a = 0; a < n; ++a)
    std::memcpy(Formats[a].Bytes, Block.data() + n + 1 + a * TIEMemoCharFormat::RecordSize,
                TIEMemoCharFormat::RecordSize);
  return true;
}

}  // namespace imaging
