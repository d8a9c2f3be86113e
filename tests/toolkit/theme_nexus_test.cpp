// The theme nexus on this platform (no theme library) and with a fake library.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "toolkit/theme_nexus.h"

namespace {

using namespace toolkit;

struct FakeThemeLibrary;
// The entry points handed out by GetProcAddress are static functions with no object argument, so
// they reach the fake through this pointer. It must be set before a theme is opened or closed.
FakeThemeLibrary* Fake = nullptr;

struct FakeThemeLibrary : TThemeHost {
  bool Present = true, Themed = true, Active = true, WithEnableTheming = true, AsLibrary = false;
  int Loads = 0, Frees = 0, Deallocated = 0;
  std::vector<std::u16string> Opened;
  std::vector<HWND> OpenedOn;
  std::vector<HTHEME> Closed;
  // Open hands out 100, 101, 102 and so on, so a number tells whether a handle is the first one, a
  // kept one or a fresh one.
  HTHEME NextTheme = 100;
  TWndMethod Method;

  HMODULE LoadLibrary(const std::string& Name) override {
    if (!Present || Name != "uxtheme.dll") return 0;
    ++Loads;
    return 0x5000;
  }
  void* GetProcAddress(HMODULE Module, const char* Name) override {
    EXPECT_EQ(Module, 0x5000u);
    // The map is built anew at each call, so a change of WithEnableTheming counts from the next
    // load. A null entry and an unknown name give the caller the same null.
    const std::map<std::string, void*> procs = {
        {"OpenThemeData", reinterpret_cast<void*>(&Open)},
        {"CloseThemeData", reinterpret_cast<void*>(&Close)},
        {"IsThemeActive", reinterpret_cast<void*>(&IsActive)},
        {"IsAppThemed", reinterpret_cast<void*>(&IsThemed)},
        {"EnableTheming", WithEnableTheming ? reinterpret_cast<void*>(&Enable) : nullptr}};
    auto it = procs.find(Name);
    return it == procs.end() ? nullptr : it->second;
  }
  void FreeLibrary(HMODULE) override { ++Frees; }
  bool ModuleIsLib() override { return AsLibrary; }
  // Keeps the window method for Send. No real window exists; 77 merely has to come back in Open
  // and DeallocateHWnd.
  HWND AllocateHWnd(const TWndMethod& M) override {
    Method = M;
    return 77;
  }
  void DeallocateHWnd(HWND Wnd) override {
    EXPECT_EQ(Wnd, 77u);
    ++Deallocated;
  }
  // The sum marks a message that reached the default procedure: 0x0010 returns 1016.
  intptr_t DefWindowProcW(HWND, uint32_t Msg, uintptr_t, intptr_t) override { return 1000 + Msg; }

