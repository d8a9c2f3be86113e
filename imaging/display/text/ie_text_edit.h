// TIEEdit: the one-line editor of text objects. A plain edit that also takes Tab and the
// navigation keys (page up/down, end, home, arrows) and never types a Tab.
#pragma once

#include "platform/gui/std_controls.h"

namespace imaging {

class TIEEdit : public platform::TEdit {
  PLATFORM_CLASS(TIEEdit, platform::TEdit)
public:
  explicit TIEEdit(platform::TComponent* AOwner);

protected:
  void KeyPress(char& Key) override;
  void DefaultWndProc(platform::TMessage& Message) override;
};

}  // namespace imaging
