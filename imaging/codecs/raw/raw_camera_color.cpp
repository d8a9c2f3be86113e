// Colour settings of the camera table: multipliers, the fixed matrices, the coefficients of
// four-colour sensors, and the final adjustments of identification.
#include <cstring>

#include "imaging/codecs/raw/raw_camera_table.h"

namespace imaging {

namespace {

// Besides copying the table it raises UseCoeff, which keeps RAWFinishIdentification from computing
// CMYG coefficients over it.
void SetMatrix(TIERAWState& S, const float (&M)[3][4]) {
  std::memcpy(S.Coeff, M, sizeof(S.Coeff));
  S.UseCoeff = true;
}

// Gauss-Jordan without pivoting, as the response table is well conditioned.
void Invert3(const double (&In)[3][3], double (&Out)[3][3]) {
  double work[3][6];
  // The left half holds In and the right half the identity; reducing the left to the identity
  // turns the right into the inverse.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 6; ++j) work[i][j] = j < 3 ? In[i][j] : (j == i + 3 ? 1 : 0);
  for (int i = 0; i < 3; ++i) {
    // The pivot is copied first because the loop overwrites work[i][i] itself; f below is saved
    // for the same reason.
    const double p = work[i][i];
    for (int j = 0; j < 6; ++j) work[i][j] /= p;
    for (int k = 0; k < 3; ++k) {
      if (k == i) continue;
      const double f = work[k][i];
      for (int j = 0; j < 6; ++j) work[k][j] -= work[i][j] * f;
    }
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) Out[i][j] = work[i][j + 3];
}

}  // namespace

bool RAWModelIs(const TIERAWState& S, std::initializer_list<const char*> Names) {
  for (const char* n : Names)
    if (std::strcmp(S.Model, n) == 0) return true;
  return false;
}

// A zero argument means "keep the current multiplier", so callers can set only some of the four.
void RAWSetPreMul(TIERAWState& S, float c0, float c1, float c2, float c3) {
  const float v[4] = {c0, c1, c2, c3};
  for (int i = 0; i < 4; ++i)
    if (v[i] != 0) S.PreMul[i] = v[i];
}

void RAWSetMatrixE950(TIERAWState& S) {
  static constexpr float M[3][4] = {{-1.9363f, 1.8004f, -1.4485f, 2.5843f},
                                    {1.4054f, -0.525f, -0.2891f, 0.4087f},
                                    {-1.205f, 1.0823f, 2.9414f, -1.8187f}};
  SetMatrix(S, M);
}

void RAWSetMatrixF828(TIERAWState& S) {
  static constexpr float M[3][4] = {{1.3219f, 0, 0.1498f, -0.4717f},
                                    {-0.2888f, 1.1292f, -0.4865f, 0.6461f},
                                    {0.0613f, -0.1993f, 1.138f, 0}};
  SetMatrix(S, M);
}

void RAWSetMatrixDC20(TIERAWState& S, float Blend) {
  static constexpr float A[3][4] = {{2.25f, 0.75f, -1.75f, -0.25f}, {-0.25f, 0.75f, 0.75f, -0.25f},
                                    {-0.25f, -1.75f, 0.75f, 2.25f}};
  static constexpr float B[3][4] = {{1, 0, 0, 0}, {0, 0.5f, 0.5f, 0}, {0, 0, 0, 1}};
  // Blend 1 gives A and 0 gives B; at 0.5 the first entry is 0.5 * 2.25 + 0.5 * 1 = 1.625.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) S.Coeff[i][j] = Blend * A[i][j] + (1 - Blend) * B[i][j];
  S.UseCoeff = true;
}

// Each row is scaled by its PreMul, so the multipliers must be final before this call; changing
// them later leaves Coeff as it was.
void RAWSetMatrixFoveon(TIERAWState& S) {
  static constexpr float M[3][3] = {
      {2.0344f, -0.7275f, -0.3067f}, {-0.2287f, 1.2318f, -0.0028f}, {-0.0086f, -0.1533f, 1.1618f}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) S.Coeff[i][j] = S.PreMul[i] * M[i][j];
    S.Coeff[i][3] = 0;
  }
  S.UseCoeff = true;
}

void CMYGCoefficients(TIERAWState& S) {
  static constexpr double Response[4][3] = {
      {0.11, 0.86, 0.08}, {0.50, 0.29, 0.51}, {0.11, 0.92, 0.75}, {0.81, 0.98, 0.08}};
  double coeff[3][4] = {};
  // Four colours overdetermine three outputs, so each pass leaves one colour out, inverts the 3x3
  // response of the rest and adds the result to the columns of the colours used.
  for (int left = 0; left < 4; ++left) {
    double m[3][3], inv[3][3];
    int rows[3], r = 0;
    for (int c = 0; c < 4; ++c)
      if (c != left) rows[r++] = c;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m[i][j] = Response[rows[i]][j];
    Invert3(m, inv);
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 3; ++i) coeff[k][rows[i]] += inv[k][i];
  }
  for (int k = 0; k < 3; ++k) {
    // Dividing by the row sum makes each row add up to 1, so equal camera values give equal
    // outputs, and the sum over four passes needs no averaging.
    const double sum = coeff[k][0] + coeff[k][1] + coeff[k][2] + coeff[k][3];
    for (int c = 0; c < 4; ++c) S.Coeff[k][c] = float(coeff[k][c] / sum);
  }
  S.UseCoeff = true;
}

// Reads four big-endian 16-bit values, from the current position if Offset is negative. Red is the
// first over the third and blue the second over the fourth, so 512 and 256 give 2; a zero divisor
// gives 0.
void RAWReadKDWhiteBalance(TIERAWState& S, int64_t Offset) {
  if (Offset >= 0) RAWSeek(S, Offset);
  uint8_t b[8];
  RAWRead(S, b, 8);
  const float a = float((b[0] << 8) | b[1]), bb = float((b[2] << 8) | b[3]);
  const float c = float((b[4] << 8) | b[5]), d = float((b[6] << 8) | b[7]);
  S.CameraRed = c != 0 ? a / c : 0;
  S.CameraBlue = d != 0 ? bb / d : 0;
}

void RAWFinishIdentification(TIERAWState& S) {
  if (S.RawHeight == 0) S.RawHeight = S.Height;
  if (S.RawWidth == 0) S.RawWidth = S.Width;
  // Runs before the scaling below, so that computed coefficients get RedScale and BlueScale just
  // like fixed ones.
  if (S.Colors == 4 && !S.UseCoeff) CMYGCoefficients(S);
  if (S.UseCoeff)
    for (int c = 0; c < S.Colors && c < 4; ++c) {
      S.Coeff[0][c] *= S.RedScale;
      S.Coeff[2][c] *= S.BlueScale;
    }
  if (S.FourColorRGB && S.Colors == 3 && S.Filters != 0) {
    uint32_t f = 0;
    // Each 4-bit field holds two 2-bit colours. In fields that pair colour 1 with colour 2, the 1
    // becomes 3: 9 turns into 11 and 6 into 14, so 0x61616161 becomes 0xE1E1E1E1.
    for (int i = 0; i < 32; i += 4) {
      uint32_t field = (S.Filters >> i) & 15;
      if (field == 9) field += 2;
      if (field == 6) field += 8;
      f |= field << i;
    }
    S.Filters = f;
    S.Colors = 4;
    S.PreMul[3] = S.PreMul[1];
    if (S.UseCoeff)
      for (int k = 0; k < 3; ++k) S.Coeff[k][3] = S.Coeff[k][1] /= 2;
  }
  RAWSeek(S, S.DataOffset);
}

}  // namespace imaging
