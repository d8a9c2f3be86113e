#include "engine3d/material/material_library.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/base/file_io.h"
#include "engine3d/base/handler_scopes.h"
#include "engine3d/opengl/gl_capabilities.h"
#include "engine3d/opengl/gl_state_cache.h"
#include "engine3d/opengl/tex_coord_mapping.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/scopes.h"
#include "platform/rtl/string_utils.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TGLLibMaterial, TGLInterfacedPersistent, {
  b.Property("Name", &TGLLibMaterial::Name, &TGLLibMaterial::SetName);
  b.Property("Material", &TGLLibMaterial::Material, &TGLLibMaterial::SetMaterial);
  b.Field("Tag", &TGLLibMaterial::Tag).Default(0);
  b.Property("TextureOffset", &TGLLibMaterial::TextureOffset, &TGLLibMaterial::SetTextureOffset);
  b.Property("TextureScale", &TGLLibMaterial::TextureScale, &TGLLibMaterial::SetTextureScale);
  b.Property("Texture2Name", &TGLLibMaterial::Texture2Name, &TGLLibMaterial::SetTexture2Name).Default("");
  b.Property("Shader", &TGLLibMaterial::Shader, &TGLLibMaterial::SetShader);
})
PLATFORM_CLASS_INFO(TGLLibMaterials, platform::TPersistent, {})
PLATFORM_CLASS_INFO(TGLMaterialLibrary, TGLCadenceAbleComponent, {
  b.Property("Materials", &TGLMaterialLibrary::Materials).Stored([](const TGLMaterialLibrary& l) {
    return l.Materials()->Count() > 0;
  });
  b.Property("TexturePaths", &TGLMaterialLibrary::TexturePaths, &TGLMaterialLibrary::SetTexturePaths).Default("");
})

int32_t ComputeNameHashKey(const std::string& Name) {
  uint32_t h = static_cast<uint32_t>(Name.size());
  for (unsigned char c : Name) h = 2 * h + c;
  return static_cast<int32_t>(h);
}

// ---------------------------------------------------------------------------------------

TGLLibMaterial::TGLLibMaterial(TGLLibMaterials* Collection, int32_t ID)
    : FCollection(Collection),
      FID(ID),
      FMaterial(std::make_unique<TGLMaterial>(this)),
      FOffset(std::make_unique<TGLCoordinates3>(this, TVector4f{0, 0, 0, 0}, coordVector)),
      FScale(std::make_unique<TGLCoordinates3>(this, TVector4f{1, 1, 1, 0}, coordVector)) {
  FName = Collection ? Collection->MakeUniqueName("LibMaterial") : std::string("LibMaterial");
  FNameHashKey = ComputeNameHashKey(FName);
  FOffset->OnNotifyChange = platform::TNotifyEvent(this, &TGLLibMaterial::CoordinateChanged);
  FScale->OnNotifyChange = platform::TNotifyEvent(this, &TGLLibMaterial::CoordinateChanged);
  FMaterial->GetTexture()->OnTextureNeeded = TTextureNeededEvent(this, &TGLLibMaterial::DoOnTextureNeeded);
}

TGLLibMaterial::~TGLLibMaterial() {
  // Dropping the shader and the users tells the users' objects, and so the buffers' handlers.
  const platform::TDestructorScope ending;
  if (FCollection && FCollection->Library()) FCollection->Library()->NoteMaterialFreed();
  SetShader(nullptr);
  DetachSecondTexture();
  const auto users = FUsers;
  FUsers.clear();
  for (platform::TPersistent* u : users) {
    if (auto* m = dynamic_cast<TGLMaterial*>(u)) m->DetachLibMaterial();
    else if (auto* l = dynamic_cast<TGLLibMaterial*>(u)) l->DetachSecondTexture();
  }
}

platform::TPersistent* TGLLibMaterial::GetOwner() const { return FCollection; }

void TGLLibMaterial::DetachSecondTexture() {
  if (FLibMatTexture2) FLibMatTexture2->UnRegisterUser(this);
  FLibMatTexture2 = nullptr;
  FTexture2Name.clear();
}

void TGLLibMaterial::CoordinateChanged(platform::TObject*) { CalculateTextureMatrix(); }

