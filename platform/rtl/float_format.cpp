/*
 * Turns doubles into text and text back into doubles under configurable separators. Formatting has
 * two stages: FloatToDecimal reduces the value to a sign, rounded decimal digits and a point
 * position, then FixedText or the exponent code lays those digits out. FloatToStrF chooses the
 * layout and deals with NaN and infinities first, because the digit stage handles finite values
 * only. Parsing rewrites the decimal separator to "." and leaves the number itself to the
 * two-argument TryStrToFloat.
 */
#include "platform/rtl/float_format.h"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/rtl/numbers.h"
#include "platform/rtl/sysutils.h"

namespace platform {

namespace {

// A decimal form of a value: 0.Digits x 10^Exponent, no trailing zeros; empty Digits is zero.
struct TFloatRec {
  bool Negative = false;
  // Position of the point relative to the start of Digits: 1234.5 is "12345" with 4, 0.05 is "5"
  // with -1.
  int Exponent = 0;
  std::string Digits;
};

// Rounds to at most Precision significant digits and, when Decimals >= 0, to at most
// Decimals digits after the point, half away from zero on the 17-digit form.
TFloatRec FloatToDecimal(double v, int Precision, int Decimals) {
  TFloatRec r;
  r.Negative = std::signbit(v);
  v = std::fabs(v);
  if (v == 0) {
    r.Negative = false;
    return r;
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 16);
  const std::string s(buf, res.ptr);  // d.ddddddddddddddddde[+-]xx
  const size_t e = s.find('e');
  std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
  // Scientific form has one digit before the point, 0.Digits has none, hence the extra 1.
  int exponent = std::atoi(s.c_str() + e + 1) + 1;

  int keep = Precision;
  // Decimals become a count of leading digits: 1234.5 with one decimal keeps 4 + 1 = 5. The count
  // can be zero or negative for small values.
  if (Decimals >= 0) keep = std::min(keep, exponent + Decimals);
  // The first digit lies beyond the rounding position, so the value is under half a unit and
  // becomes an unsigned zero.
  if (keep < 0) {
    r.Negative = false;
    return r;
  }
  if (keep < static_cast<int>(digits.size())) {
    const bool up = digits[static_cast<size_t>(keep)] >= '5';
    digits.resize(static_cast<size_t>(keep));
    if (up) {
      // The carry runs left through nines. If it passes the front, a new leading 1 moves the
      // point: 9.99 to one decimal goes from "99" to "100" and Exponent from 1 to 2. With keep 0
      // the same path turns 0.07 into 0.1.
      int i = keep - 1;
      while (i >= 0 && digits[static_cast<size_t>(i)] == '9') digits[static_cast<size_t>(i--)] = '0';
      if (i >= 0) {
        ++digits[static_cast<size_t>(i)];
      } else {
        digits.insert(digits.begin(), '1');
        ++exponent;
      }
    }
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  // Dropping the sign here keeps "-0" out of the output.
  if (digits.empty()) {
    r.Negative = false;
    return r;
  }
  r.Digits = digits;
  r.Exponent = exponent;
  return r;
}

std::string ExponentText(int e, int minDigits, bool plus) {
  std::string r = "E";
  if (e < 0)
    r += '-';
  else if (plus)
    r += '+';
  std::string d = std::to_string(std::abs(e));
  if (static_cast<int>(d.size()) < minDigits) d.insert(0, static_cast<size_t>(minDigits) - d.size(), '0');
  return r + d;
}

// Digits laid out with the point at Exponent and exactly Decimals decimals (-1: as many as there are).
std::string FixedText(const TFloatRec& f, int Decimals, const TFormatSettings& fs, bool thousands) {
  std::string intPart, frac;
  if (f.Exponent <= 0) {
    intPart = "0";
    frac = std::string(static_cast<size_t>(-f.Exponent), '0') + f.Digits;
  } else if (f.Exponent >= static_cast<int>(f.Digits.size())) {
    intPart = f.Digits + std::string(static_cast<size_t>(f.Exponent) - f.Digits.size(), '0');
  } else {
    intPart = f.Digits.substr(0, static_cast<size_t>(f.Exponent));
    frac = f.Digits.substr(static_cast<size_t>(f.Exponent));
  }
  if (f.Digits.empty()) intPart = "0", frac.clear();
  if (Decimals >= 0) {
    if (static_cast<int>(frac.size()) < Decimals) frac.append(static_cast<size_t>(Decimals) - frac.size(), '0');
    // Cuts nothing when the digits were rounded to the same Decimals, as FloatToStrF does.
    frac.resize(static_cast<size_t>(Decimals));
  }
  if (thousands && intPart.size() > 3) {
    std::string g;
    const size_t n = intPart.size();
    for (size_t i = 0; i < n; ++i) {
      // Counts from the right: 1234567 gets separators before indexes 1 and 4. The sign is added
      // later so that it does not count as a digit.
      if (i > 0 && (n - i) % 3 == 0) g += fs.ThousandSeparator;
      g += intPart[i];
    }
    intPart = g;
  }
  std::string r = f.Negative ? "-" : "";
  r += intPart;
  if (!frac.empty()) r += fs.DecimalSeparator + frac;
  return r;
}

std::string GeneralText(double v, int Precision, int Digits, const TFormatSettings& fs) {
  const TFloatRec f = FloatToDecimal(v, Precision, -1);
  if (f.Digits.empty()) return "0";
  // 0.0001 has Exponent -3 and stays fixed, while 0.00001 becomes "1E-5". At 15 digits, 1E15 has
  // Exponent 16 and also takes the exponent form.
  if (f.Exponent > Precision || f.Exponent < -3) {
    std::string r = f.Negative ? "-" : "";
    r += f.Digits[0];
    if (f.Digits.size() > 1) r += fs.DecimalSeparator + f.Digits.substr(1);
    return r + ExponentText(f.Exponent - 1, Digits, false);
  }
  return FixedText(f, -1, fs, false);
}

}  // namespace

TFormatSettings InvariantFormatSettings() { return TFormatSettings(); }

TFormatSettings UserFormatSettings() {
  TFormatSettings fs;
  const lconv* lc = localeconv();
  // An empty decimal point keeps the default, but an empty thousands separator is accepted and
  // turns grouping off.
  if (lc && lc->decimal_point && *lc->decimal_point) fs.DecimalSeparator = lc->decimal_point;
  if (lc && lc->thousands_sep) fs.ThousandSeparator = lc->thousands_sep;
  return fs;
}

std::string FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits, const TFormatSettings& Settings) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value > 0 ? "INF" : "-INF";
  Precision = std::clamp(Precision, 2, 17);
  switch (Format) {
    case TFloatFormat::ffGeneral: return GeneralText(Value, Precision, std::clamp(Digits, 0, 4), Settings);
    case TFloatFormat::ffExponent: {
      TFloatRec f = FloatToDecimal(Value, Precision, -1);
      std::string digits = f.Digits.empty() ? std::string("0") : f.Digits;
      // Restores the trimmed zeros, so 1.5 at Precision 4 gives "1.500E+0".
      digits.resize(static_cast<size_t>(Precision), '0');
      std::string r = f.Negative ? "-" : "";
      r += digits[0];
      r += Settings.DecimalSeparator + digits.substr(1);
      return r + ExponentText(f.Digits.empty() ? 0 : f.Exponent - 1, std::clamp(Digits, 0, 4), true);
    }
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber: {
      Digits = std::clamp(Digits, 0, 18);
      const TFloatRec f = FloatToDecimal(Value, Precision, Digits);
      // Tested after rounding: 99.9 with Precision 2 and no decimals rounds up to three integer
      // digits and gives "1E2".
      if (f.Exponent > Precision) return GeneralText(Value, Precision, 0, Settings);
      return FixedText(f, Digits, Settings, Format == TFloatFormat::ffNumber);
    }
  }
  return {};
}

std::string FloatToStr(double Value, const TFormatSettings& Settings) {
  return FloatToStrF(Value, TFloatFormat::ffGeneral, 15, 0, Settings);
}

bool TryStrToFloat(const std::string& S, double& Value, const TFormatSettings& Settings) {
  if (Settings.DecimalSeparator == ".") return TryStrToFloat(S, Value);
  // Only the settings' separator marks the decimals: a "." is not a number here.
  if (S.find('.') != std::string::npos) return false;
  std::string t = S;
  // Only the first separator is replaced; a second one stays in the text for the parser to judge.
  // Thousands separators are not removed.
  const size_t at = t.find(Settings.DecimalSeparator);
  if (at != std::string::npos) t.replace(at, Settings.DecimalSeparator.size(), ".");
  return TryStrToFloat(t, Value);
}

double StrToFloat(const std::string& S, const TFormatSettings& Settings) {
  double v;
  if (!TryStrToFloat(S, v, Settings)) throw EConvertError("'" + S + "' is not a valid floating point value");
  return v;
}

}  // namespace platform
