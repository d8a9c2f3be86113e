// The actor: frame stepping in every animation mode, time-driven advance, switching
// animations, posing by morph targets or skeleton frames, and animation controllers.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine3d/animation/actor.h"
#include "engine3d/animation/animation_controler.h"
#include "engine3d/animation/skinned_mesh.h"
#include "engine3d/base/free_watch.h"
#include "engine3d/mesh/mesh_startup.h"
#include "engine3d/opengl/render_context_info.h"
#include "gl_recording_fake.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"
#include "scene_test_support.h"
#include "tests/common/test_paths.h"

using namespace engine3d;

namespace {

// Every test starts with its own scene holding one actor that has no frames yet. The engine's
// start-up and shutdown calls run once for the whole suite.
class AnimActor : public ::testing::Test {
protected:
  static void SetUpTestSuite() { InitGLVectorFileObjects(); }
  static void TearDownTestSuite() { FinalGLVectorFileObjects(); }
  void SetUp() override { Actor = Scene.Objects()->AddNewChild<TGLActor>(); }

  // Morph targets 0..N-1; target i puts the single vertex at (i, 0, 0).
  TMorphableMeshObject* GiveMorphFrames(TGLActor* A, int32_t N) {
    TMorphableMeshObject* m = TMorphableMeshObject::CreateOwned(A->MeshObjects());
    m->Vertices()->Add({0, 0, 0});
    // The x coordinate equals the target's index, so a test reads the frame position straight from
    // the vertex: 1.25 means a quarter of the way from frame 1 to frame 2.
    for (int32_t i = 0; i < N; ++i) TMeshMorphTarget::CreateOwned(m->MorphTargets())->Vertices()->Add({float(i), 0, 0});
    A->PrepareMesh();
    return m;
  }
  // Skeleton frames 0..N-1; frame i puts bone 0 at (i, 0, 0); one skinned vertex follows it.
  TSkeletonMeshObject* GiveSkeletonFrames(TGLActor* A, int32_t N) {
    TSkeleton* s = A->Skeleton();
    // The bone's ID picks its entry in each frame's lists, so ID 0 goes with the single position
    // and rotation added below.
    TSkeletonBone::CreateOwned(s->RootBones())->BoneID = 0;
    for (int32_t i = 0; i < N; ++i) {
      auto* f = new TSkeletonFrame();
      f->Position.Add({float(i), 0, 0});
      f->Rotation.Add({0, 0, 0});
      f->SetOwner(s->Frames());
      s->Frames()->Add(f);
    }
    TSkeletonMeshObject* m = TSkeletonMeshObject::CreateOwned(A->MeshObjects());
    m->Vertices()->Add({0, 1, 0});
    m->Normals()->Add({0, 1, 0});
    m->BonesPerVertex = 1;
    m->VerticeBoneWeightCount = m->VerticeBoneWeightCapacity = 1;
    m->ResizeVerticesBonesWeights();
    // Bone 0 with weight 1: the vertex follows that bone alone.
    m->SetVerticeBoneWeight(0, 0, {0, 1});
    // The bone's matrix has to be current before the mesh is bound to it. Frame 0 puts the bone at
    // the origin, so the vertex's x later equals the bone's x in whatever frame is posed.
    s->RootBones()->PrepareGlobalMatrices();  // bound in frame 0
    m->PrepareBoneMatrixInvertedMeshes();
    // Makes the actor count and play skeleton frames in place of morph targets.
    A->Reference = aarSkeleton;
    A->PrepareMesh();
    return m;
  }
  // Interval is in milliseconds, so with an Interval of 100 a Tick(0.15) is worth 1.5 frames.
  void Tick(double Seconds) { Actor->DoProgress({Seconds, 0}); }

  scenetest::TCountingScene Scene;
  TGLActor* Actor = nullptr;
};

// Counts the actor's events.
struct TEventLog {
  // Each event appends one letter, so a test can check the order as well as the number: "ESE" is
  // end, start, end.
  void Changed(platform::TObject*) { Log += "c"; }
  void End(platform::TObject*) { Log += "E"; }
  void Start(platform::TObject*) { Log += "S"; }
  std::string Log;
};

}  // namespace

