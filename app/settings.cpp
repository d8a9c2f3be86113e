/*
 * Keeps the settings within their ranges and moves them to and from the registry. ClampSettings is
 * the one place that defines the ranges; loading runs it after reading, because stored values can
 * be anything, and saving runs it before writing, so that out-of-range values are not stored. The
 * section and key names in LoadSettings and SaveSettings must match letter for letter, or a saved
 * value is not found again.
 */
#include "app/settings.h"

#include "platform/system/registry.h"

namespace app {

namespace {

// "not >= Lo" also catches a value that is not a number.
double ClampNotBelow(double V, double Lo, double Hi) {
  if (!(V >= Lo)) return Lo;
  if (V > Hi) return Hi;
  return V;
}

int32_t ClampInt(int32_t V, int32_t Lo, int32_t Hi) {
  if (V < Lo) return Lo;
  if (V > Hi) return Hi;
  return V;
}

}  // namespace

// Changes S in place. The scroll positions and the switches have no range here and pass through as
// they are.
void ClampSettings(TSettings& S) {
  // A value that is not a number stays here, as neither comparison holds.
  if (S.WheelZoomBase < 1.1)
    S.WheelZoomBase = 1.1;
  else if (S.WheelZoomBase > 1.5)
    S.WheelZoomBase = 1.5;
  S.ViewLevel = ClampInt(S.ViewLevel, 0, 2);
  S.PreviewScale = ClampNotBelow(S.PreviewScale, 1, 16);
  S.AmbientLevel = ClampNotBelow(S.AmbientLevel, 0, 1);
  S.DiffuseLevel = ClampNotBelow(S.DiffuseLevel, 0, 1);
  S.SmoothValue = ClampNotBelow(S.SmoothValue, 0, 90);
  // SourceDirection indexes the six entries of SourceDirTable, so it must stay within 0 to 5.
  S.SourceDirection = ClampInt(S.SourceDirection, 0, 5);
  S.BakeType = ClampInt(S.BakeType, 0, 1);
  S.ObjRotX = ClampNotBelow(S.ObjRotX, 0, 90);
  S.ObjRotY = ClampNotBelow(S.ObjRotY, 0, 90);
  S.ObjRotZ = ClampNotBelow(S.ObjRotZ, 0, 90);
  // Not a nearest-size choice: 4096 and 1000 both become 512.
  if (S.TextureSize != 1024 && S.TextureSize != 2048) S.TextureSize = 512;
}

// Each read passes the current field as the default, so a value that is not stored leaves the
// field as the caller set it. With nothing stored, a fresh TSettings keeps its defaults except
// WheelZoomBase, which the clamp raises from 1.02 to 1.1.
void LoadSettings(TSettings& S) {
  {
    platform::TRegistryIniFile Ini(SettingsKey);
    S.ViewLevel = Ini.ReadInteger("Setup", "View Level", S.ViewLevel);
    S.PreviewScale = Ini.ReadFloat("Setup", "Zoom", S.PreviewScale);
    S.PreviewScrollX = Ini.ReadInteger("Setup", "SoX", S.PreviewScrollX);
    S.PreviewScrollY = Ini.ReadInteger("Setup", "SoY", S.PreviewScrollY);
    S.SourceDirection = Ini.ReadInteger("Setup", "SoDir", S.SourceDirection);
    S.WheelZoomBase = Ini.ReadFloat("Setup", "PreViewZoom", S.WheelZoomBase);
    S.AmbientLevel = Ini.ReadFloat("Shading", "Ke", S.AmbientLevel);
    S.DiffuseLevel = Ini.ReadFloat("Shading", "Kd", S.DiffuseLevel);
    S.SelfShadowOn = Ini.ReadBool("Shading", "SelfShadow", S.SelfShadowOn);
    S.MeshTextureOn = Ini.ReadBool("Setup", "MeshTexure", S.MeshTextureOn);
    S.SmoothValue = Ini.ReadFloat("Shading", "Smooth", S.SmoothValue);
    S.BakeType = Ini.ReadInteger("Bake", "Type", S.BakeType);
    S.TextureSize = Ini.ReadInteger("Setup", "TxWidth", S.TextureSize);
  }
  ClampSettings(S);
}

// S is not const because the caller's copy is clamped too and afterwards agrees with what is
// written.
void SaveSettings(TSettings& S) {
  ClampSettings(S);
  platform::TRegistryIniFile Ini(SettingsKey);
  Ini.WriteInteger("Setup", "View Level", S.ViewLevel);
  Ini.WriteFloat("Setup", "Zoom", S.PreviewScale);
  Ini.WriteInteger("Setup", "SoX", S.PreviewScrollX);
  Ini.WriteInteger("Setup", "SoY", S.PreviewScrollY);
  Ini.WriteInteger("Setup", "SoDir", S.SourceDirection);
  Ini.WriteFloat("Shading", "Ke", S.AmbientLevel);
  Ini.WriteFloat("Shading", "Kd", S.DiffuseLevel);
  Ini.WriteBool("Shading", "SelfShadow", S.SelfShadowOn);
  Ini.WriteBool("Setup", "MeshTexure", S.MeshTextureOn);
  Ini.WriteFloat("Shading", "Smooth", S.SmoothValue);
  Ini.WriteInteger("Bake", "Type", S.BakeType);
  Ini.WriteInteger("Setup", "TxWidth", S.TextureSize);
  // Saved here rather than in the destructor, so that a failure is seen.
  Ini.UpdateFile();
}

}  // namespace app
