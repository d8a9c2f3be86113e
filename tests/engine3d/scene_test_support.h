// Small helpers of the scene-graph tests: a scene that counts its change notices.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "engine3d/base/vector_types.h"
#include "engine3d/scene/scene.h"

namespace scenetest {

class TCountingScene : public engine3d::TGLScene {
public:
  TCountingScene() : engine3d::TGLScene(nullptr) {}
  void NotifyChange(platform::TObject* Sender) override {
    if (!IsUpdating()) ++Notices;
    engine3d::TGLScene::NotifyChange(Sender);
  }
  int Notices = 0;
};

inline void ExpectVec(const engine3d::TVector4f& Got, const engine3d::TVector4f& Want, float Tol = 1e-5f) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(Got[i], Want[i], Tol) << "component " << i;
}

}  // namespace scenetest
