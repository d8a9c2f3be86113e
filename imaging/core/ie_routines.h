// Text, number and system routines of the imaging library: byte-string helpers, number
// text with a fixed decimal point, rational approximation, sorting, Base64 text and the
// few questions asked of the operating system.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/font_record.h"
#include "platform/graphics/graphics_objects.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/stream.h"

namespace imaging {

// Byte strings ("AnsiString": Windows-1252 bytes).
std::string IEIntToAnsiStr(int32_t v);
int32_t IEAnsiStrToIntDef(const std::string& s, int32_t def);
std::string IEIntToHexAnsi(int32_t v, int32_t digits);
std::string IETrimAnsi(const std::string& s);
std::string IEUpperCaseAnsi(const std::string& s);
std::string IELowerCaseAnsi(const std::string& s);
std::string IECopyAnsi(const std::string& s, int32_t index, int32_t count);  // index 1-based
int32_t IEPosAnsi(const std::string& sub, const std::string& s);             // 1-based, 0 absent
// A NUL-terminated copy; nil for nil.
std::unique_ptr<char[]> IEStrNew(const char* s);

// Numbers as text: "." as decimal separator whatever the locale.
enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
std::string IEFloatToStrF(double v, TFloatFormat format, int32_t precision, int32_t digits);
std::string IEFloatToStrDot(double v);
std::string IEFloatToAnsiStrDot(double v);
// Tries the text as it is, then with its first comma as a point (or its first point as a
// comma); the default when both fail.
long double IEAnsiStrToFloatDef(const std::string& s, long double def);
// Continued-fraction approximation of v within precision.
void IEFloatToRational(int32_t& numerator, int32_t& denominator, double precision, double v);

// Extension of the lower-cased name, without its point unless keepDot.
std::string IEExtractFileExtLower(const std::string& fileName, bool keepDot);
// 1 "http://", 2 "https://", 3 "ftp://", else 0; any letter case.
int32_t IEURLKind(const std::string& s);
// (2^bits)^count in 32-bit arithmetic.
int32_t IEColorCount(int32_t bits, int32_t count);
inline int32_t IEIfThenInt(bool c, int32_t a, int32_t b) { return c ? a : b; }
inline double IEIfThenFloat(bool c, double a, double b) { return c ? a : b; }
inline char IEIfThenChar(bool c, char a, char b) { return c ? a : b; }
uint16_t IESwapWordIf(uint16_t v, bool swap);
uint32_t IESwapDWordIf(uint32_t v, bool swap);
bool IEEqualGUID(const void* a, const void* b);
// Bold from weight 700, italic, underline and strike-out from their flags; empty for nil.
platform::TFontStyles IELogFontStyles(const platform::TLogFont* lf);
// Dest gets Source's count and the same item pointers in order.
void IECopyList(const platform::TList& Source, platform::TList& Dest);

// Sorting by index through the caller's routines (its context is captured by the callables).
using TIESwapProc = std::function<void(int32_t, int32_t)>;
using TIECompareFunc = std::function<int32_t(int32_t, int32_t)>;
void IESort(int32_t count, const TIESwapProc& swap, const TIECompareFunc& compare);
void IEQuickSort(int32_t low, int32_t high, const TIESwapProc& swap, const TIECompareFunc& compare);

// Base64 (RFC 4648 alphabet); n of the three source bytes are valid.
void IEBase64EncodeBlock(const uint8_t src[3], char out[4], int32_t n);
// Base64 of the rest of Stream into Text, lineLength characters per line, lines ending in LF.
void IEWriteBase64Text(platform::TStream& Stream, platform::TStream& Text, int32_t lineLength);

// System.
// The Windows version class (0..8); 9 for any other system, which this one is.
int32_t IEGetWindowsVersion();
bool IEIsRemoteSession();
// Up to 10 tries with a 20 ms pause after each failure.
bool IEOpenClipboard();
// An entry of that name exists and is not a directory.
bool IEFileExists(const std::string& fileName);
bool IEFileExistsW(const std::string& fileName);
// directory + prefix + "-" + 8 upper-case hex digits + ".tmp", naming no existing file.
// Only a name: code that creates temporary files uses platform::CreateTempFileStream,
// which creates the file exclusively.
void IETempFileName(const std::string& prefix, const std::string& directory, std::string& name);

}  // namespace imaging
