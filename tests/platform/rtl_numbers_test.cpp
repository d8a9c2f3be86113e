#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>

#include "common/test_paths.h"
#include "platform/rtl/float_format.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/sysutils.h"

using namespace platform;

namespace {

// Switches the C library (and the C++ global locale) to a decimal-comma German locale
// for one test. When the machine has no compiled de_DE locale, one is compiled into a
// temporary folder with localedef and found through LOCPATH.
class DecimalCommaLocale {
public:
  DecimalCommaLocale() {
    FOldC = std::setlocale(LC_ALL, nullptr);
    FOldCpp = std::locale();
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
      FDir = std::make_unique<testing_support::TempDir>();
      const std::string cmd = "localedef -i de_DE -f UTF-8 '" + FDir->File("de_DE.UTF-8") + "' >/dev/null 2>&1";
      if (std::system(cmd.c_str()) == 0) {
        const char* old = std::getenv("LOCPATH");
        if (old) FOldLocPath = old;
        FHadLocPath = old != nullptr;
        setenv("LOCPATH", FDir->Path().c_str(), 1);
        FSetLocPath = true;
        std::setlocale(LC_ALL, "de_DE.UTF-8");
      }
    }
    const char* now = std::setlocale(LC_ALL, nullptr);
    FActive = now && std::string(now).find("de_DE") != std::string::npos;
    // A locale found only through LOCPATH stays out of the C++ library, whose lookup of
    // it leaks inside the C library.
    if (FActive && !FSetLocPath) {
      try {
        std::locale::global(std::locale("de_DE.UTF-8"));
      } catch (const std::exception&) {
        // Without it the C library's locale, which is what the code reads, is still set.
      }
    }
  }
  ~DecimalCommaLocale() {
    std::locale::global(FOldCpp);
    std::setlocale(LC_ALL, FOldC.c_str());
    if (FSetLocPath) {
      if (FHadLocPath)
        setenv("LOCPATH", FOldLocPath.c_str(), 1);
      else
        unsetenv("LOCPATH");
    }
  }
  bool Active() const { return FActive; }

private:
  std::string FOldC;
  std::locale FOldCpp;
  std::unique_ptr<testing_support::TempDir> FDir;
  std::string FOldLocPath;
  bool FHadLocPath = false, FSetLocPath = false, FActive = false;
};

}  // namespace