void TGLLibMaterial::SetName(const std::string& V) {
  if (V == FName) return;
  const TGLMaterialLibrary* lib = FCollection ? FCollection->Library() : nullptr;
  if (!FCollection || (lib && lib->ComponentState().Contains(platform::TComponentStateItem::csLoading)) ||
      FCollection->GetLibMaterialByName(V) == this)
    StoreName(V);
  else
    StoreName(FCollection->MakeUniqueName(V));
}

void TGLLibMaterial::StoreName(std::string V) {
  std::string old = std::move(FName);
  FName = std::move(V);
  FNameHashKey = ComputeNameHashKey(FName);
  if (FCollection) FCollection->NameChanged(this, old);
}

void TGLLibMaterial::SetTextureOffset(const TGLCoordinates3* V) {
  FOffset->SetDirectly(V->AsVector());
  CalculateTextureMatrix();
}

void TGLLibMaterial::SetTextureScale(const TGLCoordinates3* V) {
  FScale->SetDirectly(V->AsVector());
  CalculateTextureMatrix();
}

void TGLLibMaterial::SetTexture2Name(const std::string& V) {
  if (V == FTexture2Name) return;
  if (FLibMatTexture2) FLibMatTexture2->UnRegisterUser(this);
  FLibMatTexture2 = nullptr;
  FTexture2Name = V;
  NotifyUsers();
}

void TGLLibMaterial::SetShader(TGLShader* V) {
  if (V == FShader) return;
  if (FShader) FShader->UnRegisterUser(this);
  FShader = V;
  if (FShader) FShader->RegisterUser(this);
  NotifyUsers();
}

void TGLLibMaterial::Assign(const platform::TPersistent* Source) {
  const auto* l = dynamic_cast<const TGLLibMaterial*>(Source);
  if (!l) return TGLInterfacedPersistent::Assign(Source);
  if (l == this) return;  // its own name would count as taken
  StoreName(FCollection ? FCollection->MakeUniqueName(l->FName) : l->FName);
  // Each part copied tells the users, whose handlers may free this library material or the
  // source: the copy ends there.
  const TFreeWatch self(this), source(l);
  const auto gone = [&] { return self.Freed() || source.Freed(); };
  FMaterial->Assign(l->FMaterial.get());
  if (gone()) return;
  FOffset->Assign(l->FOffset.get());
  if (gone()) return;
  FScale->Assign(l->FScale.get());
  if (gone()) return;
  FTexture2Name = l->FTexture2Name;
  SetShader(l->FShader);
  if (!self.Freed()) CalculateTextureMatrix();
}

void TGLLibMaterial::RegisterUser(platform::TPersistent* User) {
  PLATFORM_ASSERT(std::find(FUsers.begin(), FUsers.end(), User) == FUsers.end());
  FUsers.push_back(User);
}

void TGLLibMaterial::UnRegisterUser(platform::TPersistent* User) {
  FUsers.erase(std::remove(FUsers.begin(), FUsers.end(), User), FUsers.end());
}

void TGLLibMaterial::NotifyUsers() {
  if (FNotifying) return;
  // Each notice may reach a handler that frees users, drops them or frees this library
  // material: the users of the list as it was are told while they are still registered, and
  // the walk ends with this library material.
  const TValueScope notifying(this, FNotifying, true);
  ForEachUser([this](platform::TPersistent* u) {
    if (auto* l = dynamic_cast<TGLLibMaterial*>(u)) l->NotifyUsers();
    else if (auto* o = dynamic_cast<TGLUpdateAbleObject*>(u)) o->NotifyChange(this);
    else if (auto* c = dynamic_cast<TGLUpdateAbleComponent*>(u)) c->NotifyChange(this);
    else PLATFORM_ASSERT(false);
  });
}

void TGLLibMaterial::NotifyTexMapChange(platform::TObject*) {
  if (FNotifying) return;
  const TValueScope notifying(this, FNotifying, true);
  ForEachUser([this](platform::TPersistent* u) {
    if (auto* m = dynamic_cast<TGLMaterial*>(u)) m->NotifyTexMapChange(this);
    else if (auto* l = dynamic_cast<TGLLibMaterial*>(u)) l->NotifyTexMapChange(this);
    else if (auto* o = dynamic_cast<TGLUpdateAbleObject*>(u)) o->NotifyChange(this);
  });
}

