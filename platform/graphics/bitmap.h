// TGraphic and TBitmap: the class library's raster image over a memory surface.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/graphics/canvas.h"
#include "platform/graphics/surface.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/free_watch.h"

namespace platform {

enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum class TBitmapHandleType { bmDIB, bmDDB };

// Bits per pixel of a format; pfDevice is the screen's depth (24 or 32); pfCustom 0.
int32_t PixelFormatBits(TPixelFormat PF);

class TGraphic : public TPersistent {
  PLATFORM_CLASS(TGraphic, TPersistent)
public:
  virtual bool Empty() const = 0;
  virtual int32_t Width() const = 0;
  virtual void SetWidth(int32_t V) = 0;
  virtual int32_t Height() const = 0;
  virtual void SetHeight(int32_t V) = 0;
  // Paints the graphic stretched over Rect of the canvas.
  virtual void Draw(TCanvas& ACanvas, const TRect& Rect) = 0;

  bool Modified() const { return FModified; }
  // True marks the graphic changed and fires OnChange; false only clears the flag.
  void SetModified(bool V);
  TNotifyEvent OnChange;

protected:
  virtual void Changed(TObject* Sender);
  bool FModified = false;
};

// Pixels live in a TDIBSurface: rows padded to 32 bits, bottom-up, ScanLine(0) the top row
// at the highest address. Row addresses stay valid until the size, pixel format or handle
// type changes. A new bitmap is an empty device-format (pfDevice) bitmap. Those who wrap its
// rows watch its end (a picture given another bitmap frees the one it had).
class TBitmap : public TGraphic, public TFreeWatchable {
  PLATFORM_CLASS(TBitmap, TGraphic)
public:
  TBitmap();
  ~TBitmap() override;

  // Deep copy of another TBitmap (pixels, format, palette); null empties the bitmap.
  void Assign(const TPersistent* Source) override;
  bool Empty() const override { return FSurface.Width() == 0 || FSurface.Height() == 0; }
  int32_t Width() const override { return FSurface.Width(); }
  void SetWidth(int32_t V) override { SetSize(V, Height()); }
  int32_t Height() const override { return FSurface.Height(); }
  void SetHeight(int32_t V) override { SetSize(Width(), V); }
  // New size in the same pixel format; the top-left part that both sizes share is kept and
  // new pixels are white.
  void SetSize(int32_t W, int32_t H);

  TPixelFormat PixelFormat() const;
  // Converts the pixels to the new format (palette formats take the nearest entry of their
  // default colour table). pfCustom raises EInvalidGraphic "Invalid pixel format".
  void SetPixelFormat(TPixelFormat PF);
  TBitmapHandleType HandleType() const { return FHandleType; }
  // bmDDB holds the pixels in the screen's depth; back to bmDIB keeps them there.
  void SetHandleType(TBitmapHandleType V);
  bool Monochrome() const { return FSurface.BitCount() == 1; }
  // True converts to pf1bit with a black-and-white table; false turns a monochrome
  // bitmap into a device-format one.
  void SetMonochrome(bool V);

  // Row Row (0 = top). EInvalidGraphicOperation "Scan line index out of range" outside.
  uint8_t* ScanLine(int32_t Row);
  TCanvas* Canvas();
  // The surface a device context can select.
  HBITMAP Handle() { return &FSurface; }
  TDIBSurface& Surface() { return FSurface; }
  const TDIBSurface& Surface() const { return FSurface; }

  // Makes the bitmap draw into a caller's rows (Bits = the lowest address, i.e. the bottom
  // row; Stride >= the padded row length). The caller keeps the block alive; the next
  // resize or format change gives the bitmap its own memory again.
  void WrapBits(uint8_t* Bits, int32_t W, int32_t H, TPixelFormat PF, int32_t Stride);

  // Colour table as palette entries (red, green, blue order). Returns the entries moved.
  int32_t PaletteSize() const { return static_cast<int32_t>(FSurface.ColorTable().size()); }
  int32_t GetPaletteEntries(int32_t Start, int32_t Count, TPaletteEntry* Entries) const;
  int32_t SetPaletteEntries(int32_t Start, int32_t Count, const TPaletteEntry* Entries);

  void Draw(TCanvas& ACanvas, const TRect& Rect) override;

private:
  void Realloc(int32_t W, int32_t H, int32_t Bits, bool Is555, bool Keep);
  void CanvasChanged(TObject* Sender);

  TDIBSurface FSurface;
  TBitmapHandleType FHandleType = TBitmapHandleType::bmDDB;
  std::unique_ptr<TDeviceContext> FDC;
  std::unique_ptr<TCanvas> FCanvas;
};

}  // namespace platform

PLATFORM_ENUM_INFO(platform::TPixelFormat, "pfDevice", "pf1bit", "pf4bit", "pf8bit", "pf15bit", "pf16bit",
                   "pf24bit", "pf32bit", "pfCustom")
PLATFORM_ENUM_INFO(platform::TBitmapHandleType, "bmDIB", "bmDDB")
