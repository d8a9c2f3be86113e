// The published properties of the scene buffer, the viewer, the cadencer and the texture
// images, as the engine's streaming and property copy reach them through the runtime's
// reflection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine3d/cadencer/cadencer.h"
#include "engine3d/material/custom_scene_objects.h"
#include "engine3d/material/gl_material.h"
#include "engine3d/material/material_library.h"
#include "engine3d/material/texture_ex.h"
#include "engine3d/viewer/offscreen_viewers.h"
#include "engine3d/scene/camera.h"
#include "engine3d/scene/scene.h"
#include "engine3d/scene/scene_buffer.h"
#include "engine3d/texture/texture_image.h"
#include "engine3d/texture/texture_startup.h"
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

// Builds the std::string explicitly so that the variant holds text. A bare character pointer can
// also convert to bool, which would compare unequal to any string. Enumeration and set values are
// passed this way too, by name.
TVariant Str(const char* S) { return std::string(S); }
// Widens to int64_t so that plain numbers, colours and GL constants all land in the same
// alternative of the variant. Two variants holding different alternatives are unequal even when
// the numbers match.
TVariant Int(int64_t V) { return V; }
// Turns a typed pointer, or nullptr, into a TObject* before it enters the variant. Object
// properties are therefore compared by identity: the row asks for that very object, not for one
// with equal contents.
TVariant Obj(TObject* O) { return O; }

TEST(PublishedProperties, SceneBuffer) {
  TGLSceneBuffer buffer;
  // A row holds the name, the kind, the type name, the value expected at the start and a value to
  // write, with {} where no write is tried. Enumerations and sets have a type name with its
  // namespace, classes one without, and simple kinds an empty one. Written values stay in the
  // object after the call, which later checks in these tests rely on.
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
  // The handler is attached after the table has run, so that the table's own writes are not
  // counted.
  buffer.OnStructuralChange = [&](TObject*) { ++structural; };
  // The table left aa4xHQ behind, so the first write is a real change and the second repeats the
  // same value. A count of 1 shows both that the change is reported and that the repeat is not.
  platform::SetPropValue(buffer, "AntiAliasing", Str("aa2x"));
  platform::SetPropValue(buffer, "AntiAliasing", Str("aa2x"));
  EXPECT_EQ(structural, 1);
}

TEST(PublishedProperties, SceneViewer) {
  gltest::EnsureRuntimeDir();
  // The application object is global to the process, so it is set up here only if nothing before
  // this test has done so.
  if (!platform::Application) platform::InitGuiUnit();
  TGLScene scene(nullptr);
  auto* camera = scene.Objects()->AddNewChild<TGLCamera>();
  TGLSceneViewer viewer(nullptr);
  // The sides are unequal on purpose: the field of view is taken over the smaller one, and a
  // mix-up with the 400 would show in the angle checked below.
  viewer.SetBounds(0, 0, 400, 300);
  // No camera: the field of view reads 0 and a written one is dropped.
  platform::SetPropValue(viewer, "FieldOfView", 60.0);
  // The write of 60 just above must leave no trace, hence the expected 0.0. Camera is not written
  // by the table, because the field of view row needs a viewer that still has none.
  ExpectPublished(viewer, {
      {"Camera", TTypeKind::tkClass, "TGLCamera", Obj(nullptr), {}},
      {"VSync", TTypeKind::tkEnumeration, "engine3d::TVSyncMode", Str("vsmNoSync"), Str("vsmSync")},
      {"Buffer", TTypeKind::tkClass, "TGLSceneBuffer", Obj(viewer.Buffer()), {}},
      {"FieldOfView", TTypeKind::tkFloat, "", 0.0, {}},
  });
  // The viewer keeps no separate camera: what is written to its property must arrive at the
  // buffer, which does the rendering.
  platform::SetPropValue(viewer, "Camera", Obj(camera));
  EXPECT_EQ(viewer.Buffer()->Camera(), camera);
  // With the camera, the field of view is the camera's over the smaller side (300 pixels):
  // a focal length of 150 sees 90 degrees.
  camera->SetFocalLength(150);
  // Half of 300 over 150 is 1, whose arctangent is 45 degrees, and twice that is 90. std::get also
  // checks the type, as it throws if the property does not hold a double.
  EXPECT_NEAR(std::get<double>(platform::GetPropValue(viewer, "FieldOfView")), 90, 1e-4);
  // The reverse direction: 90 degrees gives 150 / tan(45) = 150, so the focal length must come
  // back to where it was, within rounding.
  platform::SetPropValue(viewer, "FieldOfView", 90.0);
  EXPECT_NEAR(camera->FocalLength(), 150, 1e-3);
  // The buffer is changed through its own properties, never replaced.
  TGLSceneBuffer other;
  // The refusal has to be an exception. A silent drop would hide from a caller that the given
  // buffer was not taken.
  EXPECT_THROW(platform::SetPropValue(viewer, "Buffer", Obj(&other)), platform::EConvertError);
  // A freed camera leaves the viewer.
  delete camera;
  // The local pointer dangles from here on, so the check is against null and not against the
  // camera. The viewer has to be told of the deletion, or its property would hand out the freed
  // object.
  EXPECT_EQ(platform::GetPropValue(viewer, "Camera"), Obj(nullptr));
}

