// Windowed-sinc kernels: sinc(x) times a window over [0, Width).
#include <cmath>

#include "toolkit/kernels.h"

namespace toolkit {

namespace {

// Weights a sample by a sinc multiplied by a window that the subclass supplies. Evaluate folds the
// argument to its absolute value, cuts it off at FWidth and only then calls Window. The windows
// scale the distance by FInverseWidth, so SetWidth has to keep both fields in step. The Albrecht
// and Gaussian kernels also hold values derived from their parameter, which their constructors
// prepare before the first evaluation.
constexpr long double Pi = 3.14159265358979323846L;
inline float F(double V) { return static_cast<float>(V); }

// Coefficients of the Albrecht windows for 2..11 terms (index 0 first); each row sums to 1.
constexpr double AlbrechtTermTables[10][11] = {
    {0.5383553946707251, 0.4616446053292749},
    {0.346100822018625, 0.497340635096738, 0.156558542884637},
    {0.226982412792069, 0.457254070828427, 0.273199027957384, 0.0425644884221201},
    {0.14894260601583, 0.386001173639176, 0.340977403214053, 0.1139879604246, 0.0100908567063414},
    {0.0971676200107429, 0.308845222524055, 0.362623371437917, 0.188953325525116, 0.0402095714148751,
     0.0022008890872942},
    {0.0639644241143904, 0.239938645993528, 0.350159563238205, 0.247741118970808, 0.085438256055858,
     0.0123202033692932, 0.000437788257917735},
    {0.0421072107042137, 0.182076226633776, 0.317713781059942, 0.284438001373442, 0.136762237777383,
     0.0334038053504025, 0.00341677216705768, 8.19649337831348e-05},
    {0.0276143731612611, 0.135382228758844, 0.275287234472237, 0.298843335317801, 0.185319330279284,
     0.0648884482549063, 0.0117641910285655, 0.000885987580106899, 1.48711469943406e-05},
    {0.0179908225352538, 0.098795958606521, 0.229883817001211, 0.294113019095183, 0.224338977814325,
     0.103248806248099, 0.0275674109448523, 0.00383958622947123, 0.000218971708430106, 2.62981665347889e-06},
    {0.0118717127796602, 0.0719533651951142, 0.187887160922585, 0.275808174097291, 0.248904243244464,
     0.141729867200712, 0.0502002976228256, 0.0104589649084984, 0.0011361511274166, 4.96285981703436e-05,
     4.3430326268572e-07},
};

// With R the inverse width this runs from 1 at the centre to -1 at the edge; X = 1.5 at width 3
// gives about 0.
inline double CosPiXR(float X, float R) { return std::cos(static_cast<double>(Pi * X * R)); }

}  // namespace

PLATFORM_CLASS_INFO(TWindowedSincKernel, TCustomKernel, {
  b.Property("Width", &TWindowedSincKernel::Width, &TWindowedSincKernel::SetWidth);
})
PLATFORM_CLASS_INFO(TAlbrechtKernel, TWindowedSincKernel, {
  b.Property("Terms", &TAlbrechtKernel::Terms, &TAlbrechtKernel::SetTerms);
})
PLATFORM_CLASS_INFO(TLanczosKernel, TWindowedSincKernel)
PLATFORM_CLASS_INFO(TGaussianKernel, TWindowedSincKernel, {
  b.Property("Sigma", &TGaussianKernel::Sigma, &TGaussianKernel::SetSigma);
})
PLATFORM_CLASS_INFO(TBlackmanKernel, TWindowedSincKernel)
PLATFORM_CLASS_INFO(THannKernel, TWindowedSincKernel)
PLATFORM_CLASS_INFO(THammingKernel, TWindowedSincKernel)

float NormalizedSinc(float X) {
  if (X == 0) return 1;
  const float a = F(static_cast<double>(Pi * X));
  // The sine and the divisor use the same rounded argument, so the quotient stays near 1 for tiny
  // X.
  return F(std::sin(static_cast<double>(a)) / a);
}

float TWindowedSincKernel::Evaluate(float X) const {
  X = std::fabs(X);
  // A width of 0 returns here even for X = 0, before a window can multiply by the infinite
  // inverse.
  if (X >= FWidth) return 0;
  const float w = Window(X);
  return F(static_cast<double>(NormalizedSinc(X)) * w);
}

void TWindowedSincKernel::SetWidth(float Value) {
  // The negated comparison sends NaN to 4 as well.
  if (!(Value <= 4)) Value = 4;
  // Negative widths are held at 0. The comparison below sees the held value, so setting 9 after 7
  // changes nothing: both become 4.
  if (Value < 0) Value = 0;
  if (Value == FWidth) return;
  FWidth = Value;
  // A width of 0 gives an infinite inverse; Evaluate is then 0 everywhere.
  FInverseWidth = F(1.0 / Value);
  NotifyListener();
}

// FTerms is still 0 here, so the call passes the equality test and loads the coefficients.
TAlbrechtKernel::TAlbrechtKernel() { SetTerms(11); }

void TAlbrechtKernel::SetTerms(int32_t Value) {
  if (Value < 2) Value = 2;
  if (Value > 11) Value = 11;
  if (Value == FTerms) return;
  FTerms = Value;
  // Row Value - 2 holds Value numbers: 3 terms read row 1, entries 0 to 2. Entries left from a
  // longer set stay behind, but Window reads only the first FTerms.
  for (int32_t i = 0; i < Value; ++i) FCoefficients[i] = AlbrechtTermTables[Value - 2][i];
}

// Horner's scheme on powers of the cosine, from the highest term down. With 2 terms the centre
// gives 0.538 + 0.462 = 1 and the edge 0.538 - 0.462, about 0.077.
float TAlbrechtKernel::Window(float X) const {
  const double q = CosPiXR(X, FInverseWidth);
  float acc = F(FCoefficients[FTerms - 1]);
  for (int32_t i = FTerms - 2; i >= 0; --i) acc = F(acc * q + FCoefficients[i]);
  return acc;
}

float TLanczosKernel::Window(float X) const { return NormalizedSinc(X * FInverseWidth); }

// The 1.33 must match the initial FSigma: SetSigma returns early for an equal value and would not
// correct a factor that differs.
TGaussianKernel::TGaussianKernel() : FExponentFactor(F(-std::log(2.0L) / 1.33f)) {}

void TGaussianKernel::SetSigma(float Value) {
  if (Value == FSigma || Value == 0) return;
  FSigma = Value;
  // exp(x * x * factor) equals 2 ^ (-x^2 / Sigma), so the factor must change whenever FSigma does.
  FExponentFactor = F(-std::log(2.0L) / Value);
  NotifyListener();
}

float TGaussianKernel::Window(float X) const {
  return F(std::exp(static_cast<double>(X) * X * FExponentFactor));
}

float TBlackmanKernel::Window(float X) const {
  const float q = F(CosPiXR(X, FInverseWidth));
  // This is 0.42 + 0.5 cos(a) + 0.08 cos(2a), with cos(2a) written as 2q^2 - 1. It gives 1 at the
  // centre and 0 at the edge.
  return F(0.16 * q * q + (0.5 * q + 0.34));
}

float THannKernel::Window(float X) const { return F(CosPiXR(X, FInverseWidth) * 0.5 + 0.5); }

// The window ends at 0.08 rather than 0; for a whole-number width the sinc is about 0 there
// anyway.
float THammingKernel::Window(float X) const { return F(CosPiXR(X, FInverseWidth) * 0.46 + 0.54); }

}  // namespace toolkit
