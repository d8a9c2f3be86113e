// TIETextControl: the memo editor and renderer. It holds 8-bit text whose characters each
// refer to a TIEMemoCharFormat, lays it out with word wrap, margins, alignment and
// justification, draws it on a TIECanvas, and edits it with caret, selection, keys and the
// clipboard. An ownerless instance only renders (PaintTo); a parented one is the in-place
// memo editor of the vector view. Text, CharFormatIndex and CharFormats are handed between
// the control and a memo object by moving them: whoever holds them owns them.
// Layout and drawing are in ie_text_layout.cpp, keys, mouse and caret moves in
// ie_text_input.cpp, the clipboard in ie_text_clipboard.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/display/vector/ie_vect_types.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/graphics_objects.h"
#include "platform/gui/controls.h"

namespace imaging {

class TIEBitmap;
class TIECanvas;

class TIETextControl : public platform::TCustomControl {
  PLATFORM_CLASS(TIETextControl, platform::TCustomControl)
public:
  explicit TIETextControl(platform::TComponent* AOwner);
  ~TIETextControl() override;

  // Prepares the control after Text, CharFormats and CharFormatIndex were handed in.
  void LoadText();
  // Drops the formats no character uses and renumbers the indexes above them.
  void PurgeFormats();
  // Lays the text out in a Width x Height area (unzoomed) and draws it at (X, Y), Zoom applied.
  void PaintTo(TIECanvas& Canvas, int32_t X, int32_t Y, int32_t Width, int32_t Height);
  void PaintBackground();
  void Paint() override;
  // Forgets the layout of every character and invalidates.
  void Update() override;

  void InsertChar(char Ch);
  // Inserts Chars at the caret as InsertChar does one by one, each with its format from
  // Formats (one per character) or with CurrentFormat when Formats is null; with Formats,
  // CurrentFormat becomes the last one. In time linear in the text and the formats.
  void InsertText(const std::string& Chars, const std::vector<TIEMemoCharFormat>* Formats);
  void DeleteChar(int32_t Index);
  // Deletes the characters from A up to B (excluded) as DeleteChar does one by one.
  void DeleteRange(int32_t A, int32_t B);
  void DeleteSelection();
  void ClearSelection();
  void CopyToClipboard();
  void PasteFromClipboard();
  void SetCharFormat(int32_t Index, const TIEMemoCharFormat& F);
  // False (F untouched) for an empty text.
  bool GetCharFormat(int32_t Index, TIEMemoCharFormat& F) const;

  void SetSelectionFont(const platform::TFont* Font);
  void SetSelectionBackColor(TColor Color);
  void ToggleSelectionStyle(uint8_t StyleBit);
  void GrowSelectionFont();
  void ShrinkSelectionFont();
  void SetParagraphAlign(uint8_t Align);
  bool MemoFixed() const { return FMemoFixed; }
  void SetMemoFixed(bool Value);

  // The caret index for a client point (zoomed layout); sets CurrentFormat.
  int32_t CaretFromPoint(int32_t PX, int32_t PY);
  // Offset of the line ending at P from the left inset Left of a text area Wt wide; sets
  // the stretch of a justified line.
  int32_t AlignOffset(int32_t P, int32_t LineStart, int32_t Wt, int32_t Left, double& Stretch);

