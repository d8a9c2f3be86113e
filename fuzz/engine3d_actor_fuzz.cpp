// An actor loaded from an arbitrary mesh stream and then animated as a scene would: the
// first bytes pick the frame reference, the interpolation and the animation mode, an
// animation over a range of frames, and the time steps; every pose is prepared on the mesh
// the stream gave (morph targets or skeleton frames, any count, any size). Whatever loads
// keeps its frames within the actor's range; every failure is an exception.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine3d/animation/actor.h"
#include "engine3d/animation/animation_startup.h"
#include "engine3d/base/base_startup.h"
#include "engine3d/mesh/mesh_startup.h"
#include "platform/rtl/stream.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  engine3d::InitEngineBase();
  engine3d::InitGLVectorFileObjects();
  engine3d::InitAnimationClasses();
  return 0;
}

namespace {

void CheckFrames(const engine3d::TGLActor& Actor) {
  const int32_t n = Actor.FrameCount();
  if (n <= 0) return;
  if (Actor.CurrentFrame() < 0 || Actor.CurrentFrame() >= n || Actor.StartFrame() < 0 ||
      Actor.EndFrame() >= n)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  engine3d::TGLActor actor(nullptr);
  platform::TStringStream in(std::string(reinterpret_cast<const char*>(data) + 6, size - 6));
  try {
    actor.LoadFromStream("actor.glsm", in);
  } catch (const platform::Exception&) {
    return 0;
  }
  try {
    actor.Reference = static_cast<engine3d::TActorAnimationReference>(data[0] % 2);
    actor.FrameInterpolation = static_cast<engine3d::TActorFrameInterpolation>(data[1] % 2);
    actor.PrepareMesh();
    engine3d::TActorAnimation* a = actor.Animations()->Add();
    a->SetName("fuzz");
    a->SetReference(actor.Reference);
    a->SetStartFrame(data[2] % 8);
    a->SetEndFrame(data[3] % 8);
    actor.SwitchToAnimation(actor.Animations()->FindName("FUZZ"), data[4] & 1);
    actor.AnimationMode = static_cast<engine3d::TActorAnimationMode>((data[4] >> 1) % 7);
    for (int32_t step = 0; step < 4; ++step) {
      CheckFrames(actor);
      actor.PrepareAnimationFrame();
      actor.DoProgress({0.001 * (data[5] + 1) * (step + 1), 0.1 * step});
    }
    CheckFrames(actor);
    actor.NextFrame(data[5] % 5);
    actor.PrepareAnimationFrame();
    CheckFrames(actor);
  } catch (const platform::Exception&) {
  }
  return 0;
}
