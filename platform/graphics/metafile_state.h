// The player's device-context state, saved and restored as a whole by SaveDC/RestoreDC.
#pragma once

#include <memory>

#include "platform/graphics/metafile_player.h"
#include "platform/graphics/region.h"
#include "platform/graphics/text.h"

namespace platform::metafile {

struct TPlayer::TState {
  int32_t MapMode = MM_TEXT;
  TPointF WinOrg{0, 0}, WinExt{1, 1}, VpOrg{0, 0}, VpExt{1, 1};
  TXForm World;
  int32_t BkMode = OPAQUE;
  TColor BkColor = clWhite;
  TColor TextColor = clBlack;
  int32_t Rop2 = R2_COPYPEN;
  int32_t PolyFillMode = ALTERNATE;
  int32_t StretchMode = BLACKONWHITE;
  uint32_t TextAlign = 0;
  bool ArcClockwise = false;
  TPoint BrushOrg;
  TMetaPen Pen{PS_SOLID, 0, clBlack, true};
  TMetaBrush Brush{BS_SOLID, clWhite, 0};
  TLogFont Font = DefaultFont();
  TPointF Pos;  // logical current position
  // Clip in destination pixels; null: only the playback's limits.
  std::shared_ptr<const TRegion> Clip;

  static TLogFont DefaultFont() {
    TLogFont f;
    f.lfHeight = -16;
    f.SetFaceName("Arial");
    return f;
  }
};

// The context's own fields, put back when playback ends.
struct TPlayer::TSavedDC {
  int32_t Rop2, BkMode, StretchMode, PolyFillMode;
  TColor BkColor, TextColor;
  uint32_t TextAlign;
  TPoint Pos, BrushOrg;
};

}  // namespace platform::metafile
