/*
 * Binds the visual-style entry points at run time and keeps two theme handles open on a hidden
 * window while themes are in use. BT32XPThemesStartup creates the nexus, whose constructor
 * allocates the window and then runs OpenThemes: load the library, resolve the pointers, ask
 * whether themes are active, open the handles. A WM_THEMECHANGED message runs CloseThemes and
 * OpenThemes again. The library handle, the function pointers, the theme handles and UseThemes are
 * globals, and all platform calls go through the current host, so a replacement host has to be
 * installed before the nexus is created.
 */
#include "toolkit/theme_nexus.h"

#include "toolkit/module_use_count.h"

namespace toolkit {

HMODULE ThemeLibrary = 0;
TOpenThemeData OpenThemeData = nullptr;
TCloseThemeData CloseThemeData = nullptr;
TDrawThemeBackground DrawThemeBackground = nullptr;
TDrawThemeEdge DrawThemeEdge = nullptr;
TGetThemeColor GetThemeColor = nullptr;
TGetThemeMetric GetThemeMetric = nullptr;
TGetThemeMargins GetThemeMargins = nullptr;
TSetWindowTheme SetWindowTheme = nullptr;
TIsThemeActive IsThemeActive = nullptr;
TIsAppThemed IsAppThemed = nullptr;
TEnableTheming EnableTheming = nullptr;

bool UseThemes = false;
HTHEME ScrollBarTheme = 0;
HTHEME GlobalsTheme = 0;
TThemeNexus* ThemeNexus = nullptr;

namespace {

TThemeHost SystemThemeHost;
TThemeHost* CurrentThemeHost = &SystemThemeHost;
HWND LastWindowHandle = 0;
TModuleUseCount XPThemesUseCount;

template <class F>
void Lookup(F& Entry, const char* Name) {
  // A null answer is stored as it is; LoadThemeLibrary decides afterwards which entries may be
  // missing.
  Entry = reinterpret_cast<F>(CurrentThemeHost->GetProcAddress(ThemeLibrary, Name));
}

}  // namespace

HMODULE TThemeHost::LoadLibrary(const std::string&) { return 0; }
void* TThemeHost::GetProcAddress(HMODULE, const char*) { return nullptr; }
void TThemeHost::FreeLibrary(HMODULE) {}
bool TThemeHost::ModuleIsLib() { return false; }
// The counter is raised before it is returned, so the first handle is 1. The handler is not kept,
// so this host delivers no messages to it.
HWND TThemeHost::AllocateHWnd(const TWndMethod&) { return ++LastWindowHandle; }
void TThemeHost::DeallocateHWnd(HWND) {}
intptr_t TThemeHost::DefWindowProcW(HWND, uint32_t, uintptr_t, intptr_t) { return 0; }

TThemeHost* ThemeHost() { return CurrentThemeHost; }

void SetThemeHost(TThemeHost* Host) { CurrentThemeHost = Host ? Host : &SystemThemeHost; }

bool LoadThemeLibrary() {
  if (ThemeLibrary) return true;
  ThemeLibrary = CurrentThemeHost->LoadLibrary("uxtheme.dll");
  if (!ThemeLibrary) return false;
  Lookup(OpenThemeData, "OpenThemeData");
  Lookup(CloseThemeData, "CloseThemeData");
  Lookup(DrawThemeBackground, "DrawThemeBackground");
  Lookup(DrawThemeEdge, "DrawThemeEdge");
  Lookup(GetThemeColor, "GetThemeColor");
  Lookup(GetThemeMetric, "GetThemeMetric");
  Lookup(GetThemeMargins, "GetThemeMargins");
  Lookup(SetWindowTheme, "SetWindowTheme");
  Lookup(IsThemeActive, "IsThemeActive");
  Lookup(IsAppThemed, "IsAppThemed");
  Lookup(EnableTheming, "EnableTheming");
  // These five are required; the drawing, colour, metric, margin and SetWindowTheme pointers may
  // stay null while the library still counts as loaded. Unloading clears ThemeLibrary, so the
  // return below then answers false.
  if (!OpenThemeData || !CloseThemeData || !IsThemeActive || !IsAppThemed || !EnableTheming) UnloadThemeLibrary();
  return ThemeLibrary != 0;
}

void UnloadThemeLibrary() {
  if (!ThemeLibrary) return;
  // A program loaded as a library only forgets the handle.
  if (!CurrentThemeHost->ModuleIsLib()) CurrentThemeHost->FreeLibrary(ThemeLibrary);
  ThemeLibrary = 0;
  OpenThemeData = nullptr;
  CloseThemeData = nullptr;
  DrawThemeBackground = nullptr;
  DrawThemeEdge = nullptr;
  GetThemeColor = nullptr;
  GetThemeMetric = nullptr;
  GetThemeMargins = nullptr;
  SetWindowTheme = nullptr;
  IsThemeActive = nullptr;
  IsAppThemed = nullptr;
  EnableTheming = nullptr;
}

// The handle is tested first because unloading nulls both pointers; the short circuit keeps them
// from being called then.
bool ThemesAvailable() { return ThemeLibrary != 0 && IsAppThemed() != 0 && IsThemeActive() != 0; }

TThemeNexus::TThemeNexus() {
  WindowHandle = CurrentThemeHost->AllocateHWnd(TWndMethod(this, &TThemeNexus::WndProc));
  OpenThemes();
}

TThemeNexus::~TThemeNexus() {
  // The theme handles were opened on this window, so they are closed before it goes.
  CloseThemes();
  CurrentThemeHost->DeallocateHWnd(WindowHandle);
}

void TThemeNexus::OpenThemes() {
  // Cleared first, so that a failed load leaves themes off, also when reopening after a theme
  // change.
  UseThemes = false;
  if (LoadThemeLibrary()) UseThemes = ThemesAvailable();
  if (UseThemes) {
    ScrollBarTheme = OpenThemeData(WindowHandle, u"SCROLLBAR");
    GlobalsTheme = OpenThemeData(WindowHandle, u"GLOBALS");
  }
}

void TThemeNexus::CloseThemes() {
  // Handles of themes no longer available keep their values.
  if (!CurrentThemeHost->ModuleIsLib() && ThemesAvailable()) {
    if (ScrollBarTheme) {
      CloseThemeData(ScrollBarTheme);
      ScrollBarTheme = 0;
    }
    if (GlobalsTheme) {
      CloseThemeData(GlobalsTheme);
      GlobalsTheme = 0;
    }
  }
  // Comes last because it nulls CloseThemeData, which the calls above need.
  UnloadThemeLibrary();
}

void TThemeNexus::WndProc(TMessage& Message) {
  if (Message.Msg == WM_THEMECHANGED) {
    CloseThemes();
    OpenThemes();
  }
  Message.Result = CurrentThemeHost->DefWindowProcW(WindowHandle, Message.Msg, Message.WParam, Message.LParam);
}

void BT32XPThemesStartup() {
  if (!XPThemesUseCount.Enter()) return;
  ThemeNexus = new TThemeNexus();
}

void BT32XPThemesShutdown() {
  if (!XPThemesUseCount.Leave()) return;
  delete ThemeNexus;
  ThemeNexus = nullptr;
}

}  // namespace toolkit
