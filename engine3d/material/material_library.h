// Named materials shared by name: library materials with a texture matrix, a second texture
// taken from another library material and a shader; the library component with its texture
// search paths and its versioned binary form.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine3d/base/persistent_archive.h"
#include "engine3d/material/gl_material.h"
#include "engine3d/material/gl_shader.h"
#include "platform/rtl/filer.h"

namespace engine3d {

class TGLLibMaterials;
class TGLMaterialLibrary;

int32_t ComputeNameHashKey(const std::string& Name);

// Apply and UnApply run shader and texture-needed code that may free the library material:
// they stop there, and a shader left active by the freed material is unapplied at once.
class TGLLibMaterial : public TGLInterfacedPersistent, public ITextureNotifiable {
  PLATFORM_CLASS(TGLLibMaterial, TGLInterfacedPersistent)
public:
  TGLLibMaterial(TGLLibMaterials* Collection, int32_t ID);
  ~TGLLibMaterial() override;

  const std::string& Name() const { return FName; }
  void SetName(const std::string& V);
  int32_t NameHashKey() const { return FNameHashKey; }
  TGLMaterial* Material() const { return FMaterial.get(); }
  void SetMaterial(const TGLMaterial* V) { FMaterial->Assign(V); }
  int32_t Tag = 0;
  TGLCoordinates3* TextureOffset() const { return FOffset.get(); }
  TGLCoordinates3* TextureScale() const { return FScale.get(); }
  void SetTextureOffset(const TGLCoordinates3* V);
  void SetTextureScale(const TGLCoordinates3* V);
  const std::string& Texture2Name() const { return FTexture2Name; }
  void SetTexture2Name(const std::string& V);
  TGLShader* Shader() const { return FShader; }
  void SetShader(TGLShader* V);
  const TMatrix4f& TextureMatrix() const { return FTextureMatrix; }
  bool TextureMatrixIsIdentity() const { return FTextureMatrixIsIdentity; }
  TGLLibMaterials* Collection() const { return FCollection; }
  int32_t ID() const { return FID; }

  void Assign(const platform::TPersistent* Source) override;
  void RegisterUser(platform::TPersistent* User);
  void UnRegisterUser(platform::TPersistent* User);
  const std::vector<platform::TPersistent*>& Users() const { return FUsers; }
  void NotifyUsers();
  void NotifyChange(platform::TObject*) override { NotifyUsers(); }
  void NotifyTexMapChange(platform::TObject* Sender) override;
  void Apply(TRenderContextInfo& Info);
  bool UnApply(TRenderContextInfo& Info);
  // As TGLMaterial's: every pass left after a raise from the drawing, raising nothing.
  void UnApplyAfterRaise(TRenderContextInfo& Info) noexcept;
  void PrepareBuildList() { FMaterial->PrepareBuildList(); }
  void DestroyHandles();
  void Loaded();
  void CalculateTextureMatrix();
  // Forgets the resolved second-texture material and its name, without notices.
  void DetachSecondTexture();

protected:
  platform::TPersistent* GetOwner() const override;

private:
  void DoOnTextureNeeded(platform::TObject* Sender, std::string& FileName);
  void CoordinateChanged(platform::TObject* Sender);
  // Sets the name and keeps the collection's name index in step.
  void StoreName(std::string V);
  bool SecondTextureApplicable() const;
  // Tells each user of the list as it is now that is still registered and not freed when its
  // turn comes; stops when this library material is freed.
  void ForEachUser(const std::function<void(platform::TPersistent*)>& Tell);
  // Apply without the mapping update around it.
  void ApplyParts(TRenderContextInfo& Info, TGLShader* Shader, const TFreeWatch& ShaderWatch);
  // The second texture and the material; false when a notice freed this library material.
  bool UnApplyParts(TRenderContextInfo& Info);
  // Unapplies a shader whose library material was freed while it was being applied.
  static void UnApplyOrphanedShader(TGLShader* Shader, const TFreeWatch& ShaderWatch, TRenderContextInfo& Info);
  TGLLibMaterials* FCollection;
  int32_t FID;
  std::string FName;
  int32_t FNameHashKey = 0;
  std::unique_ptr<TGLMaterial> FMaterial;
  std::unique_ptr<TGLCoordinates3> FOffset, FScale;
  std::string FTexture2Name;
  TGLShader* FShader = nullptr;
  std::vector<platform::TPersistent*> FUsers;
  TMatrix4f FTextureMatrix = IdentityHmgMatrix;
  bool FTextureMatrixIsIdentity = true;
  TGLLibMaterial* FLibMatTexture2 = nullptr;
  bool FNotifying = false;
  bool FDestroyingHandles = false;
  friend class TGLMaterialLibrary;  // holds the notices of a material it reads
  friend class TGLLibMaterials;     // a list freed while it frees its materials leaves them
};

class TGLLibMaterials : public platform::TPersistent, public platform::ICollectionItems, public TFreeWatchable {
  PLATFORM_CLASS(TGLLibMaterials, platform::TPersistent)
public:
  explicit TGLLibMaterials(TGLMaterialLibrary* AOwner);
  ~TGLLibMaterials() override;

