/*
 * Converts between the clipboard store's byte strings and the desktop clipboard's text. Publish
 * sends the store's text out and remembers it in FLast; Fetch compares the desktop's text with
 * FLast and rebuilds the store only when it differs, so text that went out from the store does not
 * come back as new.
 */
#include "platform/gui/clipboard_bridge.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/gui/qt_view.h"
#include "platform/rtl/text_encoding.h"

namespace platform {

std::string ClipboardContentsText(const TClipboardContents& Contents) {
  auto u = Contents.find(CF_UNICODETEXT);
  if (u != Contents.end()) {
    std::u16string s;
    // Two bytes, low byte first, make one UTF-16 unit: 41 00 gives U+0041. The i + 1 bound drops
    // an odd last byte.
    for (size_t i = 0; i + 1 < u->second.size(); i += 2)
      s.push_back(static_cast<char16_t>(static_cast<uint8_t>(u->second[i]) |
                                        (static_cast<uint8_t>(u->second[i + 1]) << 8)));
    // Up to the terminating zero, as the desktop's readers take it.
    const size_t z = s.find(u'\0');
    if (z != std::u16string::npos) s.resize(z);
    return Utf16ToUtf8(s);
  }
  auto a = Contents.find(CF_TEXT);
  if (a != Contents.end()) {
    std::string s = a->second;
    const size_t z = s.find('\0');
    if (z != std::string::npos) s.resize(z);
    return AnsiToUtf8(s);
  }
  return {};
}

TClipboardContents ClipboardContentsFromText(const std::string& Utf8) {
  TClipboardContents c;
  std::string u16;
  for (char16_t ch : Utf8ToUtf16(Utf8)) {
    u16.push_back(static_cast<char>(ch & 0xFF));
    u16.push_back(static_cast<char>(ch >> 8));
  }
  // A two-byte zero ends the text, so "A" is stored as 41 00 00 00.
  u16.append(2, '\0');
  c[CF_UNICODETEXT] = u16;
  c[CF_TEXT] = Utf8ToAnsi(Utf8) + '\0';
  return c;
}

namespace {

class TDesktopClipboardBridge : public TClipboardBridge {
public:
  void Publish(const TClipboardContents& Contents) override {
    // Contents without a text format leave the desktop clipboard and FLast as they were.
    if (!Contents.count(CF_TEXT) && !Contents.count(CF_UNICODETEXT)) return;
    FLast = ClipboardContentsText(Contents);
    if (auto* cb = QGuiApplication::clipboard()) cb->setText(ToQString(FLast));
  }
  bool Fetch(TClipboardContents& Contents) override {
    auto* cb = QGuiApplication::clipboard();
    if (!cb) return false;
    const std::string now = FromQString(cb->text());
    // Only newer desktop text replaces the store; our own text and other formats stay.
    if (now.empty() || now == FLast) return false;
    // Remembered so that the next Fetch of the same text reports nothing new.
    FLast = now;
    Contents = ClipboardContentsFromText(now);
    return true;
  }

private:
  std::string FLast;
};

}  // namespace

std::string DesktopClipboardText() {
  auto* cb = QGuiApplication::clipboard();
  return cb ? FromQString(cb->text()) : std::string();
}

void SetDesktopClipboardText(const std::string& Utf8) {
  if (auto* cb = QGuiApplication::clipboard()) cb->setText(ToQString(Utf8));
}

std::shared_ptr<TClipboardBridge> MakeDesktopClipboardBridge() { return std::make_shared<TDesktopClipboardBridge>(); }

}  // namespace platform
