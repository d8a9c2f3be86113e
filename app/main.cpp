// RAVELT: the program's start.
#include <cstdio>

#include "app/about_box.h"
#include "app/main_window.h"
#include "app/program_start.h"
#include "platform/gui/application.h"

int main() {
  // Without a desktop the windowing layer cannot start; say so rather than abort.
  if (!app::DesktopAvailable()) {
    std::fputs("RAVELT: no display found (DISPLAY or WAYLAND_DISPLAY is not set); the window cannot open.\n", stderr);
    return 1;
  }
  app::ProgramStartup();
  int Result = 0;
  try {
    platform::Application->Initialize();
    platform::Application->Title = "RAVELT";
    app::TMainFrm* MainFrm = nullptr;
    platform::Application->CreateForm(MainFrm);
    platform::Application->CreateForm(app::AboutBox);  // hidden until "About..."
    MainFrm->Show();
    platform::Application->Run();
    // The form's OnDestroy stores the settings; run it while the program is whole.
    if (platform::Application->MainForm() == MainFrm) MainFrm->Free();
  } catch (const std::exception& E) {
    std::fprintf(stderr, "RAVELT: %s\n", E.what());
    Result = 1;
  }
  app::ProgramShutdown();
  return Result;
}
