// Floats as text in the runtime's formats (general, exponent, fixed, number), with the
// decimal separator of either the invariant format (".") or the user's locale.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber };

struct TFormatSettings {
  std::string DecimalSeparator = ".";
  std::string ThousandSeparator = ",";
};

// "." and ",": what every file, setting and protocol text uses.
TFormatSettings InvariantFormatSettings();
// The user's number format, read from the C library's locale (localeconv) on each call;
// only where the system shows a number in "the user's format".
TFormatSettings UserFormatSettings();

// The runtime's FloatToStrF. Precision is the number of significant digits (clamped to
// 2..17), Digits the minimum exponent digits (ffGeneral, ffExponent) or the number of
// decimals (ffFixed, ffNumber). Decimal digits are rounded half away from zero from the
// value's 17-digit decimal form. ffFixed and ffNumber fall back to ffGeneral when the
// value has more integer digits than Precision. NaN and infinities give "NAN", "INF", "-INF".
std::string FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits,
                        const TFormatSettings& Settings = TFormatSettings());
// General format with 15 digits, in the given settings (FloatToStr of numbers.h uses ".").
std::string FloatToStr(double Value, const TFormatSettings& Settings);
// Text with the settings' decimal separator (no other); EConvertError
// "'<text>' is not a valid floating point value" from StrToFloat.
bool TryStrToFloat(const std::string& S, double& Value, const TFormatSettings& Settings);
double StrToFloat(const std::string& S, const TFormatSettings& Settings);

}  // namespace platform