TEST(PublishedProperties, Cadencer) {
  TGLCadencer cadencer(nullptr);
  // The values written here, among them 2.5, 0.1 and the switch to disabled and manual, are the
  // ones the copy is compared with at the end of the test.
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
  // Scene has no write in the table, so it is set by hand before the copy is made; otherwise the
  // copy's scene would be null and prove nothing.
  platform::SetPropValue(cadencer, "Scene", Obj(&scene));
  EXPECT_EQ(cadencer.Scene(), &scene);
  // A copy by properties drives the same scene the same way.
  TGLCadencer copy(nullptr);
  // A new cadencer starts in cmASAP. Switching the copy to manual first avoids a moment, partway
  // through the copying, when it has a scene but still runs on its own.
  copy.SetMode(TGLCadencerMode::cmManual);
  platform::CopyPublishedProperties(cadencer, copy);
  // The scene is shared, not cloned: the copy must point at the same object.
  EXPECT_EQ(copy.Scene(), &scene);
  EXPECT_EQ(copy.TimeMultiplier(), 2.5);
  // 0.1 has no exact binary form, so this equality holds only if the value stays a double through
  // the write, the read and the copy.
  EXPECT_EQ(copy.FixedDeltaTime, 0.1);
  EXPECT_FALSE(copy.Enabled());
}

TEST(PublishedProperties, BlankImage) {
  TGLBlankImage image;
  // ColorFormat is published as a plain integer carrying a GL constant, not as an enumeration.
  // Height is written as 1, the smallest size, which must be accepted unchanged.
  ExpectPublished(image, {
      {"Width", TTypeKind::tkInteger, "", Int(256), Int(64)},
      {"Height", TTypeKind::tkInteger, "", Int(256), Int(1)},
      {"Depth", TTypeKind::tkInteger, "", Int(0), Int(3)},
      {"CubeMap", TTypeKind::tkBool, "", false, true},
      {"TextureArray", TTypeKind::tkBool, "", false, true},
      {"ColorFormat", TTypeKind::tkInteger, "", Int(GL_RGBA), Int(GL_RGB)},
  });
  // Goes through the property and reads through the getter, so it would fail if the property wrote
  // the field directly and left a width of 0.
  platform::SetPropValue(image, "Width", Int(0));  // the setters' clamping applies
  EXPECT_EQ(image.Width(), 1);
}

