/*
 * Checks how settings are loaded, clamped and saved, with an in-memory registry store in place of
 * the real one. The fixture installs a fresh store before each test, so a test reads back only
 * what it wrote itself. Values go in through an ini-style writer or SaveSettings, and come out
 * through LoadSettings or straight from the store. Numbers beyond a range are expected to end at
 * its bound, while a texture size that is not accepted goes back to 512.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/settings.h"
#include "platform/rtl/sysutils.h"
#include "platform/system/registry.h"

using namespace app;

namespace {

class SettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    Store = std::make_shared<platform::TMemoryRegistryStore>();
    platform::SetRegistryStoreForTesting(Store);
  }
  void TearDown() override { platform::SetRegistryStoreForTesting(nullptr); }
  std::shared_ptr<platform::TMemoryRegistryStore> Store;
};

class TFailingStore : public platform::TRegistryStore {
public:
  // Loading succeeds and finds nothing, so an exception seen with this store comes from Save
  // alone.
  platform::TRegKeyData Load(const std::string&) override { return {}; }
  void Save(const std::string&, const platform::TRegKeyData&) override {
    throw platform::ERegistryException("Failed to set data for 'Zoom'");
  }
};

}  // namespace

TEST_F(SettingsTest, EmptyStoreGivesTheDefaults) {
  TSettings S;
  LoadSettings(S);
  EXPECT_EQ(S.ViewLevel, 1);
  EXPECT_EQ(S.PreviewScale, 1.0);
  EXPECT_EQ(S.PreviewScrollX, 0);
  EXPECT_EQ(S.SourceDirection, 0);
  EXPECT_EQ(S.WheelZoomBase, 1.1);
  EXPECT_EQ(S.AmbientLevel, 0.9);
  EXPECT_EQ(S.DiffuseLevel, 0.3);
  EXPECT_TRUE(S.SelfShadowOn);
  EXPECT_TRUE(S.MeshTextureOn);
  EXPECT_EQ(S.SmoothValue, 30.0);
  EXPECT_EQ(S.BakeType, 0);
  EXPECT_EQ(S.TextureSize, 512);
}

TEST_F(SettingsTest, StoredValuesAreClamped) {
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  {
    // The writer lives only inside these braces and UpdateFile has run by their end, so
    // LoadSettings reads finished data.
    platform::TRegistryIniFile Ini(SettingsKey);
    Ini.WriteInteger("Setup", "TxWidth", 2048);
    Ini.WriteFloat("Shading", "Ke", 1.5);
    Ini.WriteInteger("Setup", "SoDir", 7);
    Ini.WriteFloat("Setup", "Zoom", 0.5);
    // NaN lies in no range; this level has to load as 0 instead of passing NaN on.
    Ini.WriteFloat("Shading", "Kd", NaN);
    Ini.WriteFloat("Setup", "PreViewZoom", 1.3);
    Ini.WriteInteger("Bake", "Type", -3);
    Ini.WriteInteger("Setup", "View Level", 9);
    Ini.WriteFloat("Shading", "Smooth", 100);
    Ini.WriteBool("Shading", "SelfShadow", false);
    Ini.UpdateFile();
  }
  TSettings S;
  LoadSettings(S);
  EXPECT_EQ(S.TextureSize, 2048);
  EXPECT_EQ(S.AmbientLevel, 1);
  EXPECT_EQ(S.SourceDirection, 5);
  EXPECT_EQ(S.PreviewScale, 1);
  EXPECT_EQ(S.DiffuseLevel, 0);
  EXPECT_EQ(S.WheelZoomBase, 1.3);
  EXPECT_EQ(S.BakeType, 0);
  EXPECT_EQ(S.ViewLevel, 2);
  EXPECT_EQ(S.SmoothValue, 90);
  EXPECT_FALSE(S.SelfShadowOn);

  {
    // S still holds 2048 and 1.3 from the first load. 4096 is not cut to the nearest size but
    // replaced by the default 512, whereas 7 is cut to the upper bound 1.5.
    platform::TRegistryIniFile Ini(SettingsKey);
    Ini.WriteInteger("Setup", "TxWidth", 4096);
    Ini.WriteFloat("Setup", "PreViewZoom", 7);
    Ini.UpdateFile();
  }
  LoadSettings(S);
  EXPECT_EQ(S.TextureSize, 512);
  EXPECT_EQ(S.WheelZoomBase, 1.5);
}

TEST_F(SettingsTest, ClampOrderAndRotationAngles) {
  TSettings S;
  // Angles are held to 0..90, and NaN becomes 0 here, unlike in the wheel base set next.
  S.ObjRotX = -5, S.ObjRotY = 120, S.ObjRotZ = std::numeric_limits<double>::quiet_NaN();
  S.WheelZoomBase = std::numeric_limits<double>::quiet_NaN();
  S.TextureSize = 1024;
  ClampSettings(S);
  EXPECT_EQ(S.ObjRotX, 0);
  EXPECT_EQ(S.ObjRotY, 90);
  EXPECT_EQ(S.ObjRotZ, 0);
  EXPECT_TRUE(std::isnan(S.WheelZoomBase));  // kept, as neither bound applies
  EXPECT_EQ(S.TextureSize, 1024);
}

TEST_F(SettingsTest, SaveWritesTheListAndNoWheelZoom) {
  TSettings S;
  S.AmbientLevel = 0.45;
  S.TextureSize = 1000;  // clamped before writing
  S.WheelZoomBase = 1.4;
  SaveSettings(S);
  const platform::TRegKeyData Data = Store->Load(SettingsKey);
  std::vector<std::string> Names;
  for (const platform::TRegSection& Sec : Data.Sections)
    for (const platform::TRegValue& V : Sec.Values) Names.push_back(Sec.Name + "/" + V.Name);
  // Sorted so that the comparison does not depend on the order in which the store keeps sections
  // and values.
  std::sort(Names.begin(), Names.end());
  const std::vector<std::string> Want = {"Bake/Type",      "Setup/MeshTexure", "Setup/SoDir",  "Setup/SoX",
                                         "Setup/SoY",      "Setup/TxWidth",    "Setup/View Level",
                                         "Setup/Zoom",     "Shading/Kd",       "Shading/Ke",
                                         "Shading/SelfShadow", "Shading/Smooth"};
  EXPECT_EQ(Names, Want);

  TSettings Back;
  LoadSettings(Back);
  // Compared exactly: 0.45 has to come back from the store without any rounding.
  EXPECT_EQ(Back.AmbientLevel, 0.45);
  EXPECT_EQ(Back.TextureSize, 512);
  EXPECT_EQ(Back.WheelZoomBase, 1.1);  // never written
}

TEST_F(SettingsTest, StoreErrorsReachTheCaller) {
  // Replaces the store from SetUp; TearDown removes whichever one is installed.
  platform::SetRegistryStoreForTesting(std::make_shared<TFailingStore>());
  TSettings S;
  EXPECT_THROW(SaveSettings(S), platform::ERegistryException);
}
