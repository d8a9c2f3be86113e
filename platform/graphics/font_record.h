// The 60-byte logical font record and the font object a device context selects.
#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics/surface.h"

namespace platform {

enum : int32_t { FW_DONTCARE = 0, FW_THIN = 100, FW_LIGHT = 300, FW_NORMAL = 400, FW_MEDIUM = 500,
                 FW_SEMIBOLD = 600, FW_BOLD = 700, FW_HEAVY = 900 };
enum : uint8_t { ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, OEM_CHARSET = 255 };
enum : uint8_t { OUT_DEFAULT_PRECIS = 0, CLIP_DEFAULT_PRECIS = 0, DEFAULT_QUALITY = 0,
                 NONANTIALIASED_QUALITY = 3, ANTIALIASED_QUALITY = 4 };
enum : uint8_t { DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2 };

// Field order and sizes of the record: height, width, escapement, orientation, weight
// (32-bit little-endian each), italic, underline, strike-out, charset, output precision,
// clip precision, quality, pitch and family (one byte each), face name (32 bytes, NUL
// padded). Height < 0 asks for a character height, > 0 for a cell height; escapement and
// orientation are in tenths of a degree, counter-clockwise.
struct TLogFont {
  int32_t lfHeight = 0;
  int32_t lfWidth = 0;
  int32_t lfEscapement = 0;
  int32_t lfOrientation = 0;
  int32_t lfWeight = FW_NORMAL;
  uint8_t lfItalic = 0;
  uint8_t lfUnderline = 0;
  uint8_t lfStrikeOut = 0;
  uint8_t lfCharSet = DEFAULT_CHARSET;
  uint8_t lfOutPrecision = OUT_DEFAULT_PRECIS;
  uint8_t lfClipPrecision = CLIP_DEFAULT_PRECIS;
  uint8_t lfQuality = DEFAULT_QUALITY;
  uint8_t lfPitchAndFamily = DEFAULT_PITCH;
  char lfFaceName[32] = {};

  static constexpr int32_t RecordSize = 60;
  std::string FaceName() const;
  // Copies at most 31 bytes and NUL-pads.
  void SetFaceName(const std::string& Name);
  void ReadFrom(const uint8_t* Data);
  void WriteTo(uint8_t* Data) const;
  bool operator==(const TLogFont& o) const;
};

class TFontObject : public TGdiObject {
public:
  explicit TFontObject(const TLogFont& LF) : TGdiObject(TKind::Font), LogFont(LF) {}
  TLogFont LogFont;
};
using HFONT = TFontObject*;

HFONT CreateFontIndirect(const TLogFont& LF);

}  // namespace platform