// NextFrameIndex only answers where a step would go, here within the range 2 to 5. Loops wrap to
// the other end, while aamNone and aamPlayOnce stay on the last frame. A bounce asked at its far
// end also answers the opposite end (5 gives 2), but stepping does not get there, because the mode
// has already turned on arrival, as the next test shows.
TEST_F(AnimActor, NextFrameIndexInEveryMode) {
  GiveMorphFrames(Actor, 10);
  struct Case {
    TActorAnimationMode Mode;
    int32_t Current, Want;
  };
  const Case cases[] = {
      {aamNone, 3, 4},          {aamNone, 5, 5},          {aamPlayOnce, 5, 5},         {aamLoop, 4, 5},
      {aamLoop, 5, 2},          {aamBounceForward, 5, 2}, {aamBounceBackward, 3, 2},   {aamBounceBackward, 2, 5},
      {aamLoopBackward, 2, 5},  {aamLoopBackward, 4, 3},  {aamExternal, 4, 4},
  };
  Actor->SetEndFrame(5);
  Actor->SetStartFrame(2);
  for (const Case& c : cases) {
    // The frame is set with the mode off, because arriving at an end frame can itself change the
    // mode; the mode under test is set last.
    Actor->AnimationMode = aamNone;
    Actor->SetCurrentFrame(c.Current);
    Actor->AnimationMode = c.Mode;
    EXPECT_EQ(Actor->NextFrameIndex(), c.Want) << platform::EnumInfo<TActorAnimationMode>()->NameOf(int(c.Mode))
                                               << " at " << c.Current;
  }
  // A pending animation answers its own start, except in external mode.
  TActorAnimation* a = Actor->Animations()->Add();
  a->SetEndFrame(9);
  a->SetStartFrame(7);
  // The second argument asks for a smooth switch: the animation is kept as pending and the current
  // frame stays where it is for now.
  Actor->SwitchToAnimation(a, true);
  Actor->AnimationMode = aamLoop;
  EXPECT_EQ(Actor->NextFrameIndex(), 7);
  Actor->AnimationMode = aamExternal;
  EXPECT_EQ(Actor->NextFrameIndex(), Actor->CurrentFrame());
}

TEST_F(AnimActor, BouncingTurnsAtBothEndsAndPlayOnceStops) {
  GiveMorphFrames(Actor, 10);
  Actor->SetEndFrame(4);
  // Raising the start pulls the current frame from 0 up to 2, so the steps below begin at 2. The
  // events are connected only after this, so the log holds nothing but the steps.
  Actor->SetStartFrame(2);
  TEventLog log;
  Actor->OnEndFrameReached = platform::TNotifyEvent(&log, &TEventLog::End);
  Actor->OnStartFrameReached = platform::TNotifyEvent(&log, &TEventLog::Start);
  Actor->AnimationMode = aamBounceForward;
  std::vector<int32_t> seen;
  for (int i = 0; i < 6; ++i) {
    Actor->NextFrame();
    seen.push_back(Actor->CurrentFrame());
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{3, 4, 3, 2, 3, 4}));
  // The six steps arrive at 4, 2 and 4 again, which gives end, start, end. An end frame is
  // reported once per arrival, not again when leaving it.
  EXPECT_EQ(log.Log, "ESE");
  // The mode turns on reaching frame 4, not on the step after it.
  EXPECT_EQ(Actor->AnimationMode, aamBounceBackward);

  Actor->AnimationMode = aamNone;
  Actor->SetCurrentFrame(2);
  Actor->AnimationMode = aamPlayOnce;
  // Two of the five steps reach the end frame 4. Play-once then drops to aamNone, which stays put
  // at the end, so the other three steps change nothing.
  Actor->NextFrame(5);
  EXPECT_EQ(Actor->CurrentFrame(), 4);
  EXPECT_EQ(Actor->AnimationMode, aamNone);
}

TEST_F(AnimActor, PlayOnceWithAPendingAnimationContinuesIntoIt) {
  GiveMorphFrames(Actor, 10);
  Actor->SetEndFrame(3);
  TActorAnimation* next = Actor->Animations()->Add();
  next->SetName("run");
  next->SetEndFrame(8);
  next->SetStartFrame(6);
  Actor->AnimationMode = aamPlayOnce;
  Actor->Interval = 100;
  // Frame 2 is one step short of the end frame 3, so the tick below is long enough to reach the
  // end and hand over to the pending animation.
  Actor->SetCurrentFrame(2);
  Actor->SwitchToAnimation(next, true);
  EXPECT_EQ(Actor->PendingAnimation(), next);
  Tick(0.15);  // delta 1.5: the switch happens, moving to frame 6 with no step of its own
  EXPECT_EQ(Actor->PendingAnimation(), nullptr);
  EXPECT_EQ(Actor->StartFrame(), 6);
  EXPECT_EQ(Actor->EndFrame(), 8);
  EXPECT_EQ(Actor->CurrentFrame(), 6);
  // The half frame left of the 1.5 is dropped at the switch and does not count towards the new
  // animation.
  EXPECT_FLOAT_EQ(Actor->CurrentFrameDelta, 0);
  // Without a pending animation the mode would have become aamNone at the end, as in the test
  // above. The switch takes the place of that stop, so "run" is played once in its turn.
  EXPECT_EQ(Actor->AnimationMode, aamPlayOnce);
}

