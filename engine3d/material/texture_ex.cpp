/*
 * Binds a material's extra textures to their units for drawing and releases them afterwards. The
 * list's Apply passes over items whose unit the driver lacks; each remaining item with an enabled
 * texture pushes its own texture matrix on its unit and applies the texture there. UnApply must
 * follow Apply, because it pops those matrices, with FApplied telling which items have one.
 * Changes travel the other way, from an item to the material that owns the list. Handlers reached
 * there may free the item or the whole list, so members are touched after such a call only once a
 * TFreeWatch has been asked.
 */
#include "engine3d/material/texture_ex.h"

#include <memory>
#include <string>
#include <vector>

#include "engine3d/base/handler_scopes.h"
#include "engine3d/material/gl_material.h"
#include "engine3d/opengl/gl_capabilities.h"
#include "engine3d/opengl/gl_entry_points.h"
#include "engine3d/opengl/tex_coord_mapping.h"

namespace engine3d {

// The published properties are the ones set from outside; the texture matrix is left out because
// it is computed from offset and scale.
PLATFORM_CLASS_INFO(TGLTextureExItem, TGLInterfacedPersistent, {
  b.Property("Texture", &TGLTextureExItem::Texture, &TGLTextureExItem::SetTexture);
  b.Property("TextureIndex", &TGLTextureExItem::TextureIndex, &TGLTextureExItem::SetTextureIndex);
  b.Property("TextureOffset", &TGLTextureExItem::TextureOffset, &TGLTextureExItem::SetTextureOffset);
  b.Property("TextureScale", &TGLTextureExItem::TextureScale, &TGLTextureExItem::SetTextureScale);
})
PLATFORM_CLASS_INFO(TGLTextureEx, platform::TPersistent, {})

namespace {

void ActiveUnit(GLenum Unit) {
  // The ARB entry point is preferred, the core one is the fallback, and with neither loaded the
  // call does nothing.
  if (GL.glActiveTextureARB) GL.glActiveTextureARB(Unit);
  else if (GL.glActiveTexture) GL.glActiveTexture(Unit);
}

}  // namespace

TGLTextureExItem::TGLTextureExItem(TGLTextureEx* Collection, int32_t ID)
    : FCollection(Collection),
      FTexture(std::make_unique<TGLTexture>(this)),
      FTextureIndex(ID),
      FOffset(std::make_unique<TGLCoordinates3>(this, TVector4f{0, 0, 0, 0}, coordVector)),
      FScale(std::make_unique<TGLCoordinates3>(this, TVector4f{1, 1, 1, 0}, coordVector)) {
  // From here on, editing a single coordinate of the offset or scale also rebuilds the matrix,
  // through CoordinateChanged.
  FOffset->OnNotifyChange = platform::TNotifyEvent(this, &TGLTextureExItem::CoordinateChanged);
  FScale->OnNotifyChange = platform::TNotifyEvent(this, &TGLTextureExItem::CoordinateChanged);
}

TGLTextureExItem::~TGLTextureExItem() = default;

platform::TPersistent* TGLTextureExItem::GetOwner() const { return FCollection; }

void TGLTextureExItem::CoordinateChanged(platform::TObject*) { CalculateTextureMatrix(); }

void TGLTextureExItem::SetTexture(const TGLTexture* V) {
  const TFreeWatch self(this);  // the texture's notice may free this item with its material
  FTexture->Assign(V);
  if (!self.Freed()) NotifyChange(this);
}

void TGLTextureExItem::SetTextureIndex(int32_t V) {
  // Negative units are clamped before the comparison, so setting -3 on an item already at unit 0
  // changes nothing and sends no notice.
  if (V < 0) V = 0;
  if (V == FTextureIndex) return;
  FTextureIndex = V;
  NotifyChange(this);
}

void TGLTextureExItem::SetTextureOffset(const TGLCoordinates3* V) {
  const TFreeWatch self(this);  // the coordinates' notice may free this item with its material
  FOffset->Assign(V);
  if (!self.Freed()) CalculateTextureMatrix();
}

void TGLTextureExItem::SetTextureScale(const TGLCoordinates3* V) {
  const TFreeWatch self(this);
  FScale->Assign(V);
  if (!self.Freed()) CalculateTextureMatrix();
}

void TGLTextureExItem::Assign(const platform::TPersistent* Source) {
  if (const auto* i = dynamic_cast<const TGLTextureExItem*>(Source)) {
    // Each setter's notice may free this item with its material, or the source.
    const TFreeWatch self(this), source(i);
    // Checked between the setters because each one reads the source and writes this item. After
    // the last setter the source is no longer needed, so only this item is checked there.
    const auto gone = [&] { return self.Freed() || source.Freed(); };
    SetTexture(i->FTexture.get());
    if (gone()) return;
    SetTextureIndex(i->FTextureIndex);
    if (gone()) return;
    SetTextureOffset(i->FOffset.get());
    if (gone()) return;
    SetTextureScale(i->FScale.get());
    if (!self.Freed()) NotifyChange(this);
    return;
  }
  TGLInterfacedPersistent::Assign(Source);
}

void TGLTextureExItem::CalculateTextureMatrix() {
  const TVector4f o = FOffset->AsVector(), s = FScale->AsVector();
  // Scale sits on the diagonal and offset in the last row, which glLoadMatrixf takes as the
  // translation column. With scale (2, 2, 1) and offset (0.5, 0, 0) the coordinate (0.25, 0.25)
  // maps to (1, 0.5). In the identity case FTextureMatrix keeps its former contents, so the flag
  // has to be tested before the matrix is used.
  if (o.X == 0 && o.Y == 0 && o.Z == 0 && s.X == 1 && s.Y == 1 && s.Z == 1) {
    FTextureMatrixIsIdentity = true;
  } else {
    FTextureMatrixIsIdentity = false;
    FTextureMatrix = IdentityHmgMatrix;
    FTextureMatrix[0].X = s.X;
    FTextureMatrix[1].Y = s.Y;
    FTextureMatrix[2].Z = s.Z;
    FTextureMatrix[3] = {o.X, o.Y, o.Z, 1};
  }
  NotifyChange(this);
}

void TGLTextureExItem::NotifyChange(platform::TObject*) {
  if (FCollection && FCollection->Material()) FCollection->Material()->NotifyChange(this);
}

void TGLTextureExItem::NotifyTexMapChange(platform::TObject*) {
  if (FCollection && FCollection->Material()) FCollection->Material()->NotifyTexMapChange(this);
}

void TGLTextureExItem::Apply(TRenderContextInfo& Info) {
  FApplied = false;
  if (!FTexture->Enabled()) return;
  const GLenum unit = GL_TEXTURE0 + static_cast<GLenum>(FTextureIndex);
  ActiveUnit(unit);
  GL.glMatrixMode(GL_TEXTURE);
  // Each unit has its own texture matrix stack, so the push happens with the item's unit active,
  // and the pop must as well. Matrix mode and active unit are then put back to model-view and unit
  // 0.
  GL.glPushMatrix();
  if (FTextureMatrixIsIdentity) GL.glLoadIdentity();
  else GL.glLoadMatrixf(&FTextureMatrix[0].X);
  GL.glMatrixMode(GL_MODELVIEW);
  ActiveUnit(GL_TEXTURE0);
  // A texture-needed handler may free the texture with this item (and its material), or raise:
  // the unit's matrix pushed for the item is popped then, as UnApply would have.
  TUndoScope pop([unit] {
    ActiveUnit(unit);
    GL.glMatrixMode(GL_TEXTURE);
    GL.glPopMatrix();
    GL.glMatrixMode(GL_MODELVIEW);
    ActiveUnit(GL_TEXTURE0);
  });
  const TFreeWatch watch(FTexture.get());
  // Units count from 0 here while the texture's methods count from 1: index 1 is the second
  // texture, and index 3 goes to ApplyAsTextureN as 4. UnApply has to make the same choice.
  if (FTextureIndex == 0) FTexture->Apply(Info);
  else if (FTextureIndex == 1) FTexture->ApplyAsTexture2(Info, nullptr);
  else FTexture->ApplyAsTextureN(FTextureIndex + 1, Info, nullptr);
  if (watch.Freed()) return;
  // The texture is bound, so the pushed matrix stays in place until UnApply pops it.
  pop.Dismiss();
  FApplied = true;
}

void TGLTextureExItem::UnApply(TRenderContextInfo& Info) {
  // An item that was disabled, skipped or cut short pushed no matrix that is still there, so
  // popping for it would unbalance the unit's stack.
  if (!FApplied) return;
  if (FTextureIndex == 0) FTexture->UnApply(Info);
  else if (FTextureIndex == 1) FTexture->UnApplyAsTexture2(Info, false);
  else FTexture->UnApplyAsTextureN(FTextureIndex + 1, Info, false);
  ActiveUnit(GL_TEXTURE0 + static_cast<GLenum>(FTextureIndex));
  GL.glMatrixMode(GL_TEXTURE);
  GL.glPopMatrix();
  GL.glMatrixMode(GL_MODELVIEW);
  ActiveUnit(GL_TEXTURE0);
  FApplied = false;
}

// ---------------------------------------------------------------------------------------

TGLTextureEx::TGLTextureEx(TGLMaterial* AOwner) : FOwner(AOwner) {}

TGLTextureExItem* TGLTextureEx::GetItems(int32_t Index) const {
  if (Index < 0 || Index >= Count()) throw platform::EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FItems[static_cast<size_t>(Index)].get();
}
TGLTextureEx::~TGLTextureEx() = default;

platform::TPersistent* TGLTextureEx::GetOwner() const { return FOwner; }

TGLTextureExItem* TGLTextureEx::Add() {
  // The running number becomes the item's initial unit: the first item gets 0, the second 1.
  // Assign then overwrites it when the item is a copy.
  FItems.push_back(std::make_unique<TGLTextureExItem>(this, FNextID++));
  return FItems.back().get();
}

void TGLTextureEx::Assign(const platform::TPersistent* Source) {
  if (const auto* t = dynamic_cast<const TGLTextureEx*>(Source)) {
    // Clearing the list below would empty the source too if it were this list.
    if (t == this) return;
    FItems.clear();
    // Each item copied tells the material, whose handlers may free it with this list, or the
    // source: the copy ends there.
    const TFreeWatch self(this), source(t);
    for (size_t k = 0; k < t->FItems.size(); ++k) {
      Add()->Assign(t->FItems[k].get());
      if (self.Freed() || source.Freed()) return;
    }
    NotifyChange();
    return;
  }
  platform::TPersistent::Assign(Source);
}

void TGLTextureEx::NotifyChange() {
  if (FOwner) FOwner->NotifyChange(this);
}

void TGLTextureEx::Loaded() {
  // Each item tells the material, whose handlers may free items or the material with this
  // list: each item there was at the start is told while it exists.
  const TFreeWatch self(this);
  std::vector<TGLTextureExItem*> items;
  std::vector<std::unique_ptr<TFreeWatch>> watches;
  for (const auto& i : FItems) {
    items.push_back(i.get());
    watches.push_back(std::make_unique<TFreeWatch>(i.get()));
  }
  for (size_t k = 0; k < items.size() && !self.Freed(); ++k)
    if (!watches[k]->Freed()) items[k]->CalculateTextureMatrix();
}

bool TGLTextureEx::IsTextureEnabled(int32_t Index) const {
  for (const auto& i : FItems)
    if (i->TextureIndex() == Index && i->Texture()->Enabled()) return true;
  return false;
}

void TGLTextureEx::Apply(TRenderContextInfo& Info) {
  if (!GLFlags.ARB_multitexture) return;
  GLint units = 0;
  GL.glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
  uint32_t mask = 0;
  for (size_t k = 0; k < FItems.size(); ++k) {
    TGLTextureExItem* i = FItems[k].get();
    // With 4 units reported, indexes 0 to 3 are applied and higher ones are passed over without an
    // error.
    if (i->TextureIndex() >= units) continue;
    // Freed with its texture, the item may have taken the whole list with it: stop there.
    const TFreeWatch watch(i->Texture());
    i->Apply(Info);
    if (watch.Freed()) return;
    // Collects one bit per unit above 0 whose texture uses the user mapping mode: units 1 and 3
    // give 2 + 8 = 10. The index is already known to be below the unit count here.
    if (i->Texture()->Enabled() && i->TextureIndex() > 0 && i->Texture()->MappingMode() == tmmUser)
      mask |= 1u << i->TextureIndex();
  }
  if (mask != 0) MapTexCoordToArbitraryAdd(mask);
}

void TGLTextureEx::UnApply(TRenderContextInfo& Info) {
  if (!GLFlags.ARB_multitexture) return;
  // Items that Apply passed over are called as well; their FApplied is false, so they return at
  // once.
  for (auto& i : FItems) i->UnApply(Info);
}

}  // namespace engine3d
