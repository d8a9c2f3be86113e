/*
 * Offers a fixed table of built-in drawing functions through a load, resolve and free interface
 * keyed by library name. LoadLibrary hands out the address of one static module and counts the
 * load, GetProcAddress searches the table while that count is above 0, and FreeLibrary takes one
 * load off. Nothing is unmapped at count 0: lookups stop, but addresses already fetched still
 * point at the linked-in functions. This count is separate from the one kept by GdiplusStartup,
 * which callers still have to call.
 */
#include "platform/graphics/gdiplus_module.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/graphics/gdiplus.h"

namespace platform {

struct TLibraryModule {
  int32_t LoadCount = 0;
};

namespace {

// Read by LoadLibrary alone when deciding on a load, so switching it off leaves earlier handles
// resolvable and freeable.
bool GPresent = true;
TLibraryModule GGdiPlus;

struct TEntry {
  const char* Name;
  void* Address;
};

// Erases the signature so that differently typed functions fit one table; the caller must cast the
// pointer back to the exact type before calling it.
template <class F>
void* Address(F* Fn) {
  return reinterpret_cast<void*>(Fn);
}

const TEntry kEntries[] = {
    {"GdiplusStartup", Address(GdiplusStartup)},
    {"GdiplusShutdown", Address(GdiplusShutdown)},
    {"GdipCreateFromHDC", Address(GdipCreateFromHDC)},
    {"GdipDeleteGraphics", Address(GdipDeleteGraphics)},
    {"GdipCreatePen1", Address(GdipCreatePen1)},
    {"GdipDeletePen", Address(GdipDeletePen)},
    {"GdipDrawLine", Address(GdipDrawLine)},
    {"GdipSetSmoothingMode", Address(GdipSetSmoothingMode)},
    {"GdipSetPenWidth", Address(GdipSetPenWidth)},
    {"GdipSetPenColor", Address(GdipSetPenColor)},
    {"GdipSetPenDashStyle", Address(GdipSetPenDashStyle)},
    {"GdipSetPenDashArray", Address(GdipSetPenDashArray)},
    {"GdipDeleteBrush", Address(GdipDeleteBrush)},
    {"GdipCreateSolidFill", Address(GdipCreateSolidFill)},
    {"GdipFillRectangle", Address(GdipFillRectangle)},
    {"GdipDrawRectangle", Address(GdipDrawRectangle)},
    {"GdipCreateHatchBrush", Address(GdipCreateHatchBrush)},
    {"GdipDrawEllipse", Address(GdipDrawEllipse)},
    {"GdipFillEllipse", Address(GdipFillEllipse)},
    {"GdipDrawPolygonI", Address(GdipDrawPolygonI)},
    {"GdipFillPolygonI", Address(GdipFillPolygonI)},
    {"GdipDrawLinesI", Address(GdipDrawLinesI)},
    {"GdipDrawArc", Address(GdipDrawArc)},
    {"GdipCreatePath", Address(GdipCreatePath)},
    {"GdipAddPathArc", Address(GdipAddPathArc)},
    {"GdipDrawPath", Address(GdipDrawPath)},
    {"GdipFillPath", Address(GdipFillPath)},
    {"GdipDeletePath", Address(GdipDeletePath)},
    {"GdipAddPathLine", Address(GdipAddPathLine)},
    {"GdipSetPenLineJoin", Address(GdipSetPenLineJoin)},
    {"GdipSetWorldTransform", Address(GdipSetWorldTransform)},
    {"GdipGetWorldTransform", Address(GdipGetWorldTransform)},
    {"GdipResetWorldTransform", Address(GdipResetWorldTransform)},
    {"GdipCreateMatrix", Address(GdipCreateMatrix)},
    {"GdipCreateMatrix2", Address(GdipCreateMatrix2)},
    {"GdipDeleteMatrix", Address(GdipDeleteMatrix)},
    {"GdipGetDC", Address(GdipGetDC)},
    {"GdipReleaseDC", Address(GdipReleaseDC)},
    {"GdipFlush", Address(GdipFlush)},
};

// Compares only what follows the last slash of either kind: "C:\Lib\GdiPlus.DLL" is cut to
// "GdiPlus.DLL" and lowered to match. A name without its extension does not match.
bool IsGdiPlusName(const std::string& FileName) {
  const size_t slash = FileName.find_last_of("/\\");
  std::string base = slash == std::string::npos ? FileName : FileName.substr(slash + 1);
  // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
  // above 127 become where char is signed.
  std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return base == "gdiplus.dll";
}

}  // namespace

HMODULE LoadLibrary(const std::string& FileName) {
  if (!GPresent || !IsGdiPlusName(FileName)) return nullptr;
  ++GGdiPlus.LoadCount;
  return &GGdiPlus;
}

void* GetProcAddress(HMODULE Module, const std::string& Name) {
  // The handle is compared, never dereferenced, so a null or foreign one just gets null.
  if (Module != &GGdiPlus || GGdiPlus.LoadCount == 0) return nullptr;
  for (const TEntry& e : kEntries)
    if (Name == e.Name) return e.Address;
  return nullptr;
}

bool FreeLibrary(HMODULE Module) {
  // Refusing at 0 keeps the count from going negative, which would make a later load look
  // unloaded.
  if (Module != &GGdiPlus || GGdiPlus.LoadCount == 0) return false;
  --GGdiPlus.LoadCount;
  return true;
}

void SetGdiPlusLibraryPresent(bool Present) { GPresent = Present; }
bool GdiPlusLibraryPresent() { return GPresent; }

}  // namespace platform
