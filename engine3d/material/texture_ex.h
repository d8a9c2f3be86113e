// Extra texture units of a material: each item binds one more texture to a chosen unit with
// its own texture matrix (offset and scale).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine3d/base/coordinates.h"
#include "engine3d/base/free_watch.h"
#include "engine3d/texture/gl_texture.h"
#include "platform/rtl/filer.h"

namespace engine3d {

class TGLMaterial;
class TGLTextureEx;

// Owns its texture, offset and scale, and belongs to the list that made it. The texture and
// coordinates take this item as their owner, so it passes changes on to the material through
// NotifyChange and NotifyTexMapChange.
class TGLTextureExItem : public TGLInterfacedPersistent, public ITextureNotifiable {
  PLATFORM_CLASS(TGLTextureExItem, TGLInterfacedPersistent)
public:
  TGLTextureExItem(TGLTextureEx* Collection, int32_t ID);
  ~TGLTextureExItem() override;

  TGLTexture* Texture() const { return FTexture.get(); }
  void SetTexture(const TGLTexture* V);
  int32_t TextureIndex() const { return FTextureIndex; }
  void SetTextureIndex(int32_t V);
  TGLCoordinates3* TextureOffset() const { return FOffset.get(); }
  TGLCoordinates3* TextureScale() const { return FScale.get(); }
  void SetTextureOffset(const TGLCoordinates3* V);
  void SetTextureScale(const TGLCoordinates3* V);
  std::string DisplayName() const { return "Tex [" + std::to_string(FTextureIndex) + "]"; }
  // Meaningful only while TextureMatrixIsIdentity is false; otherwise it may hold an earlier
  // matrix.
  const TMatrix4f& TextureMatrix() const { return FTextureMatrix; }
  bool TextureMatrixIsIdentity() const { return FTextureMatrixIsIdentity; }

  void Assign(const platform::TPersistent* Source) override;
  void CalculateTextureMatrix();
  void Apply(TRenderContextInfo& Info);
  void UnApply(TRenderContextInfo& Info);
  void NotifyChange(platform::TObject* Sender) override;
  void NotifyTexMapChange(platform::TObject* Sender) override;

protected:
  platform::TPersistent* GetOwner() const override;

private:
  void CoordinateChanged(platform::TObject* Sender);
  TGLTextureEx* FCollection;
  std::unique_ptr<TGLTexture> FTexture;
  // Zero-based texture unit; SetTextureIndex turns negative values into 0. Two items may hold the
  // same one, as nothing here enforces uniqueness.
  int32_t FTextureIndex = 0;
  std::unique_ptr<TGLCoordinates3> FOffset, FScale;
  TMatrix4f FTextureMatrix = IdentityHmgMatrix;
  bool FTextureMatrixIsIdentity = true;
  // True between a completed Apply and its UnApply, while the unit still holds this item's pushed
  // matrix.
  bool FApplied = false;
};

// Owns the items; pointers given out by Add and GetItems end with Clear, Assign or the list
// itself.
class TGLTextureEx : public platform::TPersistent, public platform::ICollectionItems, public TFreeWatchable {
  PLATFORM_CLASS(TGLTextureEx, platform::TPersistent)
public:
  explicit TGLTextureEx(TGLMaterial* AOwner);
  ~TGLTextureEx() override;

  TGLMaterial* Material() const { return FOwner; }
  TGLTextureExItem* Add();
  // EListError "List index out of bounds (<i>)" outside the list.
  TGLTextureExItem* GetItems(int32_t Index) const;
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  // Sends no notice to the material, and FNextID is left as it is.
  void Clear() { FItems.clear(); }
  // Forms stream the items as a collection.
  int32_t CollectionCount() const override { return Count(); }
  platform::TPersistent* CollectionItem(int32_t Index) const override { return GetItems(Index); }
  platform::TPersistent* CollectionAdd() override { return Add(); }
  void CollectionClear() override { Clear(); }
  void Assign(const platform::TPersistent* Source) override;
  void NotifyChange();
  void Loaded();
  bool IsTextureEnabled(int32_t Index) const;
  void Apply(TRenderContextInfo& Info);
  void UnApply(TRenderContextInfo& Info);

protected:
  platform::TPersistent* GetOwner() const override;

private:
  // Not owned; null is allowed, and changes then go nowhere.
  TGLMaterial* FOwner;
  std::vector<std::unique_ptr<TGLTextureExItem>> FItems;
  // Grows with each Add and is not reset by Clear: after two items are added and cleared, the next
  // one starts at unit 2.
  int32_t FNextID = 0;
};

}  // namespace engine3d
