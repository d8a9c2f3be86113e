// Access to the platform's visual styles without a load-time dependency: the theme
// library is loaded at run time, two theme handles are kept open on a hidden window
// and reopened when the system theme changes. This platform has no theme library, so
// the system host finds none and themes stay off; tests install a host with a fake.
#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics/dc.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/events.h"
#include "toolkit/rects.h"

namespace toolkit {

using HMODULE = uintptr_t;
using HTHEME = uintptr_t;
using HWND = uintptr_t;

struct TMessage {
  uint32_t Msg = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
  intptr_t Result = 0;
};
using TWndMethod = platform::TEvent<void(TMessage& Message)>;

constexpr uint32_t WM_THEMECHANGED = 0x031A;

struct TMargins {
  int32_t cxLeftWidth = 0, cxRightWidth = 0, cyTopHeight = 0, cyBottomHeight = 0;
};

// The theme library's entry points (results are the platform's status codes and flags).
using TOpenThemeData = HTHEME (*)(HWND Wnd, const char16_t* ClassList);
using TCloseThemeData = int32_t (*)(HTHEME Theme);
using TDrawThemeBackground = int32_t (*)(HTHEME Theme, platform::HDC DC, int32_t PartId, int32_t StateId,
                                         const TRect* Rect, const TRect* ClipRect);
using TDrawThemeEdge = int32_t (*)(HTHEME Theme, platform::HDC DC, int32_t PartId, int32_t StateId,
                                   const TRect* DestRect, uint32_t Edge, uint32_t Flags, TRect* ContentRect);
using TGetThemeColor = int32_t (*)(HTHEME Theme, int32_t PartId, int32_t StateId, int32_t PropId,
                                   platform::COLORREF* Color);
using TGetThemeMetric = int32_t (*)(HTHEME Theme, platform::HDC DC, int32_t PartId, int32_t StateId, int32_t PropId,
                                    int32_t* Value);
using TGetThemeMargins = int32_t (*)(HTHEME Theme, platform::HDC DC, int32_t PartId, int32_t StateId,
                                     int32_t PropId, TRect* Rect, TMargins* Margins);
using TSetWindowTheme = int32_t (*)(HWND Wnd, const char16_t* SubAppName, const char16_t* SubIdList);
using TIsThemeActive = int32_t (*)();
using TIsAppThemed = int32_t (*)();
using TEnableTheming = int32_t (*)(int32_t Enable);

extern HMODULE ThemeLibrary;
extern TOpenThemeData OpenThemeData;
extern TCloseThemeData CloseThemeData;
extern TDrawThemeBackground DrawThemeBackground;
extern TDrawThemeEdge DrawThemeEdge;
extern TGetThemeColor GetThemeColor;
extern TGetThemeMetric GetThemeMetric;
extern TGetThemeMargins GetThemeMargins;
extern TSetWindowTheme SetWindowTheme;
extern TIsThemeActive IsThemeActive;
extern TIsAppThemed IsAppThemed;
extern TEnableTheming EnableTheming;

extern bool UseThemes;
extern HTHEME ScrollBarTheme;
extern HTHEME GlobalsTheme;

// What the nexus needs of the platform: run-time library loading and a hidden window
// whose messages reach a handler. The base finds no library and hands out window
// handles without a window system behind them.
class TThemeHost {
public:
  virtual ~TThemeHost() = default;
  virtual HMODULE LoadLibrary(const std::string& Name);
  virtual void* GetProcAddress(HMODULE Module, const char* Name);
  virtual void FreeLibrary(HMODULE Module);
  // True when the program itself runs as a loaded library.
  virtual bool ModuleIsLib();
  virtual HWND AllocateHWnd(const TWndMethod& Method);
  virtual void DeallocateHWnd(HWND Wnd);
  virtual intptr_t DefWindowProcW(HWND Wnd, uint32_t Msg, uintptr_t WParam, intptr_t LParam);
};

TThemeHost* ThemeHost();
// Null restores the system's host.
void SetThemeHost(TThemeHost* Host);

bool LoadThemeLibrary();
void UnloadThemeLibrary();
bool ThemesAvailable();

class TThemeNexus : public platform::TObject {
public:
  TThemeNexus();
  ~TThemeNexus() override;
  void OpenThemes();
  void CloseThemes();
  // The hidden window's message handler.
  void WndProc(TMessage& Message);

  HWND WindowHandle = 0;
};

extern TThemeNexus* ThemeNexus;

void BT32XPThemesStartup();
void BT32XPThemesShutdown();

}  // namespace toolkit