void TGLLibMaterial::ForEachUser(const std::function<void(platform::TPersistent*)>& Tell) {
  const TFreeWatch self(this);
  const std::vector<platform::TPersistent*> users = FUsers;
  // Users of a class the engine does not know are told while they are registered.
  std::vector<std::unique_ptr<TFreeWatch>> watches;
  watches.reserve(users.size());
  for (platform::TPersistent* u : users)
    if (const auto* w = dynamic_cast<const TFreeWatchable*>(u))
      watches.push_back(std::make_unique<TFreeWatch>(w));
    else
      watches.push_back(nullptr);
  for (size_t i = 0; i < users.size(); ++i) {
    if ((watches[i] && watches[i]->Freed()) || std::find(FUsers.begin(), FUsers.end(), users[i]) == FUsers.end())
      continue;
    Tell(users[i]);
    if (self.Freed()) return;
  }
}

void TGLLibMaterial::CalculateTextureMatrix() {
  const TVector4f o = FOffset->AsVector(), s = FScale->AsVector();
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
  NotifyUsers();
}

bool TGLLibMaterial::SecondTextureApplicable() const {
  return !FTexture2Name.empty() && GLFlags.ARB_multitexture && !SecondTextureUnitForbidden();
}

void TGLLibMaterial::UnApplyOrphanedShader(TGLShader* Shader, const TFreeWatch& ShaderWatch, TRenderContextInfo& Info) {
  while (!ShaderWatch.Freed() && Shader->Active())
    if (!Shader->UnApply(Info)) break;
}

void TGLLibMaterial::Apply(TRenderContextInfo& Info) {
  // The mapping waits for the whole apply and is released on every way out: an apply that
  // raises (a texture naming a missing picture file, a shader whose set-up fails) would
  // otherwise leave it frozen for every later draw.
  BeginTexCoordMappingUpdate();
  const TUndoScope mapping([] { EndTexCoordMappingUpdate(); });
  TGLShader* shader = FShader;
  const TFreeWatch shaderWatch(shader);  // freed from the start when there is none
  const bool shaderWasActive = shader && shader->Active();
  // Nor does a raise leave the shader this apply put on: the next apply would find it still
  // active. The raise itself is what the caller hears of.
  TUndoScope shaderOff([&] {
    try {
      UnApplyOrphanedShader(shader, shaderWatch, Info);
    } catch (...) {
      // The first raise is the one reported.
    }
  });
  if (shaderWasActive) shaderOff.Dismiss();
  ApplyParts(Info, shader, shaderWatch);
  shaderOff.Dismiss();
}

void TGLLibMaterial::ApplyParts(TRenderContextInfo& Info, TGLShader* Shader, const TFreeWatch& ShaderWatch) {
  // Shader and texture-needed handlers may free this library material.
  TFreeWatch watch(this);
  const auto freed = [&] {
    if (!watch.Freed()) return false;
    UnApplyOrphanedShader(Shader, ShaderWatch, Info);
    return true;
  };
  if (FShader && FShader->ShaderPlacement == 0) {
    FShader->Apply(Info, this);
    if (freed()) return;
  }
  if (FShader && FShader->ShaderPlacement == 2) {
    FShader->Apply(Info, this);
    freed();
    return;
  }
  bool second = false;
  if (SecondTextureApplicable()) {
    if (!FLibMatTexture2) {
      FLibMatTexture2 = FCollection ? FCollection->GetLibMaterialByName(FTexture2Name) : nullptr;
      if (FLibMatTexture2) FLibMatTexture2->RegisterUser(this);
      else FTexture2Name.clear();
    }
    second = FLibMatTexture2 && !FLibMatTexture2->FMaterial->GetTexture()->Disabled();
  }
  TGLTexture* own = FMaterial->GetTexture();
  if (!second) {
    if (own->Enabled() && !FTextureMatrixIsIdentity) Info.stateCache->SetTextureMatrix(FTextureMatrix);
    FMaterial->Apply(Info);
    if (freed()) return;
  } else {
    if (!FTextureMatrixIsIdentity) Info.stateCache->SetTextureMatrix(FTextureMatrix);
    FMaterial->Apply(Info);
    if (freed()) return;
    // A handler may also free the second material (and its texture): this one forgets it then.
    const auto secondGone = [&] {
      if (FLibMatTexture2) return false;
      MapTexCoordToMain();
      if (FShader && FShader->ShaderPlacement == 1) {
        FShader->Apply(Info, this);
        freed();
      }
      return true;
    };
    if (secondGone()) return;
    TGLTexture* t2 = FLibMatTexture2->FMaterial->GetTexture();
    t2->ApplyAsTexture2(Info, FLibMatTexture2->FTextureMatrixIsIdentity ? nullptr : &FLibMatTexture2->FTextureMatrix);
    if (freed() || secondGone()) return;
    const bool ownUser = own->Enabled() && own->MappingMode() == tmmUser;
    const bool secondUser = t2->MappingMode() == tmmUser;
    if (ownUser && secondUser) MapTexCoordToDual();
    else if (ownUser) MapTexCoordToMain();
    else if (secondUser) MapTexCoordToSecond();
    else MapTexCoordToMain();
  }
  if (FShader && FShader->ShaderPlacement == 1) {
    FShader->Apply(Info, this);
    freed();
  }
}

