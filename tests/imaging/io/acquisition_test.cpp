// The scanner remnants: device events recorded by the event callback, and the release of a
// scanner-driver session with its debug log lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "imaging/core/services/ie_display_services.h"
#include "imaging/io/ie_io.h"
#include "imaging/io/ie_twain_release.h"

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
