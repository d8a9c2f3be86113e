// Shaders: the balanced apply/unapply protocol, set-up and clean-up per context, failure
// handling; and the clamps of the depth properties.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine3d/material/face_properties.h"
#include "engine3d/material/gl_shader.h"
#include "engine3d/material/material_library.h"
#include "engine3d/opengl/gl_context.h"
#include "engine3d/opengl/gl_win32_context.h"
#include "gl_test_support.h"
#include "platform/rtl/sysutils.h"

using namespace engine3d;

namespace {

// Counts what the base calls; finalizes itself on destruction, as a shader whose clean-up
// does work must (the base destructor can no longer reach DoFinalize).
class TCountingShader : public TGLShader {
public:
  using TGLShader::TGLShader;
  ~TCountingShader() override { FinalizeShader(); }
  int Applies = 0, UnApplies = 0, Initializes = 0;
  // What the clean-up saw, kept outside the shader so that it outlives it.
  struct TFinalizeLog {
    int Count = 0;
    TGLContext* In = nullptr;
  };
  TFinalizeLog* Log = nullptr;
  bool Again = false;  // DoUnApply's answer
  bool RaiseInApply = false, RaiseInUnApply = false;
  // Run by the set-up and the clean-up, after the counting; they may free the shader.
  std::function<void()> OnInitialize, OnFinalize;
  void Fail(const std::string& Message) { HandleFailedInitialization(Message); }

protected:
  void DoApply(TRenderContextInfo&, TGLLibMaterial*) override {
    ++Applies;
    if (RaiseInApply) throw platform::Exception("apply failed");
  }
  bool DoUnApply(TRenderContextInfo&) override {
    ++UnApplies;
    if (RaiseInUnApply) throw platform::Exception("unapply failed");
    return Again;
  }
  void DoInitialize(TRenderContextInfo&, TGLLibMaterial*) override {
    ++Initializes;
    if (OnInitialize) {
      const std::function<void()> code = OnInitialize;  // may free this object
      code();
    }
  }
  void DoFinalize() override {
    if (Log) {
      ++Log->Count;
      Log->In = CurrentGLContext();
    }
    if (OnFinalize) {
      const std::function<void()> code = OnFinalize;  // may free this object
      code();
    }
  }
};

class Shader : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    gltest::EnsureRuntimeDir();
    InitGLWin32Context();
  }
  void SetUp() override {
    Context = std::make_unique<TGLWin32Context>();
    Context->CreateMemoryContext(nullptr, 4, 4, 1);
    Context->Activate();
  }
  void TearDown() override {
    Object.reset();
    Context->Deactivate();
    Context->DestroyContext();
  }
  std::unique_ptr<TGLWin32Context> Context;
  std::unique_ptr<TCountingShader> Object = std::make_unique<TCountingShader>(nullptr);
  TRenderContextInfo Info;
};

bool StartsWith(const std::string& S, const std::string& Prefix) { return S.rfind(Prefix, 0) == 0; }

TEST_F(Shader, ApplyAndUnApplyAreBalanced) {
  TCountingShader& s = *Object;
  s.Apply(Info, nullptr);
  EXPECT_TRUE(s.Active());
  EXPECT_EQ(s.Initializes, 1);
  s.Again = true;  // one more pass, still active
  EXPECT_TRUE(s.UnApply(Info));
  EXPECT_TRUE(s.Active());
  s.Again = false;
  EXPECT_FALSE(s.UnApply(Info));
  EXPECT_FALSE(s.Active());
  s.Apply(Info, nullptr);
  EXPECT_FALSE(s.UnApply(Info));
  EXPECT_EQ(s.Applies, 2);
  EXPECT_EQ(s.UnApplies, 3);
  EXPECT_EQ(s.Initializes, 1) << "set up once per context";

  struct Case {
    const char* Name;
    std::function<void()> Call;
    const char* Message;
  };
  const Case cases[] = {
      {"unapply without apply", [&] { s.UnApply(Info); }, "Unbalanced shader application."},
      {"apply twice",
       [&] {
         s.Apply(Info, nullptr);
         s.Apply(Info, nullptr);
       },
       "Unbalanced shader application."},
      {"enable while active", [&] { s.SetEnabled(false); }, "Shader is active."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      c.Call();
      ADD_FAILURE() << "no assertion";
    } catch (const platform::EAssertionFailed& e) {
      EXPECT_TRUE(StartsWith(e.Message(), c.Message)) << e.Message();
    }
  }
  EXPECT_FALSE(s.UnApply(Info));
}

