// How a mesh object hands its arrays to OpenGL and draws itself.
#include <atomic>
#include <functional>
#include <vector>

#include "engine3d/mesh/mesh_material_link.h"
#include "engine3d/mesh/mesh_object.h"
#include "engine3d/mesh/mesh_utils.h"
#include "engine3d/opengl/gl_capabilities.h"
#include "engine3d/opengl/gl_context_handles.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/gl_errors.h"
#include "engine3d/opengl/gl_state_cache.h"
#include "platform/rtl/sysutils.h"

namespace engine3d {

namespace {

// Grouped face-group passes are told apart by this number.
int32_t GRenderPassCounter = 0;

// Fills Handle with Size bytes unless the buffer already holds them. A handle that lost its
// name with its context counts as empty whatever the bit says.
void UploadArray(std::unique_ptr<TGLVBOArrayBufferHandle>& Handle, uint8_t& Current, uint8_t Bit, const void* Data,
                 ptrdiff_t Size) {
  // The bit goes first, since a bit still set with the name gone would make the next line return
  // and leave the caller with no buffer to bind.
  if (Handle && Handle->Handle() == 0) Current &= static_cast<uint8_t>(~Bit);
  if (Current & Bit) return;
  if (!Handle || Handle->Handle() == 0) {
    Handle = std::make_unique<TGLVBOArrayBufferHandle>();
    Handle->AllocateHandle();
  }
  Handle->BindBufferData(Data, Size, GL_STREAM_DRAW);
  Handle->UnBind();
  Current |= Bit;
}

}  // namespace

void TMeshObject::UploadBuffers() {
  // The vertex count is the measure the other lists are held to, so here any non-empty list will
  // do. Sizes are in bytes: 100 vertices of three floats take 1200, and 100 colors of four floats
  // take 1600.
  if (Vertices()->Count() > 0)
    UploadArray(FVerticesHandle, FBuffersCurrent, cbVertices, Vertices()->List(),
                static_cast<ptrdiff_t>(Vertices()->Count()) * 12);
  if (PerVertex(Normals()->Count()))
    UploadArray(FNormalsHandle, FBuffersCurrent, cbNormals, Normals()->List(),
                static_cast<ptrdiff_t>(Normals()->Count()) * 12);
  if (PerVertex(FColors->Count()))
    UploadArray(FColorsHandle, FBuffersCurrent, cbColors, FColors->List(), static_cast<ptrdiff_t>(FColors->Count()) * 16);
  if (FTexCoords->Count() > 0 || !FExtraTexCoords.empty()) {
    // There is one slot per extra set and at least one, because slot 0 holds the main set: three
    // extra sets give three slots, none give one. Growing adds null handles, so both bits are
    // dropped; otherwise a bit left from before would claim that an empty slot is filled.
    if (FTexCoordsHandles.size() < std::max<size_t>(1, FExtraTexCoords.size())) {
      FTexCoordsHandles.resize(std::max<size_t>(1, FExtraTexCoords.size()));
      FBuffersCurrent &= static_cast<uint8_t>(~(cbTexCoords | cbExtra));
    }
  }
  if (PerVertex(FTexCoords->Count()))
    UploadArray(FTexCoordsHandles[0], FBuffersCurrent, cbTexCoords, FTexCoords->List(),
                static_cast<ptrdiff_t>(FTexCoords->Count()) * 12);
  if (PerVertex(FLightMapTexCoords->Count()))
    UploadArray(FLightMapHandle, FBuffersCurrent, cbLightMap, FLightMapTexCoords->List(),
                static_cast<ptrdiff_t>(FLightMapTexCoords->Count()) * 12);
  if (!FExtraTexCoords.empty()) {
    // Extra set k (k >= 1) lives in handle k; set 0 goes to texture unit 0 in place of the main set.
    bool allCurrent = (FBuffersCurrent & cbExtra) != 0;
    for (size_t k = 1; k < FExtraTexCoords.size(); ++k)
      if (FTexCoordsHandles[k] && FTexCoordsHandles[k]->Handle() == 0) allCurrent = false;
    // One bit stands for all the extra sets, so a single lost buffer name refills every set that
    // has an entry per vertex.
    if (!allCurrent) {
      for (size_t k = 1; k < FExtraTexCoords.size(); ++k) {
        TVectorList* set = FExtraTexCoords[k].get();
        if (!PerVertex(set->Count())) continue;
        // UploadArray gets a local zero instead of FBuffersCurrent: with the shared bit, the first
        // set filled would mark the rest as current and they would be skipped. The shared bit is
        // set after the loop.
        uint8_t bit = 0;
        UploadArray(FTexCoordsHandles[k], bit, cbExtra, set->List(), static_cast<ptrdiff_t>(set->Count()) * 16);
      }
      FBuffersCurrent |= cbExtra;
    }
  }
  RaiseOnGLError();
}

template <class F>
void TMeshObject::ForEachHandedList(F&& Visit) const {
  // The order is part of the contract: HandedListsCurrent compares by position with what
  // NoteHandedLists stored, so both go through here. Just the block address and the count are
  // seen; values changed in place within the same block do not show.
  for (const TBaseList* l : {static_cast<const TBaseList*>(Vertices()), static_cast<const TBaseList*>(Normals()),
                             static_cast<const TBaseList*>(FColors.get()), static_cast<const TBaseList*>(FTexCoords.get()),
                             static_cast<const TBaseList*>(FLightMapTexCoords.get())})
    Visit(THandedList{l->BaseList(), l->Count()});
  for (const auto& set : FExtraTexCoords) Visit(THandedList{set->BaseList(), set->Count()});
}

bool TMeshObject::HandedListsCurrent() const {
  // With buffers in use, OpenGL was given offsets, and without them addresses, so a switch between
  // the two outdates the arrays even when no list changed.
  if (FHandedBuffers != FUseBuffers) return false;
  size_t i = 0;
  bool same = true;
  ForEachHandedList([&](const THandedList& L) {
    same = same && i < FHandedLists.size() && FHandedLists[i] == L;
    ++i;
  });
  // The final count catches an extra set that was removed. With two extra sets seven entries were
  // noted; with one left, six are visited, all of them equal, and the result is still false. The
  // bound check inside the visit covers the opposite case, a set added since.
  return same && i == FHandedLists.size();
}

void TMeshObject::NoteHandedLists() {
  FHandedBuffers = FUseBuffers;
  FHandedLists.clear();
  ForEachHandedList([&](const THandedList& L) { FHandedLists.push_back(L); });
}

void TMeshObject::PrepareBuildList(TRenderContextInfo& rci, bool Force) {
  // Code run since the arrays were handed (shader, texture-needed and light-map code of the
  // groups drawn) may have emptied, grown or replaced a list: the driver would read the block
  // it had. The arrays are handed again then; the light map's state stays (its texture is
  // still bound and on).
  const bool stale = FPrepared && !Force && !HandedListsCurrent();
  // There are three ways in: the first call of a pass, a forced call, and lists changed since they
  // were handed. Otherwise the arrays stand, and the branch at the end renews at most the texture
  // coordinates.
  if (!FPrepared || Force || stale) {
    const int32_t lastLightMap = LastLightMapIndex;
    const bool lightMapOn = FLightMapEnabled;
    if (FPrepared) {
      // A list no longer handed must not keep its array on.
      if (FArraysLocked) GL.glUnlockArraysEXT();
      FArraysLocked = false;
      DisableArrays();
      // The buffer objects hold what the old lists held.
      if (stale) FBuffersCurrent = 0;
    }
    // Array pointers and buffer bindings are client-side calls that are not compiled into a
    // display list, so buffers are left out while one is being compiled. This is settled before
    // the upload and before bindArray, which both depend on it.
    FUseBuffers = FUseBuffers && GLFlags.ARB_vertex_buffer_object && !IsCompilingDisplayList();
    FBuffersBound = FUseBuffers;
    if (FUseBuffers) UploadBuffers();
    // While a buffer is bound, the pointer argument of the gl...Pointer calls is an offset into
    // it, so null means its start. Those calls take up the binding of the moment, which is why
    // each list is bound right before its own pointer call.
    auto bindArray = [&](const std::unique_ptr<TGLVBOArrayBufferHandle>& H, const void* Data) -> const void* {
      if (!FUseBuffers) return Data;
      H->Bind();
      return nullptr;
    };
    if (Vertices()->Count() > 0) {
      const void* p = bindArray(FVerticesHandle, Vertices()->List());
      GL.glEnableClientState(GL_VERTEX_ARRAY);
      GL.glVertexPointer(3, GL_FLOAT, 0, p);
    } else {
      GL.glDisableClientState(GL_VERTEX_ARRAY);
    }
    // Without materials just the positions matter. The other arrays are turned off explicitly,
    // since one left on would be read at every vertex drawn.
    if (rci.skipMaterials) {
      GL.glDisableClientState(GL_NORMAL_ARRAY);
      GL.glDisableClientState(GL_COLOR_ARRAY);
      MappedDisableClientState(GL_TEXTURE_COORD_ARRAY);
    } else {
      if (PerVertex(Normals()->Count())) {
        const void* p = bindArray(FNormalsHandle, Normals()->List());
        GL.glEnableClientState(GL_NORMAL_ARRAY);
        GL.glNormalPointer(GL_FLOAT, 0, p);
      } else {
        GL.glDisableClientState(GL_NORMAL_ARRAY);
      }
      if (PerVertex(FColors->Count())) {
        const void* p = bindArray(FColorsHandle, FColors->List());
        GL.glEnableClientState(GL_COLOR_ARRAY);
        GL.glColorPointer(4, GL_FLOAT, 0, p);
      } else {
        GL.glDisableClientState(GL_COLOR_ARRAY);
      }
      if (PerVertex(FTexCoords->Count())) {
        const void* p = bindArray(FTexCoordsHandles[0], FTexCoords->List());
        MappedEnableClientState(GL_TEXTURE_COORD_ARRAY);
        // Two coordinates are used out of entries of three floats, so the stride of 12 bytes steps
        // over the third.
        MappedTexCoordPointer(2, GL_FLOAT, 12, p);
      } else {
        MappedDisableClientState(GL_TEXTURE_COORD_ARRAY);
      }
      if (GLFlags.ARB_multitexture && GL.glClientActiveTextureARB) {
        if (PerVertex(FLightMapTexCoords->Count())) {
          GL.glClientActiveTextureARB(GL_TEXTURE1_ARB);
          const void* p = bindArray(FLightMapHandle, FLightMapTexCoords->List());
          GL.glTexCoordPointer(2, GL_FLOAT, 12, p);
          GL.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
          FHandedUnits |= uint64_t{1} << 1;
        }
        // Extra set k goes to unit k, with four floats per entry. Set 1 shares unit 1 with the
        // light map and, being handed later, is the one whose pointer stands. The limit of 64
        // matches the bits of FHandedUnits, where DisableArrays looks up the units to turn off.
        for (size_t k = 1; k < FExtraTexCoords.size() && k < 64; ++k) {
          TVectorList* set = FExtraTexCoords[k].get();
          if (!PerVertex(set->Count())) continue;
          GL.glClientActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(k));
          const void* p = bindArray(FTexCoordsHandles[k], set->List());
          GL.glTexCoordPointer(4, GL_FLOAT, 16, p);
          GL.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
          FHandedUnits |= uint64_t{1} << k;
        }
        GL.glClientActiveTextureARB(GL_TEXTURE0_ARB);
      }
    }
    // The pointers set above keep their buffers. Unbinding keeps a later pointer call with a plain
    // address from being taken as an offset.
    if (FUseBuffers) GL.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    FArraysLocked = false;
    // Locking promises the driver that the range stays unchanged until it is unlocked, so each way
    // out of a prepared state unlocks first when FArraysLocked is set.
    if (GLFlags.EXT_compiled_vertex_array && GL.glLockArraysEXT && FLightMapTexCoords->Count() == 0 && !FUseBuffers) {
      GL.glLockArraysEXT(0, Vertices()->Count());
      FArraysLocked = true;
    }
    FPrepared = true;
    // A renewal in mid-pass keeps the light map a group selected, while a new or forced hand-over
    // starts with none.
    LastLightMapIndex = stale ? lastLightMap : -1;
    FLightMapEnabled = stale && lightMapOn;
    if (rci.passKind != 1) {
      FLastMappingMode = CurrentTexCoordMappingMode();
      FLastMappingMask = TexCoordMappingMask();
    }
    NoteHandedLists();
  } else if (!rci.skipMaterials && rci.passKind != 1 && PerVertex(FTexCoords->Count())) {
    // The arrays themselves are current, but the texture-coordinate mapping differs from the one
    // they were handed under, so this one array is handed again for the new mapping. The lists'
    // blocks have not moved, and nothing else needs to be sent.
    if (FLastMappingMode != CurrentTexCoordMappingMode() || FLastMappingMask != TexCoordMappingMask()) {
      const void* p = FTexCoords->List();
      if (FUseBuffers) {
        FTexCoordsHandles[0]->Bind();
        p = nullptr;
      }
      MappedEnableClientState(GL_TEXTURE_COORD_ARRAY);
      MappedTexCoordPointer(2, GL_FLOAT, 12, p);
      if (FUseBuffers) GL.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
      FLastMappingMode = CurrentTexCoordMappingMode();
      FLastMappingMask = TexCoordMappingMask();
    }
  }
}

