// The image container, selection masks, lists and byte array driven by the fuzzer's bytes:
// each step picks a public call and its arguments, coordinates, sizes and counts taken from a
// table of extremes (0, +-1, +-2^15, +-2^31 - 1, -2^31, sizes about the memory budget) or as
// they come, over bitmaps of every pixel format in memory, in a temporary file and in GUI
// bitmaps (two wrappers may share one), their alpha channels included. After each call the
// target checks what a caller relies on: the rectangle routines move exactly the pixels whose
// source and target lie inside their images, write nothing outside the destination's part of
// the rectangle and leave their source as it was; a translated mask keeps its pixels; the byte
// array and the lists hold what was put in them. Images that cannot be made are among the
// actions: a step may have one of its image allocations refused (IEFailImageAllocation), as the
// memory or the budget refuses one, and conversions, copies, size changes and the processing
// operations then either give their result or say they failed (a False result, EOutOfMemory)
// with the image as it was. Everything else is for the sanitizers.
//
// Input: a sequence of steps, each an operation byte followed by its arguments. A number is one
// selector byte: below the table's size it picks a table entry, 255 takes the next four bytes
// (little-endian), any other value v stands for v - 160 (small coordinates). Operation bytes
// from 240 on are the refusal (240: the next step's Nth image allocation is refused), the
// conversion (241) and the processing operations (242); below 240 the byte modulo 16 picks one
// of the others.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_files.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_file_buffer.h"
#include "imaging/core/ie_lists.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_mask.h"
#include "imaging/core/ie_memory.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/processing/ie_proc.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/canvas.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"

using namespace imaging;