TEST(Numbers, FloatToStrIsTheRuntimesGeneralFormat) {
  struct Case {
    double Value;
    const char* Text;
  } cases[] = {
      {0, "0"},
      {1, "1"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.3"},  // 15 significant digits hide the binary noise
      {1.0 / 3, "0.333333333333333"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {1.5e20, "1.5E20"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {-1.25e-10, "-1.25E-10"},
      {999999999999999.9, "1E15"},  // rounds up into the next decade
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.Value), c.Text) << c.Text;
  EXPECT_EQ(FloatToStr(std::nan("")), "NAN");
  EXPECT_EQ(FloatToStr(-HUGE_VAL), "-INF");
}

TEST(Numbers, FloatToStrFFormats) {
  using F = TFloatFormat;
  struct Case {
    double Value;
    F Format;
    int Precision, Digits;
    const char* Text;
  } cases[] = {
      {3.14159, F::ffFixed, 15, 2, "3.14"},
      {2.5, F::ffFixed, 15, 0, "3"},        // decimal halves go away from zero
      {-2.5, F::ffFixed, 15, 0, "-3"},
      {0.125, F::ffFixed, 15, 2, "0.13"},
      {1.005, F::ffFixed, 15, 2, "1.00"},   // 1.00499999999999989... as a double
      {-0.001, F::ffFixed, 15, 2, "0.00"},  // no "-0.00"
      {7, F::ffFixed, 15, 3, "7.000"},
      {123456.0, F::ffFixed, 4, 2, "1.235E5"},  // more integer digits than the precision
      {1234567.891, F::ffNumber, 15, 2, "1,234,567.89"},
      {-999.5, F::ffNumber, 15, 0, "-1,000"},
      {1234.5, F::ffExponent, 4, 2, "1.235E+03"},
      {-0.00012, F::ffExponent, 3, 0, "-1.20E-4"},
      {0.5, F::ffGeneral, 15, 2, "0.5"},
      {1e20, F::ffGeneral, 15, 3, "1E020"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FloatToStrF(c.Value, c.Format, c.Precision, c.Digits), c.Text) << c.Text;
  TFormatSettings fs;
  fs.DecimalSeparator = ",";
  fs.ThousandSeparator = ".";
  EXPECT_EQ(FloatToStrF(1234567.891, F::ffNumber, 15, 2, fs), "1.234.567,89");
  EXPECT_EQ(FloatToStr(-0.5, fs), "-0,5");
}

TEST(Numbers, StrToFloatAcceptsOnlyThePoint) {
  EXPECT_EQ(StrToFloat(" 1.5 "), 1.5);
  EXPECT_EQ(StrToFloat("-2E3"), -2000);
  EXPECT_EQ(StrToFloat("+.5"), 0.5);
  try {
    StrToFloat("1,5");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'1,5' is not a valid floating point value");
  }
  TFormatSettings fs;
  fs.DecimalSeparator = ",";
  EXPECT_EQ(StrToFloat("1,5", fs), 1.5);
  double v = 0;
  EXPECT_FALSE(TryStrToFloat("1.5", v, fs));  // the point is no separator in that format
  for (double x : {0.1, 1.0 / 3, 1e-300, 123456.789, -7.25e17}) EXPECT_EQ(StrToFloat(FloatToStrF(x, TFloatFormat::ffGeneral, 17, 0)), x);
}

TEST(Numbers, DecimalCommaLocaleChangesOnlyTheUsersFormat) {
  DecimalCommaLocale de;
  if (!de.Active()) GTEST_SKIP() << "no de_DE locale and no localedef to make one";
  // Files and settings keep the point whatever the locale.
  EXPECT_EQ(FloatToStr(1234.5), "1234.5");
  EXPECT_EQ(StrToFloat("1234.5"), 1234.5);
  EXPECT_EQ(FloatToStrF(0.25, 2), "0.25");
  EXPECT_EQ(IntToStr(-1234567), "-1234567");
  // The user's format follows the locale.
  const TFormatSettings user = UserFormatSettings();
  EXPECT_EQ(user.DecimalSeparator, ",");
  EXPECT_EQ(FloatToStr(1234.5, user), "1234,5");
  EXPECT_EQ(FloatToStrF(2.345, TFloatFormat::ffFixed, 15, 1, user), "2,3");
  EXPECT_EQ(StrToFloat("1234,5", user), 1234.5);
}

TEST(Numbers, CxxGlobalLocaleDoesNotLeakIntoText) {
  // A global C++ locale with a decimal comma, built without any system locale.
  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  const std::locale old = std::locale::global(std::locale(std::locale::classic(), new Comma));
  std::ostringstream probe;
  probe << 1.5;
  EXPECT_EQ(probe.str(), "1,5");  // the facet is in force
  EXPECT_EQ(FloatToStr(1.5), "1.5");
  EXPECT_EQ(StrToFloat("2.5"), 2.5);
  EXPECT_EQ(IntToStr(1234567), "1234567");
  EXPECT_EQ(FloatToStrF(1234.5, TFloatFormat::ffFixed, 15, 1), "1234.5");
  std::locale::global(old);
}

TEST(Numbers, MulDivRoundsHalvesAwayFromZero) {
  struct Case {
    int32_t Number, Numerator, Denominator, Result;
  } cases[] = {
      {10, 3, 4, 8},         // 7.5 -> 8
      {-10, 3, 4, -8},       // -7.5 -> -8
      {10, -3, 4, -8},
      {-10, -3, -4, -8},     // 30 / -4 = -7.5
      {5, 1, 2, 3},          // 2.5 -> 3
      {7, 1, 2, 4},          // 3.5 -> 4
      {10, 1, 3, 3},         // 3.33 -> 3
      {20, 1, 3, 7},         // 6.67 -> 7
      {0, 5, 7, 0},
      {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},  // the 64-bit product does not overflow
      {INT32_MAX, 2, 1, -1},                         // result out of range
      {INT32_MIN, 1, -1, -1},
      {INT32_MIN, 1, 1, INT32_MIN},
      {1, 1, 0, -1},                                 // division by zero
  };
  for (const Case& c : cases)
    EXPECT_EQ(MulDiv(c.Number, c.Numerator, c.Denominator), c.Result)
        << c.Number << " * " << c.Numerator << " / " << c.Denominator;
}

TEST(Numbers, RoundIsTiesToEvenAndChecked) {
  struct Case {
    double Value;
    int64_t Round, Trunc;
  } cases[] = {{0.5, 0, 0}, {1.5, 2, 1}, {2.5, 2, 2}, {-0.5, 0, 0}, {-1.5, -2, -1}, {-2.6, -3, -2}, {2.4999, 2, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(Round(c.Value), c.Round) << c.Value;
    EXPECT_EQ(Trunc(c.Value), c.Trunc) << c.Value;
  }
  EXPECT_THROW(Round(std::nan("")), EInvalidOp);
  EXPECT_THROW(Trunc(1e300), EIntOverflow);
  EXPECT_EQ(SafeRound(std::nan(""), 7), 7);
  EXPECT_EQ(RoundSat32(1e12), INT32_MAX);
}