TEST(PublishedProperties, PersistentAndPicFileImages) {
  TGLPersistentImage persistent;
  // The row holds the image's own picture object, and the table does not write it, because a write
  // copies contents and would not make the property return the given object.
  ExpectPublished(persistent, {{"Picture", TTypeKind::tkClass, "TPicture", Obj(persistent.Picture()), {}}});
  // Writing the picture copies the given one's graphic.
  platform::TBitmap bmp;
  bmp.SetSize(3, 2);
  platform::TPicture source;
  source.SetGraphic(&bmp);
  // The source is a local object that the image must not keep. The width of 3 read back from the
  // image's own picture shows that the graphic arrived there.
  platform::SetPropValue(persistent, "Picture", Obj(&source));
  EXPECT_EQ(persistent.Picture()->Width(), 3);

  TGLPicFileImage picFile;
  ExpectPublished(picFile, {{"PictureFileName", TTypeKind::tkString, "", Str(""), Str("textures/wood.bmp")}});
  // The name written by the table must be the one the image reports as its resource, so the
  // property and ResourceName have to share one value.
  EXPECT_EQ(picFile.ResourceName(), "textures/wood.bmp");
}

TEST(PublishedProperties, CubeMapImage) {
  TGLCubeMapImage image;
  // The order matters: position i in this list has to name the face that Picture(i) returns,
  // positive before negative for X, Y and Z.
  const char* names[6] = {"PicturePX", "PictureNX", "PicturePY", "PictureNY", "PicturePZ", "PictureNZ"};
  std::vector<proptest::TPropRow> rows;
  // Each row expects a particular picture object, so two names bound to the same face would be
  // caught.
  for (int32_t i = 0; i < 6; ++i) rows.push_back({names[i], TTypeKind::tkClass, "TPicture", Obj(image.Picture(i)), {}});
  ExpectPublished(image, rows);
  platform::TBitmap bmp;
  bmp.SetSize(4, 4);
  platform::TPicture face;
  face.SetGraphic(&bmp);
  // PictureNY is at index 3. The face before it, PY at index 2, must stay empty, which catches a
  // write that lands on the neighbouring face.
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
  // The write is accepted without an exception and has no effect, so streamed data that contains a
  // depth can still be loaded.
  platform::SetPropValue(image, "Depth", Int(5));  // always 0
  EXPECT_EQ(platform::GetPropValue(image, "Depth"), Int(0));
}

TEST(PublishedProperties, OffscreenViewers) {
  TGLScene scene(nullptr);
  auto* camera = scene.Objects()->AddNewChild<TGLCamera>();
  TGLMemoryViewer viewer(nullptr);
  // Camera, Width, Height and Buffer are published by the base class, so this table is checked
  // against TGLNonVisualViewer. BufferCount belongs to TGLMemoryViewer itself and gets its own
  // call below.
  ExpectPublished(viewer, *TGLNonVisualViewer::StaticClass(), {
      {"Camera", TTypeKind::tkClass, "TGLCamera", Obj(nullptr), Obj(camera)},
      {"Width", TTypeKind::tkInteger, "", Int(256), Int(100)},
      {"Height", TTypeKind::tkInteger, "", Int(256), Int(50)},
      {"Buffer", TTypeKind::tkClass, "TGLSceneBuffer", Obj(viewer.Buffer()), {}},
  });
  ExpectPublished(viewer, {{"BufferCount", TTypeKind::tkInteger, "", Int(1), Int(3)}});
  // The table wrote the camera to the viewer, and it must have reached the buffer.
  EXPECT_EQ(viewer.Buffer()->Camera(), camera);
  // The table left the count at 3, so a result of 4 can come neither from an ignored write nor
  // from the 9 being stored as it is.
  platform::SetPropValue(viewer, "BufferCount", Int(9));  // the setter's clamp applies
  EXPECT_EQ(viewer.BufferCount(), 4);
}