  static HTHEME Open(HWND Wnd, const char16_t* ClassList) {
    Fake->Opened.push_back(ClassList);
    Fake->OpenedOn.push_back(Wnd);
    return Fake->NextTheme++;
  }
  static int32_t Close(HTHEME Theme) {
    Fake->Closed.push_back(Theme);
    return 0;
  }
  static int32_t IsActive() { return Fake->Active; }
  static int32_t IsThemed() { return Fake->Themed; }
  static int32_t Enable(int32_t) { return 0; }
};

class ThemeNexusTest : public ::testing::Test {
protected:
  void SetUp() override {
    Fake = &Lib;
    SetThemeHost(&Lib);
  }
  // The library is unloaded while the fake is still the host and Fake still points to it. The
  // globals outlive the fixture, so they are reset by hand for the next test.
  void TearDown() override {
    UnloadThemeLibrary();
    SetThemeHost(nullptr);
    UseThemes = false;
    ScrollBarTheme = GlobalsTheme = 0;
    Fake = nullptr;
  }
  // Calls the stored window method directly, without a message queue. A nexus must have been built
  // first, because AllocateHWnd is what fills Method.
  TMessage Send(uint32_t Msg) {
    TMessage m;
    m.Msg = Msg;
    Lib.Method(m);
    return m;
  }
  FakeThemeLibrary Lib;
};

// Uses no fixture and hence no fake: it looks at the nexus made by the global environment, and a
// theme change must leave themes off there too.
TEST(ThemeNexus, WithoutTheLibraryThemesAreOff) {
  // The nexus of the toolkit's start-up, on this platform.
  ASSERT_NE(ThemeNexus, nullptr);
  EXPECT_FALSE(UseThemes);
  EXPECT_EQ(ThemeLibrary, 0u);
  EXPECT_EQ(ScrollBarTheme, 0u);
  EXPECT_EQ(GlobalsTheme, 0u);
  EXPECT_NE(ThemeNexus->WindowHandle, 0u);
  TMessage m;
  m.Msg = WM_THEMECHANGED;
  ThemeNexus->WndProc(m);
  EXPECT_FALSE(UseThemes);
  EXPECT_FALSE(ThemesAvailable());
}

TEST_F(ThemeNexusTest, ActiveThemesOpenBothHandlesAndDestroyingClosesThem) {
  {
    // The block ends the nexus before the later checks, which read what its destructor did.
    TThemeNexus nexus;
    EXPECT_TRUE(UseThemes);
    EXPECT_EQ(nexus.WindowHandle, 77u);
    EXPECT_EQ(Lib.Opened, (std::vector<std::u16string>{u"SCROLLBAR", u"GLOBALS"}));
    EXPECT_EQ(Lib.OpenedOn, (std::vector<HWND>{77, 77}));
    EXPECT_EQ(ScrollBarTheme, 100u);
    EXPECT_EQ(GlobalsTheme, 101u);
  }
  EXPECT_EQ(Lib.Closed, (std::vector<HTHEME>{100, 101}));
  EXPECT_EQ(ScrollBarTheme, 0u);
  EXPECT_EQ(GlobalsTheme, 0u);
  EXPECT_EQ(Lib.Frees, 1);
  EXPECT_EQ(ThemeLibrary, 0u);
  EXPECT_EQ(Lib.Deallocated, 1);
}

TEST_F(ThemeNexusTest, ThemesSwitchedOffKeepTheLibraryLoadedWithoutHandles) {
  // Set before the nexus is built, because its constructor already asks whether themes are active.
  Lib.Active = false;
  TThemeNexus nexus;
  EXPECT_FALSE(UseThemes);
  EXPECT_TRUE(Lib.Opened.empty());
  EXPECT_EQ(ThemeLibrary, 0x5000u);
  EXPECT_EQ(Lib.Frees, 0);
}

TEST_F(ThemeNexusTest, ThemeChangeToUnthemedReloadsAndKeepsTheOldHandles) {
  TThemeNexus nexus;
  ASSERT_TRUE(UseThemes);
  Lib.Themed = false;
  const TMessage m = Send(WM_THEMECHANGED);
  EXPECT_EQ(m.Result, 1000 + static_cast<intptr_t>(WM_THEMECHANGED));
  EXPECT_FALSE(UseThemes);
  EXPECT_TRUE(Lib.Closed.empty());  // no longer available: nothing is closed
  EXPECT_EQ(ScrollBarTheme, 100u);
  EXPECT_EQ(GlobalsTheme, 101u);
  // The theme change unloads the library once and loads it again, so Loads counts the
  // constructor's load and this one.
  EXPECT_EQ(Lib.Frees, 1);
  EXPECT_EQ(Lib.Loads, 2);
  // Other messages only go to the default procedure.
  EXPECT_EQ(Send(0x0010).Result, 1000 + 0x0010);
  EXPECT_EQ(Lib.Loads, 2);
  // Back to themed: fresh handles.
  Lib.Themed = true;
  Send(WM_THEMECHANGED);
  EXPECT_TRUE(UseThemes);
  // Numbering went on after 100 and 101, so 102 and 103 prove that both themes were opened again.
  EXPECT_EQ(ScrollBarTheme, 102u);
  EXPECT_EQ(GlobalsTheme, 103u);
}

TEST_F(ThemeNexusTest, MissingRequiredEntryPointOrLibraryLeavesThemesOff) {
  Lib.WithEnableTheming = false;
  EXPECT_FALSE(LoadThemeLibrary());
  // The module did load, but with one entry point missing it is freed again and the procedure
  // pointers are null, so no half-filled set stays behind.
  EXPECT_EQ(Lib.Frees, 1);
  EXPECT_EQ(OpenThemeData, nullptr);
  Lib.Present = false;
  TThemeNexus nexus;
  EXPECT_FALSE(UseThemes);
  EXPECT_EQ(ScrollBarTheme, 0u);
  EXPECT_EQ(GlobalsTheme, 0u);
}

TEST_F(ThemeNexusTest, AProgramLoadedAsALibraryOnlyForgetsTheHandles) {
  Lib.AsLibrary = true;
  {
    TThemeNexus nexus;
    ASSERT_TRUE(UseThemes);
  }
  EXPECT_TRUE(Lib.Closed.empty());
  // With ModuleIsLib true the destructor clears ThemeLibrary but calls neither CloseThemeData nor
  // FreeLibrary.
  EXPECT_EQ(Lib.Frees, 0);
  EXPECT_EQ(ThemeLibrary, 0u);
}

}  // namespace
