// The lit colours and polygon mode of one face side, and the depth-buffer settings of a
// material.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <memory>

#include "engine3d/base/color.h"
#include "engine3d/base/notification_bases.h"
#include "engine3d/opengl/render_context_info.h"
#include "engine3d/texture/gl_texture.h"

namespace engine3d {

enum class TPolygonMode : uint8_t { pmFill, pmLines, pmPoints };
using enum TPolygonMode;
GLenum PolygonModeToGL(TPolygonMode M);

// OpenGL's specular exponent: 0..128.
inline constexpr int32_t cMaxShininess = 128;

class TGLFaceProperties : public TGLUpdateAbleObject {
  PLATFORM_CLASS(TGLFaceProperties, TGLUpdateAbleObject)
public:
  explicit TGLFaceProperties(platform::TPersistent* AOwner = nullptr);
  ~TGLFaceProperties() override;

  TGLColor* Ambient() const { return FAmbient.get(); }
  TGLColor* Diffuse() const { return FDiffuse.get(); }
  TGLColor* Emission() const { return FEmission.get(); }
  TGLColor* Specular() const { return FSpecular.get(); }
  void SetAmbient(const TGLColor* V) { FAmbient->Assign(V); }
  void SetDiffuse(const TGLColor* V) { FDiffuse->Assign(V); }
  void SetEmission(const TGLColor* V) { FEmission->Assign(V); }
  void SetSpecular(const TGLColor* V) { FSpecular->Assign(V); }
  int32_t Shininess() const { return FShininess; }
  // Held to 0..128: a value outside (a form may carry any integer) would make every apply
  // of the material an OpenGL error.
  void SetShininess(int32_t V);
  TPolygonMode PolygonMode() const { return FPolygonMode; }
  void SetPolygonMode(TPolygonMode V);

  // Copies the colours, shininess and mode with one notice; other sources are ignored.
  void Assign(const platform::TPersistent* Source) override;
  void Apply(TRenderContextInfo& Info, GLenum Face);
  void ApplyNoLighting(TRenderContextInfo& Info, GLenum Face);

private:
  std::unique_ptr<TGLColor> FAmbient, FDiffuse, FEmission, FSpecular;
  uint8_t FShininess = 0;
  TPolygonMode FPolygonMode = pmFill;
};

class TGLDepthProperties : public TGLUpdateAbleObject {
  PLATFORM_CLASS(TGLDepthProperties, TGLUpdateAbleObject)
public:
  explicit TGLDepthProperties(platform::TPersistent* AOwner = nullptr) : TGLUpdateAbleObject(AOwner) {}

  float ZNear() const { return FZNear; }
  void SetZNear(float V);
  float ZFar() const { return FZFar; }
  void SetZFar(float V);
  TGLDepthCompareFunc DepthCompareFunction() const { return FFunc; }
  void SetDepthCompareFunction(TGLDepthCompareFunc V);
  bool DepthTest() const { return FDepthTest; }
  void SetDepthTest(bool V);
  bool DepthWrite() const { return FDepthWrite; }
  void SetDepthWrite(bool V);

  void Assign(const platform::TPersistent* Source) override;
  void Apply(TRenderContextInfo& Info);

private:
  float FZNear = 0, FZFar = 1;
  TGLDepthCompareFunc FFunc = dcfLess;
  bool FDepthTest = true, FDepthWrite = true;
};

}  // namespace engine3d

PLATFORM_ENUM_INFO(engine3d::TPolygonMode, "pmFill", "pmLines", "pmPoints")