bool TGLLibMaterial::UnApplyParts(TRenderContextInfo& Info) {
  // A second texture's target, asked for, is a notice whose handler may free this material.
  const TFreeWatch watch(this);
  if (SecondTextureApplicable() && FLibMatTexture2) {
    FLibMatTexture2->FMaterial->GetTexture()->UnApplyAsTexture2(Info, !FLibMatTexture2->FTextureMatrixIsIdentity);
    if (watch.Freed()) return false;
    MapTexCoordToMain();
  }
  FMaterial->UnApply(Info);
  if (watch.Freed()) return false;
  if (FMaterial->GetTexture()->Enabled() && !FTextureMatrixIsIdentity) Info.stateCache->ResetTextureMatrix();
  return true;
}

bool TGLLibMaterial::UnApply(TRenderContextInfo& Info) {
  bool result = false;
  TFreeWatch watch(this);
  TGLShader* shader = FShader;
  const TFreeWatch shaderWatch(shader);
  if (shader && (shader->ShaderPlacement == 1 || shader->ShaderPlacement == 2)) {
    const int32_t placement = shader->ShaderPlacement;
    {
      // Unapply code that raises ends the passes: the parts of this material under the shader
      // are unapplied before the raise goes on, as after the last pass.
      TUndoScope parts(this, [this, &Info] {
        try {
          UnApplyParts(Info);
        } catch (...) {
          // The first raise is the one reported.
        }
      });
      if (placement != 1) parts.Dismiss();
      result = shader->UnApply(Info);
      parts.Dismiss();
    }
    if (watch.Freed()) {
      // No more passes: the material they would draw with is gone.
      UnApplyOrphanedShader(shader, shaderWatch, Info);
      return false;
    }
    if (shaderWatch.Freed()) result = false;  // a freed shader asks for no more passes
    if (placement == 2 || result) return result;
  }
  {
    // Parts whose unapply raises (a notice's handler) leave no shader around them applied.
    TUndoScope shaderOff([&] {
      try {
        UnApplyOrphanedShader(shader, shaderWatch, Info);
      } catch (...) {
        // The first raise is the one reported.
      }
    });
    const bool here = UnApplyParts(Info);
    shaderOff.Dismiss();
    if (!here) {
      UnApplyOrphanedShader(shader, shaderWatch, Info);
      return false;
    }
  }
  if (FShader && FShader->ShaderPlacement == 0) {
    result = FShader->UnApply(Info);
    if (watch.Freed()) {
      UnApplyOrphanedShader(shader, shaderWatch, Info);
      return false;
    }
  }
  return result;
}

void TGLLibMaterial::UnApplyAfterRaise(TRenderContextInfo& Info) noexcept {
  const TFreeWatch self(this);
  try {
    while (!self.Freed() && UnApply(Info)) {
    }
  } catch (...) {
  }
}

void TGLLibMaterial::DestroyHandles() {
  // Second-texture names may lead round in a loop (a names b, b names a): each library
  // material on the way is released once.
  if (FDestroyingHandles) return;
  // A shader's handle, released with the material, runs the shader's clean-up: its code may
  // free this library material.
  const TValueScope destroying(this, FDestroyingHandles, true);
  FMaterial->DestroyHandles();
  if (destroying.Freed()) return;
  if (!FTexture2Name.empty() && FCollection)
    if (TGLLibMaterial* l = FCollection->GetLibMaterialByName(FTexture2Name)) l->DestroyHandles();
}

void TGLLibMaterial::Loaded() {
  const TFreeWatch self(this);  // the users told of the matrix may free this material
  CalculateTextureMatrix();
  if (!self.Freed()) FMaterial->Loaded();
}

