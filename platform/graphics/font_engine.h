// Realised fonts: metrics, advances and glyph coverage for a logical font record.
//
// Real faces come from Qt's font engine. Common face names of the original platform map
// to installed faces first (Tahoma, Arial, "MS Sans Serif", "Microsoft Sans Serif",
// Verdana, "Segoe UI" -> DejaVu Sans; "Courier New", Courier, "Lucida Console" -> DejaVu
// Sans Mono; "Times New Roman", Times -> DejaVu Serif); other names go to fontconfig.
// A negative height asks for that character (em) height in pixels, a positive one for
// that cell height; 0 means 16 pixels of character height.
//
// The built-in face kTestFaceName has integer metrics and box glyphs, for layouts tested
// to the pixel. For H = |height| (16 when 0): ascent H - H/4, descent H/4, internal
// leading 0, every advance H/2 (+1 when bold); a printable glyph is a solid box from the
// pen position over the advance minus one column and the full ascent above the baseline;
// space and control characters are blank.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/font_record.h"

namespace platform {

constexpr const char* kTestFaceName = "Test Boxes";
// Largest character height a face is made for, in pixels (either sign). Heights come from
// files (text objects, memo formats) and are multiplied by zoom; a larger one is realised at
// this height rather than asking the engine for glyph images of any size.
constexpr int32_t kMaxFontHeight = 2048;

struct TTextMetric {
  int32_t tmHeight = 0;
  int32_t tmAscent = 0;
  int32_t tmDescent = 0;
  int32_t tmInternalLeading = 0;
  int32_t tmExternalLeading = 0;
  int32_t tmAveCharWidth = 0;
  int32_t tmMaxCharWidth = 0;
  int32_t tmWeight = FW_NORMAL;
  uint8_t tmItalic = 0;
  uint8_t tmUnderlined = 0;
  uint8_t tmStruckOut = 0;
  uint8_t tmPitchAndFamily = 0;
  uint8_t tmCharSet = 0;
};

// Coverage of one glyph: Width x Height bytes (0..255) whose top-left pixel lies Left
// pixels right of the pen position and Top pixels below the baseline (negative: above).
struct TGlyphImage {
  int32_t Advance = 0;
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Coverage;
};

class TFontFace {
public:
  virtual ~TFontFace();
  virtual const TTextMetric& Metrics() const = 0;
  // Integer advance of a character.
  virtual int32_t Advance(char32_t C) const = 0;
  virtual const TGlyphImage& Glyph(char32_t C) const = 0;
  // True when coverage is blended; false when it is thresholded at 128.
  virtual bool Antialiased() const = 0;
};

// The face for a record (safe to call from any thread). The 64 faces used last are cached; a
// face dropped from the cache lives on while someone holds it.
std::shared_ptr<const TFontFace> RealizeFont(const TLogFont& LF);
// The installed family a face name resolves to through the table above ("" for the test
// face or when the engine is not available).
std::string SubstituteFaceName(const std::string& Name);
// Drops cached faces (font files changed, tests).
void ClearFontCache();

// UTF-8 to code points; bytes that are not valid UTF-8 count as Windows-1252 characters.
std::u32string DecodeText(const std::string& Text);

namespace detail {
std::shared_ptr<const TFontFace> MakeTestFace(const TLogFont& LF);
// Null when Qt's font engine cannot give the face.
std::shared_ptr<const TFontFace> MakeEngineFace(const TLogFont& LF, const std::string& Family);
}  // namespace detail

}  // namespace platform
