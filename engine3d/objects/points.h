// A cloud of points drawn with one vertex array, with optional distance-dependent point
// sizes (point parameters).
#pragma once

#include <cstdint>
#include <memory>

#include "engine3d/base/coordinates.h"
#include "engine3d/base/vector_lists.h"
#include "engine3d/material/custom_scene_objects.h"
#include "platform/rtl/stream.h"

namespace engine3d {

class TGLPointParameters : public TGLUpdateAbleObject {
  PLATFORM_CLASS(TGLPointParameters, TGLUpdateAbleObject)
public:
  explicit TGLPointParameters(platform::TPersistent* AOwner);
  ~TGLPointParameters() override;

  // Sizes and attenuation from another point-parameter object; Enabled is kept.
  void Assign(const platform::TPersistent* Source) override;
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool V);
  float MinSize() const { return FMinSize; }
  void SetMinSize(float V);
  float MaxSize() const { return FMaxSize; }
  void SetMaxSize(float V);
  float FadeTresholdSize() const { return FFadeTresholdSize; }
  void SetFadeTresholdSize(float V);
  TGLCoordinates3* DistanceAttenuation() const { return FDistanceAttenuation.get(); }
  void SetDistanceAttenuation(const TGLCoordinates3* V) { FDistanceAttenuation->Assign(V); }

  void Apply();
  void UnApply();

  // The form's binary property "PointParams": MinSize, MaxSize and FadeTresholdSize as
  // little-endian singles, stored only when one differs from 0, 128 and 1. A short read
  // raises and changes nothing.
  static constexpr const char* cBinaryPropertyName = "PointParams";
  bool PointParamsStored() const { return FMinSize != 0 || FMaxSize != 128 || FFadeTresholdSize != 1; }
  void DefineProperties(platform::TFiler& Filer) override;
  void ReadData(platform::TStream& Stream);
  void WriteData(platform::TStream& Stream) const;

private:
  bool FEnabled = false;
  float FMinSize = 0;
  float FMaxSize = 128;
  float FFadeTresholdSize = 1;
  std::unique_ptr<TGLCoordinates3> FDistanceAttenuation;
};

enum class TGLPointStyle : uint8_t { psSquare, psRound, psSmooth, psSmoothAdditive, psSquareAdditive };
using enum TGLPointStyle;

class TGLPoints : public TGLImmaterialSceneObject {
  PLATFORM_CLASS(TGLPoints, TGLImmaterialSceneObject)
public:
  explicit TGLPoints(platform::TComponent* AOwner);
  ~TGLPoints() override;

  void Assign(const platform::TPersistent* Source) override;
  void BuildGeometry(TRenderContextInfo& rci) override;

  TAffineVectorList* Positions() const { return FPositions.get(); }
  TVectorList* Colors() const { return FColors.get(); }
  float Size() const { return FSize; }
  void SetSize(float V);
  TGLPointStyle Style() const { return FStyle; }
  void SetStyle(TGLPointStyle V);
  TGLPointParameters* PointParameters() const { return FPointParameters.get(); }
  void SetPointParameters(const TGLPointParameters* V) { FPointParameters->Assign(V); }
  bool Static() const { return FStatic; }
  // Static points are compiled into the display list.
  void SetStatic(bool V);
  bool NoZWrite() const { return FNoZWrite; }
  void SetNoZWrite(bool V);

private:
  std::unique_ptr<TAffineVectorList> FPositions;
  std::unique_ptr<TVectorList> FColors;
  float FSize = 1;
  TGLPointStyle FStyle = psSquare;
  std::unique_ptr<TGLPointParameters> FPointParameters;
  bool FStatic = false;
  bool FNoZWrite = false;
};

}  // namespace engine3d

PLATFORM_ENUM_INFO(engine3d::TGLPointStyle, "psSquare", "psRound", "psSmooth", "psSmoothAdditive",
                   "psSquareAdditive")
