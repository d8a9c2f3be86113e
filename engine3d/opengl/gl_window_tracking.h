// Window tracking: a context dies before an ancestor of the window it draws into.
//
// GLWindowDestroying is for a host whose windows can be destroyed without their controls
// being told: every tracked window that is a descendant of the window going runs its
// callback. Our GUI layer does not call it, because it need not: it destroys a control's
// children (their windows and native views) before the control's own, and tells every
// native window control before its window goes, so a viewer releases its context while
// the window still exists, however its window or an ancestor's goes.
#pragma once

#include <functional>

#include "platform/opengl/wgl_types.h"

namespace engine3d {

using TGLWindowCallback = std::function<void()>;

// Only for existing windows.
void TrackWindow(platform::gl::TNativeWindow Window, TGLWindowCallback Callback);
// Removes the entries of that window, keeping the order of the others.
void UntrackWindow(platform::gl::TNativeWindow Window);
int32_t TrackedWindowCount();
// The hook: Window is being destroyed.
void GLWindowDestroying(platform::gl::TNativeWindow Window);

}  // namespace engine3d