// Apply or unapply code that raises ends the application: the raise reaches the caller, the
// shader is no longer active, and the next application, and a change of Enabled, work.
TEST_F(Shader, ApplyOrUnApplyCodeThatRaisesLeavesTheShaderInactive) {
  for (const bool inUnApply : {false, true}) {
    SCOPED_TRACE(inUnApply ? "the unapply code raises" : "the apply code raises");
    TCountingShader s(nullptr);
    s.RaiseInApply = !inUnApply;
    s.RaiseInUnApply = inUnApply;
    s.Again = true;  // a pass more was going to be asked for
    try {
      s.Apply(Info, nullptr);
      EXPECT_TRUE(s.Active());
      s.UnApply(Info);
      ADD_FAILURE() << "no exception";
    } catch (const platform::Exception& e) {
      EXPECT_EQ(e.Message(), inUnApply ? "unapply failed" : "apply failed");
    }
    EXPECT_FALSE(s.Active());
    s.RaiseInApply = s.RaiseInUnApply = false;
    s.Again = false;
    s.Apply(Info, nullptr);
    EXPECT_TRUE(s.Active());
    EXPECT_FALSE(s.UnApply(Info));
    EXPECT_FALSE(s.Active());
    s.SetEnabled(false);
    EXPECT_FALSE(s.Enabled());
  }
}

TEST_F(Shader, DisabledShaderRunsNothing) {
  TCountingShader& s = *Object;
  s.SetEnabled(false);
  s.Again = true;
  s.Apply(Info, nullptr);
  EXPECT_TRUE(s.Active());
  EXPECT_FALSE(s.UnApply(Info));
  EXPECT_FALSE(s.Active());
  EXPECT_EQ(s.Applies + s.UnApplies + s.Initializes, 0);
}

TEST_F(Shader, FailedInitializationIsHandledByTheChosenAction) {
  TCountingShader& s = *Object;
  s.SetName("Toon");
  const std::string standard = "Your hardware/driver doesn't support shader \"Toon\"!";
  struct Case {
    int32_t Action;
    const char* Given;
    std::string Raised;  // empty: nothing reaches the caller
  };
  const Case cases[] = {
      {0, "", ""}, {1, "own text", standard}, {2, "own text", ""}, {3, "own text", "own text"}, {3, "", standard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "action " << c.Action << " \"" << c.Given << "\"");
    s.InitFailureAction = c.Action;
    try {
      s.Fail(c.Given);
      EXPECT_EQ(c.Raised, "");
    } catch (const EGLShaderException& e) {
      EXPECT_EQ(e.Message(), c.Raised);
    }
  }
  s.InitFailureAction = 4;
  try {
    s.Fail("");
    ADD_FAILURE() << "no assertion";
  } catch (const platform::EAssertionFailed& e) {
    EXPECT_TRUE(StartsWith(e.Message(), "Error: Unknown type!")) << e.Message();
  }
}

// The clean-up runs once, in the context the shader was set up in, whichever context is
// current when the shader goes.
TEST_F(Shader, CleanUpRunsInItsOwnContextOnDestruction) {
  TCountingShader::TFinalizeLog log;
  auto s = std::make_unique<TCountingShader>(nullptr);
  s->Log = &log;
  s->Apply(Info, nullptr);
  s->UnApply(Info);
  Context->Deactivate();
  s.reset();
  EXPECT_EQ(log.Count, 1);
  EXPECT_EQ(log.In, Context.get());
  EXPECT_EQ(CurrentGLContext(), nullptr);
  Context->Activate();
}