namespace {

// Pictures are held to this many bytes (the budget of a load, open for the whole run), so that
// sizes about it are tried without a step filling memory; what is made outside the budget (GUI
// bitmaps, masks) is held to this many pixels.
constexpr int64_t kBudget = 65536;
constexpr int64_t kPixels = 16384;

constexpr int32_t kTable[] = {0,         1,          -1,         2,         -2,         3,          7,
                              8,         15,         16,         31,        32,         127,        128,
                              129,       255,        256,        16384,     16385,      32767,      32768,
                              -32768,    -32769,     65535,      65536,     -65536,     1000000000, -1000000000,
                              INT32_MAX, INT32_MAX - 1, INT32_MIN, INT32_MIN + 1, 2147483547, 536870913, 8192};
constexpr int32_t kTableSize = int32_t(sizeof(kTable) / sizeof(kTable[0]));

const TIEPixelFormat kFormats[] = {ie1g, ie8p, ie8g, ie16g, ie24RGB, ie32f, ieCMYK, ieRGB48, ieCIELab, ie32RGB};

struct TReader {
  const uint8_t* P;
  size_t N;
  bool Empty() const { return N == 0; }
  uint8_t Byte() {
    if (!N) return 0;
    --N;
    return *P++;
  }
  int32_t Int() {
    const uint8_t s = Byte();
    if (s < kTableSize) return kTable[s];
    if (s == 255) {
      uint32_t v = 0;
      for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
      return int32_t(v);
    }
    return int32_t(s) - 160;
  }
  bool Bool() { return Byte() & 1; }
  template <class T, size_t K>
  T Pick(const T (&a)[K]) {
    return a[Byte() % K];
  }
};

// ---- pixels -------------------------------------------------------------------------------

// The pixel bytes of every row (no padding), and the size and format they were read at.
struct TShot {
  int32_t W = 0, H = 0;
  TIEPixelFormat Pf = ieNull;
  int32_t Row = 0;  // bytes of pixels a row
  std::vector<uint8_t> Bytes;
  bool operator==(const TShot& o) const { return W == o.W && H == o.H && Pf == o.Pf && Bytes == o.Bytes; }
};

int32_t Bpp(TIEPixelFormat pf) { return pf == ie1g || pf == ieNull ? 0 : IEPixelFormatBits[pf] / 8; }

TShot Shot(TIEBitmap& b) {
  TShot s;
  s.W = b.Width();
  s.H = b.Height();
  s.Pf = b.PixelFormat();
  if (b.IsEmpty() || s.Pf == ieNull) return s;
  s.Row = IEBitmapRowLen(s.W, IEPixelFormatBits[s.Pf], 8);
  s.Bytes.resize(size_t(s.Row) * size_t(s.H));
  for (int32_t y = 0; y < s.H; ++y)
    std::memcpy(s.Bytes.data() + size_t(y) * s.Row, b.ScanLine(y), size_t(s.Row));
  b.FlushMappedRows();
  return s;
}

// One pixel as a number: the bit of ie1g, else its bytes.
uint64_t At(const TShot& s, int64_t x, int64_t y) {
  const uint8_t* row = s.Bytes.data() + size_t(y) * size_t(s.Row);
  if (s.Pf == ie1g) return (row[x >> 3] >> (7 - (x & 7))) & 1;
  uint64_t v = 0;
  const int32_t n = Bpp(s.Pf);
  for (int32_t k = 0; k < n; ++k) v |= uint64_t(row[x * n + k]) << (8 * k);
  return v;
}

bool Inside(int64_t v, int64_t n) { return v >= 0 && v < n; }

[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

// A deterministic picture: every byte of every row from the seed and its place.
void Paint(TIEBitmap& b, uint8_t seed) {
  if (b.IsEmpty()) return;
  const int32_t h = b.Height(), len = b.RowLen();
  for (int32_t y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(b.ScanLine(y));
    for (int32_t i = 0; i < len; ++i) row[i] = uint8_t(seed * 31 + y * 7 + i * 13);
  }
  b.FlushMappedRows();
  b.Full = false;
}

// ---- state --------------------------------------------------------------------------------

struct TState {
  std::unique_ptr<TIEBitmap> Img[3];
  std::unique_ptr<platform::TBitmap> Gui[2];
  TIEMask Mask[2];
  std::unique_ptr<TIEByteArray> Bytes;
  std::vector<uint8_t> BytesModel;  // what the array's first bytes must hold
  std::unique_ptr<TIEList> List;
  std::vector<uint8_t> ListModel;  // item bytes of the items known
  int32_t ListKnown = 0;
};

// An image of the state, or the alpha channel of one (made when missing); null for an alpha
// image's alpha.
TIEBitmap* Select(TState& s, uint8_t v) {
  TIEBitmap* img = s.Img[v % 3].get();
  if ((v / 3) % 2 == 0) return img;
  return img->GetAlphaChannel();
}

bool SameRows(TIEBitmap& a, TIEBitmap& b) {
  return &a == &b || (a.StorageKey() && a.StorageKey() == b.StorageKey());
}

// A is B's alpha channel.
bool AlphaOf(TIEBitmap& a, TIEBitmap& b) { return b.HasAlphaChannel() && b.GetAlphaChannel() == &a; }

// Every alpha channel fitted to its image, as its first reader would, so that the checks'
// own reading of them changes nothing after the pictures are taken.
void Settle(TState& s) {
  for (auto& img : s.Img)
    if (img->HasAlphaChannel()) img->GetAlphaChannel();
}

// Writing one may change the other: the same rows, or one is the other's alpha channel.
bool Related(TIEBitmap& a, TIEBitmap& b) { return SameRows(a, b) || AlphaOf(a, b) || AlphaOf(b, a); }

// ---- operations ---------------------------------------------------------------------------

void DoAllocate(TState& s, TReader& r) {
  TIEBitmap& b = *s.Img[r.Byte() % 3];
  const uint8_t where = r.Byte() % 3;
  const TIEPixelFormat pf = r.Pick(kFormats);
  const int32_t w = r.Int(), h = r.Int();
  b.FileThreshold = where == 1 ? 0 : INT64_MAX;
  // An image with pixels that cannot move keeps them where they are.
  if (!b.SetLocation(where == 2 ? ieTBitmap : where == 1 ? ieFile : ieMemory) && b.IsEmpty())
    Fail("SetLocation refused an image without pixels");
  if (b.Allocate(w, h, pf)) {
    if (b.Width() != w || b.Height() != h) Fail("allocated size");
    if (IEPictureBytes(w, h, IEPixelFormatBits[pf]) > kBudget) Fail("allocation over the budget");
  }
}

void DoCopyRect(TState& s, TReader& r) {
  Settle(s);
  TIEBitmap* src = Select(s, r.Byte());
  TIEBitmap* dst = Select(s, r.Byte());
  const int32_t sx = r.Int(), sy = r.Int(), w = r.Int(), h = r.Int(), dx = r.Int(), dy = r.Int();
  if (!src || !dst) return;
  const TShot S = Shot(*src), D = Shot(*dst);
  const bool shared = Related(*src, *dst);
  src->CopyRectTo(dst, sx, sy, w, h, dx, dy);
  const TShot A = Shot(*dst);
  if (A.W != D.W || A.H != D.H || A.Pf != D.Pf) Fail("CopyRectTo changed the destination's size");
  if (!shared && !(Shot(*src) == S)) Fail("CopyRectTo changed its source");
  if (D.Bytes.empty()) return;
  // What each pixel must hold: copied where both ends lie inside, as it was elsewhere. A source
  // given a size while it had no pixels has none to copy.
  const bool bits = S.Pf == ie1g && D.Pf == ie1g, to24 = S.Pf == ie1g && D.Pf == ie24RGB;
  const bool bytes = S.Pf == D.Pf && Bpp(S.Pf) > 0;
  if (S.Bytes.empty()) {
    if (!(A == D)) Fail("CopyRectTo copied from an image without pixels");
    return;
  }
  for (int32_t y = 0; y < D.H; ++y)
    for (int32_t x = 0; x < D.W; ++x) {
      const int64_t i = int64_t(x) - dx, j = int64_t(y) - dy;
      uint64_t want = At(D, x, y);
      if ((bits || to24 || bytes) && i >= 0 && i < w && j >= 0 && j < h && Inside(sx + i, S.W) && Inside(sy + j, S.H)) {
        want = At(S, sx + i, sy + j);
        if (to24) want = want ? 0xFFFFFF : 0;
      }
      if (At(A, x, y) != want) Fail("CopyRectTo pixel");
    }
}

void DoMergeAlpha(TState& s, TReader& r) {
  Settle(s);
  TIEBitmap* src = Select(s, r.Byte());
  TIEBitmap* dst = Select(s, r.Byte());
  const int32_t sx = r.Int(), sy = r.Int(), w = r.Int(), h = r.Int(), dx = r.Int(), dy = r.Int();
  if (!src || !dst) return;
  TIEBitmap* sa = src->IsAlpha ? src : src->GetAlphaChannel();
  TIEBitmap* da = dst->IsAlpha ? dst : dst->GetAlphaChannel();
  if (!sa || !da) return;
  const TShot S = Shot(*sa), D = Shot(*da);
  src->MergeAlphaRectTo(dst, sx, sy, w, h, dx, dy);
  const TShot A = Shot(*da);
  if (!Related(*sa, *da) && !(Shot(*sa) == S)) Fail("MergeAlphaRectTo changed its source");
  if (D.Bytes.empty() || !(A.W == D.W && A.H == D.H)) return;
  const bool merges = S.Pf == ie8g && D.Pf == ie8g && !S.Bytes.empty();
  for (int32_t y = 0; y < D.H; ++y)
    for (int32_t x = 0; x < D.W; ++x) {
      const int64_t i = int64_t(x) - dx, j = int64_t(y) - dy;
      uint64_t want = At(D, x, y);
      if (merges && i >= 0 && i < w && j >= 0 && j < h && Inside(sx + i, S.W) && Inside(sy + j, S.H))
        want = std::max(want, At(S, sx + i, sy + j));
      if (At(A, x, y) != want) Fail("MergeAlphaRectTo pixel");
    }
}

void DoMoveRect(TState& s, TReader& r) {
  Settle(s);
  TIEBitmap* b = Select(s, r.Byte());
  const int32_t x1 = r.Int(), y1 = r.Int(), x2 = r.Int(), y2 = r.Int(), dx = r.Int(), dy = r.Int();
  const bool fill = r.Bool();
  if (!b) return;
  const TShot B = Shot(*b);
  if (!b->MoveRect(x1, y1, x2, y2, dx, dy, fill, 0)) {
    // Its work image refused: nothing moved.
    if (!(Shot(*b) == B)) Fail("a refused MoveRect changed the image");
    return;
  }
  const TShot A = Shot(*b);
  if (A.W != B.W || A.H != B.H) Fail("MoveRect changed the size");
  if (B.Bytes.empty()) return;
  auto in = [&](int64_t x, int64_t y) { return x >= x1 && x <= x2 && y >= y1 && y <= y2; };
  const int64_t mx = int64_t(dx) - x1, my = int64_t(dy) - y1;
  for (int32_t y = 0; y < B.H; ++y)
    for (int32_t x = 0; x < B.W; ++x) {
      const int64_t fx = x - mx, fy = y - my;
      if (in(fx, fy) && Inside(fx, B.W) && Inside(fy, B.H)) {
        if (At(A, x, y) != At(B, fx, fy)) Fail("MoveRect moved pixel");
      } else if (!in(x, y) && At(A, x, y) != At(B, x, y)) {
        Fail("MoveRect wrote outside its rectangles");
      }
    }
}

// Pixels and alpha of Dest outside the inclusive rectangle are as they were (an alpha the call
// made is opaque there).
void CheckOutside(const TShot& Before, const TShot& After, const TShot& AlphaBefore, const TShot& AlphaAfter,
                  int64_t x1, int64_t y1, int64_t x2, int64_t y2, const char* what) {
  if (Before.Bytes.empty()) return;
  if (!(After.W == Before.W && After.H == Before.H && After.Pf == Before.Pf)) Fail(what);
  for (int32_t y = 0; y < Before.H; ++y)
    for (int32_t x = 0; x < Before.W; ++x) {
      if (x >= x1 && x <= x2 && y >= y1 && y <= y2) continue;
      if (At(After, x, y) != At(Before, x, y)) Fail(what);
      if (!AlphaAfter.Bytes.empty() && AlphaAfter.W == Before.W && AlphaAfter.H == Before.H) {
        const uint64_t was = AlphaBefore.Bytes.empty() ? 255 : At(AlphaBefore, x, y);
        if (At(AlphaAfter, x, y) != was) Fail(what);
      }
    }
}

TShot AlphaShot(TIEBitmap& b) {
  if (b.IsAlpha || !b.HasAlphaChannel()) return TShot();
  return Shot(*b.GetAlphaChannel());
}

// What a call that failed must have left: the pixels, the format, the size and the alpha channel.
struct TKept {
  TShot Pixels, Alpha;
  bool HasAlpha = false;
  bool operator==(const TKept& o) const { return Pixels == o.Pixels && Alpha == o.Alpha && HasAlpha == o.HasAlpha; }
};
TKept Kept(TIEBitmap& b) {
  TKept t;
  t.HasAlpha = b.HasAlphaChannel();
  t.Pixels = Shot(b);
  t.Alpha = AlphaShot(b);
  return t;
}

const TResampleFilter kFilters[] = {rfNone, rfTriangle, rfHermite, rfBell, rfBSpline, rfLanczos3, rfMitchell,
                                    rfNearest, rfLinear, rfFastLinear, rfBilinear, rfBicubic, rfProjectBW,
                                    rfProjectWB, TResampleFilter(200)};

void DoCopyWithAlpha(TState& s, TReader& r) {
  Settle(s);
  TIEBitmap* src = Select(s, r.Byte());
  TIEBitmap* dst = Select(s, r.Byte());
  const int32_t dx = r.Int(), dy = r.Int(), op = r.Int();
  const TResampleFilter f = r.Pick(kFilters);
  const int32_t sx = r.Int(), sy = r.Int(), sw = r.Int(), sh = r.Int(), dw = r.Int(), dh = r.Int();
  if (!src || !dst) return;
  const TShot S = Shot(*src), SA = AlphaShot(*src), D = Shot(*dst), DA = AlphaShot(*dst);
  const bool related = Related(*src, *dst) || (src->HasAlphaChannel() && dst->HasAlphaChannel() &&
                                               Related(*src->GetAlphaChannel(), *dst->GetAlphaChannel()));
  src->CopyRectWithAlphaTo(dst, dx, dy, op, f, sx, sy, sw, sh, dw, dh);
  if (!related && (!(Shot(*src) == S) || !(AlphaShot(*src) == SA))) Fail("CopyRectWithAlphaTo changed its source");
  if (dw <= 0 || dh <= 0) {
    if (!(Shot(*dst) == D)) Fail("CopyRectWithAlphaTo drew an empty rectangle");
    return;
  }
  CheckOutside(D, Shot(*dst), DA, AlphaShot(*dst), dx, dy, int64_t(dx) + dw - 1, int64_t(dy) + dh - 1,
               "CopyRectWithAlphaTo wrote outside its rectangle");
}

void DoStretch(TState& s, TReader& r) {
  Settle(s);
  TIEBitmap* src = Select(s, r.Byte());
  TIEBitmap* dst = Select(s, r.Byte());
  const bool clip = r.Bool();
  int32_t c[4];
  for (int32_t& v : c) v = r.Int();
  const int32_t dx = r.Int(), dy = r.Int(), dw = r.Int(), dh = r.Int(), sx = r.Int(), sy = r.Int(), sw = r.Int(),
                sh = r.Int();
  const bool alpha = r.Bool(), reuse = r.Bool();
  const int32_t op = r.Int(), operation = r.Byte() % 44;
  const TResampleFilter f = r.Pick(kFilters);
  if (!src || !dst) return;
  const TShot S = Shot(*src), SA = AlphaShot(*src), D = Shot(*dst), DA = AlphaShot(*dst);
  const bool related = Related(*src, *dst);
  src->StretchRectTo(dst, clip ? c : nullptr, dx, dy, dw, dh, sx, sy, sw, sh, alpha, reuse, op, f, operation);
  if (!related && (!(Shot(*src) == S) || !(AlphaShot(*src) == SA))) Fail("StretchRectTo changed its source");
  if (related || dw <= 0 || dh <= 0) return;
  int64_t x1 = dx, y1 = dy, x2 = int64_t(dx) + dw - 1, y2 = int64_t(dy) + dh - 1;
  if (clip) {
    x1 = std::max<int64_t>(x1, c[0]);
    y1 = std::max<int64_t>(y1, c[1]);
    x2 = std::min<int64_t>(x2, c[2]);
    y2 = std::min<int64_t>(y2, c[3]);
  }
  // The drawing writes pixels only; the destination's alpha is the caller's.
  CheckOutside(D, Shot(*dst), TShot(), TShot(), x1, y1, x2, y2, "StretchRectTo wrote outside its rectangle");
}

void DoFillRect(TState& s, TReader& r) {
  Settle(s);
  TIEBitmap* b = Select(s, r.Byte());
  const int32_t x1 = r.Int(), y1 = r.Int(), x2 = r.Int(), y2 = r.Int(), v = r.Int();
  if (!b) return;
  const TShot B = Shot(*b);
  b->FillRect(x1, y1, x2, y2, v);
  CheckOutside(B, Shot(*b), TShot(), TShot(), x1, y1, x2, y2, "FillRect wrote outside its rectangle");
}

void DoSizes(TState& s, TReader& r) {
  TIEBitmap* b = Select(s, r.Byte());
  const uint8_t what = r.Byte() % 6;
  const int32_t a = r.Int(), c = r.Int(), bg = r.Int(), fill = r.Int();
  const int32_t ha = r.Byte() % 4, va = r.Byte() % 4;
  if (!b) return;
  Settle(s);
  // A change refused (a size of no image, storage that cannot be made) leaves the image as it was;
  // a GUI-library bitmap the image wraps follows its own rules.
  const TKept before = Kept(*b);
  const bool gui = b->Location() == ieTBitmap;
  bool done = true;
  switch (what) {
    case 0: done = b->SetWidth(a); break;
    case 1: done = b->SetHeight(a); break;
    case 2: done = b->ResizeCanvas(a, c, bg, fill, ha, va); break;
    case 3:
      // The alignment stays with the image for later sizes: one of millions of bits makes
      // rows of megabytes that go to a temporary file, slow but sound. None, a few bytes and
      // 2^31 - 1 (refused: rows that no 32 bits count) are tried.
      if (a <= 4096 || a == INT32_MAX) done = b->SetRowAlignment(a);
      break;
    case 4: done = b->SetLocation(TIELocation(uint32_t(a) % 3)); break;
    default: done = b->SetPixelFormat(kFormats[uint32_t(a) % 10]); break;
  }
  if (!done && !gui && !(Kept(*b) == before)) Fail("a refused size, location or format changed the image");
  // An empty image takes the size fields alone (no rows): only pixels count against the budget.
  if (!b->IsEmpty() && IEPictureBytes(b->Width(), b->Height(), b->BitCount()) > kBudget)
    Fail("a size over the budget");
}

void DoAssign(TState& s, TReader& r) {
  Settle(s);
  const uint8_t kind = r.Byte() % 5;
  TIEBitmap* dst = Select(s, r.Byte());
  TIEBitmap* src = Select(s, r.Byte());
  if (!dst || !src) return;
  const TShot S = Shot(*src);
  // A copy that cannot be made leaves the destination as it was (a GUI-library bitmap excepted:
  // one its own allocation refuses goes empty).
  const TKept before = Kept(*dst);
  const bool gui = dst->Location() == ieTBitmap;
  bool done = true;
  switch (kind) {
    case 0: done = dst->Assign(src); break;
    case 1: done = dst->AssignImage(src); break;
    case 2: src->MoveStorageTo(*dst); return;
    case 3: {
      // The destination takes its own alpha channel, or its alpha the image.
      if (dst->IsAlpha) return;
      // Asking for the channel makes one where there was none: what must be kept is taken after.
      TIEBitmap* a = dst->GetAlphaChannel();
      const TKept had = Kept(*dst);
      const bool toImage = r.Bool();
      // The one assigned to may be the channel, in a GUI-library bitmap of its own.
      const bool guiTarget = (toImage ? dst : a)->Location() == ieTBitmap;
      if (toImage)
        done = dst->Assign(a);
      else
        done = a->AssignImage(dst);
      if (!done && !guiTarget && !(Kept(*dst) == had)) Fail("a refused assignment from an own part changed the image");
      return;
    }
    default: {
      // A new alpha channel of any size and format handed in; the old one goes.
      if (dst->IsAlpha) return;
      std::unique_ptr<TIEBitmap> old(dst->HasAlphaChannel() ? dst->GetAlphaChannel() : nullptr);
      auto a = std::make_unique<TIEBitmap>();
      if (a->Allocate(std::clamp(src->Width(), 0, 64), std::clamp(src->Height(), 0, 64), src->PixelFormat()))
        Paint(*a, 3);
      dst->SetAlphaChannelRef(a.release());
      return;
    }
  }
  if (!done) {
    if (!gui && !(Kept(*dst) == before)) Fail("a refused assignment changed the image");
    return;
  }
  // An assignment from a part of this image, or from rows it shares, gives the source's pixels.
  if (S.Bytes.empty() || dst->IsEmpty() || dst->Location() == ieTBitmap) return;
  if (!(Shot(*dst) == S)) Fail(kind == 0 ? "Assign did not copy the pixels" : "AssignImage did not copy the pixels");
}

void DoAlpha(TState& s, TReader& r) {
  TIEBitmap& b = *s.Img[r.Byte() % 3];
  const uint8_t what = r.Byte() % 4;
  const int32_t v = r.Int();
  if (b.IsAlpha) return;
  switch (what) {
    case 0:
      if (TIEBitmap* a = b.GetAlphaChannel()) Paint(*a, uint8_t(v));
      break;
    case 1: b.RemoveAlphaChannel(true, v); break;
    case 2: b.RemoveAlphaChannel(false, v); break;
    default: {
      // The readers: every alpha byte of every pixel.
      const int32_t w = b.Width(), h = b.Height();
      if (w <= 0 || h <= 0) return;
      for (int32_t y = 0; y < h; y += std::max(1, h / 7))
        for (int32_t x = 0; x < w; x += std::max(1, w / 7)) b.GetAlphaValue(x, y);
      break;
    }
  }
}

void DoRaw(TState& s, TReader& r) {
  Settle(s);
  TIEBitmap* src = Select(s, r.Byte());
  TIEBitmap* dst = Select(s, r.Byte());
  if (!src || !dst || src->IsEmpty()) return;
  platform::TMemoryStream m;
  src->SaveRawToStream(nullptr, &m);
  m.SetPosition(0);
  const TShot S = Shot(*src);
  // The load may free the source (the destination's own alpha channel): it is not read after.
  if (dst->LoadRawFromStream(nullptr, &m) && dst->Location() != ieTBitmap && !(Shot(*dst) == S))
    Fail("raw stream round trip");
}

// A pixel format asked of an image or its alpha channel: done, or refused with the image as it was.
void DoConvert(TState& s, TReader& r) {
  TIEBitmap* b = Select(s, r.Byte());
  const TIEPixelFormat pf = r.Pick(kFormats);
  if (!b) return;
  Settle(s);
  const TKept before = Kept(*b);
  const bool gui = b->Location() == ieTBitmap;
  if (b->ConvertToPixelFormat(pf)) {
    if (!gui && !b->IsEmpty() && b->PixelFormat() != pf) Fail("a conversion reported done gave another format");
    // The channel of an image without pixels has none either: only its recorded format may follow.
    if (!gui && before.HasAlpha && !before.Pixels.Bytes.empty() && !(AlphaShot(*b) == before.Alpha))
      Fail("a conversion changed the alpha channel");
  } else if (!gui && !(Kept(*b) == before)) {
    Fail("a refused conversion changed the image");
  }
}

// The processing operations on an image (never an alpha channel): done, or EOutOfMemory with the
// image as it was. Sizes are small; the budget of the run refuses what passes it.
void DoProcess(TState& s, TReader& r) {
  TIEBitmap& b = *s.Img[r.Byte() % 3];
  const uint8_t what = r.Byte() % 10;
  const int32_t a = r.Byte() % 40, c = r.Byte() % 40;
  const TResampleFilter f = r.Pick(kFilters);
  if (b.IsAlpha) return;
  Settle(s);
  const TKept before = Kept(b);
  const bool gui = b.Location() == ieTBitmap;
  TVoradIrProc p(nullptr);
  p.SetAttachedIEBitmap(&b);
  p.AutoUndo = (what & 1) != 0 || what == 8;
  try {
    switch (what) {
      case 0:
      case 1: p.Resample(a - 1, c - 1, f); break;
      case 2: p.Flip(uint8_t(a & 1)); break;
      case 3: p.Rotate(double(a * 15 - 30), (c & 1) != 0, uint8_t(c % 3), 0x123456); break;
      case 4: p.Crop(a - 5, c - 5, a + c, c * 2); break;
      case 5: p.ImageResize(a + 1, c + 1, uint8_t(a % 3), uint8_t(c % 3), c * 7); break;
      case 6: p.ConvertTo(a % 20, (c & 1) != 0); break;
      case 7: p.ConvertToGray(); break;
      case 8: {
        // A flip saved for undo, then undone: the picture as it was, whatever was refused.
        p.Flip(1);
        // An image under 2 pixels a side, or without pixels, keeps no undo entry.
        if (!p.CanUndo()) break;
        p.Undo();
        if (!gui && !(Kept(b) == before)) Fail("an undo did not give the picture back");
        break;
      }
      default: p.Rotate(double(a * 90), false, 0, 0); break;
    }
  } catch (const platform::EOutOfMemory&) {
    // The colour operations convert the image to 24-bit colour first; that step stays when the
    // operation then fails (the undo entry is saved after it): the same size and alpha channel.
    const TKept k = Kept(b);
    const bool gated = (what == 6 || what == 7) && k.Pixels.Pf == ie24RGB && k.Pixels.W == before.Pixels.W &&
                       k.Pixels.H == before.Pixels.H && k.HasAlpha == before.HasAlpha && k.Alpha == before.Alpha;
    if (!gui && !(k == before) && !gated) Fail("an operation that raised changed the image");
  }
}

void DoGui(TState& s, TReader& r) {
  const uint8_t what = r.Byte() % 3;
  platform::TBitmap& g = *s.Gui[r.Byte() % 2];
  TIEBitmap& b = *s.Img[r.Byte() % 3];
  const int32_t w = r.Int(), h = r.Int();
  const uint8_t pf = r.Byte();
  switch (what) {
    case 0:
      if (w >= 0 && h >= 0 && int64_t(w) * h <= kPixels) {
        try {
          g.SetPixelFormat(pf & 1 ? platform::TPixelFormat::pf24bit : pf & 2 ? platform::TPixelFormat::pf8bit
                                                                               : platform::TPixelFormat::pf1bit);
          g.SetSize(w, h);
        } catch (const platform::Exception&) {
        }
      }
      break;
    case 1: b.WrapTBitmap(&g, pf & 1); break;
    default: {
      // Readers that go through the rows after the bitmap may have changed behind the image.
      b.SyncFull();
      b.IsAllZero();
      b.IsGrayScale();
      b.Fill(double(w));
      break;
    }
  }
}

void DoMask(TState& s, TReader& r) {
  TIEMask& m = s.Mask[r.Byte() % 2];
  const uint8_t what = r.Byte() % 9;
  const int32_t a = r.Int(), b = r.Int(), c = r.Int(), d = r.Int();
  switch (what) {
    case 0:
      if (int64_t(a) * b <= kPixels) m.AllocateBits(a, b, c & 1 ? 8 : 1);
      break;
    case 1: m.SetPixel(a, b, c); break;
    case 2: m.FillSpan(a, b, c, d); break;
    case 3: m.Fill(a); break;
    case 4: {
      TIEMaskPoint pts[6];
      const int32_t n = 3 + (a & 3);
      for (int32_t i = 0; i < n; ++i) pts[i] = TIEMaskPoint{r.Int(), r.Int()};
      if (b & 1)
        m.AddPolygons(c, pts, n);
      else
        m.FillPolygon(c, pts, n);
      break;
    }
    case 5: {
      // The pixels of the box move (all of them when the box is empty: it is found first);
      // without crop none is lost, and the move keeps its direction.
      const bool crop = c & 1, whole = m.IsEmpty();
      const bool boxOk = whole || (m.x1 >= 0 && m.y1 >= 0 && m.x2 < m.Width() && m.y2 < m.Height());
      int64_t total = 0, boxed = 0;
      for (int32_t y = 0; y < m.Height(); ++y)
        for (int32_t x = 0; x < m.Width(); ++x) {
          const bool set = m.IsPixelSet(x, y);
          total += set;
          boxed += set && (whole || (x >= m.x1 && x <= m.x2 && y >= m.y1 && y <= m.y2));
        }
      int32_t dx = a, dy = b;
      m.Translate(dx, dy, crop);
      int64_t after = 0;
      for (int32_t y = 0; y < m.Height(); ++y)
        for (int32_t x = 0; x < m.Width(); ++x) after += m.IsPixelSet(x, y);
      if (crop && (dx != a || dy != b)) Fail("Translate with crop changed the displacement");
      if ((crop ? a == 0 && b == 0 : dx == 0 && dy == 0) || !boxOk) {
        if (after > total) Fail("Translate added pixels");
        break;
      }
      if (after > boxed) Fail("Translate added pixels");
      if (!crop && after != boxed) Fail("Translate without crop lost pixels");
      if (!crop && ((dx != 0 && (a >= 0) != (dx >= 0)) || (dy != 0 && (b >= 0) != (dy >= 0))))
        Fail("Translate went the wrong way");
      break;
    }
    case 6:
      if (int64_t(a) * b <= kPixels) m.Resize(a, b);
      break;
    case 7: {
      TIEBitmap* src = Select(s, uint8_t(c));
      TIEBitmap* dst = Select(s, uint8_t(d));
      if (!src || !dst) return;
      Settle(s);
      const TShot S = Shot(*src), SA = AlphaShot(*src);
      const bool related = Related(*src, *dst) || (src->HasAlphaChannel() && dst->HasAlphaChannel() &&
                                                   Related(*src->GetAlphaChannel(), *dst->GetAlphaChannel()));
      m.CopyThroughMask(*src, *dst, a & 1, a & 2, a & 4);
      if (!related && (!(Shot(*src) == S) || !(AlphaShot(*src) == SA))) Fail("CopyThroughMask changed its source");
      break;
    }
    default: {
      // Painting at a displayed size chosen by the caller.
      platform::TBitmap& g = *s.Gui[uint32_t(a) % 2];
      const int32_t e = r.Int(), f = r.Int(), w = r.Int(), h = r.Int();
      if (g.PixelFormat() == platform::TPixelFormat::pf24bit && !g.Empty())
        m.ShadeUnselected(g, a, b, 0x336699, int32_t(uint32_t(c) % 257) - 1, d, e, f, w, h, r.Int());
      platform::TRect out{};
      if (!g.Empty()) m.DrawOutline(*g.Canvas(), a, b, &out, 0xFF, 0xFF00, c, d, e, f, w, h, r.Int());
      break;
    }
  }
}

void DoBytes(TState& s, TReader& r) {
  const uint8_t what = r.Byte() % 4;
  const int32_t n = r.Int();
  TIEByteArray& a = *s.Bytes;
  const int32_t count = a.Count();
  try {
    switch (what) {
      case 0:
        a.SetSize(n);
        s.BytesModel.resize(size_t(std::min<int64_t>(s.BytesModel.size(), std::max(n, 0))));
        break;
      case 1:
        a.AppendByte(uint8_t(n));
        if (s.BytesModel.size() == size_t(count)) s.BytesModel.push_back(uint8_t(n));
        break;
      case 2: {
        std::string data(size_t(uint32_t(n) % 300), char(n));
        platform::TStringStream in(data);
        const int32_t got = a.AppendFromStream(in, n);
        if (got < 0 || got > std::max(n, 0) || a.Count() != count + got) Fail("AppendFromStream count");
        if (s.BytesModel.size() == size_t(count)) s.BytesModel.insert(s.BytesModel.end(), data.begin(), data.begin() + got);
        break;
      }
      default:
        s.Bytes = std::make_unique<TIEByteArray>(std::clamp(n, -16, 1 << 16));
        s.BytesModel.clear();
        return;
    }
  } catch (const platform::EOutOfMemory&) {
    if (a.Count() != count) Fail("byte array changed by a refused size");
  }
  if (a.Count() < 0 || a.Count() > a.Capacity() || s.BytesModel.size() > size_t(a.Count())) Fail("byte array count");
  if (!s.BytesModel.empty() && std::memcmp(a.Data(), s.BytesModel.data(), s.BytesModel.size()) != 0)
    Fail("byte array lost its bytes");
}

void DoList(TState& s, TReader& r) {
  const uint8_t what = r.Byte() % 5;
  const int32_t n = r.Int();
  TIEList& l = *s.List;
  const int32_t count = l.Count(), size = l.ItemSize();
  try {
    switch (what) {
      case 0:
        l.SetCount(n);
        s.ListKnown = std::min(s.ListKnown, std::max(n, 0));
        break;
      case 1: {
        std::vector<uint8_t> item(static_cast<size_t>(size), static_cast<uint8_t>(n));
        const int32_t i = l.Add(item.data());
        if (i != count) Fail("Add index");
        if (s.ListKnown == count) {
          s.ListModel.resize(size_t(count) * size);
          s.ListModel.insert(s.ListModel.end(), item.begin(), item.end());
          ++s.ListKnown;
        }
        break;
      }
      case 2:
        l.Delete(n);
        if (n >= 0 && n < count) {
          if (n < s.ListKnown) {
            s.ListModel.erase(s.ListModel.begin() + int64_t(n) * size, s.ListModel.begin() + int64_t(n + 1) * size);
            --s.ListKnown;
          } else {
            s.ListKnown = std::min(s.ListKnown, n);
          }
        }
        break;
      case 3: {
        auto copy = TIEList::Create<TIERecordList>(size);
        copy->Assign(&l);
        if (copy->Count() != l.Count() ||
            (int64_t(l.Count()) * size > 0 &&
             std::memcmp(copy->GetItem(0), l.GetItem(0), size_t(int64_t(l.Count()) * size)) != 0))
          Fail("list Assign");
        break;
      }
      default:
        s.List = TIEList::Create<TIERecordList>(std::clamp(n, -4, 64));
        s.ListModel.clear();
        s.ListKnown = 0;
        return;
    }
  } catch (const platform::EOutOfMemory&) {
    if (l.Count() != count) Fail("list changed by a refused count");
  }
  if (l.Count() < 0 || l.Count() > l.Capacity()) Fail("list count");
  s.ListKnown = std::min(s.ListKnown, l.Count());
  s.ListModel.resize(size_t(s.ListKnown) * size);
  if (s.ListKnown > 0 && size > 0 && std::memcmp(l.GetItem(0), s.ListModel.data(), s.ListModel.size()) != 0)
    Fail("list lost its items");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const bool once = [] {
    IETempDirectory = FuzzFolder();
    IESetLoadBudget(kBudget);
    IESetAllocationLimit(int64_t(4) << 20);
    return true;
  }();
  (void)once;
  // Every picture made during the run is held to the budget, as in a load.
  TIELoadBudgetScope budget;
  TState s;
  for (auto& img : s.Img) img = std::make_unique<TIEBitmap>();
  for (auto& g : s.Gui) {
    g = std::make_unique<platform::TBitmap>();
    g->SetPixelFormat(platform::TPixelFormat::pf24bit);
    g->SetSize(9, 7);
  }
  s.Bytes = std::make_unique<TIEByteArray>(16);
  s.List = TIEList::Create<TIERecordList>(6);
  TReader r{Data, Size};
  int64_t refuse = 0;
  for (int step = 0; step < 48 && !r.Empty(); ++step) {
    const uint8_t op = r.Byte();
    if (op == 240) {
      refuse = 1 + r.Byte() % 8;
      continue;
    }
    // The step armed before it has its Nth image allocation refused.
    struct TRefusal {
      explicit TRefusal(int64_t N) { IEFailImageAllocation(N); }
      ~TRefusal() { IEFailImageAllocation(0); }
    } refusal(std::exchange(refuse, 0));
    if (op == 241) {
      DoConvert(s, r);
      continue;
    }
    if (op >= 242) {
      DoProcess(s, r);
      continue;
    }
    switch (op % 16) {
      case 0: DoAllocate(s, r); break;
      case 1:
        if (TIEBitmap* b = Select(s, r.Byte())) Paint(*b, r.Byte());
        break;
      case 2: DoCopyRect(s, r); break;
      case 3: DoMergeAlpha(s, r); break;
      case 4: DoMoveRect(s, r); break;
      case 5: DoCopyWithAlpha(s, r); break;
      case 6: DoStretch(s, r); break;
      case 7: DoFillRect(s, r); break;
      case 8: DoSizes(s, r); break;
      case 9: DoAssign(s, r); break;
      case 10: DoAlpha(s, r); break;
      case 11: DoRaw(s, r); break;
      case 12: DoGui(s, r); break;
      case 13: DoMask(s, r); break;
      case 14: DoBytes(s, r); break;
      default: DoList(s, r); break;
    }
  }
  // Images that wrap the GUI bitmaps go first.
  for (auto& img : s.Img) img.reset();
  return 0;
}
