// The per-row steps of the kernel resampler: the horizontal step of three-channel rows and of
// single-channel rows, and the vertical step over rows of the work image. Every step gives
// exactly the integer result of the definition (sums of weight x sample, divided by the
// weight sum truncating toward zero, clamped to 0 .. 255); the SSE2 forms only reorder the
// exact integer sums and replace the division where it provably gives the same quotient.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/processing/resample/ie_resample_kernel.h"

namespace imaging {

// The horizontal contributor lists of a three-channel pass, prepared for the row step. A
// column is "dense" when its weight sum T lies in 1 .. 8192 (0 counts as 256) and its weights,
// those of a pixel read twice added together, fit 16 bits: they are laid out over Taps
// consecutive pixels from First, zero where no sample is taken. The other columns keep their
// lists; no kernel's lists give one, but nothing depends on it.
struct TIEHorizPlan {
  int32_t SourceWidth = 0;
  int32_t TargetWidth = 0;
  int32_t Taps = 0;                // multiple of 4; 0 when no column is dense
  std::vector<int32_t> First;      // first source pixel of a dense column, -1 for the others
  std::vector<int16_t> Weights;    // Taps weights per column (dense columns only)
  std::vector<float> Inverse;      // 1 / T of a dense column (see the quotient)
  std::vector<int32_t> Total;      // weight sum T, 0 replaced by 256
  std::vector<int32_t> ListStart;  // the other columns: items ListStart[x] .. ListStart[x + 1] - 1
  std::vector<int32_t> Offset;     // byte offset of the source pixel
  std::vector<int32_t> Weight;
};

TIEHorizPlan IEPlanHorizontal(const std::vector<TIEContributorList>& Lists, int32_t SourceWidth);

// Scratch of one thread for IEHorizRows24: the three channels of two rows as planes of 16-bit
// samples, each followed by zeros that the last columns' padding taps read.
class TIEHorizScratch {
public:
  explicit TIEHorizScratch(const TIEHorizPlan& Plan);
  int16_t* Plane(int32_t Index) { return FPlanes.data() + int64_t(Index) * FStride; }
  int64_t Stride() const { return FStride; }

private:
  int64_t FStride;
  std::vector<int16_t> FPlanes;
};

// One or two rows of three-byte pixels (blue, green, red): a source row holds
// Plan.SourceWidth pixels, its target row receives Plan.TargetWidth. Source1 null: one row.
// A weight sum of 0 counts as 256.
void IEHorizRows24(const uint8_t* Source0, const uint8_t* Source1, uint8_t* Target0, uint8_t* Target1,
                   const TIEHorizPlan& Plan, TIEHorizScratch& Scratch);

// One row of single bytes; a weight sum of 0 shifts the sum right by 8 bits.
void IEHorizRow8(const uint8_t* Source, uint8_t* Target, int32_t TargetWidth,
                 const std::vector<TIEContributorList>& Lists);

// One target row of the vertical pass over Samples bytes of the work rows (H rows of
// WorkRowLen bytes); a contributor row is clamped to 0 .. H-1, a weight sum of 0 shifts.
void IEVertRow(const uint8_t* Work, int64_t WorkRowLen, int32_t H, const TIEContributorList& List, uint8_t* Target,
               int32_t Samples);

// The bytes of a target row from its sums (weight x sample) and weight sum T, as IEVertRow
// forms them: divided by T truncating, clamped to 0 .. 255; shifted when T is 0.
void IEQuotientRow(const int32_t* Sums, int32_t T, uint8_t* Target, int32_t Samples);

}  // namespace imaging
