// The whole engine's start-up: the classes it registers by name, the one mesh file format,
// the x87 control word, and shut-down in the reverse order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine3d/base/base_startup.h"
#include "engine3d/engine_startup.h"
#include "engine3d/mesh/vector_file_formats.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/opengl_startup.h"
#include "gl_test_support.h"
#include "platform/rtl/classes.h"

using namespace engine3d;

namespace {

std::vector<std::string> GStarted, GFinished;

void RecordStep(const char* Module, bool Starting) { (Starting ? GStarted : GFinished).push_back(Module); }

TEST(EngineStartup, RegistersTheEngineClassesAndTheMeshFormatThenShutsDownInReverse) {
  gltest::EnsureRuntimeDir();
  // The suite's environment ran the base steps; the whole sequence takes their place here.
  FinalEngineBase();
  GStarted.clear(), GFinished.clear();
  OnEngineStep = RecordStep;
  InitEngine3D();

  for (const char* name :
       {"TPersistentObjectList", "TAffineVectorList", "TVectorList", "TTexPointList", "TSingleList", "TDoubleList",
        "T4ByteList", "TLongWordList", "TGLCoordinates2", "TGLCoordinates3", "TGLCoordinates4", "TGLMaterialLibrary",
        "TGLMaterial", "TGLShader", "TGLLightSource", "TGLCamera", "TGLScene", "TGLDirectOpenGL", "TGLRenderPoint",
        "TGLProxyObject", "TGLSceneViewer", "TGLDummyCube", "TGLFreeForm", "TMeshObject", "TFaceGroup",
        "TFGVertexIndexList", "TFGVertexNormalTexIndexList", "TFGIndexTexCoordList", "TGLGLSMVectorFile",
        "TGLMemoryViewer", "TGLSphere", "TGLCube", "TGLPlane", "TGLSprite", "TGLPoints", "TGLLines", "TGLCadencer",
        "TGLMesh"})
    EXPECT_NE(platform::GetClass(name), nullptr) << name;
  for (const char* name : {"TIntegerList", "TByteList", "TQuaternionList", "TMeshObjectList", "TBaseMeshObject",
                           "TFaceGroups", "TGLBaseMesh"})
    EXPECT_EQ(platform::GetClass(name), nullptr) << name;

  const auto& formats = GetVectorFileFormats().Formats();
  ASSERT_EQ(formats.size(), 1u);
  EXPECT_EQ(formats[0].Extension, "glsm");
  EXPECT_EQ(formats[0].Description, "Scene Mesh");
  EXPECT_EQ(formats[0].VectorFileClass, TGLGLSMVectorFile::StaticClass());
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_EQ(X87ControlWord() & 0xFF3F, 0x133F);  // bits 6 and 7 are reserved by the processor
#endif

  // Nested start-ups only count; the last shut-down runs the steps.
  InitEngine3D();
  FinalEngine3D();
  EXPECT_TRUE(GFinished.empty());
  FinalEngine3D();
  OnEngineStep = nullptr;

  const std::vector<std::string> order = {"GLCrossPlatform", "VectorGeometry", "PersistentClasses", "XCollection",
                                          "VectorLists",     "OpenGL1x",       "GLContext",         "GLColor",
                                          "GLCoordinates",   "XOpenGL",        "GLTexture",         "GLMaterial",
                                          "GLSceneGraph",    "GLWin32Context", "GLWin32Viewer",     "GLObjects",
                                          "GLCadencer",      "GLMesh",         "GLVectorFileObjects"};
  EXPECT_EQ(GStarted, order);
  EXPECT_EQ(GFinished, std::vector<std::string>(order.rbegin(), order.rend()));
  for (const char* name : {"TGLFreeForm", "TGLMemoryViewer", "TGLSphere", "TGLCadencer", "TGLMesh"})
    EXPECT_EQ(platform::GetClass(name), nullptr) << name;
  EXPECT_EQ(platform::GetClass("TAffineVectorList"), nullptr);
  EXPECT_TRUE(GetVectorFileFormats().Formats().empty());

  // Back to what the rest of the suite expects.
  InitEngineBase();
  InitEngineOpenGL();
}

}  // namespace
