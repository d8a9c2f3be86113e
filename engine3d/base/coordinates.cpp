/*
 * Stores coordinates as four floats whose style decides what Z and W may hold, and reports changes
 * to the owner. The setters write FCoords and then call NotifyChange, which hands the change to an
 * owner that implements ICoordinatesNotifiable or otherwise to the inherited path. Assign and
 * ReadData store without a notice. The little-endian helpers at the top define the byte layout of
 * the form data and serve the colour class as well. InitGLCoordinates registers the three concrete
 * classes, and FinalGLCoordinates takes them out again.
 */
#include "engine3d/base/coordinates.h"

#include <cstring>

#include "engine3d/base/vector_geometry.h"
#include "platform/rtl/filer.h"

namespace engine3d {

PLATFORM_CLASS_INFO(TGLCustomCoordinates, TGLUpdateAbleObject)
// The single values serve code and designers; forms carry the binary "Coordinates" only.
PLATFORM_CLASS_INFO(TGLCoordinates2, TGLCustomCoordinates, {
  b.Property("X", &TGLCoordinates2::X, &TGLCoordinates2::SetX).NotStored();
  b.Property("Y", &TGLCoordinates2::Y, &TGLCoordinates2::SetY).NotStored();
})
PLATFORM_CLASS_INFO(TGLCoordinates3, TGLCustomCoordinates, {
  b.Property("X", &TGLCoordinates3::X, &TGLCoordinates3::SetX).NotStored();
  b.Property("Y", &TGLCoordinates3::Y, &TGLCoordinates3::SetY).NotStored();
  b.Property("Z", &TGLCoordinates3::Z, &TGLCoordinates3::SetZ).NotStored();
})
PLATFORM_CLASS_INFO(TGLCoordinates4, TGLCustomCoordinates, {
  b.Property("X", &TGLCoordinates4::X, &TGLCoordinates4::SetX).NotStored();
  b.Property("Y", &TGLCoordinates4::Y, &TGLCoordinates4::SetY).NotStored();
  b.Property("Z", &TGLCoordinates4::Z, &TGLCoordinates4::SetZ).NotStored();
  b.Property("W", &TGLCoordinates4::W, &TGLCoordinates4::SetW).NotStored();
})

void WriteVector4fLE(platform::TStream& Stream, const TVector4f& V) {
  uint8_t b[16];
  for (int i = 0; i < 4; ++i) {
    const float f = V[i];
    uint32_t u;
    // Copying the bits is the defined way to see a float as an integer, and it keeps NaN payloads
    // and -0. The shifts then give the same bytes on any processor: 1.0f is 0x3F800000 and goes
    // out as 00 00 80 3F.
    std::memcpy(&u, &f, 4);
    for (int k = 0; k < 4; ++k) b[i * 4 + k] = static_cast<uint8_t>(u >> (8 * k));
  }
  Stream.WriteBuffer(b, 16);
}

TVector4f ReadVector4fLE(platform::TStream& Stream) {
  uint8_t b[16];
  Stream.ReadBuffer(b, 16);
  TVector4f v;
  for (int i = 0; i < 4; ++i) {
    uint32_t u = 0;
    // The cast to 32 bits comes before the shift: a byte of 0x80 or more would otherwise be
    // shifted into the sign bit of an int.
    for (int k = 0; k < 4; ++k) u |= static_cast<uint32_t>(b[i * 4 + k]) << (8 * k);
    std::memcpy(&v[i], &u, 4);
  }
  return v;
}

void WriteVector3fLE(platform::TStream& Stream, const TVector3f& V) {
  // Twelve bytes without a fourth component, so data written here must be read with ReadVector3fLE
  // and not with the four-float form.
  uint8_t b[12];
  for (int i = 0; i < 3; ++i) {
    const float f = V[i];
    uint32_t u;
    std::memcpy(&u, &f, 4);
    for (int k = 0; k < 4; ++k) b[i * 4 + k] = static_cast<uint8_t>(u >> (8 * k));
  }
  Stream.WriteBuffer(b, 12);
}

TVector3f ReadVector3fLE(platform::TStream& Stream) {
  uint8_t b[12];
  Stream.ReadBuffer(b, 12);
  TVector3f v;
  for (int i = 0; i < 3; ++i) {
    uint32_t u = 0;
    for (int k = 0; k < 4; ++k) u |= static_cast<uint32_t>(b[i * 4 + k]) << (8 * k);
    std::memcpy(&v[i], &u, 4);
  }
  return v;
}

void TGLCustomCoordinates::SetAsVector(const TVector4f& Value) {
  FCoords = Value;
  // The style overrules the caller's W: (1, 2, 3, 5) is stored as (1, 2, 3, 1) for a point, (1, 2,
  // 3, 0) for a vector and (1, 2, 0, 0) in 2D. Any other style is an assertion.
  switch (FStyle) {
    case coord2D:
      FCoords.Z = 0;
      FCoords.W = 0;
      break;
    case coordPoint: FCoords.W = 1; break;
    case coordVector: FCoords.W = 0; break;
    default: PLATFORM_ASSERT(false);
  }
  NotifyChange(this);
}

void TGLCustomCoordinates::SetPoint(float X, float Y, float Z) {
  // The check comes before the store, because a point written into a vector would bring W = 1 with
  // it, and W decides whether a matrix's translation applies.
  PLATFORM_ASSERT_MSG(FStyle == coordPoint, "If you are getting assertions here, consider using the SetVector procedure");
  FCoords = {X, Y, Z, 1};
  NotifyChange(this);
}

void TGLCustomCoordinates::SetVector(float X, float Y, float Z) {
  PLATFORM_ASSERT_MSG(FStyle == coordVector, "If you are getting assertions here, consider using the SetPoint procedure");
  FCoords = {X, Y, Z, 0};
  NotifyChange(this);
}

void TGLCustomCoordinates::SetVector4(float X, float Y, float Z, float W) {
  PLATFORM_ASSERT_MSG(FStyle == coordVector, "If you are getting assertions here, consider using the SetPoint procedure");
  // Unlike SetVector, this keeps the caller's W even though the style is coordVector.
  FCoords = {X, Y, Z, W};
  NotifyChange(this);
}

void TGLCustomCoordinates::SetByIndex(int Index, float Value) {
  PLATFORM_ASSERT(Index >= 0 && Index <= 3);
  // Stores any of the four components without applying the style, W included, and notifies even
  // when the value is unchanged, where TGLColor::SetByIndex stays silent.
  FCoords[Index] = Value;
  NotifyChange(this);
}

void TGLCustomCoordinates::Normalize() {
  Vec4NormalizeInPlace(FCoords);
  NotifyChange(this);
}

float TGLCustomCoordinates::VectorLength() const { return static_cast<float>(Vec4Length3(FCoords)); }

bool TGLCustomCoordinates::Equals(const TVector4f& V) const { return Vec4SameBits(FCoords, V); }

void TGLCustomCoordinates::Assign(const platform::TPersistent* Source) {
  if (const auto* c = dynamic_cast<const TGLCustomCoordinates*>(Source)) {
    // Takes the four components as they are. FStyle stays that of this object, and no notice is
    // sent, so a caller that needs one has to raise it.
    FCoords = c->FCoords;
    return;
  }
  TGLUpdateAbleObject::Assign(Source);
}

void TGLCustomCoordinates::NotifyChange(platform::TObject* Sender) {
  if (auto* n = dynamic_cast<ICoordinatesNotifiable*>(Owner())) {
    n->CoordinateChanged(this);
    // Such an owner replaces the inherited path, so OnNotifyChange is not reached through it.
    // Nothing of this object is touched after the call.
    return;
  }
  TGLUpdateAbleObject::NotifyChange(Sender);
}

void TGLCustomCoordinates::DefineProperties(platform::TFiler& Filer) {
  TGLUpdateAbleObject::DefineProperties(Filer);
  // The last argument says there is data to write in every case, so zero coordinates are stored in
  // the form too.
  Filer.DefineBinaryProperty(
      cBinaryPropertyName, [this](platform::TStream& S) { ReadData(S); },
      [this](platform::TStream& S) { WriteData(S); }, true);
}

void TGLCustomCoordinates::ReadData(platform::TStream& Stream) { FCoords = ReadVector4fLE(Stream); }

void TGLCustomCoordinates::WriteData(platform::TStream& Stream) const { WriteVector4fLE(Stream, FCoords); }

void InitGLCoordinates() {
  // Form loading finds classes by their registered names, so this has to run before a form that
  // names one of them is read. The common base class is left out.
  platform::RegisterClasses({TGLCoordinates2::StaticClass(), TGLCoordinates3::StaticClass(), TGLCoordinates4::StaticClass()});
}

void FinalGLCoordinates() {
  for (platform::TClass c : {TGLCoordinates2::StaticClass(), TGLCoordinates3::StaticClass(), TGLCoordinates4::StaticClass()})
    platform::UnRegisterClass(c);
}

}  // namespace engine3d