void TGLLibMaterial::DoOnTextureNeeded(platform::TObject* Sender, std::string& FileName) {
  TGLMaterialLibrary* lib = FCollection ? FCollection->Library() : nullptr;
  if (!lib) return;
  if (lib->OnTextureNeeded.Assigned()) {
    // The handler may free this material or the whole library.
    TFreeWatch watch(this);
    lib->OnTextureNeeded(Sender, FileName);
    if (watch.Freed()) return;
  }
  if (FileName.find(':') != std::string::npos || (!FileName.empty() && FileName[0] == '\\')) return;
  for (const std::string& dir : lib->TexturePathList()) {
    const std::string candidate = platform::IncludeTrailingPathDelimiter(dir) + FileName;
    const bool exists = DataStreamHooksDefined() ? DataStreamExists(candidate) : platform::FileExists(candidate);
    if (exists) {
      FileName = candidate;
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------

TGLLibMaterials::TGLLibMaterials(TGLMaterialLibrary* AOwner) : FOwner(AOwner) {}

TGLLibMaterials::~TGLLibMaterials() { Clear(); }

platform::TPersistent* TGLLibMaterials::GetOwner() const { return FOwner; }

TGLLibMaterial* TGLLibMaterials::Add() {
  FItems.push_back(std::make_unique<TGLLibMaterial>(this, FNextID++));
  TGLLibMaterial* l = FItems.back().get();
  FByName.emplace(std::make_pair(l->Name(), l->ID()), l);
  return l;
}

TGLLibMaterial* TGLLibMaterials::GetItems(int32_t Index) const {
  if (Index < 0 || Index >= Count()) throw platform::EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FItems[static_cast<size_t>(Index)].get();
}

void TGLLibMaterials::Delete(int32_t Index) {
  const TGLLibMaterial* l = GetItems(Index);
  ForgetName(l->Name(), l->ID());
  // The material goes once the list is whole without it: its end tells its users, whose
  // handlers may free the library, and this list with it.
  std::unique_ptr<TGLLibMaterial> gone = std::move(FItems[static_cast<size_t>(Index)]);
  FItems.erase(FItems.begin() + Index);
  gone.reset();
}

void TGLLibMaterials::Clear() {
  // As in Delete, the materials go once the list is empty; a handler told of one's end may
  // free the library: those still to go then forget the list before they go.
  std::vector<std::unique_ptr<TGLLibMaterial>> gone = std::move(FItems);
  FItems.clear();
  FByName.clear();
  FNextSuffix.clear();
  const TFreeWatch self(this);
  while (!gone.empty()) {
    if (self.Freed())
      for (const auto& l : gone) l->FCollection = nullptr;
    std::unique_ptr<TGLLibMaterial> last = std::move(gone.back());
    gone.pop_back();
    last.reset();
  }
}

void TGLLibMaterials::NameChanged(TGLLibMaterial* Item, const std::string& OldName) {
  // A material still being made is not indexed yet: Add indexes it once it is in the list.
  if (FByName.erase(std::make_pair(OldName, Item->ID())) == 0) return;
  FByName.emplace(std::make_pair(Item->Name(), Item->ID()), Item);
  ForgetName(OldName, Item->ID());
}

void TGLLibMaterials::ForgetName(const std::string& Name, int32_t ID) {
  FByName.erase(std::make_pair(Name, ID));
  if (GetLibMaterialByName(Name)) return;
  // Name is free again: any base it is numbered from (base + "12") may hand it out again,
  // so that base's search starts no higher than its number.
  size_t digits = Name.size();
  while (digits > 0 && Name[digits - 1] >= '0' && Name[digits - 1] <= '9') --digits;
  for (size_t k = std::max(digits, Name.size() > 10 ? Name.size() - 10 : size_t{0}); k < Name.size(); ++k) {
    if (Name[k] == '0') continue;  // numbers are written without leading zeros
    const int64_t n = std::stoll(Name.substr(k));
    if (n > INT32_MAX) continue;
    auto it = FNextSuffix.find(Name.substr(0, k));
    if (it != FNextSuffix.end() && it->second > n) it->second = static_cast<int32_t>(n);
  }
}

TGLLibMaterial* TGLLibMaterials::GetLibMaterialByName(const std::string& Name) const {
  auto it = FByName.lower_bound(std::make_pair(Name, INT32_MIN));
  return it != FByName.end() && it->first.first == Name ? it->second : nullptr;
}

std::string TGLLibMaterials::MakeUniqueName(const std::string& Base) const {
  if (!GetLibMaterialByName(Base)) return Base;
  auto hint = FNextSuffix.try_emplace(Base, 1).first;
  for (int32_t i = hint->second;; ++i) {
    std::string n = Base + std::to_string(i);
    if (!GetLibMaterialByName(n)) {
      hint->second = i;
      return n;
    }
  }
}

void TGLLibMaterials::ForEachHeldAtStart(void (TGLLibMaterial::*Step)()) {
  const TFreeWatch self(this);
  std::vector<TGLLibMaterial*> items;
  std::vector<std::unique_ptr<TFreeWatch>> watches;
  items.reserve(FItems.size());
  watches.reserve(FItems.size());
  for (const auto& i : FItems) {
    items.push_back(i.get());
    watches.push_back(std::make_unique<TFreeWatch>(i.get()));
  }
  for (size_t k = 0; k < items.size() && !self.Freed(); ++k)
    if (!watches[k]->Freed()) (items[k]->*Step)();
}

// The users each material tells may free materials, or the library with this list.
void TGLLibMaterials::Loaded() { ForEachHeldAtStart(&TGLLibMaterial::Loaded); }

void TGLLibMaterials::DestroyHandles() {
  for (auto& i : FItems) i->DestroyHandles();
}

// Texture-needed handlers may free library materials, or the library with this list.
void TGLLibMaterials::PrepareBuildList() { ForEachHeldAtStart(&TGLLibMaterial::PrepareBuildList); }

// ---------------------------------------------------------------------------------------

TGLMaterialLibrary::TGLMaterialLibrary(platform::TComponent* AOwner)
    : TGLCadenceAbleComponent(AOwner), FMaterials(std::make_unique<TGLLibMaterials>(this)) {}

TGLMaterialLibrary::~TGLMaterialLibrary() {
  const platform::TDestructorScope ending;
  // Meshes told of our end release the handles of our materials: they must still exist.
  Destroying();
  SendFreeNotifications();
  FMaterials.reset();
  while (!FMaterialUsers.empty()) FMaterialUsers.back()->DetachLibMaterial();
}

void TGLMaterialLibrary::RegisterMaterial(TGLMaterial* M) {
  if (std::find(FMaterialUsers.begin(), FMaterialUsers.end(), M) == FMaterialUsers.end()) FMaterialUsers.push_back(M);
}

void TGLMaterialLibrary::UnRegisterMaterial(TGLMaterial* M) {
  FMaterialUsers.erase(std::remove(FMaterialUsers.begin(), FMaterialUsers.end(), M), FMaterialUsers.end());
}

void TGLMaterialLibrary::SetTexturePaths(const std::string& V) {
  FTexturePathList.clear();
  FTexturePaths = V;
  if (V.empty()) return;
  size_t start = 0;
  while (true) {
    const size_t semi = V.find(';', start);
    const std::string piece = platform::Trim(V.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
    if (!piece.empty()) FTexturePathList.push_back(platform::IncludeTrailingPathDelimiter(piece));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
}

TGLLibMaterial* TGLMaterialLibrary::LibMaterialByName(const std::string& Name) const {
  return FMaterials->GetLibMaterialByName(Name);
}

TGLLibMaterial* TGLMaterialLibrary::AddTextureMaterial(const std::string& Name, platform::TGraphic* Graphic) {
  TGLLibMaterial* l = FMaterials->Add();
  l->SetName(Name);
  TGLTexture* t = l->Material()->GetTexture();
  t->SetMinFilter(miLinearMipmapLinear);
  t->SetMagFilter(maLinear);
  t->SetTextureMode(tmModulate);
  t->SetDisabled(false);
  t->Image()->Assign(Graphic);
  return l;
}

void TGLMaterialLibrary::Loaded() {
  const TFreeWatch self(this);  // the materials' users may free the library
  FMaterials->Loaded();
  if (!self.Freed()) TGLCadenceAbleComponent::Loaded();
}

void TGLMaterialLibrary::DestroyHandles() { FMaterials->DestroyHandles(); }

void TGLMaterialLibrary::SaveToStream(platform::TStream& Stream) {
  TBinaryWriter w(Stream);
  WriteToFiler(w);
}

void TGLMaterialLibrary::LoadFromStream(platform::TStream& Stream) {
  TBinaryReader r(Stream);
  ReadFromFiler(r);
}

}  // namespace engine3d