  TGLMaterialLibrary* Library() const { return FOwner; }
  TGLLibMaterial* Add();
  // GetItems and Delete raise EListError "List index out of bounds (<i>)" outside the list.
  TGLLibMaterial* GetItems(int32_t Index) const;
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  void Delete(int32_t Index);
  void Clear();
  // Forms stream the library materials as a collection.
  int32_t CollectionCount() const override { return Count(); }
  platform::TPersistent* CollectionItem(int32_t Index) const override { return GetItems(Index); }
  platform::TPersistent* CollectionAdd() override { return Add(); }
  void CollectionClear() override { Clear(); }
  // The first material in list order with this name, or null.
  TGLLibMaterial* GetLibMaterialByName(const std::string& Name) const;
  // Base when no material holds it, else Base followed by the lowest number from 1 up that
  // makes a free name.
  std::string MakeUniqueName(const std::string& Base) const;
  void Loaded();
  void DestroyHandles();
  void PrepareBuildList();

protected:
  platform::TPersistent* GetOwner() const override;

private:
  friend class TGLLibMaterial;
  // Calls Step on each material the list held at the start, while that material exists;
  // the walk ends when the list goes (the steps reach handlers that may free either).
  void ForEachHeldAtStart(void (TGLLibMaterial::*Step)());
  void NameChanged(TGLLibMaterial* Item, const std::string& OldName);
  void ForgetName(const std::string& Name, int32_t ID);
  TGLMaterialLibrary* FOwner;
  std::vector<std::unique_ptr<TGLLibMaterial>> FItems;
  int32_t FNextID = 0;
  // Materials by (name, ID). Materials are only appended, so IDs rise in list order and the
  // lowest ID under a name is the first material holding it.
  std::map<std::pair<std::string, int32_t>, TGLLibMaterial*> FByName;
  // Per base name, a number below which every numbered name is known to be taken; lowered
  // when such a name is given up. Keeps naming many materials alike linear in their count.
  mutable std::unordered_map<std::string, int32_t> FNextSuffix;
};

class TGLMaterialLibrary : public TGLCadenceAbleComponent {
  PLATFORM_CLASS(TGLMaterialLibrary, TGLCadenceAbleComponent)
public:
  explicit TGLMaterialLibrary(platform::TComponent* AOwner = nullptr);
  ~TGLMaterialLibrary() override;

  TGLLibMaterials* Materials() const { return FMaterials.get(); }
  const std::string& TexturePaths() const { return FTexturePaths; }
  void SetTexturePaths(const std::string& V);
  const std::vector<std::string>& TexturePathList() const { return FTexturePathList; }
  TTextureNeededEvent OnTextureNeeded;
  // Reading adds to the existing materials instead of replacing them.
  bool DoNotClearMaterialsOnLoad = false;

  TGLLibMaterial* LibMaterialByName(const std::string& Name) const;
  TGLLibMaterial* AddTextureMaterial(const std::string& Name, platform::TGraphic* Graphic);
  void Loaded() override;
  void DestroyHandles();
  void SaveToStream(platform::TStream& Stream);
  void LoadFromStream(platform::TStream& Stream);
  void WriteToFiler(TVirtualWriter& Writer);
  void ReadFromFiler(TVirtualReader& Reader);
  // The materials whose MaterialLibrary is this library; each is detached (library, name and
  // link forgotten) when the library is freed.
  void RegisterMaterial(TGLMaterial* M);
  void UnRegisterMaterial(TGLMaterial* M);
  // Counts the library materials freed so far: a mesh whose face groups keep pointers to
  // them finds them again when the count has moved.
  uint64_t MaterialsFreed() const { return FMaterialsFreed; }
  void NoteMaterialFreed() { ++FMaterialsFreed; }

private:
  std::vector<TGLMaterial*> FMaterialUsers;
  uint64_t FMaterialsFreed = 0;
  std::unique_ptr<TGLLibMaterials> FMaterials;
  std::string FTexturePaths;
  std::vector<std::string> FTexturePathList;
};

}  // namespace engine3d
