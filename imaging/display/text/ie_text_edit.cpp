/*
 * Answers CM_WANTSPECIALKEY with 1 for Tab and the run from VK_PRIOR to VK_DOWN, so these reach
 * the edit as keys, and zeroes the Tab character before the base class can type it.
 */
#include "imaging/display/text/ie_text_edit.h"

#include "platform/gui/messages.h"

namespace imaging {

PLATFORM_CLASS_INFO(TIEEdit, platform::TEdit, {})

TIEEdit::TIEEdit(platform::TComponent* AOwner) : TEdit(AOwner) {}

void TIEEdit::KeyPress(char& Key) {
  if (Key == '\t') Key = 0;
  TEdit::KeyPress(Key);
}

void TIEEdit::DefaultWndProc(platform::TMessage& Message) {
  if (Message.Msg == platform::CM_WANTSPECIALKEY) {
    const auto key = uint16_t(Message.WParam);
    if (key == platform::VK_TAB || (key >= platform::VK_PRIOR && key <= platform::VK_DOWN)) {
      Message.Result = 1;
      return;
    }
  }
  TEdit::DefaultWndProc(Message);
}

}  // namespace imaging
