// The acquisition remnants: device events recorded by the event callback, the release of a
// scanner-driver session with its debug log lines, and the objects the I/O component makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "imaging/core/services/ie_display_services.h"
#include "imaging/core/view/ie_view.h"
#include "imaging/io/ie_io.h"
#include "imaging/io/ie_twain_release.h"
#include "tests/imaging/display/view_fixture.h"

using namespace imaging;

namespace {

// The messages of the log lines ("<date> <time> : <message>").
std::vector<std::string> LogMessages(const std::string& Path) {
  std::vector<std::string> out;
  std::ifstream f(Path);
  std::string line;
  while (std::getline(f, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t at = line.find(" : ");
    out.push_back(at == std::string::npos ? line : line.substr(at + 3));
  }
  return out;
}

class TwainRelease : public ::testing::Test {
protected:
  void SetUp() override {
    Log = (std::filesystem::temp_directory_path() / ("ravelt-twain-" + std::to_string(::getpid()) + ".log")).string();
    std::filesystem::remove(Log);
    IEIODebugLogFile = Log;
  }
  void TearDown() override {
    IEIODebugLogFile.clear();
    std::filesystem::remove(Log);
  }
  std::string Log;
};

}  // namespace

TEST(WiaEvents, CallbackRecordsTheEventAndTellsTheOwner) {
  const struct {
    TIEWiaEvent Event;
    uint8_t LastEvent;
    int Fired;
  } cases[] = {
      {TIEWiaEvent::TreeUpdated, 1, 1},
      {TIEWiaEvent::ItemCreated, 2, 1},
      {TIEWiaEvent::ItemDeleted, 3, 1},
      {TIEWiaEvent::Other, 0, 0},
  };
  for (const auto& c : cases) {
    TIEWia wia(nullptr);
    EXPECT_FALSE(wia.Available());
    int fired = 0;
    wia.OnTreeEvent = [&](platform::TObject* S) { fired += S == &wia ? 1 : 100; };
    TWiaEventCallBack cb(&wia);
    EXPECT_EQ(cb.ImageEventCallback(c.Event), 0);
    EXPECT_EQ(wia.LastEvent, c.LastEvent);
    EXPECT_EQ(fired, c.Fired);
  }
  TWiaEventCallBack orphan(nullptr);
  EXPECT_EQ(orphan.ImageEventCallback(TIEWiaEvent::TreeUpdated), 0);
}

TEST_F(TwainRelease, EmptySharedRecordLogsNothing) {
  TIETwainShared shared;
  IETW_FreeResources(&shared, nullptr);
  IETW_FreeResources(nullptr, nullptr);
  EXPECT_FALSE(std::filesystem::exists(Log));
}

TEST_F(TwainRelease, ProxyWindowAndSourceManagerAreDroppedAndLogged) {
  int module = 0, entry = 0, window = 0;
  TIETwainShared shared{&module, &entry, &window};
  IETW_FreeResources(&shared, nullptr);
  EXPECT_EQ(shared.SourceManager, nullptr);
  EXPECT_EQ(shared.EntryPoint, nullptr);
  EXPECT_EQ(shared.ProxyWindow, nullptr);
  const std::vector<std::string> want = {"DestroyProxyWindow", "  DestroyProxyWindow : destroyed",
                                         "IETW_UnloadSourceManager", "  IETW_UnloadSourceManager : Unload OK"};
  EXPECT_EQ(LogMessages(Log), want);
}

TEST_F(TwainRelease, WithoutForceTheSessionKeepsWhatItShares) {
  int module = 0, window = 0;
  TIETwainShared shared{&module, nullptr, &window};
  TIETwainSession s;
  IETW_InitSessionRecord(s, &shared);
  s.State = 2;
  DestroyProxyWindow(s, false);
  EXPECT_TRUE(IETW_UnloadSourceManager(s, false));
  EXPECT_EQ(s.State, 1);
  EXPECT_EQ(shared.SourceManager, &module);
  EXPECT_EQ(shared.ProxyWindow, &window);
  const std::vector<std::string> want = {"DestroyProxyWindow", "  DestroyProxyWindow : not destroyed, for future uses",
                                         "IETW_UnloadSourceManager",
                                         "  IETW_UnloadSourceManager not Unloaded, for future uses"};
  EXPECT_EQ(LogMessages(Log), want);
}

// The component's scanner settings release the shared driver session when it goes away.
TEST_F(TwainRelease, ComponentReleasesItsDriverSession) {
  int module = 0, entry = 0, window = 0;
  auto* io = new TVoradIrIO(nullptr);
  io->TWainParams().Shared = TIETwainShared{&module, &entry, &window};
  delete io;
  const std::vector<std::string> want = {"DestroyProxyWindow", "  DestroyProxyWindow : destroyed",
                                         "IETW_UnloadSourceManager", "  IETW_UnloadSourceManager : Unload OK"};
  EXPECT_EQ(LogMessages(Log), want);
  std::filesystem::remove(Log);
  delete new TVoradIrIO(nullptr);  // nothing shared: nothing logged
  EXPECT_FALSE(std::filesystem::exists(Log));
}

using AcquisitionObjects = viewtest::ViewTest;

// The scanner-events object is made once, for its component, and reports progress through it.
TEST_F(AcquisitionObjects, ScannerEventsReportProgressThroughTheComponent) {
  TVoradIrIO io(nullptr);
  std::vector<int32_t> seen;
  io.OnProgress = [&](platform::TObject* S, int32_t P) { seen.push_back(S == &io ? P : -1); };
  TIEWia* wia = io.GetWIAParams();
  ASSERT_NE(wia, nullptr);
  EXPECT_EQ(io.GetWIAParams(), wia);
  EXPECT_EQ(wia->Owner(), &io);
  EXPECT_FALSE(wia->Available());
  ASSERT_TRUE(wia->ProgressHook);
  EXPECT_TRUE(wia->ProgressHook(40));
  io.Aborting = true;
  EXPECT_FALSE(wia->ProgressHook(70));
  EXPECT_EQ(seen, (std::vector<int32_t>{40, 70}));
}

// The video wrapper notifies the attached control's window, and follows it to a new window;
// without a graph the control's video notices fire nothing.
TEST_F(AcquisitionObjects, VideoWrapperNotifiesTheAttachedControl) {
  TVoradIrIO loose(nullptr);
  EXPECT_EQ(loose.GetDShowParams()->NotifyWindow(), nullptr);

  TVoradIrView* v = MakeView();
  TVoradIrIO* io = v->GetIO();
  TIEDirectShow* ds = io->GetDShowParams();
  EXPECT_EQ(io->GetDShowParams(), ds);
  EXPECT_EQ(ds->NotifyWindow(), reinterpret_cast<void*>(v->Handle()));
  EXPECT_EQ(ds->NewFrameMessage(), 0x1F59u);
  EXPECT_EQ(ds->EventMessage(), 0x1F5Au);
  EXPECT_FALSE(ds->GraphCreated());
  EXPECT_EQ(ds->GetGraphState(), 0);

  // The next paint after the window was re-created points the notifications at the new one.
  v->Paint();
  const platform::HWND first = v->Handle();
  v->RecreateWnd();
  v->HandleNeeded();
  ASSERT_NE(v->Handle(), first);
  EXPECT_EQ(ds->NotifyWindow(), reinterpret_cast<void*>(first));
  v->Paint();
  EXPECT_EQ(ds->NotifyWindow(), reinterpret_cast<void*>(v->Handle()));

  int fired = 0;
  v->OnDShowNewFrame = [&](platform::TObject*) { ++fired; };
  v->OnDShowEvent = [&](platform::TObject*) { ++fired; };
  for (uint32_t msg : {IEM_NEWFRAME, IEM_EVENT}) v->Perform(msg, 0, reinterpret_cast<platform::LPARAM>(ds));
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(ds->FrameNotifyEnabled);
}

// The owner window handed to the driver release is that of the nearest owner with a window.
TEST_F(AcquisitionObjects, DriverReleaseGoesToTheNearestWindowedOwner) {
  TVoradIrView* v = MakeView();
  auto* inner = new platform::TComponent(v);
  auto* io = new TVoradIrIO(inner);
  EXPECT_EQ(IENearestOwnerWindow(io), reinterpret_cast<void*>(v->Handle()));
  EXPECT_EQ(IENearestOwnerWindow(nullptr), nullptr);
  platform::TComponent orphan(nullptr);
  EXPECT_EQ(IENearestOwnerWindow(&orphan), nullptr);
}
