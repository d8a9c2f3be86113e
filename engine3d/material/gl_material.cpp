/*
 * Sets up OpenGL for one material and takes it down again, either from the material's own colours,
 * culling, blending, fog, textures and depth settings or by handing the whole job to a linked
 * library material. Apply comes before drawing, and UnApply is then called until it returns false.
 * The link is made from a library and a name: SetLibMaterialName looks the name up, refuses cycles
 * and keeps the user lists of both library materials in step. Setters report changes to the owner
 * through NotifyChange or NotifyTexMapChange. Such a notice may end in the material being freed,
 * so code that goes on after one first checks a TFreeWatch.
 */
#include "engine3d/material/gl_material.h"

#include <algorithm>
#include <cmath>

#include "engine3d/material/material_library.h"
#include "engine3d/opengl/gl_state_cache.h"
#include "platform/rtl/scopes.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TGLBlendingParameters, TGLOwnedPersistent, {
  b.Field("UseAlphaFunc", &TGLBlendingParameters::UseAlphaFunc);
  b.Field("AlphaFunctType", &TGLBlendingParameters::AlphaFunctType);
  b.Field("AlphaFuncRef", &TGLBlendingParameters::AlphaFuncRef).Stored([](const TGLBlendingParameters& p) {
    // A reference this close to zero is left out of the form: 0.0005 is not written, and a newly
    // made object then reads back with its initial 0.
    return std::fabs(p.AlphaFuncRef) > 0.001f;
  });
  b.Field("UseBlendFunc", &TGLBlendingParameters::UseBlendFunc);
  b.Field("BlendFuncSFactor", &TGLBlendingParameters::BlendFuncSFactor);
  b.Field("BlendFuncDFactor", &TGLBlendingParameters::BlendFuncDFactor);
})
// A material linked to a library material stores none of its own settings. Parts made on
// first use are stored once they exist, so that writing a form makes none.
PLATFORM_CLASS_INFO(TGLMaterial, TGLUpdateAbleObject, {
  const auto own = [](const TGLMaterial& m) { return m.GetLibMaterial() == nullptr; };
  b.Custom<TGLFaceProperties*>(
       "BackProperties", [](const TGLMaterial& m) { return const_cast<TGLMaterial&>(m).GetBackProperties(); },
       [](TGLMaterial& m, TGLFaceProperties* const& v) { m.SetBackProperties(v); })
      .Stored([own](const TGLMaterial& m) { return own(m) && m.HasBackProperties(); });
  b.Property("FrontProperties", &TGLMaterial::FrontProperties, &TGLMaterial::SetFrontProperties).Stored(own);
  b.Property("DepthProperties", &TGLMaterial::DepthProperties, &TGLMaterial::SetDepthProperties).Stored(own);
  b.Property("BlendingMode", &TGLMaterial::BlendingMode, &TGLMaterial::SetBlendingMode).Default(bmOpaque).Stored(own);
  b.Property("BlendingParams", &TGLMaterial::BlendingParams, &TGLMaterial::SetBlendingParams);
  b.Property("MaterialOptions", &TGLMaterial::MaterialOptions, &TGLMaterial::SetMaterialOptions);
  b.Custom<TGLTexture*>(
       "Texture", [](const TGLMaterial& m) { return const_cast<TGLMaterial&>(m).GetTexture(); },
       [](TGLMaterial& m, TGLTexture* const& v) { m.SetTexture(v); })
      .Stored([own](const TGLMaterial& m) { return own(m) && m.HasTexture(); });
  b.Property("FaceCulling", &TGLMaterial::FaceCulling, &TGLMaterial::SetFaceCulling).Default(fcBufferDefault);
  b.Property("MaterialLibrary", &TGLMaterial::MaterialLibrary, &TGLMaterial::SetMaterialLibrary);
  b.Property("LibMaterialName", &TGLMaterial::LibMaterialName, &TGLMaterial::SetLibMaterialName).Default("");
  b.Custom<TGLTextureEx*>(
       "TextureEx", [](const TGLMaterial& m) { return const_cast<TGLMaterial&>(m).GetTextureEx(); },
       [](TGLMaterial& m, TGLTextureEx* const& v) { m.SetTextureEx(v); })
      .Stored([](const TGLMaterial& m) { return m.HasTextureEx() && m.TextureExCount() > 0; });
})

