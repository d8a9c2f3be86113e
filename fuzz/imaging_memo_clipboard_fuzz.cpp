// The memo editor's paste on a "VORADIR TEXTMEMO" block from another process (the plain text
// beside it), then a layout of what was pasted: no crash, and a refused block pastes the text.
// Pasted faces become the built-in test face, of a small height or of the height the block
// holds (which the editor bounds before the font engine), so that the layout, not the font
// engine, is what runs on the hostile records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_view_support.h"
#include "imaging/display/text/ie_memo_format.h"
#include "imaging/display/text/ie_text_control.h"
#include "imaging/processing/canvas/ie_canvas.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/font_engine.h"
#include "platform/system/clipboard.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitViewFuzzing();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2) return 0;
  const std::string block(reinterpret_cast<const char*>(Data) + 2, Size - 2);
  const std::string text = "t\r\nu";
  if (!platform::OpenClipboard(0)) std::abort();
  platform::EmptyClipboard();
  platform::SetClipboardData(platform::CF_TEXT, text);
  platform::SetClipboardData(imaging::IETextMemoClipboardFormat(), block);
  platform::CloseClipboard();

  imaging::TIETextControl c(nullptr);
  c.DefaultFont->SetName(platform::kTestFaceName);
  c.LoadText();
  c.PasteFromClipboard();
  std::string chars;
  std::vector<imaging::TIEMemoCharFormat> formats;
  const bool read = imaging::IEReadMemoClipboardBlock(block, chars, formats);
  if (!read && (!c.Text || *c.Text != "t\nu")) std::abort();
  if (read && (c.TextLen != int32_t(chars.size()))) std::abort();

  const bool storedHeights = (Data[0] & 0x40) != 0;
  for (imaging::TIEMemoCharFormat& f : c.CharFormats) {
    imaging::IEMemoSetFontName(f, platform::kTestFaceName);
    if (!storedHeights) imaging::IEMemoSetFontHeight(f, imaging::IEMemoFontHeight(f) % 24);
  }
  c.CaretPos = c.TextLen / 2;
  c.SelStart = Data[0] % 8;
  c.SelEnd = c.SelStart + Data[1] % 8;
  c.Zoom = (Data[1] & 0x80) ? 1.5 : 1.0;
  c.MarginLeft = Data[0] % 30;
  platform::TBitmap b;
  b.SetPixelFormat(platform::TPixelFormat::pf24bit);
  b.SetSize(64, 48);
  b.Canvas()->Font()->SetName(platform::kTestFaceName);
  imaging::TIECanvas canvas(*b.Canvas(), false, false);
  c.PaintTo(canvas, 2, 3, 40, 30);
  c.PurgeFormats();
  // Faces of every height met would otherwise stay cached for the whole run.
  if (storedHeights) platform::ClearFontCache();
  return 0;
}
