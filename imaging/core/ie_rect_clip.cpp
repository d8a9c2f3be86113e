#include "imaging/core/ie_rect_clip.h"

#include <algorithm>
#include <climits>

namespace imaging {

namespace {
// One axis of a copy: the first and one past the last offset i with s + i inside 0..sn-1 and
// d + i inside 0..dn-1, of the offsets 0..n-1.
bool ClipAxis(int64_t s, int64_t d, int64_t n, int64_t sn, int64_t dn, int32_t& so, int32_t& dso, int32_t& no) {
  if (n <= 0 || sn <= 0 || dn <= 0) return false;
  const int64_t lo = std::max({int64_t(0), -s, -d});
  const int64_t hi = std::min({n, sn - s, dn - d});
  if (hi <= lo) return false;
  so = int32_t(s + lo);
  dso = int32_t(d + lo);
  no = int32_t(hi - lo);
  return true;
}
}  // namespace

bool IEClipCopyRect(int64_t SrcX, int64_t SrcY, int64_t Width, int64_t Height, int64_t DstX, int64_t DstY,
                    int32_t SrcW, int32_t SrcH, int32_t DstW, int32_t DstH, TIECopyRect& Out) {
  TIECopyRect r;
  if (!ClipAxis(SrcX, DstX, Width, SrcW, DstW, r.SrcX, r.DstX, r.Width) ||
      !ClipAxis(SrcY, DstY, Height, SrcH, DstH, r.SrcY, r.DstY, r.Height))
    return false;
  Out = r;
  return true;
}

bool IEClipSpan(int64_t& A, int64_t& B, int64_t N) {
  A = std::max<int64_t>(A, 0);
  B = std::min<int64_t>(B, N - 1);
  return A <= B;
}

int32_t IESaturate32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace imaging