// An OnFrameChanged handler that clears the animations while one is being switched to: the
// switch finishes with the frames the animation had, directly or as the pending one.
TEST_F(AnimActor, HandlerClearingTheAnimationsDuringASwitch) {
  // A direct switch changes the frame inside SwitchToAnimation; a smooth one does so in the tick,
  // where the pending pointer is also in play.
  for (const bool smooth : {false, true}) {
    SCOPED_TRACE(smooth ? "pending, taken by a tick" : "direct");
    GiveMorphFrames(Actor, 10);
    Actor->SetStartFrame(0);
    Actor->SetEndFrame(3);
    Actor->SetCurrentFrame(2);
    TActorAnimation* next = Actor->Animations()->Add();
    next->SetEndFrame(8);
    next->SetStartFrame(6);
    Actor->AnimationMode = aamLoop;
    Actor->Interval = 100;
    int calls = 0;
    Actor->OnFrameChanged = [&](platform::TObject*) {
      // Clear frees the animation being switched to, so from here on the switch may not read its
      // frames through the pointer. Only the first event does this; later ones find the list
      // already empty.
      if (calls++ == 0) Actor->Animations()->Clear();
    };
    Actor->SwitchToAnimation(next, smooth);
    if (smooth) Tick(0.15);
    EXPECT_EQ(Actor->PendingAnimation(), nullptr);
    EXPECT_EQ(Actor->StartFrame(), 6);
    EXPECT_EQ(Actor->EndFrame(), 8);
    EXPECT_EQ(Actor->CurrentFrame(), 6);
    // The handler refers to this pass's calls variable, so it is disconnected before that goes out
    // of scope. The mesh is cleared too, so that the next pass starts from ten frames of its own.
    Actor->OnFrameChanged = {};
    Actor->MeshObjects()->Clear();
  }
}

// Frame handlers that free the actor end the tick there.
TEST_F(AnimActor, FrameHandlersMayFreeTheActor) {
  struct Case {
    const char* Name;
    // A pointer to member lets one loop connect the same handler to each of the three events.
    platform::TNotifyEvent TGLActor::*Event;
  };
  const Case cases[] = {{"OnFrameChanged", &TGLActor::OnFrameChanged},
                        {"OnEndFrameReached", &TGLActor::OnEndFrameReached},
                        {"OnStartFrameReached", &TGLActor::OnStartFrameReached}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Counted before the actor is added, so the same count afterwards shows that the freed actor
    // has left the scene.
    const int32_t before = Scene.Objects()->Count();
    auto* actor = Scene.Objects()->AddNewChild<TGLActor>();
    GiveMorphFrames(actor, 4);
    actor->SetEndFrame(1);
    actor->AnimationMode = aamLoop;
    actor->Interval = 100;
    int calls = 0;
    actor->*c.Event = [&](platform::TObject*) {
      ++calls;
      // The closure is stored in the actor's own event and may go with it, so the counter is
      // raised first and nothing captured is used after the delete.
      delete actor;
    };
    Scene.Progress(0.35, 1);  // three frames: 1 (end), 0 (start), 1
    // Over the three frames OnFrameChanged has three chances to fire and OnEndFrameReached two, so
    // a single call shows that the tick stopped at the delete.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Scene.Objects()->Count(), before);
  }
}

// Loading a file ends with the frame event: a handler that frees the actor ends the load,
// which touches the actor no more (it would remember the file's name in it).
TEST_F(AnimActor, FrameHandlerMayFreeTheActorLoadingAFile) {
  testing_support::TempDir dir;
  GiveMorphFrames(Actor, 3);
  const std::string file = dir.File("actor.glsm");
  Actor->SaveToFile(file);
  auto* loaded = Scene.Objects()->AddNewChild<TGLActor>();
  int calls = 0;
  loaded->OnFrameChanged = [&](platform::TObject*) {
    ++calls;
    delete loaded;
  };
  // Taken with the loading actor already in the scene, unlike in the test above, so its removal
  // shows as one fewer.
  const int32_t before = Scene.Objects()->Count();
  loaded->LoadFromFile(file);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Scene.Objects()->Count(), before - 1);
  // Without the handler the load remembers the file.
  auto* kept = Scene.Objects()->AddNewChild<TGLActor>();
  kept->LoadFromFile(file);
  EXPECT_EQ(kept->LastLoadedFileName(), file);
  EXPECT_EQ(kept->FrameCount(), 3);
}

