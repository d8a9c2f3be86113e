/*
 * Loads the graphics library at run time and hands out its functions through one table, so the
 * program still runs where the library is absent. A reference count decides the lifetime: the
 * first successful load fills the table and starts the library, and the call that brings the count
 * back to zero shuts it down. The module handle doubles as the loaded flag, and the availability
 * test reads it together with the enabled switch. Code that draws must ask that test before
 * calling through the table.
 */
#include "imaging/core/canvas/ie_gdiplus.h"

namespace imaging {

bool GDIPlusEnabled = true;
platform::HMODULE GDIPlusLibrary = nullptr;
int32_t GDIPlusRefCount = 0;
// Filled by GdiplusStartup and handed back to GdiplusShutdown, so it must survive unchanged
// between the two.
uintptr_t GDIPlusToken = 0;
TIEGDIPlusEntries GDIPlus;

namespace {

platform::GdiplusStartupInput GDIPlusStartupInput;  // version 1, no callback, nothing suppressed

// Takes the pointer type from the slot itself, so each entry is cast to its own signature. A name
// that is not found leaves null in the slot.
template <class F>
bool Resolve(platform::HMODULE Lib, const char* Name, F& Slot) {
  Slot = reinterpret_cast<F>(platform::GetProcAddress(Lib, Name));
  return Slot != nullptr;
}

// The &= does not short-circuit: every name is looked up even after one has failed, and a single
// failure makes the result false.
bool ResolveAll(platform::HMODULE L, TIEGDIPlusEntries& E) {
  bool ok = true;
  ok &= Resolve(L, "GdiplusStartup", E.GdiplusStartup);
  ok &= Resolve(L, "GdiplusShutdown", E.GdiplusShutdown);
  ok &= Resolve(L, "GdipCreateFromHDC", E.GdipCreateFromHDC);
  ok &= Resolve(L, "GdipDeleteGraphics", E.GdipDeleteGraphics);
  ok &= Resolve(L, "GdipCreatePen1", E.GdipCreatePen1);
  ok &= Resolve(L, "GdipDeletePen", E.GdipDeletePen);
  ok &= Resolve(L, "GdipDrawLine", E.GdipDrawLine);
  ok &= Resolve(L, "GdipSetSmoothingMode", E.GdipSetSmoothingMode);
  ok &= Resolve(L, "GdipSetPenWidth", E.GdipSetPenWidth);
  ok &= Resolve(L, "GdipSetPenColor", E.GdipSetPenColor);
  ok &= Resolve(L, "GdipSetPenDashStyle", E.GdipSetPenDashStyle);
  ok &= Resolve(L, "GdipSetPenDashArray", E.GdipSetPenDashArray);
  ok &= Resolve(L, "GdipDeleteBrush", E.GdipDeleteBrush);
  ok &= Resolve(L, "GdipCreateSolidFill", E.GdipCreateSolidFill);
  ok &= Resolve(L, "GdipFillRectangle", E.GdipFillRectangle);
  ok &= Resolve(L, "GdipDrawRectangle", E.GdipDrawRectangle);
  ok &= Resolve(L, "GdipCreateHatchBrush", E.GdipCreateHatchBrush);
  ok &= Resolve(L, "GdipDrawEllipse", E.GdipDrawEllipse);
  ok &= Resolve(L, "GdipFillEllipse", E.GdipFillEllipse);
  ok &= Resolve(L, "GdipDrawPolygonI", E.GdipDrawPolygonI);
  ok &= Resolve(L, "GdipFillPolygonI", E.GdipFillPolygonI);
  ok &= Resolve(L, "GdipDrawLinesI", E.GdipDrawLinesI);
  ok &= Resolve(L, "GdipDrawArc", E.GdipDrawArc);
  ok &= Resolve(L, "GdipCreatePath", E.GdipCreatePath);
  ok &= Resolve(L, "GdipAddPathArc", E.GdipAddPathArc);
  ok &= Resolve(L, "GdipDrawPath", E.GdipDrawPath);
  ok &= Resolve(L, "GdipFillPath", E.GdipFillPath);
  ok &= Resolve(L, "GdipDeletePath", E.GdipDeletePath);
  ok &= Resolve(L, "GdipAddPathLine", E.GdipAddPathLine);
  ok &= Resolve(L, "GdipSetPenLineJoin", E.GdipSetPenLineJoin);
  ok &= Resolve(L, "GdipSetWorldTransform", E.GdipSetWorldTransform);
  ok &= Resolve(L, "GdipGetWorldTransform", E.GdipGetWorldTransform);
  ok &= Resolve(L, "GdipResetWorldTransform", E.GdipResetWorldTransform);
  ok &= Resolve(L, "GdipCreateMatrix", E.GdipCreateMatrix);
  ok &= Resolve(L, "GdipCreateMatrix2", E.GdipCreateMatrix2);
  ok &= Resolve(L, "GdipDeleteMatrix", E.GdipDeleteMatrix);
  ok &= Resolve(L, "GdipGetDC", E.GdipGetDC);
  ok &= Resolve(L, "GdipReleaseDC", E.GdipReleaseDC);
  ok &= Resolve(L, "GdipFlush", E.GdipFlush);
  return ok;
}

}  // namespace

bool IEGDIPlusLoaded() { return GDIPlusLibrary != nullptr; }

bool IEGDIPlusAvailable() { return GDIPlusEnabled && IEGDIPlusLoaded(); }

// The count rises even when loading fails or is disabled, so each call needs its own
// IEGDIPlusUnload. After a failure the handle stays null and the next call tries again.
void IEGDIPlusLoad() {
  ++GDIPlusRefCount;
  if (IEGDIPlusLoaded() || !GDIPlusEnabled) return;
  platform::HMODULE lib = platform::LoadLibrary("gdiplus.dll");
  if (!lib) return;
  // Resolved into a local table first, so a rejected library never leaves a half-filled GDIPlus
  // behind.
  TIEGDIPlusEntries entries;
  // Calling through an entry the library lacks would jump to nowhere: such a library is
  // treated as missing.
  if (!ResolveAll(lib, entries)) {
    platform::FreeLibrary(lib);
    return;
  }
  GDIPlus = entries;
  GDIPlusLibrary = lib;
  GDIPlus.GdiplusStartup(&GDIPlusToken, &GDIPlusStartupInput, nullptr);
}

void IEGDIPlusUnload() {
  --GDIPlusRefCount;
  if (!IEGDIPlusLoaded() || GDIPlusRefCount != 0) return;
  // Shutdown has to come before FreeLibrary, because its code lives inside the library being
  // freed.
  GDIPlus.GdiplusShutdown(GDIPlusToken);
  platform::FreeLibrary(GDIPlusLibrary);
  // The table keeps its old pointers after this, so the null handle is what tells callers not to
  // use them.
  GDIPlusLibrary = nullptr;
}

// Resets the state without freeing anything, so it has to run before the first IEGDIPlusLoad.
void IEGDIPlusUnitInit() {
  GDIPlusEnabled = true;
  GDIPlusLibrary = nullptr;
  GDIPlusRefCount = 0;
}

void IEGDIPlusUnitFinal() {}

}  // namespace imaging
