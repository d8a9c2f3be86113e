// The program's settings read from an arbitrary settings file in a private configuration
// folder, as at start-up: every value ends within its clamps, and what is saved at exit
// is read back at the next start as the same settings.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/settings.h"
#include "fuzz_files.h"
#include "platform/system/registry_file_store.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::SetRegistryStoreForTesting(std::make_shared<platform::TFileRegistryStore>(FuzzFolder()));
  std::filesystem::create_directory(FuzzFolder() + "VENDRIL PROJECT");
  return 0;
}

namespace {

// Reals compared by their bits: a stored "not a number" must come back as one.
bool Same(double A, double B) { return std::memcmp(&A, &B, sizeof A) == 0 || (std::isnan(A) && std::isnan(B)); }

bool Same(const app::TSettings& A, const app::TSettings& B) {
  return A.ViewLevel == B.ViewLevel && Same(A.PreviewScale, B.PreviewScale) && A.PreviewScrollX == B.PreviewScrollX &&
         A.PreviewScrollY == B.PreviewScrollY && A.SourceDirection == B.SourceDirection &&
         Same(A.WheelZoomBase, B.WheelZoomBase) && Same(A.AmbientLevel, B.AmbientLevel) &&
         Same(A.DiffuseLevel, B.DiffuseLevel) && A.SelfShadowOn == B.SelfShadowOn &&
         A.MeshTextureOn == B.MeshTextureOn && Same(A.SmoothValue, B.SmoothValue) && A.BakeType == B.BakeType &&
         A.TextureSize == B.TextureSize;
}

bool Clamped(const app::TSettings& S) {
  return S.ViewLevel >= 0 && S.ViewLevel <= 2 && S.PreviewScale >= 1 && S.PreviewScale <= 16 &&
         S.AmbientLevel >= 0 && S.AmbientLevel <= 1 && S.DiffuseLevel >= 0 && S.DiffuseLevel <= 1 &&
         S.SmoothValue >= 0 && S.SmoothValue <= 90 && S.SourceDirection >= 0 && S.SourceDirection <= 5 &&
         S.BakeType >= 0 && S.BakeType <= 1 &&
         (S.TextureSize == 512 || S.TextureSize == 1024 || S.TextureSize == 2048) &&
         (std::isnan(S.WheelZoomBase) || (S.WheelZoomBase >= 1.1 && S.WheelZoomBase <= 1.5));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  WriteFuzzFile("VENDRIL PROJECT/RAVELT.ini", std::string(reinterpret_cast<const char*>(Data), Size));
  app::TSettings First;
  app::LoadSettings(First);
  if (!Clamped(First)) std::abort();
  app::TSettings Saved = First;
  app::SaveSettings(Saved);
  if (!Same(Saved, First)) std::abort();
  app::TSettings Again;
  app::LoadSettings(Again);
  if (!Same(Again, First)) std::abort();
  return 0;
}
