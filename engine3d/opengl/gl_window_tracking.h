// Window tracking: a context dies before an ancestor of the window it draws into.
//
// The window system calls GLWindowDestroying when a window is about to be destroyed (the
// GUI layer does so for its native windows); every tracked window that is a descendant of
// it runs its callback.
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