  std::optional<std::string> Text;  // no text at all when empty
  int32_t TextLen = 0;
  int32_t CaretPos = 0;
  std::unique_ptr<platform::TBitmap> BackBitmap;
  int32_t CaretX = 0, CaretY = 0, CaretHeight = 0;
  std::unique_ptr<platform::TFont> DefaultFont;
  std::unique_ptr<platform::TBrush> DefaultBackBrush;
  std::unique_ptr<platform::TPen> BorderPen;
  std::unique_ptr<platform::TBrush> FillBrush;
  bool InsertMode = true;
  uint8_t DefaultAlign = 0;
  double Zoom = 1.0;
  int32_t SelStart = 0, SelEnd = 0;
  int32_t AnchorX = 0, AnchorY = 0;
  TIEMemoCharFormat CurrentFormat;
  bool KeepColors = false;
  bool KeepColors2 = false;
  bool AutoSize = false;
  int32_t LineSpacing = 0;
  int32_t FixedCharHeight = 0;
  // Per character (+1 for the end): measured size (0: not measured), leading, descent and
  // the laid-out position (-1: not laid out).
  std::vector<uint16_t> CharHeight, CharWidth;
  std::vector<uint8_t> CharLeading, CharDescent;
  std::vector<int32_t> CharX, CharY;
  std::vector<TIEMemoCharFormat> CharFormats;
  std::optional<std::vector<uint32_t>> CharFormatIndex;
  bool CollectText = false;
  std::string VisibleText;
  // Glyphs and gap-filling spaces the last PaintTo handed to the canvas: those that cannot
  // reach the clip rectangle or the canvas are laid out but not drawn.
  int64_t TextOutputs = 0;
  platform::TNotifyEvent OnCursorMoved;
  // The picture under the control (the view's back buffer), shown through a non-solid fill.
  TIEBitmap* ViewBitmap = nullptr;
  double MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;

protected:
  void DefaultWndProc(platform::TMessage& Message) override;
  void KeyDown(uint16_t& Key, platform::TShiftState Shift) override;
  void KeyPress(char& Key) override;
  void MouseDown(platform::TMouseButton Button, platform::TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseMove(platform::TShiftState Shift, int32_t X, int32_t Y) override;
  void DblClick() override;

private:
  struct TGlyphEntry {
    int32_t X, Y;
    char Ch;
    int32_t Index;
  };
  TIEMemoCharFormat DefaultFormat() const;
  const TIEMemoCharFormat& FormatOf(int32_t Index) const;
  void ResetLayout(int32_t From);
  void SizeLayoutArrays();
  void ApplyCharFormat(TIECanvas& Canvas, int32_t Index);
  void MeasureChar(TIECanvas& Canvas, int32_t Index);
  void InvertSelectionColors(TIECanvas& Canvas);
  void DrawZoomedGlyphs(TIECanvas& Canvas, const std::vector<TGlyphEntry>& Glyphs, int32_t X, int32_t Y,
                        const platform::TRect& Clip, const platform::TRect& Visible);
  // Writes Text at (X, Y) clipped to Clip when a cell of Reach pixels around it can touch
  // Visible (the clip within what the canvas shows).
  void OutputText(TIECanvas& Canvas, const platform::TRect& Clip, const platform::TRect& Visible, int32_t X,
                  int32_t Y, int32_t Width, int32_t Reach, const std::string& Text);
  bool HasSelection() const { return SelStart < SelEnd; }
  void FormatSelection(void (*Change)(TIEMemoCharFormat&, const void*), const void* Arg);
  void SetCharFormats(int32_t A, int32_t B, void (*Change)(TIEMemoCharFormat&, const void*), const void* Arg);
  void RepaintNow();
  // Lays the text out and draws it into BackBitmap (the client's size).
  void PaintBackBitmap();
  void LayoutIfPending();
  void SelectFromAnchor(int32_t X, int32_t Y);
  void AfterCaretMove(int32_t OldPos, platform::TShiftState Shift);
  void UpdateSelection(int32_t OldPos, int32_t NewPos, bool Shift);
  int32_t WordLeft(int32_t P) const;
  int32_t WordRight(int32_t P) const;
  int32_t LineHome(int32_t P) const;
  int32_t LineEnd(int32_t P) const;
  int32_t LineUp(int32_t P) const;
  int32_t LineDown(int32_t P) const;
  bool IsSpecialKey(uint16_t Key) const;

  bool FMemoFixed = false;
};

// The id of "VORADIR TEXTMEMO" (0 before start-up).
uint32_t IETextMemoClipboardFormat();

}  // namespace imaging
