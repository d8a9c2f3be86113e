// The source picture of the projection bake, its placement over a 256 x 256 preview of
// the object seen along the projection direction, the composed preview (the placed
// picture darkened by depth), the placement frame with its handles and its drag.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/depth_buffer.h"
#include "app/face_model.h"
#include "app/projection_bake.h"
#include "app/texture_bitmaps.h"
#include "platform/graphics/bitmap.h"

namespace app {

struct TSettings;

inline constexpr int32_t PreviewSide = 256;

// The source unit's start-up and shut-down steps. The composed preview and the faces'
// facing values live in the window's TSourcePreview, made and freed with it, so the steps
// only keep the unit's start-up count.
void InitSourceUnit();
void FinalizeSourceUnit();

// The cursor the preview shows over the frame.
enum class TFrameCursor { Default, SizeNWSE, SizeNESW, SizeAll };

// 0 .. 255, rounded; below 0 (or not a number) 0, above 255 255.
uint8_t ClampToByte(double Value);

class TSourcePreview {
public:
  TSourcePreview();  // makes ComposedPreview, 32-bit 256 x 256

  TSourcePlacement Placement;
  platform::TBitmap ComposedPreview;
  TDArray SrcFaceFacing;
  int32_t SrcDragMode = -1;  // -1 none, 0..3 corners tl, tr, bl, br, 4 whole frame

  void ResetSourcePlacement() { Placement = TSourcePlacement{}; }
  TDepthCell& DepthAt(int32_t x, int32_t y) { return FDepth[static_cast<size_t>(x) * PreviewSide + y]; }

  // Preview white, no source picture, placement reset.
  void ResetSource(platform::TBitmap& Preview, platform::TBitmap& Image);
  // Loads a source picture (errors raise) and paints it at the placement.
  void LoadSource(const std::string& FileName, platform::TBitmap& Preview, platform::TBitmap& Image);
  // Repaints the picture at the placement over a white preview; nothing without a picture.
  void RedrawSourcePreview(platform::TBitmap& Preview, platform::TBitmap& Image);
  // 0 rotates by 90 degrees counter-clockwise, 1 mirrors left to right, 2 upside down.
  void TransformSource(int32_t Kind, platform::TBitmap& Preview, platform::TBitmap& Image);
  // Writes the composed preview as PNG or TGA (see SaveTexture); returns the name written.
  std::string SaveSource(const std::string& FileName);

  void ComputeSourceFacing(const TOBJState& Model, int32_t SourceDirection);
  void BuildPreviewDepth(const TOBJState& Model, int32_t SourceDirection);
  // Composes and shows the preview in the image control's bitmap (its size is the
  // control's), after fitting the zoom and scroll of the settings to it.
  void DrawPreview(platform::TBitmap& Image1, const TOBJState& Model, platform::TBitmap& Preview,
                   TSettings& Settings);

  // The frame is drawn with an XOR pen: drawing it twice restores the picture.
  void DrawSourceFrame(platform::TCanvas& Canvas, const TSettings& Settings);
  int32_t HitSourceFrame(int32_t x, int32_t y, const TSettings& Settings) const;
  void BeginSourceDrag(int32_t x, int32_t y, const TSettings& Settings);
  // Moves the frame during a drag; without one, tells which cursor to show.
  TFrameCursor DragSourceFrame(int32_t x, int32_t y, platform::TCanvas& Canvas, const TSettings& Settings);
  void EndSourceDrag() { SrcDragMode = -1; }
  // The nudge buttons: Which 0 SrcOffsetX, 1 SrcOffsetY, 2 SrcWidth, 3 SrcHeight by Tag.
  void Nudge(int32_t Which, int32_t Tag);

private:
  struct TFrameRect {
    int32_t l, t, r, b;
  };
  TFrameRect FrameRect(const TSettings& Settings) const;

  std::vector<TDepthCell> FDepth;
  int32_t FDragX = 0, FDragY = 0;
  TSourcePlacement FDragStart;
};

void CreateSourcePair(TBitmapPtr& Preview, TBitmapPtr& Image, TSourcePreview& State);

}  // namespace app
