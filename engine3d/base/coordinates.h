// Coordinate properties: four floats owned by a scene object, camera or light, with
// every change reported to the owner.
#pragma once

#include <cstdint>

#include "engine3d/base/notification_bases.h"
#include "engine3d/base/vector_types.h"
#include "platform/rtl/stream.h"

namespace engine3d {

enum TCoordinateStyle : uint8_t {
  coord2D = 0,      // Z and W forced to 0 when set as a whole
  coordPoint = 1,   // W = 1
  coordVector = 2   // W = 0
};

class TGLCustomCoordinates : public TGLUpdateAbleObject {
  PLATFORM_CLASS(TGLCustomCoordinates, TGLUpdateAbleObject)
public:
  explicit TGLCustomCoordinates(platform::TPersistent* AOwner = nullptr) : TGLUpdateAbleObject(AOwner) {}
  TGLCustomCoordinates(platform::TPersistent* AOwner, const TVector4f& Value, TCoordinateStyle Style)
      : TGLUpdateAbleObject(AOwner), FCoords(Value), FStyle(Style) {}

  // Without notice.
  void Initialize(const TVector4f& Value) { FCoords = Value; }
  void SetDirectly(const TVector4f& Value) { FCoords = Value; }
  // All four, then the style's rule on Z and W; notice.
  void SetAsVector(const TVector4f& Value);
  // Style must be coordPoint (assertion otherwise); (x, y, z, 1); notice.
  void SetPoint(float X, float Y, float Z);
  // Style must be coordVector (assertion otherwise); notice.
  void SetVector(float X, float Y, float Z);
  void SetVector4(float X, float Y, float Z, float W);
  // Notice even when the value is unchanged.
  void SetByIndex(int Index, float Value);
  // X, Y, Z normalised, W := 0, whatever the style; notice.
  void Normalize();
  float VectorLength() const;
  bool Equals(const TVector4f& V) const;
  TAffineVector AsAffineVector() const { return {FCoords.X, FCoords.Y, FCoords.Z}; }
  const TVector4f& AsVector() const { return FCoords; }
  float* AsAddress() { return &FCoords.X; }
  TCoordinateStyle Style() const { return FStyle; }
  void SetStyle(TCoordinateStyle Style) { FStyle = Style; }

  float X() const { return FCoords.X; }
  float Y() const { return FCoords.Y; }
  float Z() const { return FCoords.Z; }
  float W() const { return FCoords.W; }
  void SetX(float V) { SetByIndex(0, V); }
  void SetY(float V) { SetByIndex(1, V); }
  void SetZ(float V) { SetByIndex(2, V); }
  void SetW(float V) { SetByIndex(3, V); }

  // Another coordinates object: the four components, without notice.
  void Assign(const platform::TPersistent* Source) override;
  // An owner that handles coordinate changes hears CoordinateChanged and nothing else.
  void NotifyChange(platform::TObject* Sender) override;

  // The form's binary property "Coordinates": X, Y, Z, W as little-endian singles. Reading
  // fills the coordinates without notice.
  static constexpr const char* cBinaryPropertyName = "Coordinates";
  void DefineProperties(platform::TFiler& Filer) override;
  void ReadData(platform::TStream& Stream);
  void WriteData(platform::TStream& Stream) const;

private:
  TVector4f FCoords{0, 0, 0, 0};
  TCoordinateStyle FStyle = coord2D;
};

class TGLCoordinates2 : public TGLCustomCoordinates {
  PLATFORM_CLASS(TGLCoordinates2, TGLCustomCoordinates)
public:
  using TGLCustomCoordinates::TGLCustomCoordinates;
};

class TGLCoordinates3 : public TGLCustomCoordinates {
  PLATFORM_CLASS(TGLCoordinates3, TGLCustomCoordinates)
public:
  using TGLCustomCoordinates::TGLCustomCoordinates;
};

class TGLCoordinates4 : public TGLCustomCoordinates {
  PLATFORM_CLASS(TGLCoordinates4, TGLCustomCoordinates)
public:
  using TGLCustomCoordinates::TGLCustomCoordinates;
};

using TGLCoordinates = TGLCoordinates3;

// Four little-endian singles, field by field.
void WriteVector4fLE(platform::TStream& Stream, const TVector4f& V);
TVector4f ReadVector4fLE(platform::TStream& Stream);
// Three of them; a short stream raises before anything is returned.
void WriteVector3fLE(platform::TStream& Stream, const TVector3f& V);
TVector3f ReadVector3fLE(platform::TStream& Stream);

void InitGLCoordinates();
void FinalGLCoordinates();

}  // namespace engine3d