TEST_F(AnimActor, TicksAdvanceWholeFramesAndKeepTheFraction) {
  GiveMorphFrames(Actor, 10);
  Actor->SetEndFrame(5);
  Actor->AnimationMode = aamLoop;
  Actor->Interval = 100;
  TEventLog log;
  Actor->OnFrameChanged = platform::TNotifyEvent(&log, &TEventLog::Changed);
  // 250 ms at 100 ms a frame is 2.5 frames: two whole steps, and 0.5 stays in CurrentFrameDelta.
  // Each whole step raises its own event, hence "cc".
  Tick(0.25);
  EXPECT_EQ(Actor->CurrentFrame(), 2);
  EXPECT_FLOAT_EQ(Actor->CurrentFrameDelta, 0.5f);
  EXPECT_EQ(log.Log, "cc");
  // Exactly 1 is not above 1: no step yet.
  Actor->SetCurrentFrame(0);
  Tick(0.1);
  EXPECT_EQ(Actor->CurrentFrame(), 0);
  EXPECT_FLOAT_EQ(Actor->CurrentFrameDelta, 1);
  // Nothing moves without a mode, a positive interval, a range or frames.
  Actor->AnimationMode = aamNone;
  // One second is worth ten frames, so a tick that failed to stop here would visibly leave frame
  // 0.
  Tick(1);
  EXPECT_EQ(Actor->CurrentFrame(), 0);
  Actor->AnimationMode = aamLoop;
  Actor->Interval = 0;
  Tick(1);
  EXPECT_EQ(Actor->CurrentFrame(), 0);
}

TEST_F(AnimActor, FrameSettersClampToTheFramesThereAre) {
  Actor->SetCurrentFrame(3);
  EXPECT_EQ(Actor->CurrentFrame(), -1);  // no frames at all
  GiveMorphFrames(Actor, 4);
  // With the first frames the end moves to the last of them, so four frames give the range 0 to 3.
  EXPECT_EQ(Actor->EndFrame(), 3);
  Actor->SetCurrentFrame(9);
  EXPECT_EQ(Actor->CurrentFrame(), 3);
  Actor->SetEndFrame(7);  // ignored: beyond the frames
  EXPECT_EQ(Actor->EndFrame(), 3);
  // Lowering the end pulls the current frame down with it, from 3 to 1.
  Actor->SetEndFrame(1);
  EXPECT_EQ(Actor->CurrentFrame(), 1);
  // A start above the end pushes the end up, and the current frame follows: end 1 and frame 1 both
  // become 2.
  Actor->SetStartFrame(2);
  EXPECT_EQ(Actor->EndFrame(), 2);
  EXPECT_EQ(Actor->CurrentFrame(), 2);
}

TEST_F(AnimActor, MorphAnimationInterpolatesBetweenFrames) {
  TMorphableMeshObject* m = GiveMorphFrames(Actor, 4);
  Actor->SetCurrentFrame(1);
  // A quarter of the way from frame 1 (x = 1) to frame 2 (x = 2) gives 1.25.
  Actor->CurrentFrameDelta = 0.25f;
  Actor->PrepareAnimationFrame();
  EXPECT_FLOAT_EQ(m->Vertices()->GetItem(0).X, 1.25f);
  // Without interpolation the delta is ignored and frame 1 is shown exactly.
  Actor->FrameInterpolation = afpNone;
  Actor->PrepareAnimationFrame();
  EXPECT_FLOAT_EQ(m->Vertices()->GetItem(0).X, 1);
}