TEST(PublishedProperties, Texture) {
  // Image classes are looked up by name in a registry shared by the whole process. It is filled
  // here if the blank image class is not yet found, since the ImageClassName write at the end
  // needs it.
  if (!FindGLTextureImageClass("TGLBlankImage")) InitEngineTextures();
  TGLTexture t;
  // Rows take effect in order: TextureFormat is written first, and the TextureFormatEx row expects
  // its result. The object pointers are gathered before the call, so ImageClassName is left
  // unwritten here; changing it would replace the image that the next row expects.
  ExpectPublished(t, {
      {"ImageClassName", TTypeKind::tkString, "", Str("TGLPersistentImage"), {}},
      {"Image", TTypeKind::tkClass, "TGLTextureImage", Obj(t.Image()), {}},
      {"ImageAlpha", TTypeKind::tkEnumeration, "engine3d::TGLTextureImageAlpha", Str("tiaDefault"), Str("tiaOpaque")},
      {"ImageBrightness", TTypeKind::tkFloat, "", 1.0, 0.5},
      {"ImageGamma", TTypeKind::tkFloat, "", 1.0, 2.0},
      {"MagFilter", TTypeKind::tkEnumeration, "engine3d::TGLMagFilter", Str("maLinear"), Str("maNearest")},
      {"MinFilter", TTypeKind::tkEnumeration, "engine3d::TGLMinFilter", Str("miLinearMipmapLinear"), Str("miLinear")},
      {"TextureMode", TTypeKind::tkEnumeration, "engine3d::TGLTextureMode", Str("tmDecal"), Str("tmModulate")},
      {"TextureWrap", TTypeKind::tkEnumeration, "engine3d::TGLTextureWrap", Str("twBoth"), Str("twSeparate")},
      {"TextureWrapS", TTypeKind::tkEnumeration, "engine3d::TGLSeparateTextureWrap", Str("twRepeat"), Str("twClamp")},
      {"TextureWrapT", TTypeKind::tkEnumeration, "engine3d::TGLSeparateTextureWrap", Str("twRepeat"),
       Str("twClampToEdge")},
      {"TextureWrapR", TTypeKind::tkEnumeration, "engine3d::TGLSeparateTextureWrap", Str("twRepeat"),
       Str("twMirrorRepeat")},
      {"TextureFormat", TTypeKind::tkEnumeration, "engine3d::TGLTextureFormat", Str("tfDefault"), Str("tfRGB16")},
      // tfRGB16 stands for the internal format tfRGB5.
      {"TextureFormatEx", TTypeKind::tkEnumeration, "engine3d::TGLInternalFormat", Str("tfRGB5"), Str("tfLUMINANCE8")},
      {"Compression", TTypeKind::tkEnumeration, "engine3d::TGLInternalCompression", Str("tcDefault"), Str("tcNone")},
      {"FilteringQuality", TTypeKind::tkEnumeration, "engine3d::TGLTextureFilteringQuality", Str("tfIsotropic"),
       Str("tfAnisotropic")},
      {"MappingMode", TTypeKind::tkEnumeration, "engine3d::TGLTextureMappingMode", Str("tmmUser"), Str("tmmSphere")},
      {"MappingSCoordinates", TTypeKind::tkClass, "TGLCoordinates4", Obj(t.MappingSCoordinates()), {}},
      {"MappingTCoordinates", TTypeKind::tkClass, "TGLCoordinates4", Obj(t.MappingTCoordinates()), {}},
      {"MappingRCoordinates", TTypeKind::tkClass, "TGLCoordinates4", Obj(t.MappingRCoordinates()), {}},
      {"MappingQCoordinates", TTypeKind::tkClass, "TGLCoordinates4", Obj(t.MappingQCoordinates()), {}},
      {"EnvColor", TTypeKind::tkClass, "TGLColor", Obj(t.EnvColor()), {}},
      {"BorderColor", TTypeKind::tkClass, "TGLColor", Obj(t.BorderColor()), {}},
      {"Disabled", TTypeKind::tkBool, "", true, false},
      {"NormalMapScale", TTypeKind::tkFloat, "", 0.125, 0.5},
      {"TextureCompareMode", TTypeKind::tkEnumeration, "engine3d::TGLTextureCompareMode", Str("tcmNone"),
       Str("tcmCompareRtoTexture")},
      {"TextureCompareFunc", TTypeKind::tkEnumeration, "engine3d::TGLDepthCompareFunc", Str("dcfLequal"),
       Str("dcfGreater")},
      {"DepthTextureMode", TTypeKind::tkEnumeration, "engine3d::TGLDepthTextureMode", Str("dtmLuminance"),
       Str("dtmAlpha")},
  });
  // The image is fetched again after the write, because a texture given another class name holds a
  // different image object and the earlier pointer must not be used.
  platform::SetPropValue(t, "ImageClassName", Str("TGLBlankImage"));
  EXPECT_EQ(t.Image()->ClassName(), "TGLBlankImage");
}

