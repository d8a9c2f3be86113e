// The about box: the program's name and version, the project's web address and the credits.
#pragma once

#include <string>

#include "platform/gui/forms.h"
#include "platform/gui/panels.h"
#include "platform/gui/picture_controls.h"
#include "platform/gui/std_controls.h"

namespace app {

// The project's web page; "Web Site..." and the about box open it, the credits link below it.
inline constexpr const char* WebSiteAddress = "https://ravelt.example.org";

// The program's file version as "a.b.c.d", from the version the build was given; empty
// when the build gave none.
std::string GetVersionText();

// Opens the address with the desktop's opener; when it cannot be started the user is told.
void OpenWebPage(const std::string& Address);

class TAboutBox : public platform::TForm {
  PLATFORM_CLASS(TAboutBox, platform::TForm)
public:
  explicit TAboutBox(platform::TComponent* AOwner);
  ~TAboutBox() override;

  platform::TButton* OKButton = nullptr;
  platform::TPanel* Panel1 = nullptr;
  platform::TImage* ProgramIcon = nullptr;
  platform::TLabel* ProductName = nullptr;
  platform::TLabel* ProductName2 = nullptr;
  platform::TLabel* Maker = nullptr;
  platform::TLabel* L1 = nullptr;
  platform::TLabel* Label1 = nullptr;
  platform::TLabel* Label3 = nullptr;

  // Completes the product name with the version, once.
  void FormCreate(platform::TObject* Sender);
  void L1Click(platform::TObject* Sender);
};

// The box the program made at start-up (null before, and after it is freed).
extern TAboutBox* AboutBox;

// The program's icon, a shaded ball, Size x Size and 24-bit.
void DrawProgramIcon(platform::TBitmap& Icon, int32_t Size);

}  // namespace app