TEST_F(AnimActor, SkeletonAnimationPosesAndBlendsControllers) {
  TSkeletonMeshObject* m = GiveSkeletonFrames(Actor, 30);
  Actor->SetCurrentFrame(2);
  Actor->CurrentFrameDelta = 0.5f;
  Actor->PrepareAnimationFrame();
  EXPECT_NEAR(m->Vertices()->GetItem(0).X, 2.5f, 1e-5f);

  TActorAnimation* wave = Actor->Animations()->Add();
  wave->SetName("Wave");
  wave->SetReference(aarSkeleton);
  wave->SetEndFrame(20);
  wave->SetStartFrame(10);
  auto* c = new TGLAnimationControler(nullptr);
  // Destroyed at the end of the test body, while the fixture's scene and actor are still alive, so
  // the controller can unregister from a living actor.
  std::unique_ptr<TGLAnimationControler> owned(c);
  c->SetAnimationName("wave");  // names compare without case
  // Half of the range 10 to 20 is position 15, which is a whole frame: the pair is 15 and 16 with
  // a factor of 0.
  c->SetRatio(0.5f);
  c->SetActor(Actor);
  TBlendedLerpInfo info;
  ASSERT_TRUE(c->Apply(info));
  EXPECT_EQ(info.frameIndex1, 15);
  EXPECT_EQ(info.frameIndex2, 16);
  EXPECT_FLOAT_EQ(info.lerpFactor, 0);
  // The controller's term is added in full to the actor's own pose.
  Actor->PrepareAnimationFrame();
  EXPECT_NEAR(m->Vertices()->GetItem(0).X, 2.5f + 15, 1e-4f);
  // External mode leaves the pose alone.
  Actor->AnimationMode = aamExternal;
  // A recomputed pose would show x = 5, or 20 with the controller's term, so the unchanged 17.5
  // proves that nothing was posed.
  Actor->SetCurrentFrame(5);
  Actor->PrepareAnimationFrame();
  EXPECT_NEAR(m->Vertices()->GetItem(0).X, 2.5f + 15, 1e-4f);

  c->SetEnabled(false);
  EXPECT_FALSE(c->Apply(info));
  c->SetEnabled(true);
  // A name with no animation behind it makes Apply answer false, just as a disabled controller
  // does; it does not throw.
  c->SetAnimationName("missing");
  EXPECT_FALSE(c->Apply(info));
}

TEST_F(AnimActor, ControllerRatiosMapOntoTheAnimationsFrames) {
  GiveSkeletonFrames(Actor, 30);
  TActorAnimation* a = Actor->Animations()->Add();
  a->SetName("a");
  a->SetReference(aarSkeleton);
  a->SetEndFrame(20);
  a->SetStartFrame(10);
  TGLAnimationControler c(nullptr);
  c.SetAnimationName("a");
  c.SetActor(Actor);
  struct Case {
    float Ratio;
    int32_t F1, F2;
    float Factor;
  };
  // Ratio 0.25 of the ten frames from 10 to 20 is position 12.5, so frames 12 and 13 with a factor
  // of 0.5. Ratios outside 0 to 1 are clamped, so -3 acts as 0 and 7 as 1. At ratio 1 both indices
  // are 20, which keeps the pair inside the animation.
  for (const Case& k : {Case{0, 10, 10, 0}, Case{1, 20, 20, 0}, Case{0.25f, 12, 13, 0.5f}, Case{-3, 10, 10, 0},
                        Case{7, 20, 20, 0}}) {
    c.SetRatio(k.Ratio);
    TBlendedLerpInfo info;
    ASSERT_TRUE(c.Apply(info));
    EXPECT_EQ(info.frameIndex1, k.F1) << k.Ratio;
    EXPECT_EQ(info.frameIndex2, k.F2) << k.Ratio;
    EXPECT_FLOAT_EQ(info.lerpFactor, k.Factor) << k.Ratio;
  }
  c.SetActor(nullptr);
}

TEST_F(AnimActor, ControllersAndActorsForgetEachOtherWhenFreed) {
  auto* c = new TGLAnimationControler(nullptr);
  c->SetActor(Actor);
  EXPECT_EQ(Actor->ControlerCount(), 1);
  delete c;
  EXPECT_EQ(Actor->ControlerCount(), 0);
  EXPECT_THROW(Actor->UnRegisterControler(nullptr), platform::EAssertionFailed);

  // The other direction: the actor goes first and clears the controller's pointer, so the
  // controller's own destructor later finds no actor to unregister from.
  TGLAnimationControler kept(nullptr);
  auto* other = Scene.Objects()->AddNewChild<TGLActor>();
  kept.SetActor(other);
  delete other;
  EXPECT_EQ(kept.Actor(), nullptr);
}

