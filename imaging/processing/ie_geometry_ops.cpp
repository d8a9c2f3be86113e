// Rotation without interpolation, and the rotation operation of
// TVoradIrProc. Rows are copied through buffers so that file-backed images, whose
// scan lines are only valid until the next access, work like images in memory.
#include "imaging/processing/ie_geometry_ops.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "imaging/core/dib/ie_dib.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/processing/ie_proc.h"
#include "imaging/processing/ie_rotate.h"
#include "imaging/processing/ie_work_image.h"
#include "platform/rtl/float_format.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/sysutils.h"

namespace imaging {

namespace {

// Bytes per pixel; 0 for ie1g.
int32_t PixelBytes(TIEBitmap* b) { return b->BitCount() / 8; }

// The bytes of a row that hold pixels (no padding).
int32_t PixelRowBytes(TIEBitmap* b) {
  const int32_t w = b->Width();
  return b->PixelFormat() == ie1g ? (w + 7) / 8 : w * PixelBytes(b);
}

std::vector<std::vector<uint8_t>> ReadRows(TIEBitmap* b) {
  const int32_t h = b->Height(), n = PixelRowBytes(b);
  std::vector<std::vector<uint8_t>> rows(size_t(std::max(h, 0)));
  for (int32_t y = 0; y < h; ++y) {
    rows[size_t(y)].resize(size_t(n));
    std::memcpy(rows[size_t(y)].data(), b->ScanLine(y), size_t(n));
  }
  return rows;
}

void WriteRow(TIEBitmap* b, int32_t y, const uint8_t* data, int32_t n) { std::memcpy(b->ScanLine(y), data, size_t(n)); }

void CopyPalette(TIEBitmap* Source, TIEBitmap* Target) {
  if (Source->PixelFormat() == ie8p) Source->CopyPaletteTo(Target);
}

}  // namespace

bool IEIsRightAngle(double Angle) {
  return std::trunc(Angle) == Angle && std::fabs(Angle) < 9.0e18 && int64_t(Angle) % 90 == 0;
}

void IERotateTo(TIEBitmap* Source, TIEBitmap* Target, TColor Background, platform::TObject* Sender,
                const TIEProgressEvent& OnProgress, double Angle) {
  // An image without pixels (none, or a size given while it had none) has none to turn: the
  // target is left empty in the source's format.
  if (Source->IsEmpty()) {
    IEAllocateWorkImage(*Target, 0, 0, Source->PixelFormat());
    CopyPalette(Source, Target);
    return;
  }
  if (Source == Target) return;  // no room to write the turn into
  if (IEIsRightAngle(Angle)) {
    // A whole number of turns is a copy (alpha channel included); a turn or copy that cannot be
    // made raises. Source has pixels and is not Target, which is all the turn refuses.
    if (!IETurnRightAngles(Source, Target, int32_t(int64_t(Angle) % 360 / 90))) Target->FreeImage(true);
    return;
  }
  const int32_t W = Source->Width(), H = Source->Height(), b = PixelBytes(Source);
  const bool bits = Source->PixelFormat() == ie1g;
  const double a = Angle * std::numbers::pi / 180, ca = std::cos(a), sa = std::sin(a);
  const int32_t Tw = int32_t(platform::Round(std::fabs(sa * H) + std::fabs(ca * W)));
  const int32_t Th = int32_t(platform::Round(std::fabs(ca * H) + std::fabs(sa * W)));
  IEAllocateWorkImage(*Target, Tw, Th, Source->PixelFormat());
  CopyPalette(Source, Target);
  Target->Fill(b == 0 ? 0.0 : double(uint32_t(Background)));
  if (Tw <= 0 || Th <= 0) return;
  const auto src = ReadRows(Source);
  const double csx = (W - 1) / 2.0, csy = (H - 1) / 2.0, ctx = (Tw - 1) / 2.0, cty = (Th - 1) / 2.0;
  std::vector<double> px(static_cast<size_t>(Tw)), py(static_cast<size_t>(Tw));
  for (int32_t i = 0; i < Tw; ++i) {
    px[size_t(i)] = (i - ctx) * ca + csx;
    py[size_t(i)] = (i - ctx) * sa + csy;
  }
  const int32_t tn = PixelRowBytes(Target);
  std::vector<uint8_t> row(static_cast<size_t>(tn));
  const TIEBitmapGuard guard{Target};
  for (int32_t y = 0; y < Th; ++y) {
    std::memcpy(row.data(), Target->ScanLine(y), size_t(tn));
    const double d = y - cty;
    for (int32_t i = 0; i < Tw; ++i) {
      const int64_t sx = platform::Round(px[size_t(i)] - d * sa);
      const int64_t sy = platform::Round(py[size_t(i)] + d * ca);
      if (sx < 0 || sx >= W || sy < 0 || sy >= H) continue;
      const uint8_t* s = src[size_t(sy)].data();
      if (bits) {
        if (IEGetBit(s, int32_t(sx))) IESetBit(row.data(), i, true);
      } else {
        std::memcpy(row.data() + size_t(i) * size_t(b), s + size_t(sx) * size_t(b), size_t(b));
      }
    }
    WriteRow(Target, y, row.data(), tn);
    if (OnProgress.Assigned() && !IEGuardedProgress(guard, OnProgress, Sender, int32_t(y * 100 / Th))) return;
  }
  Target->FlushMappedRows();
}

void IERotateSimple(TIEBitmap* Bitmap, TColor Background, platform::TObject* Sender,
                    const TIEProgressEvent& OnProgress, double Angle) {
  if (Bitmap->IsEmpty()) return;
  auto temp = std::make_unique<TIEBitmap>();
  temp->FileThreshold = Bitmap->FileThreshold;
  // A handler that changed the picture stops the turn and keeps its picture.
  const TIEBitmapGuard guard{Bitmap};
  IERotateTo(Bitmap, temp.get(), Background, Sender, OnProgress, Angle);
  // A whole turn's copy brings the alpha channel along, which the picture keeps as its own.
  temp->RemoveAlphaChannel();
  if (!guard.Changed() && !temp->IsEmpty()) IETakeWorkImage(*Bitmap, *temp);
}

// --- TVoradIrProc operations ------------------------------------------------------------

void TVoradIrProc::Rotate(double Angle, bool AntiAlias, uint8_t AntialiasMode, TColor Background) {
  const TIEBitmapLease lease(AttachedIEBitmap());
  if (Angle == 0 || !PrepareImage(TIEPixelFormatSet())) return;
  if (!SaveOperationUndo("Rotate " + platform::FloatToStr(Angle, platform::UserFormatSettings()))) return;
  if (Background == -1) Background = GetBackground();
  TIEBitmap* bmp = AttachedIEBitmap();
  const TIEPixelFormat pf = bmp->PixelFormat();
  const TIEProgressEvent none;
  const TIEProgressEvent progress = OperationProgress();
  const bool interpolated = AntiAlias && AntialiasMode != 0 && !IEIsRightAngle(Angle) && pf == ie24RGB;
  const bool sheared = AntiAlias && !interpolated && (pf == ie24RGB || pf == ie1g);
  // The alpha channel is turned first, in a copy, and handed over once the picture has turned:
  // a turn of either that cannot be made raises with neither changed (the picture turned and its
  // alpha not, or the transparency lost).
  std::unique_ptr<TIEBitmap> alpha;
  if (bmp->HasAlphaChannel()) {
    alpha = std::make_unique<TIEBitmap>();
    alpha->FileThreshold = bmp->FileThreshold;
    IECopyWorkImage(*alpha, *bmp->GetAlphaChannel());
    if (interpolated) {
      IERotateInterpolated8(alpha.get(), 0, AntialiasMode, Angle);
    } else if (sheared) {
      if (pf == ie1g)
        IERotateNearest8(alpha.get(), 0, Angle);
      else
        IEShearRotate8(alpha.get(), true, 0, this, progress, Angle);
    } else {
      IERotateSimple(alpha.get(), 0, this, none, Angle);
    }
  }
  if (!Aborting) {
    if (interpolated) {
      IERotateInterpolated(bmp, Background, AntialiasMode, this, progress, Angle);
    } else if (sheared) {
      const TRGB bg = IETColorToRGB(Background);
      const uint32_t packed = uint32_t(bg.b) | (uint32_t(bg.g) << 8) | (uint32_t(bg.r) << 16);
      IEShearRotate(bmp, true, this, progress, packed, Angle);
    } else {
      IERotateSimple(bmp, Background, this, progress, Angle);
    }
  }
  // Taken over without a copy where it can be; a channel that cannot be copied leaves the old one.
  if (alpha && !Aborting && !bmp->TakeAlphaChannel(*alpha)) throw platform::EOutOfMemory("Out of memory");
  Update();
  DoFinishWork();
}

}  // namespace imaging
