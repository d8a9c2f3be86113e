// Shared by the scene fuzz targets: what a scene keeps of what it draws (its root's DrawnTree,
// TGLScene::GeneratedVertices) held against a walk of its tree. Counted are the objects shown
// under shown parents, at full detail, and for each proxy drawn its master's tree (the master,
// shown or not, and its shown descendants, the proxies among them left out: they count their
// own). A difference ends the run as a finding: the counts are kept by every change of the
// tree, never walked, and a change that missed them gives the scene's objects a wrong share of
// their detail.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine3d/objects/auxiliary_objects.h"
#include "engine3d/scene/scene.h"

namespace scenecheck {

// Objects and generated vertices of Top's drawn tree; Proxies says how a proxy counts.
template <class TCount>
void Walk(engine3d::TGLBaseSceneObject* Top, TCount&& Count) {
  std::vector<engine3d::TGLBaseSceneObject*> pending{Top};
  while (!pending.empty()) {
    engine3d::TGLBaseSceneObject* o = pending.back();
    pending.pop_back();
    Count(o);
    for (int32_t i = 0; i < o->Count(); ++i)
      if (o->GetChild(i)->Visible()) pending.push_back(o->GetChild(i));
  }
}

inline void CheckSceneCounts(engine3d::TGLScene& S) {
  using namespace engine3d;
  int64_t objects = 0, vertices = 0;
  Walk(S.Objects(), [&](TGLBaseSceneObject* O) {
    ++objects;
    auto* p = dynamic_cast<TGLProxyObject*>(O);
    if (!p) {
      vertices += O->GeneratedVertexCount();
    } else if (p->MasterObject() && p->ProxyOptions().Contains(pooObjects)) {
      Walk(p->MasterObject(), [&](TGLBaseSceneObject* M) {
        if (!dynamic_cast<TGLProxyObject*>(M)) vertices += M->GeneratedVertexCount();
      });
    }
  });
  if (S.Objects()->DrawnTree().Objects != objects || S.GeneratedVertices() != vertices) std::abort();
}

}  // namespace scenecheck
