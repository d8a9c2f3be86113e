// Nearest-neighbour stretch and the projections to 1 bit.
#include "imaging/processing/resample/ie_resample_nearest.h"

#include <cstring>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/processing/ie_work_image.h"
#include "imaging/processing/resample/ie_resample_common.h"

namespace imaging {

namespace {

// Resizes images by picking source pixels at truncated scaled positions, without blending, and
// reduces ie1g or ie24RGB images to 1 bit by letting one colour win over a window of source
// pixels. The stretch copies whole pixels of the byte size given here, and takes ie1g bit by bit.
// Both projections run through one template that differs only in how a source pixel is judged.
// Each target row is finished before progress is reported, and a handler that changes either image
// ends the run with the rows below unwritten.
int32_t BytesPerPixel(TIEPixelFormat pf) {
  switch (pf) {
    case ie8p:
    case ie8g: return 1;
    case ie16g: return 2;
    case ie24RGB:
    case ieCIELab: return 3;
    case ie32f:
    case ieCMYK:
    case ie32RGB: return 4;
    case ieRGB48: return 6;
    default: return 0;
  }
}

}  // namespace

void IEStretchNearest(TIEBitmap* Source, TIEBitmap* Target, platform::TObject* Sender,
                      const TIEProgressEvent& OnProgress) {
  const TIEPixelFormat pf = Source->PixelFormat();
  const int32_t W = Source->Width(), H = Source->Height();
  const int32_t W2 = Target->Width(), H2 = Target->Height();
  if (pf == ieNull || W <= 0 || H <= 0 || W2 <= 0 || H2 <= 0) return;
  // Pixels are copied byte for byte: a target of another layout is never written. An image
  // given a size while it had no pixels has no rows to read or write.
  if (Target->PixelFormat() != pf || Source->IsEmpty() || Target->IsEmpty()) return;
  TIEAccessGuard sourceAccess(Source, ieaRead);
  TIEAccessGuard targetAccess(Target, ieaWrite);
  const double rx = double(W) / double(W2), ry = double(H) / double(H2);
  std::vector<int32_t> cols(static_cast<size_t>(W2));
  // Truncation takes the pixel at or left of the scaled position: W = 10 and W2 = 4 give columns
  // 0, 2, 5, 7. The minimum keeps a rounded product inside the row.
  for (int32_t k = 0; k < W2; ++k) cols[size_t(k)] = IEMin(int32_t(rx * k), W - 1);
  const int32_t bpp = BytesPerPixel(pf);
  const int32_t rowLen = Target->RowLen();
  const TIEBitmapGuard guard{Source, Target};
  TIEChangedProgress progress(Sender, OnProgress, &guard);
  for (int32_t j = 0; j < H2; ++j) {
    const int32_t r = IEMin(int32_t(ry * j), H - 1);
    const uint8_t* s = static_cast<const uint8_t*>(Source->ScanLine(r));
    uint8_t* d = static_cast<uint8_t*>(Target->ScanLine(j));
    if (pf == ie1g) {
      // The loop below only sets bits, so the row must start at zero.
      std::memset(d, 0, size_t(rowLen));
      for (int32_t k = 0; k < W2; ++k)
        if (IEGetBit(s, cols[size_t(k)])) d[k >> 3] |= uint8_t(0x80 >> (k & 7));
    } else {
      switch (bpp) {
        case 1:
          for (int32_t k = 0; k < W2; ++k) d[k] = s[cols[size_t(k)]];
          break;
        case 3:
          for (int32_t k = 0; k < W2; ++k) std::memcpy(d + 3 * int64_t(k), s + 3 * int64_t(cols[size_t(k)]), 3);
          break;
        default:
          for (int32_t k = 0; k < W2; ++k)
            std::memcpy(d + int64_t(bpp) * k, s + int64_t(bpp) * cols[size_t(k)], size_t(bpp));
          break;
      }
    }
    if (!progress(int32_t(j * 100 / (H2 + 0.5)))) return;
  }
  // The ie8p pixels copied above are indexes, which show the source's colours only with its
  // palette.
  if (pf == ie8p) Source->CopyPaletteTo(Target);
}

namespace {

// Shared walk of both projections; Sample(row, x) says white (1), black (0) or neither (-1).
template <class F>
void Project(TIEBitmap* Source, TIEBitmap* Target, bool WhiteWins, platform::TObject* Sender,
             const TIEProgressEvent& OnProgress, F Sample) {
  const int32_t W = Source->Width(), H = Source->Height();
  int32_t W2 = Target->Width(), H2 = Target->Height();
  // The target keeps its size but loses its old pixels. Size and format are read back because the
  // checks below rely on what the allocation really gave.
  if (Target->PixelFormat() != ie1g) IEAllocateWorkImage(*Target, W2, H2, ie1g);
  W2 = Target->Width();
  H2 = Target->Height();
  if (W <= 0 || H <= 0 || W2 <= 0 || H2 <= 0 || Target->PixelFormat() != ie1g) return;
  if (Source->IsEmpty() || Target->IsEmpty()) return;
  TIEAccessGuard sourceAccess(Source, ieaRead);
  TIEAccessGuard targetAccess(Target, ieaWrite);
  const double rx = double(W) / double(W2), fy = double(H) / double(H2);
  std::vector<int32_t> cols(static_cast<size_t>(W2));
  for (int32_t k = 0; k < W2; ++k) cols[size_t(k)] = IEMin(int32_t(rx * k), W - 1);
  std::vector<uint8_t> decided(static_cast<size_t>(W2));
  const int32_t want = WhiteWins ? 1 : 0;
  const TIEBitmapGuard guard{Source, Target};
  for (int32_t j = 0; j < H2; ++j) {
    uint8_t* d = static_cast<uint8_t*>(Target->ScanLine(j));
    // The row starts in the losing colour, so a pixel whose window holds no winning sample needs
    // no further write.
    std::memset(d, WhiteWins ? 0 : 255, size_t(Target->RowLen()));
    std::fill(decided.begin(), decided.end(), uint8_t(0));
    // The window runs from the previous row's scaled position to this one's, both included, so
    // neighbours share a source row and no window is empty. With H = 10 and H2 = 4, row 2 reads
    // source rows 2 to 5.
    const int32_t r0 = j == 0 ? 0 : IEMin(int32_t(fy * (j - 1)), H - 1);
    const int32_t r1 = j == 0 ? 0 : IEMin(int32_t(fy * j), H - 1);
    // Counts the target pixels still undecided; at zero the remaining source rows cannot change
    // anything and are skipped.
    int32_t open = W2;
    for (int32_t r = r0; r <= r1 && open > 0; ++r) {
      const uint8_t* s = static_cast<const uint8_t*>(Source->ScanLine(r));
      for (int32_t k = 0; k < W2; ++k) {
        if (decided[size_t(k)]) continue;
        // Columns use the same inclusive window as rows, and target column 0 looks at source
        // column 0 alone.
        const int32_t c0 = k == 0 ? 0 : cols[size_t(k - 1)];
        const int32_t c1 = k == 0 ? 0 : cols[size_t(k)];
        for (int32_t c = c0; c <= c1; ++c)
          if (Sample(s, c) == want) {
            // One winning sample settles the pixel, whatever the rest of its window holds.
            IESetBit(d, k, WhiteWins);
            decided[size_t(k)] = 1;
            --open;
            break;
          }
      }
    }
    if (OnProgress.Assigned() && !IEGuardedProgress(guard, OnProgress, Sender, int32_t(j * 100 / (H2 + 0.5)))) return;
  }
}

}  // namespace

void IEProject1Bit(TIEBitmap* Source, TIEBitmap* Target, bool WhiteWins, platform::TObject* Sender,
                   const TIEProgressEvent& OnProgress) {
  // Checked before the shared walk, which may reallocate the target.
  if (Source->PixelFormat() != ie1g) return;
  Project(Source, Target, WhiteWins, Sender, OnProgress,
          [](const uint8_t* s, int32_t c) { return IEGetBit(s, c) ? 1 : 0; });
}

void IEProject24To1Bit(TIEBitmap* Source, TIEBitmap* Target, bool WhiteWins, platform::TObject* Sender,
                       const TIEProgressEvent& OnProgress) {
  if (Source->PixelFormat() != ie24RGB) return;
  Project(Source, Target, WhiteWins, Sender, OnProgress, [](const uint8_t* s, int32_t c) {
    const uint8_t* p = s + 3 * int64_t(c);
    if (p[0] > 128 && p[1] > 128 && p[2] > 128) return 1;
    if (p[0] < 128 && p[1] < 128 && p[2] < 128) return 0;
    // Mixed pixels, or any channel at exactly 128, match neither colour and leave the background:
    // (200, 100, 200) counts as black when white wins and as white when black wins.
    return -1;
  });
}

}  // namespace imaging
