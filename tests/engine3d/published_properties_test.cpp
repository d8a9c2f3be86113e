// The published properties of the scene buffer, the viewer, the cadencer and the texture
// images, as the engine's streaming and property copy reach them through the runtime's
// reflection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine3d/cadencer/cadencer.h"
#include "engine3d/scene/camera.h"
#include "engine3d/scene/scene.h"
#include "engine3d/scene/scene_buffer.h"
#include "engine3d/texture/texture_image.h"
#include "engine3d/viewer/scene_viewer.h"
#include "gl_test_support.h"
#include "platform/gui/application.h"
#include "published_props_support.h"

using namespace engine3d;
using platform::TObject;
using platform::TTypeKind;
using platform::TVariant;
using proptest::ExpectPublished;

namespace {

TVariant Str(const char* S) { return std::string(S); }
TVariant Int(int64_t V) { return V; }
TVariant Obj(TObject* O) { return O; }

TEST(PublishedProperties, SceneBuffer) {
  TGLSceneBuffer buffer;
  ExpectPublished(buffer, {
      {"FogEnvironment", TTypeKind::tkClass, "TGLFogEnvironment", Obj(buffer.FogEnvironment()), {}},
      {"BackgroundColor", TTypeKind::tkInteger, "", Int(platform::clBtnFace), Int(platform::clGray)},
      {"AmbientColor", TTypeKind::tkClass, "TGLColor", Obj(buffer.AmbientColor()), {}},
      {"ContextOptions", TTypeKind::tkSet, "engine3d::TContextOption", Str("[roDoubleBuffer,roRenderToWindow]"),
       Str("[roStencilBuffer]")},
      {"AccumBufferBits", TTypeKind::tkInteger, "", Int(0), Int(16)},
      {"DepthTest", TTypeKind::tkBool, "", true, false},
      {"FaceCulling", TTypeKind::tkBool, "", true, false},
      {"FogEnable", TTypeKind::tkBool, "", false, true},
      {"Lighting", TTypeKind::tkBool, "", true, false},
      {"AntiAliasing", TTypeKind::tkEnumeration, "engine3d::TGLAntiAliasing", Str("aaDefault"), Str("aa4xHQ")},
      {"DepthPrecision", TTypeKind::tkEnumeration, "engine3d::TGLDepthPrecision", Str("dpDefault"), Str("dp16bits")},
      {"ColorDepth", TTypeKind::tkEnumeration, "engine3d::TGLColorDepth", Str("cdDefault"), Str("cd8bits")},
      {"ShadeModel", TTypeKind::tkEnumeration, "engine3d::TGLShadeModel", Str("smDefault"), Str("smFlat")},
  });
  // Anti-aliasing is a wish for the next context, so setting it asks for a new one.
  int structural = 0;
  buffer.OnStructuralChange = [&](TObject*) { ++structural; };
  platform::SetPropValue(buffer, "AntiAliasing", Str("aa2x"));
  platform::SetPropValue(buffer, "AntiAliasing", Str("aa2x"));
  EXPECT_EQ(structural, 1);
}

TEST(PublishedProperties, SceneViewer) {
  gltest::EnsureRuntimeDir();
  if (!platform::Application) platform::InitGuiUnit();
  TGLScene scene(nullptr);
  auto* camera = scene.Objects()->AddNewChild<TGLCamera>();
  TGLSceneViewer viewer(nullptr);
  viewer.SetBounds(0, 0, 400, 300);
  // No camera: the field of view reads 0 and a written one is dropped.
  platform::SetPropValue(viewer, "FieldOfView", 60.0);
  ExpectPublished(viewer, {
      {"Camera", TTypeKind::tkClass, "TGLCamera", Obj(nullptr), {}},
      {"VSync", TTypeKind::tkEnumeration, "engine3d::TVSyncMode", Str("vsmNoSync"), Str("vsmSync")},
      {"Buffer", TTypeKind::tkClass, "TGLSceneBuffer", Obj(viewer.Buffer()), {}},
      {"FieldOfView", TTypeKind::tkFloat, "", 0.0, {}},
  });
  platform::SetPropValue(viewer, "Camera", Obj(camera));
  EXPECT_EQ(viewer.Buffer()->Camera(), camera);
  // With the camera, the field of view is the camera's over the smaller side (300 pixels):
  // a focal length of 150 sees 90 degrees.
  camera->SetFocalLength(150);
  EXPECT_NEAR(std::get<double>(platform::GetPropValue(viewer, "FieldOfView")), 90, 1e-4);
  platform::SetPropValue(viewer, "FieldOfView", 90.0);
  EXPECT_NEAR(camera->FocalLength(), 150, 1e-3);
  // The buffer is changed through its own properties, never replaced.
  TGLSceneBuffer other;
  EXPECT_THROW(platform::SetPropValue(viewer, "Buffer", Obj(&other)), platform::EConvertError);
  // A freed camera leaves the viewer.
  delete camera;
  EXPECT_EQ(platform::GetPropValue(viewer, "Camera"), Obj(nullptr));
}

TEST(PublishedProperties, Cadencer) {
  TGLCadencer cadencer(nullptr);
  ExpectPublished(cadencer, {
      {"Scene", TTypeKind::tkClass, "TGLScene", Obj(nullptr), {}},
      {"Enabled", TTypeKind::tkBool, "", true, false},
      {"TimeReference", TTypeKind::tkEnumeration, "engine3d::TGLCadencerTimeReference", Str("cmPerformanceCounter"),
       Str("cmExternal")},
      {"TimeMultiplier", TTypeKind::tkFloat, "", 1.0, 2.5},
      {"MaxDeltaTime", TTypeKind::tkFloat, "", 0.0, 0.5},
      {"MinDeltaTime", TTypeKind::tkFloat, "", 0.0, 0.01},
      {"FixedDeltaTime", TTypeKind::tkFloat, "", 0.0, 0.1},
      {"Mode", TTypeKind::tkEnumeration, "engine3d::TGLCadencerMode", Str("cmASAP"), Str("cmManual")},
      {"SleepLength", TTypeKind::tkInteger, "", Int(-1), Int(0)},
  });
  TGLScene scene(nullptr);
  platform::SetPropValue(cadencer, "Scene", Obj(&scene));
  EXPECT_EQ(cadencer.Scene(), &scene);
  // A copy by properties drives the same scene the same way.
  TGLCadencer copy(nullptr);
  copy.SetMode(TGLCadencerMode::cmManual);
  platform::CopyPublishedProperties(cadencer, copy);
  EXPECT_EQ(copy.Scene(), &scene);
  EXPECT_EQ(copy.TimeMultiplier(), 2.5);
  EXPECT_EQ(copy.FixedDeltaTime, 0.1);
  EXPECT_FALSE(copy.Enabled());
}

TEST(PublishedProperties, BlankImage) {
  TGLBlankImage image;
  ExpectPublished(image, {
      {"Width", TTypeKind::tkInteger, "", Int(256), Int(64)},
      {"Height", TTypeKind::tkInteger, "", Int(256), Int(1)},
      {"Depth", TTypeKind::tkInteger, "", Int(0), Int(3)},
      {"CubeMap", TTypeKind::tkBool, "", false, true},
      {"TextureArray", TTypeKind::tkBool, "", false, true},
      {"ColorFormat", TTypeKind::tkInteger, "", Int(GL_RGBA), Int(GL_RGB)},
  });
  platform::SetPropValue(image, "Width", Int(0));  // the setters' clamping applies
  EXPECT_EQ(image.Width(), 1);
}

TEST(PublishedProperties, PersistentAndPicFileImages) {
  TGLPersistentImage persistent;
  ExpectPublished(persistent, {{"Picture", TTypeKind::tkClass, "TPicture", Obj(persistent.Picture()), {}}});
  // Writing the picture copies the given one's graphic.
  platform::TBitmap bmp;
  bmp.SetSize(3, 2);
  platform::TPicture source;
  source.SetGraphic(&bmp);
  platform::SetPropValue(persistent, "Picture", Obj(&source));
  EXPECT_EQ(persistent.Picture()->Width(), 3);

  TGLPicFileImage picFile;
  ExpectPublished(picFile, {{"PictureFileName", TTypeKind::tkString, "", Str(""), Str("textures/wood.bmp")}});
  EXPECT_EQ(picFile.ResourceName(), "textures/wood.bmp");
}

TEST(PublishedProperties, CubeMapImage) {
  TGLCubeMapImage image;
  const char* names[6] = {"PicturePX", "PictureNX", "PicturePY", "PictureNY", "PicturePZ", "PictureNZ"};
  std::vector<proptest::TPropRow> rows;
  for (int32_t i = 0; i < 6; ++i) rows.push_back({names[i], TTypeKind::tkClass, "TPicture", Obj(image.Picture(i)), {}});
  ExpectPublished(image, rows);
  platform::TBitmap bmp;
  bmp.SetSize(4, 4);
  platform::TPicture face;
  face.SetGraphic(&bmp);
  platform::SetPropValue(image, "PictureNY", Obj(&face));
  EXPECT_EQ(image.Picture(3)->Width(), 4);
  EXPECT_EQ(image.Picture(2)->Width(), 0);
}

TEST(PublishedProperties, FloatDataImage) {
  TGLFloatDataImage image;
  ExpectPublished(image, {
      {"Width", TTypeKind::tkInteger, "", Int(256), Int(32)},
      {"Height", TTypeKind::tkInteger, "", Int(256), Int(16)},
      {"Depth", TTypeKind::tkInteger, "", Int(0), {}},
  });
  platform::SetPropValue(image, "Depth", Int(5));  // always 0
  EXPECT_EQ(platform::GetPropValue(image, "Depth"), Int(0));
}

}  // namespace
