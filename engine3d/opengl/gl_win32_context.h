// The rendering context of this platform (the only registered context class): pixel-format
// choice with the extended search and its fallbacks, off-screen pbuffer contexts, list
// sharing, activation with capability detection, and buffer swaps. It keeps the name the
// engine knows it by; underneath it runs on platform/opengl.
#pragma once

#include <string>
#include <vector>

#include "engine3d/opengl/gl_context.h"
#include "platform/opengl/wgl_types.h"

namespace engine3d {

class TGLWin32Context : public TGLContext {
public:
  TGLWin32Context();
  ~TGLWin32Context() override;

  bool IsValid() const override { return RC != nullptr; }
  void SwapBuffers() override;
  TGLOutputDevice RenderOutputDevice() const override { return DC; }

  // Makes a classic context on the device, without the extended search.
  void CreateLegacyContext(platform::gl::HGLDC Device);
  // Given to the window tracking: the window goes away, so does the context.
  void DestroyContextCallback();

  // Attribute lists: key/value pairs ending with a single 0.
  void ClearIntAttribs();
  void AddIntAttrib(int32_t Key, int32_t Value);
  void ChangeIntAttrib(int32_t Key, int32_t Value);
  void DropIntAttrib(int32_t Key);
  void ClearFloatAttribs();
  const std::vector<int32_t>& IntAttribs() const { return FIntAttribs; }

  // One line per query of the extended search ("color 32 depth 24 accel full: 3 formats"),
  // for diagnostics and tests.
  const std::vector<std::string>& PixelFormatAttempts() const { return FAttempts; }

  platform::gl::HGLRC RC = nullptr;
  platform::gl::HGLDC DC = nullptr;
  platform::gl::HPBUFFERARB PBuffer = nullptr;
  bool LegacyOnly = false;
  // A memory context of more than one colour buffer draws into a framebuffer object with
  // one colour attachment per buffer (the driver offers no auxiliary buffers); 0 otherwise.
  uint32_t ColorFramebuffer = 0;
  int32_t ColorBufferCount = 1;
  // The buffer that colour buffer Index (0..3) of this context is read from.
  uint32_t ColorBufferName(int32_t Index) const;

protected:
  void DoCreateContext(TGLOutputDevice Device) override;
  void DoCreateMemoryContext(TGLOutputDevice Device, int32_t Width, int32_t Height, int32_t BufferCount) override;
  void DoShareLists(TGLContext* Other) override;
  void DoDestroyContext() override;
  void DoActivate() override;
  void DoDeactivate() override;

private:
  void CreateOnDevice(platform::gl::HGLDC Device);
  void ChooseWGLFormat(platform::gl::HGLDC Device, uint32_t MaxFormats, int32_t* Formats, uint32_t& Count,
                       int32_t BufferCount);
  void QueryFormats(platform::gl::HGLDC Device, uint32_t MaxFormats, int32_t* Formats, uint32_t& Count);
  // With the context current: the framebuffer of BufferCount colour attachments.
  void CreateColorFramebuffer(int32_t Width, int32_t Height, int32_t BufferCount);
  void DeleteColorFramebuffer();

  uint32_t FFramebufferStorage[5] = {};  // colour renderbuffers, then depth and stencil

  std::vector<int32_t> FIntAttribs{0};
  std::vector<float> FFloatAttribs{0.0f};
  std::vector<std::string> FAttempts;
  platform::gl::HGLDC FUtilityDC = nullptr;
};

// Samples per anti-aliasing mode (0 for the default and none).
int32_t SamplesOf(TGLAntiAliasing Mode);
// Colour samples of the coverage modes (0 for the others).
int32_t ColorSamplesOf(TGLAntiAliasing Mode);

// The pixel format and vendor of the last capability detection.
extern int32_t LastPixelFormat;
extern std::string LastVendor;
// Contexts follow the windows they draw into (on by default).
extern bool UseWindowTrackingHook;

// Start-up step: registers the class with the context manager. Shut-down: forgets the last
// detection.
void InitGLWin32Context();
void DoneGLWin32Context();

}  // namespace engine3d
