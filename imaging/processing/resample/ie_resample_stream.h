// The vertical pass of the two-pass resamplers fed one intermediate row at a time. The
// intermediate image of a two-pass resampler is the target's width by the source's height:
// shrinking a tall picture's height while widening it (2 x 20000 to 20000 x 2) would hold
// gigabytes for kilobytes in and out. Fed in row order, each target row instead sums the rows
// it takes as they come (weight x sample, the integer sum the vertical pass forms) and is
// finished once its last row has come: only the target rows under way hold sums. The sums are
// 32-bit; a row whose weights could take them past that (a box over more than 2^31 / 255 rows)
// sums in 64 bits.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/processing/resample/ie_resample_kernel.h"

namespace imaging {

class TIEThreadPool;

class TIEVerticalStream {
public:
  // Lines: one contributor list per target row over H intermediate rows of Samples bytes (a
  // contributor row is clamped to 0 .. H - 1, as the vertical pass reads it).
  TIEVerticalStream(const std::vector<TIEContributorList>& Lines, int32_t H, int32_t Samples);

  // Intermediate rows First .. First + Count - 1, Rows[k] holding row First + k, taken in order
  // from row 0. With a pool the sums are shared out among its workers.
  void Add(int32_t First, int32_t Count, const uint8_t* const* Rows, TIEThreadPool* Pool);
  // The target rows whose rows have all come with the last Add, in increasing order.
  const std::vector<int32_t>& Finished() const { return FFinished; }
  // Target row Y's bytes (Y finished): each sum divided by the list's weight sum truncating,
  // clamped to 0 .. 255, or shifted right by 8 bits when the weights sum to 0. Threads may
  // write different rows at once.
  void Write(int32_t Y, uint8_t* Out) const;
  // Lets the finished rows' sums go (for the rows to come); call once they are written.
  void ReleaseFinished();

private:
  struct TEntry {
    int32_t Row;
    int32_t Weight;
  };
  struct TTargetRow {
    std::vector<TEntry> Entries;  // by row
    int32_t Total = 0;
    size_t Next = 0;  // first entry not yet added
    bool Wide = false;  // the sums are WideSums
    std::vector<int32_t> Sums;
    std::vector<int64_t> WideSums;
  };
  int32_t FSamples;
  std::vector<TTargetRow> FRows;
  std::vector<int32_t> FOrder;  // target rows by their first intermediate row
  size_t FNextOpen = 0;
  std::vector<int32_t> FOpen;
  std::vector<int32_t> FFinished;
  std::vector<std::vector<int32_t>> FSpare;
};

}  // namespace imaging