void TMeshObject::FinishBuildList(TRenderContextInfo& rci) {
  (void)rci;
  ReleaseArrays();
}

void TMeshObject::ReleaseArrays() {
  // Makes a second call harmless, and also a call after a pass in which nothing was handed, such
  // as a mesh object without face groups.
  if (!FPrepared) return;
  DisableLightMap();
  if (FArraysLocked) GL.glUnlockArraysEXT();
  FArraysLocked = false;
  DisableArrays();
  // FBuffersBound records what the hand-over used; FUseBuffers may have been set differently
  // since. The element binding is cleared too, so that later index pointers are read as addresses.
  if (FBuffersBound) {
    GL.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    GL.glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  }
  FPrepared = false;
}

void TMeshObject::DisableArrays() {
  GL.glDisableClientState(GL_VERTEX_ARRAY);
  GL.glDisableClientState(GL_NORMAL_ARRAY);
  GL.glDisableClientState(GL_COLOR_ARRAY);
  MappedDisableClientState(GL_TEXTURE_COORD_ARRAY);
  // The units whose arrays were turned on, whatever their lists hold now.
  if (FHandedUnits != 0 && GL.glClientActiveTextureARB) {
    // Bit k stands for unit k: with arrays on at units 1 and 3 the mask is 2 + 8 = 10, and just
    // those two are visited. Unit 0 was turned off above through the mapped call.
    for (GLenum k = 1; k < 64; ++k) {
      if (!(FHandedUnits & (uint64_t{1} << k))) continue;
      GL.glClientActiveTextureARB(GL_TEXTURE0_ARB + k);
      GL.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    GL.glClientActiveTextureARB(GL_TEXTURE0_ARB);
  }
  FHandedUnits = 0;
}

void TMeshObject::EnableLightMap(TRenderContextInfo& rci) {
  if (!GLFlags.ARB_multitexture || rci.skipMaterials || FLightMapEnabled) return;
  // PrepareBuildList must have run in this pass, because it resets FLightMapEnabled; a light map
  // turned on before it would be forgotten and left on.
  PLATFORM_ASSERT(FPrepared);
  GL.glActiveTextureARB(GL_TEXTURE1_ARB);
  GL.glEnable(GL_TEXTURE_2D);
  GL.glActiveTextureARB(GL_TEXTURE0_ARB);
  FLightMapEnabled = true;
}

void TMeshObject::DisableLightMap(TRenderContextInfo& rci) {
  (void)rci;
  DisableLightMap();
}

void TMeshObject::DisableLightMap() {
  if (!FLightMapEnabled) return;
  GL.glActiveTextureARB(GL_TEXTURE1_ARB);
  GL.glDisable(GL_TEXTURE_2D);
  GL.glActiveTextureARB(GL_TEXTURE0_ARB);
  FLightMapEnabled = false;
}

void TMeshObject::PrepareMaterials(TGLMaterialLibrary* Library) {
  if (Mode != momFaceGroups || !Library) return;
  PrepareMeshLibrary(Library);
}

void TMeshObject::DrawImmediate() {
  // Normals, colors and main texture coordinates are used when their count equals the vertex count
  // exactly, while extra sets may be longer. Extra set 0 takes the place of the main coordinates
  // if multitexture calls exist.
  const int32_t n = Vertices()->Count();
  const bool normals = Normals()->Count() == n;
  const bool colors = FColors->Count() == n;
  const bool tex = FTexCoords->Count() == n;
  const bool multi = !FExtraTexCoords.empty() && FExtraTexCoords[0]->Count() >= n && GL.glMultiTexCoord4fvARB;
  GL.glBegin(Mode == momTriangles ? GL_TRIANGLES : GL_TRIANGLE_STRIP);
  for (int32_t i = 0; i < n; ++i) {
    if (normals) GL.glNormal3fv(&Normals()->List()[i].X);
    if (colors) GL.glColor4fv(&FColors->List()[i].X);
    if (multi)
      GL.glMultiTexCoord4fvARB(GL_TEXTURE0_ARB, &FExtraTexCoords[0]->List()[i].X);
    else if (tex)
      MappedTexCoord2fv(&FTexCoords->List()[i].X);
    if (GL.glMultiTexCoord4fvARB)
      for (size_t k = 1; k < FExtraTexCoords.size(); ++k)
        if (FExtraTexCoords[k]->Count() >= n)
          GL.glMultiTexCoord4fvARB(GL_TEXTURE0_ARB + static_cast<GLenum>(k), &FExtraTexCoords[k]->List()[i].X);
    // The vertex call comes last because it emits the vertex with the normal, color and
    // coordinates current at that moment.
    GL.glVertex3fv(&Vertices()->List()[i].X);
  }
  GL.glEnd();
}

bool TMeshObject::DrawFaceGroups(TRenderContextInfo& rci) {
  // Shader, texture-needed and light-map code run by a material's Apply or UnApply or by a
  // group's drawing may free the material, its library, this mesh object or its groups: the
  // material's passes end there, and no more groups are drawn in this frame (the ones left,
  // or their material caches, may be gone).
  const TFreeWatch self(this);
  const uint32_t version = FFaceGroups->Version();
  TGLMaterialLibrary* const library = rci.materialLibrary;
  const TFreeWatch libraryWatch(MeshLibraryWatchable(library));
  const uint64_t materialsFreed = MeshLibMaterialsFreed(library);
  bool stopped = false;
  const auto changed = [&] {
    // The order matters: self.Freed() ends the test before FFaceGroups is read, and libraryWatch
    // is asked before the library's count of freed materials.
    return self.Freed() || FFaceGroups->Version() != version || rci.materialLibrary != library ||
           (library && libraryWatch.Freed()) || MeshLibMaterialsFreed(library) != materialsFreed;
  };
  // Nothing of the mesh object is read once it may be gone: the checks come first.
  const auto going = [&] { return stopped || (stopped = changed()); };
  // Empty slots (a larger count of the list leaves them) are passed over.
  const auto drawGroup = [&](TFaceGroup* G) {
    if (G && !going()) G->BuildList(rci);
    going();
  };
  const auto drawGroupAt = [&](int32_t I) {
    if (!going()) drawGroup(FFaceGroups->GetItem(I));
  };
  const auto drawWith = [&](TGLLibMaterial* Mat, const std::function<void()>& Draw) {
    if (!Mat) Draw();
    else if (!DrawWithMeshLibMaterial(Mat, rci, Draw)) stopped = true;
    going();
  };
  if (rci.materialLibrary && (Options & moRenderGroupsByMaterial)) {
    // A new number for each call makes the marks of earlier calls invalid without clearing them.
    const int32_t pass = ++GRenderPassCounter;
    std::vector<TFaceGroup*> sameMaterial;
    for (int32_t i = 0; !going() && i < FFaceGroups->Count(); ++i) {
      TFaceGroup* g = FFaceGroups->GetItem(i);
      if (!g || g->RenderPass == pass) continue;
      TGLLibMaterial* mat = g->MaterialCache;
      // The groups are marked before drawing, so that every pass of a multipass material
      // draws all of them.
      sameMaterial.clear();
      // Collects from i onwards, so materials A, B, A, B are drawn as groups 0 and 2, then 1 and
      // 3. Groups without a material form one such set too. The pointers gathered are used after
      // handlers may have run, which is why drawGroup checks before it touches each.
      for (int32_t j = i; j < FFaceGroups->Count(); ++j) {
        TFaceGroup* h = FFaceGroups->GetItem(j);
        if (h && h->MaterialCache == mat && h->RenderPass != pass) {
          h->RenderPass = pass;
          sameMaterial.push_back(h);
        }
      }
      drawWith(mat, [&] {
        for (TFaceGroup* h : sameMaterial) drawGroup(h);
      });
    }
  } else if (rci.materialLibrary) {
    int32_t i = 0;
    // Keeps the list's order and joins just neighbours that share a material. For A, A, B, none, A
    // the steps are 0 to 1, 2, 3 and 4, so A is applied twice.
    while (!going() && i < FFaceGroups->Count()) {
      const auto materialAt = [&](int32_t K) {
        const TFaceGroup* g = FFaceGroups->GetItem(K);
        return g ? g->MaterialCache : nullptr;
      };
      TGLLibMaterial* mat = materialAt(i);
      int32_t j = i + 1;
      if (mat)
        while (j < FFaceGroups->Count() && materialAt(j) == mat) ++j;
      if (!mat) {
        drawGroupAt(i);
      } else {
        drawWith(mat, [&] {
          for (int32_t k = i; k < j && !going(); ++k) drawGroupAt(k);
        });
      }
      i = j;
    }
  } else {
    for (int32_t i = 0; !going() && i < FFaceGroups->Count(); ++i) drawGroupAt(i);
  }
  // Materials may have changed face culling, so it is set back to what the context asks for. This
  // reads rci alone, and so holds even when the mesh object is gone.
  if (rci.materialLibrary && rci.stateCache) {
    if (rci.faceCullingOn)
      rci.stateCache->EnableState(TGLStateCapability::gsCullFace);
    else
      rci.stateCache->DisableState(TGLStateCapability::gsCullFace);
  }
  return !self.Freed();
}

void TMeshObject::BuildList(TRenderContextInfo& rci) {
  // Freed while drawing (by handlers its face groups' materials run), the mesh object hands
  // its arrays back itself (see the destructor): nothing of it is touched here any more.
  const TFreeWatch self(this);
  // Each draw starts as not prepared, so the first PrepareBuildList of the pass hands the arrays
  // whatever an earlier pass left.
  FPrepared = false;
  FLastMappingMode = mtcmUndefined;
  const bool colorMaterial = FColors->Count() > 0 && FColors->Count() == Vertices()->Count();
  if (colorMaterial) {
    // Saves the lighting state, which includes the color-material setting, and both ways out below
    // pop it. The cached material colors are reset because vertex colors now change the material
    // without the cache knowing.
    GL.glPushAttrib(GL_LIGHTING_BIT);
    GL.glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    GL.glEnable(GL_COLOR_MATERIAL);
    if (rci.stateCache) rci.stateCache->ResetMaterialColors();
  }
  try {
    switch (Mode) {
      // No arrays are handed here; in this mode that is left to the code the groups run.
      case momFaceGroups: DrawFaceGroups(rci); break;
      case momTriangles:
      case momTriangleStrip:
        if (Vertices()->Count() > 0) {
          PrepareBuildList(rci);
          DrawImmediate();
        }
        break;
      default: PLATFORM_ASSERT(false);
    }
  } catch (...) {
    // The pop depends on a local flag alone, so it is done even if the mesh object was freed, and
    // the attribute stack stays balanced.
    if (colorMaterial) GL.glPopAttrib();
    if (!self.Freed()) FinishBuildList(rci);
    throw;
  }
  if (colorMaterial) GL.glPopAttrib();
  if (!self.Freed()) FinishBuildList(rci);
}

}  // namespace engine3d