// A controller that adds frame Frame in full, after running its own code.
class TScriptedControler : public TGLBaseAnimationControler {
public:
  using TGLBaseAnimationControler::TGLBaseAnimationControler;
  bool Apply(TBlendedLerpInfo& Info) override {
    // Counted through a pointer and before the scripted code runs, so the count holds even if that
    // code frees this controller.
    ++*Applied;
    // Has to exist before the code runs, since afterwards it alone can tell whether this object is
    // still there.
    const TFreeWatch self(this);
    if (OnApply) {
      // OnApply is a member and would be destroyed in the middle of its own call if the code freed
      // this controller, so a copy on the stack is run.
      const std::function<void()> code = OnApply;  // may free this object
      code();
    }
    // Leaves before any member is touched. The false answer means that a freed controller adds no
    // term.
    if (self.Freed()) return false;
    // Both indices name the same frame, so the term is that frame's pose whatever the lerp factor
    // is.
    Info.frameIndex1 = Info.frameIndex2 = Frame;
    // Only a raw pointer is lent out; the list stays with this controller and goes when it is
    // freed, even if the pose already has the term in hand.
    Info.externalPositions = Positions.get();
    return true;
  }
  int32_t Frame = 0;
  // When given, the term's bone positions, in place of those of frame Frame.
  std::unique_ptr<TAffineVectorList> Positions;
  std::function<void()> OnApply;
  int* Applied = nullptr;  // outlives the controller
};

// The pose walks the controllers registered; one of them frees itself, unregisters, frees the
// next one, frees an earlier one (whose term, given through its own lists, is in hand) or frees
// the actor. Each controller still registered when its turn comes is asked once, the pose adds
// the terms of those still there, and a freed actor ends the call.
TEST_F(AnimActor, ControllerCodeMayFreeOrUnregisterControllersOrTheActor) {
  enum TDoes { FreesItself, Unregisters, FreesTheNext, FreesTheActor, FreesTheFirst };
  struct TCase {
    TDoes Does;
    int Acting;              // the controller whose code does it
    std::vector<int> Asked;  // how often each of the three is asked
    float Pose;              // the vertex's x: the actor's frame 2 and the terms kept
  } cases[] = {
      {FreesItself, 0, {1, 1, 1}, 2 + 20 + 30},
      {Unregisters, 0, {1, 1, 1}, 2 + 10 + 20 + 30},
      {FreesTheNext, 0, {1, 0, 1}, 2 + 10 + 30},
      {FreesTheActor, 0, {1, 0, 0}, 0},
      {FreesTheFirst, 1, {1, 1, 1}, 2 + 20 + 30},
      {FreesTheFirst, 2, {1, 1, 1}, 2 + 20 + 30},
  };
  // The terms are 10, 20 and 30 on top of the actor's own 2, so the sum tells which of them were
  // added: 52 lacks the first and 42 lacks the second. A controller that only unregisters during
  // its turn still has its term counted, giving 62, while one that is freed loses it.
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "controller " << c.Acting << "'s code " << c.Does);
    auto* actor = Scene.Objects()->AddNewChild<TGLActor>();
    TSkeletonMeshObject* m = GiveSkeletonFrames(actor, 40);
    actor->SetCurrentFrame(2);
    actor->CurrentFrameDelta = 0;
    // The vector keeps its size from here on, so the pointers into it that the controllers hold
    // stay valid.
    std::vector<int> asked(3, 0);
    TScriptedControler* controllers[3];
    for (int i = 0; i < 3; ++i) {
      controllers[i] = new TScriptedControler(nullptr);
      controllers[i]->Frame = 10 * (i + 1);
      controllers[i]->Applied = &asked[static_cast<size_t>(i)];
      controllers[i]->SetActor(actor);
    }
    // The first one's term comes from its own list: frame 10's position of bone 0.
    controllers[0]->Positions = std::make_unique<TAffineVectorList>();
    // The same value that frame 10 would give, so the expected sums stay simple while the data
    // itself disappears with the controller.
    controllers[0]->Positions->Add({10, 0, 0});
    TFreeWatch actorWatch(actor);
    // Slots of freed controllers are set to null, so the clean-up loop below cannot delete them
    // twice. The actor's own pointer is not cleared, so actorWatch is what tells whether it may
    // still be used.
    controllers[c.Acting]->OnApply = [&] {
      switch (c.Does) {
        case FreesItself: delete std::exchange(controllers[0], nullptr); break;
        case Unregisters: controllers[0]->SetActor(nullptr); break;
        case FreesTheNext: delete std::exchange(controllers[1], nullptr); break;
        case FreesTheActor: delete actor; break;
        case FreesTheFirst: delete std::exchange(controllers[0], nullptr); break;
      }
    };
    actor->PrepareAnimationFrame();
    EXPECT_EQ(asked, c.Asked);
    // The mesh belongs to the actor, so its vertices can be read only while the actor lives.
    if (!actorWatch.Freed()) {
      EXPECT_NEAR(m->Vertices()->GetItem(0).X, c.Pose, 1e-4f);
    }
    // If the actor was freed, the controllers outlive it and have already forgotten it, so
    // deleting them is still in order; a null slot is skipped.
    for (TScriptedControler* k : controllers) delete k;
    if (!actorWatch.Freed()) delete actor;
  }
}