TEST(PublishedProperties, MaterialAndItsParts) {
  // Declared before the material, so it is destroyed after it. The table links the material to
  // this library, and the link must not outlive the library.
  TGLMaterialLibrary lib(nullptr);
  TGLMaterial m;
  // MaterialLibrary is written before LibMaterialName. The library is empty, so the name "Gold"
  // matches no material in it and must still be kept as written.
  ExpectPublished(m, {
      {"BackProperties", TTypeKind::tkClass, "TGLFaceProperties", Obj(m.GetBackProperties()), {}},
      {"FrontProperties", TTypeKind::tkClass, "TGLFaceProperties", Obj(m.FrontProperties()), {}},
      {"DepthProperties", TTypeKind::tkClass, "TGLDepthProperties", Obj(m.DepthProperties()), {}},
      {"BlendingMode", TTypeKind::tkEnumeration, "engine3d::TBlendingMode", Str("bmOpaque"), Str("bmAdditive")},
      {"BlendingParams", TTypeKind::tkClass, "TGLBlendingParameters", Obj(m.BlendingParams()), {}},
      {"MaterialOptions", TTypeKind::tkSet, "engine3d::TMaterialOption", Str("[]"), Str("[moNoLighting]")},
      {"Texture", TTypeKind::tkClass, "TGLTexture", Obj(m.GetTexture()), {}},
      {"FaceCulling", TTypeKind::tkEnumeration, "engine3d::TFaceCulling", Str("fcBufferDefault"), Str("fcCull")},
      {"MaterialLibrary", TTypeKind::tkClass, "TGLMaterialLibrary", Obj(nullptr), Obj(&lib)},
      {"LibMaterialName", TTypeKind::tkString, "", Str(""), Str("Gold")},
      {"TextureEx", TTypeKind::tkClass, "TGLTextureEx", Obj(m.GetTextureEx()), {}},
  });
  ExpectPublished(*m.FrontProperties(), {
      {"Ambient", TTypeKind::tkClass, "TGLColor", Obj(m.FrontProperties()->Ambient()), {}},
      {"Diffuse", TTypeKind::tkClass, "TGLColor", Obj(m.FrontProperties()->Diffuse()), {}},
      {"Emission", TTypeKind::tkClass, "TGLColor", Obj(m.FrontProperties()->Emission()), {}},
      {"Shininess", TTypeKind::tkInteger, "", Int(0), Int(64)},
      {"PolygonMode", TTypeKind::tkEnumeration, "engine3d::TPolygonMode", Str("pmFill"), Str("pmLines")},
      {"Specular", TTypeKind::tkClass, "TGLColor", Obj(m.FrontProperties()->Specular()), {}},
  });
  // The starting values describe ordinary alpha blending: source alpha against one minus source
  // alpha, with the alpha test off. The reference 0.5 is exact in binary, so it survives storage
  // in a narrower float.
  ExpectPublished(*m.BlendingParams(), {
      {"UseAlphaFunc", TTypeKind::tkBool, "", false, true},
      {"AlphaFunctType", TTypeKind::tkEnumeration, "engine3d::TGlAlphaFunc", Str("af_GL_GREATER"), Str("af_GL_LESS")},
      {"AlphaFuncRef", TTypeKind::tkFloat, "", 0.0, 0.5},
      {"UseBlendFunc", TTypeKind::tkBool, "", true, false},
      {"BlendFuncSFactor", TTypeKind::tkEnumeration, "engine3d::TGLBlendFuncFactor", Str("bff_GL_SRC_ALPHA"),
       Str("bff_GL_ONE")},
      {"BlendFuncDFactor", TTypeKind::tkEnumeration, "engine3d::TGLBlendFuncFactor",
       Str("bff_GL_ONE_MINUS_SRC_ALPHA"), Str("bff_GL_ZERO")},
  });
  // The item comes from the material's own collection and is not freed here. Its texture, offset
  // and scale exist as soon as it is added, as the rows below need.
  TGLTextureExItem* item = m.GetTextureEx()->Add();
  ExpectPublished(*item, {
      {"Texture", TTypeKind::tkClass, "TGLTexture", Obj(item->Texture()), {}},
      {"TextureIndex", TTypeKind::tkInteger, "", Int(0), Int(2)},
      {"TextureOffset", TTypeKind::tkClass, "TGLCoordinates3", Obj(item->TextureOffset()), {}},
      {"TextureScale", TTypeKind::tkClass, "TGLCoordinates3", Obj(item->TextureScale()), {}},
  });
}

