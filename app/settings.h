// The baker's settings: built-in defaults, clamps, and their place in the per-user
// registry under "\Software\VENDRIL PROJECT\RAVELT".
#pragma once

#include <cstdint>

namespace app {

inline constexpr const char* SettingsKey = "\\Software\\VENDRIL PROJECT\\RAVELT";

struct TSettings {
  int32_t ViewLevel = 1;
  double PreviewScale = 1.0;
  int32_t PreviewScrollX = 0;
  int32_t PreviewScrollY = 0;
  int32_t SourceDirection = 0;
  // Below its own floor: the factor in use is 1.1 unless the registry holds another.
  double WheelZoomBase = 1.02;
  double AmbientLevel = 0.9;
  double DiffuseLevel = 0.3;
  bool SelfShadowOn = true;
  bool MeshTextureOn = true;
  double SmoothValue = 30.0;
  int32_t BakeType = 0;  // 0 "Sunrays", 1 "X-ray"
  int32_t TextureSize = 512;
  // Degrees; clamped with the others but never stored.
  double ObjRotX = 0;
  double ObjRotY = 0;
  double ObjRotZ = 0;
};

// Reads every stored value over the current ones, then clamps.
void LoadSettings(TSettings& S);
// Clamps, then writes the stored values ("PreViewZoom" is read but never written).
// Errors of the store raise.
void SaveSettings(TSettings& S);
void ClampSettings(TSettings& S);

}  // namespace app