TEST_F(AnimActor, AnimationsClampFindByNameAndLeavePendingWhenDeleted) {
  GiveMorphFrames(Actor, 6);
  TActorAnimations* list = Actor->Animations();
  TActorAnimation* a = list->Add();
  a->SetName("Idle");
  // With six frames the valid range is 0 to 5, so -4 becomes 0 and 99 becomes 5.
  a->SetStartFrame(-4);
  a->SetEndFrame(99);
  EXPECT_EQ(a->StartFrame(), 0);
  EXPECT_EQ(a->EndFrame(), 5);
  a->SetStartFrame(3);
  // The leading 0 is the animation's index in its list, followed by its name and its range.
  EXPECT_EQ(a->DisplayName(), "0 - Idle [3 - 5]");
  EXPECT_EQ(list->FindName("iDLE"), a);
  EXPECT_EQ(list->FindName("Idl"), nullptr);
  EXPECT_THROW(a->SetReference(aarNone), platform::EAssertionFailed);
  Actor->SwitchToAnimation(a, true);
  // Deleting the animation has to clear the pending pointer as well, or the next tick would switch
  // to a freed object.
  list->Delete(0);
  EXPECT_EQ(Actor->PendingAnimation(), nullptr);
  EXPECT_THROW(list->GetItem(0), platform::EListError);
}

TEST_F(AnimActor, AssignCopiesAnimationsAndTheFramePosition) {
  GiveMorphFrames(Actor, 6);
  TActorAnimation* a = Actor->Animations()->Add();
  a->SetName("jump");
  a->SetEndFrame(4);
  Actor->SetCurrentFrame(3);
  Actor->AnimationMode = aamLoop;
  Actor->SwitchToAnimation(a, true);
  auto* copy = Scene.Objects()->AddNewChild<TGLActor>();
  copy->Assign(Actor);
  EXPECT_EQ(copy->Animations()->Count(), 1);
  EXPECT_EQ(copy->CurrentFrame(), 3);
  EXPECT_EQ(copy->AnimationMode, aamLoop);
  ASSERT_NE(copy->PendingAnimation(), nullptr);
  // The copy's pending animation must be the counterpart in its own list. A pointer into the
  // source's list would dangle once the source is freed.
  EXPECT_EQ(copy->PendingAnimation()->Collection(), copy->Animations());
  EXPECT_EQ(copy->FrameCount(), 6);

  // The skeleton comes along, posed.
  TSkeletonBone::CreateOwned(Actor->Skeleton()->RootBones())->Name = "hip";
  auto* f = new TSkeletonFrame();
  f->Position.Add({0, 3, 0});
  f->Rotation.Add({0, 0, 0});
  f->SetOwner(Actor->Skeleton()->Frames());
  Actor->Skeleton()->Frames()->Add(f);
  copy->Assign(Actor);
  ASSERT_NE(copy->Skeleton()->BoneByName("hip"), nullptr);
  // The test never prepares global matrices itself, so the height of 3 in the translation row
  // shows that Assign posed the copied skeleton from its frame.
  EXPECT_FLOAT_EQ(copy->Skeleton()->BoneByName("hip")->GlobalMatrix[3].Y, 3);
}

namespace {
namespace overlay {
using gltest::Num;
using gltest::Rec;
// These fakes record each call with its arguments as text, bit masks and enums in hex, so that the
// test can compare the whole sequence of drawing calls.
void APIENTRY PushAttrib(GLbitfield m) { Rec("glPushAttrib(" + gltest::Hex(m) + ")"); }
void APIENTRY PopAttrib() { Rec("glPopAttrib"); }
void APIENTRY PointSize(GLfloat s) { Rec("glPointSize(" + Num(s) + ")"); }
void APIENTRY Begin(GLenum m) { Rec("glBegin(" + gltest::Hex(m) + ")"); }
void APIENTRY End() { Rec("glEnd"); }
void APIENTRY Color3f(GLfloat r, GLfloat g, GLfloat b) { Rec("glColor3f(" + Num(r) + "," + Num(g) + "," + Num(b) + ")"); }
void APIENTRY Color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  Rec("glColor4f(" + Num(r) + "," + Num(g) + "," + Num(b) + "," + Num(a) + ")");
}
// The three floats are read during the call, so the caller's pointer need not stay valid
// afterwards.
void APIENTRY Vertex3fv(const GLfloat* v) { Rec("glVertex3fv(" + Num(v[0]) + "," + Num(v[1]) + "," + Num(v[2]) + ")"); }
}  // namespace overlay
}  // namespace