TEST(PublishedProperties, LibraryMaterial) {
  TGLMaterialLibrary lib(nullptr);
  TGLLibMaterial* lm = lib.Materials()->Add();
  // Nothing has named the material, so "LibMaterial" is the name the library gives on its own. As
  // with "Gold" before, "Silver" refers to no material present and must be stored all the same.
  ExpectPublished(*lm, {
      {"Name", TTypeKind::tkString, "", Str("LibMaterial"), Str("Gold")},
      {"Material", TTypeKind::tkClass, "TGLMaterial", Obj(lm->Material()), {}},
      {"Tag", TTypeKind::tkInteger, "", Int(0), Int(5)},
      {"TextureOffset", TTypeKind::tkClass, "TGLCoordinates3", Obj(lm->TextureOffset()), {}},
      {"TextureScale", TTypeKind::tkClass, "TGLCoordinates3", Obj(lm->TextureScale()), {}},
      {"Texture2Name", TTypeKind::tkString, "", Str(""), Str("Silver")},
      {"Shader", TTypeKind::tkClass, "TGLShader", Obj(nullptr), {}},
  });
  ExpectPublished(lib, {
      {"Materials", TTypeKind::tkClass, "TGLLibMaterials", Obj(lib.Materials()), {}},
      {"TexturePaths", TTypeKind::tkString, "", Str(""), Str("maps")},
  });
}

TEST(PublishedProperties, SceneObjectsPublishThePlacementOfTheBase) {
  TGLSceneObject visible(nullptr);
  std::vector<std::string> names;
  // Reads the class description and not an object, so the names come in the order of publication.
  // The vectors are compared element by element, which makes a changed order fail just as a
  // missing name does.
  for (const auto& p : TGLSceneObject::StaticClass()->Properties) names.push_back(p.Name);
  const std::vector<std::string> placement = {"ObjectsSorting", "VisibilityCulling", "Direction", "PitchAngle",
                                              "Position", "RollAngle", "Scale", "ShowAxes", "TurnAngle", "Up",
                                              "Visible", "Behaviours", "Effects", "Hint"};
  // A scene object with a material publishes Material ahead of the placement names, and the
  // immaterial one has the same list without it. Sharing one list keeps the two expectations from
  // drifting apart.
  std::vector<std::string> withMaterial = {"Material"};
  withMaterial.insert(withMaterial.end(), placement.begin(), placement.end());
  EXPECT_EQ(names, withMaterial);
  names.clear();
  for (const auto& p : TGLImmaterialSceneObject::StaticClass()->Properties) names.push_back(p.Name);
  EXPECT_EQ(names, placement);
  // Angles are brought back into one turn by the setter: 370 - 360 = 10.
  platform::SetPropValue(visible, "PitchAngle", 370.0);
  EXPECT_FLOAT_EQ(visible.PitchAngle(), 10);
  // Position yields the object's own coordinates and not a copy, so changing what the property
  // returns moves the object.
  EXPECT_EQ(platform::GetPropValue(visible, "Position"), Obj(visible.Position()));
}

}  // namespace
