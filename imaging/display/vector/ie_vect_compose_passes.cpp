// The passes that run the object loop of TVoradIrVect: the back buffer at every repaint, the
// fast mode while the mouse button is held, and burning objects into an image.
#include <memory>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_ui_routines.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "imaging/processing/canvas/ie_canvas.h"
#include "platform/graphics/bitmap.h"

namespace imaging {

void TVoradIrVect::SetAlphaObjectDrawing(bool Value) {
  FAlphaObjectDrawing = Value;
  Update();
}

void TVoradIrVect::DrawObjectsOnBitmap(TIEBitmap* Bitmap, bool Antialias, int32_t Object) {
  if (!Bitmap || Bitmap->Width() <= 0 || Bitmap->Height() <= 0) return;
  // Objects burnt into an image are always drawn at full quality.
  const platform::TRollback<bool> alpha(FAlphaObjectDrawing, FAlphaObjectDrawing || Antialias);
  const platform::TRollback<bool> held(MouseHeldDrawing, false);
  if (Bitmap->PixelFormat() == ie24RGB && Bitmap->Location() == ieTBitmap) {
    DrawObjects(Bitmap, true, Object, Antialias, Bitmap->GetTBitmap());
    return;
  }
  const TIEPixelFormat format = Bitmap->PixelFormat();
  TIEBitmap work;
  // A copy that could not be made (the memory budget of a running load refused it) would be
  // written back as an empty image: the image is left as it is.
  if (!work.Assign(Bitmap) || !work.ConvertToPixelFormat(ie24RGB) || !work.SetLocation(ieTBitmap) ||
      work.Width() != Bitmap->Width() || work.Height() != Bitmap->Height() || work.PixelFormat() != ie24RGB ||
      work.Location() != ieTBitmap)
    return;
  // User code run by the loop may free or replace Bitmap: then it is not written.
  const TLoopTarget watched = WatchLoopTarget(Bitmap);
  DrawObjects(Bitmap, true, Object, Antialias, work.GetTBitmap());
  if (!TargetHeld(watched)) return;
  // The image takes the drawing only whole: a step that cannot be made leaves it as it was.
  if (!work.SetLocation(ieMemory) || !work.ConvertToPixelFormat(format)) return;
  if (!Bitmap->Assign(&work)) return;
}

void TVoradIrVect::DrawObjectsOnImage(bool Antialias) {
  DrawObjectsOnBitmap(GetIEBitmap(), Antialias, IEV_ALL_OBJECTS);
  Update();
  ImageChange();
}

void TVoradIrVect::PaintToBackBuffer(TIEBitmap* Dest, bool DrawDecorations, bool DrawBackground,
                                     const int32_t* ClipRect) {
  TVoradIrView::PaintToBackBuffer(Dest, DrawDecorations, DrawBackground, ClipRect);
  if (HideObjects == 0 && (!ObjectList().empty() || DrawDecorations || DrawBackground))
    DrawObjectsToBackBuffer(Dest->GetTBitmap());
}

void TVoradIrVect::DrawObjectsToBackBuffer(platform::TBitmap* Target) {
  DrawnCount = 0;
  DrawObjects(GetIEBitmap(), false, IEV_ALL_OBJECTS, ObjAntialias, Target);
  DrawSelectionGrips(Target->Canvas());
  if (!(VectorMouseModes & (1u << ievmEDITPOINTS)) || SelectedObjects().size() != 1) return;
  TIEVObjectRec* r = GetObjRecord(SelectedObjects()[0]);
  if (!r || r->Kind != ievkPOLYLINE) return;
  TIECanvas canvas(*Target->Canvas(), ObjAntialias, true);
  canvas.Pen->SetColor(0);
  canvas.Pen->SetWidth(1);
  canvas.Pen->SetStyle(platform::TPenStyle::psSolid);
  canvas.Pen->SetMode(platform::TPenMode::pmCopy);
  canvas.Brush->SetColor(0x0000FF);
  canvas.Brush->SetStyle(platform::TBrushStyle::bsSolid);
  for (const platform::TPoint& p : r->DrawPoints) canvas.Ellipse(p.X - 3, p.Y - 3, p.X + 3, p.Y + 3);
}

void TVoradIrVect::Paint() {
  const bool running = FInteractionTimer && FInteractionTimer->Enabled();
  if (!running && !(MouseHeldDrawing && FastDrawWhileDragging) && IEPrimaryMouseButtonDown()) {
    MouseHeldDrawing = true;
    if (!FInteractionTimer) {
      FInteractionTimer = new platform::TTimer(this);
      FInteractionTimer->SetInterval(50);
      FInteractionTimer->OnTimer = [this](platform::TObject* S) { InteractionTimerTick(S); };
    }
    FInteractionTimer->SetEnabled(true);
  }
  TVoradIrView::Paint();
  MeasureHintAfterPaint();
}

void TVoradIrVect::InteractionTimerTick(platform::TObject*) {
  if (IEPrimaryMouseButtonDown()) return;
  if (FInteractionTimer) FInteractionTimer->SetEnabled(false);
  MouseHeldDrawing = false;
  Update();
}

}  // namespace imaging
