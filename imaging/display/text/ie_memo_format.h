// Fields of the 280-byte memo character format record and the memo clipboard block.
// The record is kept as its bytes (it is stored as such in vector files and on the
// clipboard); these helpers read and write its fields in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/display/vector/ie_vect_types.h"

namespace imaging {

enum : uint8_t { iemaLeft = 0, iemaRight = 1, iemaCenter = 2, iemaJustify = 3 };
// Style bits of a memo format.
enum : uint8_t { iemsBold = 1, iemsItalic = 2, iemsUnderline = 4, iemsStrikeOut = 8 };

int32_t IEMemoUseCount(const TIEMemoCharFormat& F);
void IEMemoSetUseCount(TIEMemoCharFormat& F, int32_t V);
// The face name as stored (8-bit, system code page).
std::string IEMemoFontName(const TIEMemoCharFormat& F);
// At most 255 bytes are kept; the bytes after the name become zero.
void IEMemoSetFontName(TIEMemoCharFormat& F, const std::string& Name8);
int32_t IEMemoFontHeight(const TIEMemoCharFormat& F);
// Largest font height, in pixels of either sign, handed to the font engine: no real face
// comes near it, and records from files and other processes are not trusted.
constexpr int32_t IEMemoMaxFontHeight = 2048;
int32_t IEMemoBoundFontHeight(double Height);
void IEMemoSetFontHeight(TIEMemoCharFormat& F, int32_t V);
uint8_t IEMemoFontStyle(const TIEMemoCharFormat& F);
void IEMemoSetFontStyle(TIEMemoCharFormat& F, uint8_t V);
TColor IEMemoFontColor(const TIEMemoCharFormat& F);
void IEMemoSetFontColor(TIEMemoCharFormat& F, TColor V);
TColor IEMemoBackColor(const TIEMemoCharFormat& F);
void IEMemoSetBackColor(TIEMemoCharFormat& F, TColor V);
// A value outside the brush styles (stored bytes are not trusted) reads as clear.
platform::TBrushStyle IEMemoBackStyle(const TIEMemoCharFormat& F);
void IEMemoSetBackStyle(TIEMemoCharFormat& F, platform::TBrushStyle V);
uint8_t IEMemoAlignment(const TIEMemoCharFormat& F);
void IEMemoSetAlignment(TIEMemoCharFormat& F, uint8_t V);
// Same format: every byte but the use count equal.
bool IEMemoSameFormat(const TIEMemoCharFormat& A, const TIEMemoCharFormat& B);

// Style bits from and to the font styles.
uint8_t IEMemoStyleBits(platform::TFontStyles S);
platform::TFontStyles IEMemoFontStyles(uint8_t Bits);

// The "VORADIR TEXTMEMO" block: the n characters, a zero byte, then n format records
// in character order (281 x n + 1 bytes).
std::string IEMemoClipboardBlock(const std::string& Chars, const std::vector<TIEMemoCharFormat>& Formats);
// Splits a block made by another process. False, outputs empty, when the block has no
// zero byte or is shorter than its characters' records.
bool IEReadMemoClipboardBlock(const std::string& Block, std::string& Chars, std::vector<TIEMemoCharFormat>& Formats);

}  // namespace imaging
