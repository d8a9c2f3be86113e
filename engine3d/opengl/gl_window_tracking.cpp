#include "engine3d/opengl/gl_window_tracking.h"

#include <vector>

#include "platform/opengl/wgl_context.h"

namespace engine3d {

namespace {

struct TTrackedWindow {
  platform::gl::TNativeWindow Window;
  TGLWindowCallback Callback;
};

std::vector<TTrackedWindow>& Tracked() {
  static std::vector<TTrackedWindow> list;
  return list;
}

}  // namespace

void TrackWindow(platform::gl::TNativeWindow Window, TGLWindowCallback Callback) {
  if (!platform::gl::IsWindow(Window)) return;
  Tracked().push_back({Window, std::move(Callback)});
}

void UntrackWindow(platform::gl::TNativeWindow Window) {
  auto& list = Tracked();
  if (Window == 0 || list.empty()) return;
  std::erase_if(list, [&](const TTrackedWindow& t) { return t.Window == Window; });
}

int32_t TrackedWindowCount() { return int32_t(Tracked().size()); }

void GLWindowDestroying(platform::gl::TNativeWindow Window) {
  // Walk from the end; a callback may shrink the list, so the walk goes on below its new end.
  for (size_t i = Tracked().size(); i-- > 0;) {
    if (i >= Tracked().size()) continue;
    const TTrackedWindow entry = Tracked()[i];
    if (platform::gl::IsChildWindow(Window, entry.Window)) entry.Callback();
  }
}

}  // namespace engine3d
