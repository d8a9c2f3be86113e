#include "app/program_start.h"

#include <cstdio>
#include <cstdlib>

#include "app/obj_reader.h"
#include "app/source_preview.h"
#include "app/texture_bitmaps.h"
#include "engine3d/engine_startup.h"
#include "imaging/display/ie_startup.h"
#include "platform/gui/application.h"
#include "platform/gui/native_window_control.h"
#include "platform/opengl/gl_platform.h"
#include "platform/system/thread.h"
#include "toolkit/toolkit_startup.h"

namespace app {

TProgramStepHook OnProgramStep = nullptr;

namespace {

// The engine's steps up to and including these make its geometry base; the toolkit
// needs them, and the engine's core needs the toolkit.
constexpr const char* LastEngineBaseStep = "VectorLists";

std::vector<TProgramStep> StartedSteps;
bool Started = false;

void InitPlatform() { platform::InitMainThread(); }
void InitImaging() { imaging::IEStaticInit(); }
void FinalImaging() { imaging::IEStaticFinal(); }
// The program module's own steps: its start-up is the program itself, its shut-down has
// nothing left to do.
void ProgramInitialization() {}
void ProgramFinalization() {}
// OpenGL must run on the GUI's own X display for the 3D view to have window formats;
// left to itself it would open a surfaceless display on first use, where a window context
// cannot be made and the view stays black. Without X (offscreen) the surfaceless one is right.
void InitOpenGLOnDesktop() {
  void* Display = platform::TNativeWindowControl::NativeDisplay();
  if (!Display || platform::gl::OpenGLPlatformReady()) return;
  // The program still runs (bakes and files work); the user learns why the view is empty.
  if (!platform::gl::InitOpenGLPlatform(static_cast<::Display*>(Display)))
    std::fprintf(stderr, "RAVELT: OpenGL is not available on this display (%s); the 3D view stays empty.\n",
                 platform::gl::SysErrorMessage(platform::gl::GetLastError()).c_str());
}

}  // namespace

std::vector<TProgramStep> ProgramSteps() {
  std::vector<TProgramStep> Steps;
  Steps.push_back({"Platform", InitPlatform, nullptr});
  Steps.push_back({"Gui", platform::InitGuiUnit, platform::FinalizeGuiUnit});
  Steps.push_back({"OpenGLPlatform", InitOpenGLOnDesktop, platform::gl::DoneOpenGLPlatform});
  const auto& Engine = engine3d::EngineStartupSteps();
  size_t i = 0;
  for (; i < Engine.size(); ++i) {
    Steps.push_back({std::string("Engine.") + Engine[i].Module, Engine[i].Init, Engine[i].Final});
    if (std::string(Engine[i].Module) == LastEngineBaseStep) {
      ++i;
      break;
    }
  }
  Steps.push_back({"Toolkit", toolkit::InitBitmapToolkit, toolkit::FinalBitmapToolkit});
  for (; i < Engine.size(); ++i)
    Steps.push_back({std::string("Engine.") + Engine[i].Module, Engine[i].Init, Engine[i].Final});
  Steps.push_back({"Imaging", InitImaging, FinalImaging});
  // The application's own modules, then the program module: the last of the start-up
  // and, in reverse, the first of the shut-down.
  Steps.push_back({"SculptUnit", InitSculptUnit, FinalizeSculptUnit});
  Steps.push_back({"TextureUnit", InitTextureUnit, FinalizeTextureUnit});
  Steps.push_back({"SourceUnit", InitSourceUnit, FinalizeSourceUnit});
  Steps.push_back({"Program", ProgramInitialization, ProgramFinalization});
  return Steps;
}

void ProgramStartup() {
  if (Started) return;
  Started = true;
  for (const TProgramStep& S : ProgramSteps()) {
    if (OnProgramStep) OnProgramStep(S.Name, true);
    S.Init();
    StartedSteps.push_back(S);
  }
}

void ProgramShutdown() {
  if (!Started) return;
  for (auto It = StartedSteps.rbegin(); It != StartedSteps.rend(); ++It) {
    if (OnProgramStep) OnProgramStep(It->Name, false);
    if (It->Final) It->Final();
  }
  StartedSteps.clear();
  Started = false;
}

bool DesktopAvailable() {
  for (const char* Name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* V = std::getenv(Name);
    if (V && *V) return true;
  }
  return false;
}

}  // namespace app