TEST_F(AnimActor, TheSkeletonOverlayDrawsJointsAndBonesWithoutDepthTest) {
  TSkeleton* s = Actor->Skeleton();
  TSkeletonBone* root = TSkeletonBone::CreateOwned(s->RootBones());
  // Red is the lowest byte and alpha the highest, so this value is drawn as glColor4f(1,0,0,1).
  // The child keeps its default colour, opaque white.
  root->Color = 0xFF0000FFu;  // opaque red
  TSkeletonBone::CreateOwned(root)->BoneID = 1;
  auto* f = new TSkeletonFrame();
  f->Position.Add({1, 0, 0});
  // Relative to the parent bone: (0, 2, 0) on top of the root's (1, 0, 0) puts the child's joint
  // at (1, 2, 0).
  f->Position.Add({0, 2, 0});
  f->Rotation.Add({0, 0, 0});
  f->Rotation.Add({0, 0, 0});
  f->SetOwner(s->Frames());
  s->Frames()->Add(f);
  s->RootBones()->PrepareGlobalMatrices();
  Actor->Reference = aarSkeleton;
  Actor->SetOverlaySkeleton(true);
  gltest::TGLRecorder recorder;
  GL.glPushAttrib = overlay::PushAttrib;
  GL.glPopAttrib = overlay::PopAttrib;
  GL.glPointSize = overlay::PointSize;
  GL.glBegin = overlay::Begin;
  GL.glEnd = overlay::End;
  GL.glColor3f = overlay::Color3f;
  GL.glColor4f = overlay::Color4f;
  GL.glVertex3fv = overlay::Vertex3fv;
  TRenderContextInfo rci;
  Actor->BuildGeometry(rci);
  // The outer push surrounds switching off the depth test (0B71), the inner one lighting and
  // colour material, and the two pops at the end restore both. Each joint is one point, parent
  // first, followed by a line from parent to child.
  const std::vector<std::string> want = {
      "glPushAttrib(2000)", "glDisable(0B71)", "glPushAttrib(2000)", "glDisable(0B57)", "glDisable(0B50)",
      "glColor3f(1,1,1)",
      "glPointSize(5)", "glBegin(0000)", "glColor4f(1,0,0,1)", "glVertex3fv(1,0,0)", "glEnd", "glPointSize(1)",
      "glPointSize(5)", "glBegin(0000)", "glColor4f(1,1,1,1)", "glVertex3fv(1,2,0)", "glEnd", "glPointSize(1)",
      "glBegin(0001)", "glVertex3fv(1,0,0)", "glVertex3fv(1,2,0)", "glEnd",
      "glPopAttrib", "glPopAttrib"};
  EXPECT_EQ(gltest::RecordedCalls(), want);
}

TEST_F(AnimActor, LoadingAMeshFileKeepsMorphTargetsAndDropsTheAnimations) {
  GiveMorphFrames(Actor, 5);
  Actor->Animations()->Add()->SetName("old");
  platform::TMemoryStream file;
  Actor->SaveToStream("walk.glsm", file);
  // Moved after saving, so that frame 0 at the end shows that loading resets the position.
  Actor->SetCurrentFrame(3);
  // Saving left the stream at its end, so it is rewound before reading.
  file.SetPosition(0);
  Actor->LoadFromStream("walk.glsm", file);
  EXPECT_EQ(Actor->Animations()->Count(), 0);
  ASSERT_EQ(Actor->MeshObjects()->Count(), 1);
  // The exact class matters, since the morph targets, and with them the five frames, belong to it.
  EXPECT_NE(dynamic_cast<TMorphableMeshObject*>(Actor->MeshObjects()->GetItem(0)), nullptr);
  EXPECT_EQ(Actor->FrameCount(), 5);
  EXPECT_EQ(Actor->StartFrame(), 0);
  EXPECT_EQ(Actor->EndFrame(), 4);
  EXPECT_EQ(Actor->CurrentFrame(), 0);
}
