// The write of developed pixels into the bitmap: the white point from the luminance
// histogram, the gamma table and the rows, repeated as the sensor's pixel aspect needs.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/codecs/raw/raw_bands.h"
#include "imaging/codecs/raw/raw_develop.h"
#include "imaging/core/ie_bitmap.h"

namespace imaging {

namespace {

// Converts the developed image into bitmap rows of 8 or 16 bits a channel. RAWWhitePoint takes the
// white level from the histogram, RAWGammaTable turns it into one factor per 16-bit value, and
// RAWWriteBitmap multiplies the three colours of each pixel by the factor found under its fourth
// channel. The histogram and the fourth channel must therefore be filled before these run. Bands
// share the image and the table for reading only and write separate rows.
template <typename T>
inline T Level(uint16_t Channel, double Factor, double Max) {
  const double v = Channel * Factor;
  if (v >= Max) return T(Max);
  return v > 0 ? T(v) : T(0);  // a negative or undefined factor gives black
}

// One developed row: 8-bit pixels blue, green, red; 16-bit pixels red, green, blue.
template <typename T>
void WriteRowAs(const uint16_t* Pix, int32_t Count, int32_t XMag, const double* Table, T* Out) {
  constexpr bool Wide = sizeof(T) == 2;
  constexpr double Max = Wide ? 65535 : 255;
  for (int32_t i = 0; i < Count; ++i, Pix += 4) {
    // One factor serves all three colours, so their ratio survives unless a channel reaches the
    // maximum.
    const double f = Table[Pix[3]];
    const T r = Level<T>(Pix[0], f, Max), g = Level<T>(Pix[1], f, Max), b = Level<T>(Pix[2], f, Max);
    for (int32_t k = 0; k < XMag; ++k, Out += 3) {
      Out[0] = Wide ? r : b;
      Out[1] = g;
      Out[2] = Wide ? b : r;
    }
  }
}

void WriteRow(const uint16_t* Pix, int32_t Count, int32_t XMag, const double* Table, bool Wide, void* Out) {
  if (Wide)
    WriteRowAs(Pix, Count, XMag, Table, static_cast<uint16_t*>(Out));
  else
    WriteRowAs(Pix, Count, XMag, Table, static_cast<uint8_t*>(Out));
}

}  // namespace

int32_t RAWWhitePoint(const TIERAWState& S) {
  const double share = std::strcmp(S.Make, "FUJIFILM") == 0 ? 0.005 : 0.01;
  const int64_t allowed = int64_t(double(S.Width) * double(S.Height) * share);
  int64_t total = 0;
  int32_t bin = 8191;
  // Walks down from the brightest bin until more than the allowed share of pixels has been passed.
  // Of 1000000 pixels 10000 may lie above; if bin 2000 exceeds that, white is 32000.
  for (; bin > 0; --bin) {
    total += S.Histogram[bin];
    if (total > allowed) break;
  }
  // White is never zero, because the gamma table divides by it.
  return bin > 0 ? bin * 16 : 1;
}

std::vector<double> RAWGammaTable(const TIERAWState& S, int32_t White, bool Wide) {
  std::vector<double> table(65536);
  const double scale = double(S.Bright) * 442 / White;
  const double exponent = double(S.Gamma) - 1;
  // Entry 0 stays zero, since a gamma below 1 would raise zero to a negative power.
  for (int32_t i = 1; i < 65536; ++i) {
    // At half of White the power is 1 whatever the gamma: with White 32000 and Bright 1, level
    // 16000 gets the factor 442 / 32000 and comes out as 221.
    const double v = std::pow(2.0 * i / White, exponent) * scale;
    table[size_t(i)] = Wide ? v / 255 * 65535 : v;
  }
  return table;
}

bool RAWWriteBitmap(TIERAWState& S, const std::vector<double>& Table, bool Wide, TIEBitmap& Bitmap) {
  const int32_t cols = S.Width - 2 * S.Trim, rows = S.Height - 2 * S.Trim;
  const int32_t xmag = std::max(S.XMag, 1), ymag = std::max(S.YMag, 1);
  // Allocate stands last, so the products it receives are already known to fit 32 bits.
  if (!S.Image || cols <= 0 || rows <= 0 || Table.size() != 65536 || int64_t(cols) * xmag > INT32_MAX ||
      int64_t(rows) * ymag > INT32_MAX || !Bitmap.Allocate(cols * xmag, rows * ymag, Wide ? ieRGB48 : ie24RGB)) {
    RAWSetAbort(S);
    return false;
  }
  const size_t rowBytes = size_t(cols) * xmag * (Wide ? 6 : 3);
  const auto source = [&](int32_t Row) { return &S.Image[0][0] + (int64_t(Row + S.Trim) * S.Width + S.Trim) * 4; };
  if (Bitmap.Location() == ieFile) {
    // Rows of a file-backed bitmap are copies valid until the next row is asked for.
    for (int32_t row = 0; row < rows; ++row)
      for (int32_t k = 0; k < ymag; ++k)
        WriteRow(source(row), cols, xmag, Table.data(), Wide, Bitmap.ScanLine(row * ymag + k));
    return true;
  }
  std::vector<void*> lines(size_t(rows) * ymag);
  // All line pointers are fetched before the bands start, so ScanLine is called from this thread
  // only.
  for (size_t i = 0; i < lines.size(); ++i) lines[i] = Bitmap.ScanLine(int32_t(i));
  const int32_t bands = RAWBandCount(S.Bands, rows, int64_t(rows) * cols);
  RAWRunBands(bands, 0, rows, [&](int32_t, int32_t Row0, int32_t Row1) {
    for (int32_t row = Row0; row < Row1; ++row) {
      void* first = lines[size_t(row) * ymag];
      WriteRow(source(row), cols, xmag, Table.data(), Wide, first);
      // A band fills all ymag copies of its own rows, so no two bands write the same line.
      for (int32_t k = 1; k < ymag; ++k) std::memcpy(lines[size_t(row) * ymag + k], first, rowBytes);
    }
  });
  return true;
}

}  // namespace imaging
