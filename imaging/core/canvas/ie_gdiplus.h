// Loading of the anti-aliasing graphics library ("gdiplus.dll"): a reference count that the
// display controls hold, the entry points resolved by name, and the module's start-up.
#pragma once

#include <cstdint>

#include "platform/graphics/gdiplus.h"
#include "platform/graphics/gdiplus_module.h"

namespace imaging {

// The library's entry points, in the order they are resolved. The dash array, world
// transform, matrix, device-context and flush entries are resolved and never called.
struct TIEGDIPlusEntries {
  decltype(&platform::GdiplusStartup) GdiplusStartup = nullptr;
  decltype(&platform::GdiplusShutdown) GdiplusShutdown = nullptr;
  decltype(&platform::GdipCreateFromHDC) GdipCreateFromHDC = nullptr;
  decltype(&platform::GdipDeleteGraphics) GdipDeleteGraphics = nullptr;
  decltype(&platform::GdipCreatePen1) GdipCreatePen1 = nullptr;
  decltype(&platform::GdipDeletePen) GdipDeletePen = nullptr;
  decltype(&platform::GdipDrawLine) GdipDrawLine = nullptr;
  decltype(&platform::GdipSetSmoothingMode) GdipSetSmoothingMode = nullptr;
  decltype(&platform::GdipSetPenWidth) GdipSetPenWidth = nullptr;
  decltype(&platform::GdipSetPenColor) GdipSetPenColor = nullptr;
  decltype(&platform::GdipSetPenDashStyle) GdipSetPenDashStyle = nullptr;
  decltype(&platform::GdipSetPenDashArray) GdipSetPenDashArray = nullptr;
  decltype(&platform::GdipDeleteBrush) GdipDeleteBrush = nullptr;
  decltype(&platform::GdipCreateSolidFill) GdipCreateSolidFill = nullptr;
  decltype(&platform::GdipFillRectangle) GdipFillRectangle = nullptr;
  decltype(&platform::GdipDrawRectangle) GdipDrawRectangle = nullptr;
  decltype(&platform::GdipCreateHatchBrush) GdipCreateHatchBrush = nullptr;
  decltype(&platform::GdipDrawEllipse) GdipDrawEllipse = nullptr;
  decltype(&platform::GdipFillEllipse) GdipFillEllipse = nullptr;
  decltype(&platform::GdipDrawPolygonI) GdipDrawPolygonI = nullptr;
  decltype(&platform::GdipFillPolygonI) GdipFillPolygonI = nullptr;
  decltype(&platform::GdipDrawLinesI) GdipDrawLinesI = nullptr;
  decltype(&platform::GdipDrawArc) GdipDrawArc = nullptr;
  decltype(&platform::GdipCreatePath) GdipCreatePath = nullptr;
  decltype(&platform::GdipAddPathArc) GdipAddPathArc = nullptr;
  decltype(&platform::GdipDrawPath) GdipDrawPath = nullptr;
  decltype(&platform::GdipFillPath) GdipFillPath = nullptr;
  decltype(&platform::GdipDeletePath) GdipDeletePath = nullptr;
  decltype(&platform::GdipAddPathLine) GdipAddPathLine = nullptr;
  decltype(&platform::GdipSetPenLineJoin) GdipSetPenLineJoin = nullptr;
  decltype(&platform::GdipSetWorldTransform) GdipSetWorldTransform = nullptr;
  decltype(&platform::GdipGetWorldTransform) GdipGetWorldTransform = nullptr;
  decltype(&platform::GdipResetWorldTransform) GdipResetWorldTransform = nullptr;
  decltype(&platform::GdipCreateMatrix) GdipCreateMatrix = nullptr;
  decltype(&platform::GdipCreateMatrix2) GdipCreateMatrix2 = nullptr;
  decltype(&platform::GdipDeleteMatrix) GdipDeleteMatrix = nullptr;
  decltype(&platform::GdipGetDC) GdipGetDC = nullptr;
  decltype(&platform::GdipReleaseDC) GdipReleaseDC = nullptr;
  decltype(&platform::GdipFlush) GdipFlush = nullptr;
};

// Module state. GDIPlusEnabled is the permission to use the library (nothing changes it);
// GDIPlusLibrary is the module while loaded; GDIPlusRefCount counts IEGDIPlusLoad calls.
extern bool GDIPlusEnabled;
extern platform::HMODULE GDIPlusLibrary;
extern int32_t GDIPlusRefCount;
extern uintptr_t GDIPlusToken;
// Valid while the library is loaded.
extern TIEGDIPlusEntries GDIPlus;

bool IEGDIPlusLoaded();
// Enabled and loaded: what every pen and brush asks before using the library.
bool IEGDIPlusAvailable();
// Takes a reference; the first one while enabled loads the library, resolves the entry
// points and starts it. A library lacking any entry point counts as not loaded.
void IEGDIPlusLoad();
// Drops a reference; the last one shuts the library down and frees it.
void IEGDIPlusUnload();

void IEGDIPlusUnitInit();
void IEGDIPlusUnitFinal();

}  // namespace imaging