// The shader's own set-up or clean-up code frees it: when the first apply sets it up, when a
// change notice or a direct call cleans it up, and when the context it was set up in goes
// (its handle's deletion cleans it up). Nothing touches the shader afterwards, no context is
// left active that was not, and the context left goes on working.
TEST_F(Shader, SetUpAndCleanUpCodeMayFreeTheShader) {
  enum TWhen { SetUp, ChangeNotice, DirectCleanUp, ContextDestroyed, ContextFreed };
  for (TWhen when : {SetUp, ChangeNotice, DirectCleanUp, ContextDestroyed, ContextFreed}) {
    SCOPED_TRACE(testing::Message() << "when " << when);
    TCountingShader::TFinalizeLog log;
    auto* s = new TCountingShader(nullptr);
    s->Log = &log;
    int freed = 0;
    auto freeIt = [&] {
      if (freed++ == 0) delete s;
    };
    auto other = std::make_unique<TGLWin32Context>();
    other->CreateMemoryContext(nullptr, 4, 4, 1);
    const TGLContext* const setUpIn = other.get();
    Context->Deactivate();
    other->Activate();
    if (when == SetUp) s->OnInitialize = freeIt;
    s->Apply(Info, nullptr);
    if (when != SetUp) {
      EXPECT_EQ(s->Initializes, 1);
      s->UnApply(Info);
      s->OnFinalize = freeIt;
    }
    other->Deactivate();
    switch (when) {
      case SetUp: break;
      case ChangeNotice: s->NotifyChange(nullptr); break;
      case DirectCleanUp: s->FinalizeShader(); break;
      case ContextDestroyed: other->DestroyContext(); break;
      case ContextFreed: other.reset(); break;
    }
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(log.Count, 1);
    EXPECT_EQ(log.In, setUpIn);
    EXPECT_EQ(CurrentGLContext(), nullptr);
    if (other) {
      EXPECT_TRUE(other->OwnedHandles().empty());
      other.reset();
    }
    Context->Activate();
  }
}

// A change notice walks the library materials that use the shader; a handler on the way
// that frees some of them leaves the walk with those still registered.
class TWatcher : public TGLUpdateAbleObject {
public:
  TWatcher() : TGLUpdateAbleObject(nullptr) {}
  void NotifyChange(platform::TObject*) override {
    if (OnChange) OnChange();
  }
  std::function<void()> OnChange;
};

TEST_F(Shader, ChangeNoticeSurvivesAHandlerFreeingUsers) {
  TWatcher watcher;
  TGLMaterialLibrary lib;
  TGLLibMaterials* items = lib.Materials();
  for (int i = 0; i < 3; ++i) items->Add()->SetShader(Object.get());
  TGLLibMaterial* last = items->GetItems(2);
  last->RegisterUser(&watcher);
  int notices = 0;
  watcher.OnChange = [&] {
    if (notices++ == 0) {
      items->Delete(0);
      items->Delete(0);
    }
  };
  Object->NotifyChange(nullptr);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(items->Count(), 1);
  Object->NotifyChange(nullptr);
  EXPECT_EQ(notices, 2);
  last->UnRegisterUser(&watcher);
}

TEST(DepthProperties, NearAndFarAreClampedToTheUnitRange) {
  struct Case {
    float Near, Far, WantNear, WantFar;
  };
  for (const Case c : {Case{-0.5f, 2, 0, 1}, Case{0.25f, 0.75f, 0.25f, 0.75f}, Case{3, -1, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << c.Near << " " << c.Far);
    TGLDepthProperties d;
    d.SetZNear(c.Near);
    d.SetZFar(c.Far);
    EXPECT_EQ(d.ZNear(), c.WantNear);
    EXPECT_EQ(d.ZFar(), c.WantFar);
  }
}

// Shininess is OpenGL's 0..128: a value outside, set in code or read from a form (whose
// integers reach the setter whole), is held to the range, so that applying it raises no error.
TEST(FaceProperties, ShininessIsHeldToTheDriversRange) {
  struct Case {
    int64_t Given;
    int32_t Kept;
  };
  for (const Case c : {Case{0, 0}, Case{77, 77}, Case{128, 128}, Case{200, 128}, Case{300, 128}, Case{-5, 0}}) {
    SCOPED_TRACE(c.Given);
    TGLFaceProperties f;
    platform::SetPropValue(f, "Shininess", c.Given);
    EXPECT_EQ(static_cast<int32_t>(f.Shininess()), c.Kept);
    TGLFaceProperties set;
    set.SetShininess(static_cast<int32_t>(c.Given));
    EXPECT_EQ(static_cast<int32_t>(set.Shininess()), c.Kept);
  }
}

}  // namespace
