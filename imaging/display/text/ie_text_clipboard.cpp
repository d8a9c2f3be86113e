// The memo editor's clipboard: plain text (LF written as CR LF) and "VORADIR TEXTMEMO",
// which also carries each character's format.
#include "imaging/core/ie_routines.h"
#include "imaging/display/ie_display_startup.h"
#include "imaging/display/text/ie_memo_format.h"
#include "imaging/display/text/ie_text_control.h"
#include "platform/system/clipboard.h"

namespace imaging {

namespace {
uint32_t TextMemoFormat = 0;
}  // namespace

void IETextCUnitInit() { TextMemoFormat = platform::RegisterClipboardFormat("VORADIR TEXTMEMO"); }
void IETextCUnitFinal() {}
uint32_t IETextMemoClipboardFormat() { return TextMemoFormat; }

void TIETextControl::CopyToClipboard() {
  if (!HasSelection() || !IEOpenClipboard()) return;
  platform::EmptyClipboard();
  const int32_t a = std::max(SelStart, 0), b = std::min(SelEnd, TextLen);
  std::string chars, text;
  std::vector<TIEMemoCharFormat> formats;
  for (int32_t i = a; i < b; ++i) {
    const char c = (*Text)[size_t(i)];
    chars += c;
    if (c == '\n') text += '\r';
    text += c;
    formats.push_back(FormatOf(i));
  }
  text += '\0';
  platform::SetClipboardData(platform::CF_TEXT, text);
  platform::SetClipboardData(TextMemoFormat, IEMemoClipboardBlock(chars, formats));
  platform::CloseClipboard();
}

// A memo block that does not hold its characters' formats comes from a foreign writer:
// the plain text is taken instead.
void TIETextControl::PasteFromClipboard() {
  if (!IEOpenClipboard()) return;
  std::string bytes, chars;
  std::vector<TIEMemoCharFormat> formats;
  if (platform::IsClipboardFormatAvailable(TextMemoFormat) && platform::GetClipboardData(TextMemoFormat, bytes) &&
      IEReadMemoClipboardBlock(bytes, chars, formats)) {
    InsertText(chars, &formats);
  } else if (platform::IsClipboardFormatAvailable(platform::CF_TEXT) &&
             platform::GetClipboardData(platform::CF_TEXT, bytes)) {
    chars.reserve(bytes.size());
    for (char c : bytes) {
      if (c == '\0') break;
      if (c != '\r') chars += c;
    }
    InsertText(chars, nullptr);
  }
  platform::CloseClipboard();
}

}  // namespace imaging
