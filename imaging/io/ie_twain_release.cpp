/*
 * Drops what a scanner-driver session leaves behind when the component's scanner parameters are
 * destroyed. The TIETWainParams destructor finds an owner window and passes it with the shared
 * record to IETW_FreeResources, which builds a temporary session around that record and forces out
 * whatever handles it still holds.
 */
#include "imaging/io/ie_twain_release.h"

#include "imaging/io/ie_io.h"
#include "platform/gui/controls.h"

namespace imaging {

void IETW_InitSessionRecord(TIETwainSession& Session, TIETwainShared* Shared) {
  Session = TIETwainSession{};
  Session.Shared = Shared;
}

void IETW_Log(const char* Text) { IEIODebugLog(Text); }

void DestroyProxyWindow(TIETwainSession& Session, bool Force) {
  IETW_Log("DestroyProxyWindow");
  if (!Force) {
    IETW_Log("  DestroyProxyWindow : not destroyed, for future uses");
    return;
  }
  // The proxy window is never made on this platform: dropping the handle is all there is.
  if (Session.Shared) Session.Shared->ProxyWindow = nullptr;
  IETW_Log("  DestroyProxyWindow : destroyed");
}

// A forced unload clears the shared handles as well as the session's. Otherwise a session in state
// 2 forgets only its own copies and returns to state 1, while Shared keeps the module for a later
// session. The result is true whenever the state ends at 1, even if nothing was loaded.
bool IETW_UnloadSourceManager(TIETwainSession& Session, bool Force) {
  IETW_Log("IETW_UnloadSourceManager");
  if (Force && Session.Shared && Session.Shared->SourceManager) {
    // No source manager is ever loaded here, so there is no module to free.
    Session.Shared->SourceManager = Session.Shared->EntryPoint = nullptr;
    Session.SourceManager = Session.EntryPoint = nullptr;
    Session.State = 1;
    IETW_Log("  IETW_UnloadSourceManager : Unload OK");
  } else if (Session.State == 2) {
    Session.SourceManager = Session.EntryPoint = nullptr;
    Session.State = 1;
    IETW_Log("  IETW_UnloadSourceManager not Unloaded, for future uses");
  }
  return Session.State == 1;
}

void IETW_FreeResources(TIETwainShared* Shared, void* OwnerWindow) {
  if (!Shared) return;
  TIETwainSession s;
  IETW_InitSessionRecord(s, Shared);
  s.OwnerWindow = OwnerWindow;
  if (Shared->ProxyWindow) DestroyProxyWindow(s, true);
  if (Shared->SourceManager) IETW_UnloadSourceManager(s, true);
}

void* IENearestOwnerWindow(platform::TComponent* Component) {
  for (platform::TComponent* c = Component; c; c = c->Owner())
    if (auto* w = dynamic_cast<platform::TWinControl*>(c); w && w->HandleAllocated())
      return reinterpret_cast<void*>(w->Handle());
  return nullptr;
}

// Walks the owner chain from FComponent, so the component must still be alive here.
TIETWainParams::~TIETWainParams() { IETW_FreeResources(&Shared, IENearestOwnerWindow(FComponent)); }

}  // namespace imaging
