// Release of a scanner-driver session when the I/O component's scanner parameters go away.
// Nothing here loads the driver's source manager or makes its proxy window, so the shared
// record stays empty in practice and the release logs nothing.
#pragma once

#include <cstdint>

namespace platform {
class TComponent;
}

namespace imaging {

// What a session leaves for later sessions: the source manager's module and entry point and
// the hidden proxy window.
struct TIETwainShared {
  void* SourceManager = nullptr;
  void* EntryPoint = nullptr;
  void* ProxyWindow = nullptr;
};

struct TIETwainSession {
  int32_t State = 1;  // 1 source manager not loaded, 2 loaded
  void* SourceManager = nullptr;
  void* EntryPoint = nullptr;
  TIETwainShared* Shared = nullptr;
  void* OwnerWindow = nullptr;
};

// A session of no source manager, linked to Shared, owned by the active window.
void IETW_InitSessionRecord(TIETwainSession& Session, TIETwainShared* Shared);
// Appends the line to the I/O debug log when one is named.
void IETW_Log(const char* Text);
void DestroyProxyWindow(TIETwainSession& Session, bool Force);
bool IETW_UnloadSourceManager(TIETwainSession& Session, bool Force);
void IETW_FreeResources(TIETwainShared* Shared, void* OwnerWindow);

// The scanner settings of an I/O component: what a driver session shares with later ones.
// Going away releases that session for the window of the component's nearest windowed owner.
class TIETWainParams {
public:
  explicit TIETWainParams(platform::TComponent* Component) : FComponent(Component) {}
  ~TIETWainParams();
  TIETWainParams(const TIETWainParams&) = delete;
  TIETWainParams& operator=(const TIETWainParams&) = delete;
  TIETwainShared Shared;

private:
  platform::TComponent* FComponent;
};

// The window of the first control along Component's owner chain that has one; nil when none.
void* IENearestOwnerWindow(platform::TComponent* Component);

}  // namespace imaging