GLenum AlphaFuncToGL(TGlAlphaFunc F) {
  // Indexed by the enum's value, so the order must match TGlAlphaFunc: af_GL_GREATER is 4 and
  // picks the fifth entry, GL_GREATER. An enumerator added or moved there needs the same change
  // here.
  static constexpr GLenum t[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return t[static_cast<int>(F)];
}

GLenum BlendFuncFactorToGL(TGLBlendFuncFactor F) {
  // Follows the declaration order of TGLBlendFuncFactor, not OpenGL's numeric order. The default
  // pair of TGLBlendingParameters has the values 4 and 5, giving GL_SRC_ALPHA and
  // GL_ONE_MINUS_SRC_ALPHA.
  static constexpr GLenum t[] = {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
                                 GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE,
                                 GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR, GL_CONSTANT_ALPHA,
                                 GL_ONE_MINUS_CONSTANT_ALPHA};
  return t[static_cast<int>(F)];
}

void TGLBlendingParameters::Assign(const platform::TPersistent* Source) {
  if (const auto* b = dynamic_cast<const TGLBlendingParameters*>(Source)) {
    UseAlphaFunc = b->UseAlphaFunc;
    AlphaFunctType = b->AlphaFunctType;
    AlphaFuncRef = b->AlphaFuncRef;
    UseBlendFunc = b->UseBlendFunc;
    BlendFuncSFactor = b->BlendFuncSFactor;
    BlendFuncDFactor = b->BlendFuncDFactor;
    return;
  }
  // A null source also ends up here, as the cast above yields null for it.
  TGLOwnedPersistent::Assign(Source);
}

// ---------------------------------------------------------------------------------------

TGLMaterial::TGLMaterial(platform::TPersistent* AOwner)
    : TGLUpdateAbleObject(AOwner),
      FFrontProperties(std::make_unique<TGLFaceProperties>(this)),
      FDepthProperties(std::make_unique<TGLDepthProperties>(this)),
      FBlendingParams(std::make_unique<TGLBlendingParameters>(this)) {}

TGLMaterial::~TGLMaterial() {
  const platform::TDestructorScope ending;
  // The library material and the library both keep plain pointers to this material, so it leaves
  // both lists before its members go.
  if (FLibMaterial) FLibMaterial->UnRegisterUser(this);
  AttachLibrary(nullptr);
}

// Only moves the registration; the name is not looked up again. A caller that wants the link to
// follow the new library calls SetLibMaterialName afterwards.
void TGLMaterial::AttachLibrary(TGLMaterialLibrary* V) {
  if (V == FMaterialLibrary) return;
  if (FMaterialLibrary) FMaterialLibrary->UnRegisterMaterial(this);
  FMaterialLibrary = V;
  if (V) V->RegisterMaterial(this);
}

// Apply also comes through here unless the faces are culled, so drawing a material can create its
// back side, which a form then stores.
TGLFaceProperties* TGLMaterial::GetBackProperties() {
  if (!FBackProperties) FBackProperties = std::make_unique<TGLFaceProperties>(this);
  return FBackProperties.get();
}

void TGLMaterial::SetBackProperties(const TGLFaceProperties* V) {
  // The part's notice may free this material with its owner.
  const TFreeWatch self(this);
  GetBackProperties()->Assign(V);
  if (!self.Freed()) NotifyChange(this);
}

void TGLMaterial::SetFrontProperties(const TGLFaceProperties* V) {
  // The part's notice may free this material with its owner.
  const TFreeWatch self(this);
  FFrontProperties->Assign(V);
  if (!self.Freed()) NotifyChange(this);
}

void TGLMaterial::SetDepthProperties(const TGLDepthProperties* V) {
  // The part's notice may free this material with its owner.
  const TFreeWatch self(this);
  FDepthProperties->Assign(V);
  if (!self.Freed()) NotifyChange(this);
}

void TGLMaterial::SetBlendingMode(TBlendingMode V) {
  if (V == FBlendingMode) return;
  FBlendingMode = V;
  NotifyChange(this);
}

void TGLMaterial::SetMaterialOptions(TMaterialOptions V) {
  if (V == FMaterialOptions) return;
  FMaterialOptions = V;
  NotifyChange(this);
}

void TGLMaterial::SetFaceCulling(TFaceCulling V) {
  if (V == FFaceCulling) return;
  FFaceCulling = V;
  NotifyChange(this);
}

TGLTexture* TGLMaterial::GetTexture() {
  if (!FTexture) FTexture = std::make_unique<TGLTexture>(this);
  return FTexture.get();
}

void TGLMaterial::SetTexture(const TGLTexture* V) {
  // Null frees the texture, so HasTexture turns false and a form stores none. It does not make an
  // empty one.
  if (!V) {
    FTexture.reset();
    return;
  }
  GetTexture()->Assign(V);
}

TGLTextureEx* TGLMaterial::GetTextureEx() {
  if (!FTextureEx) FTextureEx = std::make_unique<TGLTextureEx>(this);
  return FTextureEx.get();
}

void TGLMaterial::SetTextureEx(const TGLTextureEx* V) {
  // Null with no extra textures makes nothing. With some present, the object stays and its own
  // Assign deals with the null.
  if (V || FTextureEx) GetTextureEx()->Assign(V);
}

void TGLMaterial::SetMaterialLibrary(TGLMaterialLibrary* V) {
  AttachLibrary(V);
  // The kept name is looked up again in the new library. With a null library it finds nothing, so
  // the link is dropped but the name stays.
  SetLibMaterialName(FLibMaterialName);
}

void TGLMaterial::SetLibMaterialName(const std::string& Name) {
  TGLLibMaterial* found = FMaterialLibrary ? FMaterialLibrary->LibMaterialByName(Name) : nullptr;
  // A chain of library materials naming each other that is still going after 16 steps is a
  // cycle; so is one that comes back to the library material this material belongs to. Each
  // step follows the link a material has made, or else the name it keeps.
  TGLLibMaterial* step = found;
  // A step left non-null after the loop is the sign of a cycle, whichever way the loop ended; a
  // chain that ends sets it to null. Sixteen linked library materials pass, while a seventeenth is
  // refused. If this material belongs to A and is given the name of B, which links to A, the
  // second round meets this material and breaks.
  for (int i = 0; step && i < 16; ++i) {
    const TGLMaterial* m = step->Material();
    if (m == this) break;
    if (m->FLibMaterial) {
      step = m->FLibMaterial;
      continue;
    }
    const std::string& next = m->FLibMaterialName;
    // A library material outside a collection has no library to search, so the chain ends there.
    TGLMaterialLibrary* lib = step->Collection() ? step->Collection()->Library() : nullptr;
    step = (lib && !next.empty()) ? lib->LibMaterialByName(next) : nullptr;
  }
  // Raised before any member changes, so the former name and link stay in force.
  if (step) throw EGLMaterial("Error: Cyclic material reference detected!");
  // Kept even when nothing was found, so that a later SetMaterialLibrary can still resolve it.
  FLibMaterialName = Name;
  if (found == FLibMaterial) return;
  if (FLibMaterial) FLibMaterial->UnRegisterUser(this);
  FLibMaterial = found;
  if (FLibMaterial) FLibMaterial->RegisterUser(this);
  // Another link may bring another texture, so the stronger notice is sent; it falls back to the
  // plain one for owners that do not take it.
  NotifyTexMapChange(this);
}

bool TGLMaterial::ExtraTextureOnUnitZero() const { return FTextureEx && FTextureEx->IsTextureEnabled(0); }

void TGLMaterial::Apply(TRenderContextInfo& Info) {
  if (FLibMaterial) {
    // The material's own settings are not used at all while it is linked.
    FLibMaterial->Apply(Info);
    return;
  }
  TGLStateCache& c = *Info.stateCache;
  if (FMaterialOptions.Contains(moNoLighting) || !Info.lightingOn) {
    c.DisableState(gsLighting);
    FFrontProperties->ApplyNoLighting(Info, GL_FRONT);
  } else {
    c.EnableState(gsLighting);
    FFrontProperties->Apply(Info, GL_FRONT);
  }
  // Back-face properties are skipped only for fcCull, where back faces are not drawn. With
  // fcBufferDefault they are set even if the context has culling on.
  switch (FFaceCulling) {
    case fcBufferDefault:
      if (Info.faceCullingOn) c.EnableState(gsCullFace);
      else c.DisableState(gsCullFace);
      GetBackProperties()->Apply(Info, GL_BACK);
      break;
    case fcCull: c.EnableState(gsCullFace); break;
    case fcNoCull:
      c.DisableState(gsCullFace);
      GetBackProperties()->Apply(Info, GL_BACK);
      break;
  }
  // When skipped, blending and alpha test stay as the caller set them.
  if (!Info.skipBlending) {
    switch (FBlendingMode) {
      case bmOpaque:
        c.DisableState(gsBlend);
        c.DisableState(gsAlphaTest);
        break;
      case bmTransparency:
        c.EnableState(gsBlend);
        c.EnableState(gsAlphaTest);
        c.SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Fully transparent fragments fail the test, so they write no depth either.
        c.SetAlphaFunc(GL_GREATER, 0);
        break;
      case bmAdditive:
        c.EnableState(gsBlend);
        c.EnableState(gsAlphaTest);
        // The destination is kept whole: source 0.4 at alpha 0.5 over 0.3 gives 0.5, where
        // bmTransparency gives 0.35.
        c.SetBlendFunc(GL_SRC_ALPHA, GL_ONE);
        c.SetAlphaFunc(GL_GREATER, 0);
        break;
      case bmAlphaTest50:
        c.DisableState(gsBlend);
        c.EnableState(gsAlphaTest);
        // Alpha 0.5 itself passes and anything lower is dropped, so edges are cut without
        // blending.
        c.SetAlphaFunc(GL_GEQUAL, 0.5f);
        break;
      case bmAlphaTest100:
        c.DisableState(gsBlend);
        c.EnableState(gsAlphaTest);
        c.SetAlphaFunc(GL_GEQUAL, 1.0f);
        break;
      case bmModulate:
        c.EnableState(gsBlend);
        c.EnableState(gsAlphaTest);
        // Multiplies source by destination: 0.5 over 0.4 gives 0.2.
        c.SetBlendFunc(GL_DST_COLOR, GL_ZERO);
        c.SetAlphaFunc(GL_GREATER, 0);
        break;
      case bmCustom: {
        const TGLBlendingParameters& p = *FBlendingParams;
        if (p.UseBlendFunc) {
          c.EnableState(gsBlend);
          c.SetBlendFunc(BlendFuncFactorToGL(p.BlendFuncSFactor), BlendFuncFactorToGL(p.BlendFuncDFactor));
        } else {
          c.DisableState(gsBlend);
        }
        // The alpha test stays on even without UseAlphaFunc, using the same test as
        // bmTransparency.
        c.EnableState(gsAlphaTest);
        if (p.UseAlphaFunc) c.SetAlphaFunc(AlphaFuncToGL(p.AlphaFunctType), p.AlphaFuncRef);
        else c.SetAlphaFunc(GL_GREATER, 0);
        break;
      }
    }
  }
  if (FMaterialOptions.Contains(moIgnoreFog) || !Info.fogOn) c.DisableState(gsFog);
  else c.EnableState(gsFog);
  // A texture-needed handler may free the material (with what owns it).
  TFreeWatch watch(this);
  // The extra textures take over when there is no main texture or when one of them holds unit 0;
  // otherwise the main texture is applied.
  if (!FTextureEx) {
    if (FTexture) FTexture->Apply(Info);
  } else if (!FTexture || ExtraTextureOnUnitZero()) {
    if (FTextureEx->Count() > 0) FTextureEx->Apply(Info);
  } else {
    FTexture->Apply(Info);
  }
  if (watch.Freed()) return;
  if (!Info.skipDepthSettings) FDepthProperties->Apply(Info);
}

bool TGLMaterial::UnApply(TRenderContextInfo& Info) {
  // Only a linked library material can ask for another pass; a material's own settings take one.
  if (FLibMaterial) return FLibMaterial->UnApply(Info);
  if (!FTexture || FTexture->Disabled() || ExtraTextureOnUnitZero()) {
    if (FTextureEx) FTextureEx->UnApply(Info);
  } else {
    FTexture->UnApply(Info);
  }
  return false;
}

void TGLMaterial::UnApplyAfterRaise(TRenderContextInfo& Info) noexcept {
  const TFreeWatch self(this);
  try {
    // Each true means a pass is still open, so the loop runs until false, a raise or the
    // material's end.
    while (!self.Freed() && UnApply(Info)) {
    }
  } catch (...) {
  }
}

bool TGLMaterial::Blended() const {
  if (FLibMaterial) return FLibMaterial->Material()->Blended();
  // The alpha-test modes do not count as blended, while bmCustom counts even with UseBlendFunc
  // off.
  return FBlendingMode == bmTransparency || FBlendingMode == bmAdditive || FBlendingMode == bmModulate ||
         FBlendingMode == bmCustom;
}

void TGLMaterial::NotifyChange(platform::TObject*) {
  // Changes made while the update counter is not zero are not passed on from here.
  if (UpdateCounter() != 0) return;
  if (auto* n = dynamic_cast<INotifiable*>(Owner())) n->NotifyChange(this);
}

void TGLMaterial::NotifyTexMapChange(platform::TObject*) {
  // Does not look at the update counter, so an owner that takes texture notices hears at once even
  // during an update.
  if (auto* n = dynamic_cast<ITextureNotifiable*>(Owner())) n->NotifyTexMapChange(this);
  else NotifyChange(this);
}

void TGLMaterial::DestroyHandles() {
  if (FTexture) FTexture->DestroyHandles();
}

void TGLMaterial::PrepareBuildList() {
  // The returned handle is not needed; a missing or disabled texture is left alone.
  if (FTexture && !FTexture->Disabled()) FTexture->GetHandle();
}

void TGLMaterial::Loaded() {
  if (FTextureEx) FTextureEx->Loaded();
}

// Does not take the material off the library material's user list and sends no notice, unlike
// SetLibMaterialName with an empty name. The caller has to deal with that list itself.
void TGLMaterial::DetachLibMaterial() {
  AttachLibrary(nullptr);
  FLibMaterialName.clear();
  FLibMaterial = nullptr;
}

void TGLMaterial::Assign(const platform::TPersistent* Source) {
  const auto* m = dynamic_cast<const TGLMaterial*>(Source);
  if (!m) return TGLUpdateAbleObject::Assign(Source);
  if (m == this) return;
  // Each part copied sends a notice that may free this material with its owner, or the
  // source: the copy ends there.
  const TFreeWatch self(this), source(m);
  const auto gone = [&] { return self.Freed() || source.Freed(); };
  if (m->FBackProperties) GetBackProperties()->Assign(m->FBackProperties.get());
  else FBackProperties.reset();
  if (gone()) return;
  FFrontProperties->Assign(m->FFrontProperties.get());
  if (gone()) return;
  FBlendingMode = m->FBlendingMode;
  FMaterialOptions = m->FMaterialOptions;
  if (m->FTexture) GetTexture()->Assign(m->FTexture.get());
  else FTexture.reset();
  if (gone()) return;
  FFaceCulling = m->FFaceCulling;
  // Must come before the name, which is looked up in the library attached here.
  AttachLibrary(m->FMaterialLibrary);
  if (gone()) return;
  // A cyclic link raises here, with the parts above already copied.
  SetLibMaterialName(m->FLibMaterialName);
  if (gone()) return;
  GetTextureEx()->Assign(const_cast<TGLMaterial*>(m)->GetTextureEx());
  if (gone()) return;
  FDepthProperties->Assign(m->FDepthProperties.get());
  if (!gone()) NotifyChange(this);
}

}  // namespace engine3d
