/*
 * Holds a colour as four floats, tells its owner about changes and turns integer colours into such
 * vectors. SetColor, SetByIndex and Assign store first and then call NotifyChange, so a listener
 * reads the new value. Reading from a form goes through DefineProperties to ReadData, which stores
 * without a notice. The table of system colours is separate from the objects and is filled once by
 * InitGLColor.
 */
#include "engine3d/base/color.h"

#include "engine3d/base/coordinates.h"
#include "platform/rtl/filer.h"

namespace engine3d {

namespace {
// All components, alpha included, are 0 until InitGLColor has run.
std::array<TColorVector, 25> GSystemColors{};
}  // namespace

// The single values serve code and designers; forms carry the binary "Color" only.
PLATFORM_CLASS_INFO(TGLColor, TGLUpdateAbleObject, {
  b.Property("Red", &TGLColor::Red, &TGLColor::SetRed).NotStored();
  b.Property("Green", &TGLColor::Green, &TGLColor::SetGreen).NotStored();
  b.Property("Blue", &TGLColor::Blue, &TGLColor::SetBlue).NotStored();
  b.Property("Alpha", &TGLColor::Alpha, &TGLColor::SetAlpha).NotStored();
})

TColorVector IntegerColorToVector(platform::TColor Color, float Alpha) {
  const platform::COLORREF rgb = platform::ColorToRGB(Color);
  // The factor is kept in extended precision and each product is rounded to float once, so byte
  // 255 gives 1 and byte 51 gives 0.2f.
  constexpr TExt k = 1.0L / 255;
  return {static_cast<float>(platform::GetRValue(rgb) * k), static_cast<float>(platform::GetGValue(rgb) * k),
          static_cast<float>(platform::GetBValue(rgb) * k), Alpha};
}

// These three take the bytes of the value as it stands, red lowest, without resolving system
// colours: 0x00FF8040 gives red 0x40, green 0x80 and blue 0xFF.
uint8_t ColorRedByte(platform::TColor Color) { return static_cast<uint8_t>(Color & 0xFF); }
uint8_t ColorGreenByte(platform::TColor Color) { return static_cast<uint8_t>((Color >> 8) & 0xFF); }
uint8_t ColorBlueByte(platform::TColor Color) { return static_cast<uint8_t>((Color >> 16) & 0xFF); }

TGLColor::TGLColor(platform::TPersistent* AOwner) : TGLUpdateAbleObject(AOwner) {}

TGLColor::TGLColor(platform::TPersistent* AOwner, const TColorVector& Color, platform::TNotifyEvent ChangeEvent)
    : TGLUpdateAbleObject(AOwner), FColor(Color) {
  // Set in the body, after the colour is in place, so construction itself raises no event.
  OnNotifyChange = std::move(ChangeEvent);
}

void TGLColor::SetColor(const TColorVector& Color) {
  FColor = Color;
  NotifyChange(this);
}

void TGLColor::SetByIndex(int Index, float Value) {
  PLATFORM_ASSERT(Index >= 0 && Index <= 3);
  if (FColor[Index] < Value || FColor[Index] > Value) {  // ordered: false for a NaN on either side
    FColor[Index] = Value;
    NotifyChange(this);
  }
}

void TGLColor::Assign(const platform::TPersistent* Source) {
  if (const auto* c = dynamic_cast<const TGLColor*>(Source)) {
    FColor = c->FColor;
    NotifyChange(this);
    return;
  }
  TGLUpdateAbleObject::Assign(Source);
}

void TGLColor::NotifyChange(platform::TObject* Sender) {
  if (auto* n = dynamic_cast<INotifiable*>(Owner())) {
    // The owner's notice may free this colour with its owner: the second path is then gone.
    const TFreeWatch watch(this);
    // The owner gets this colour as the sender, while the inherited path below passes on the
    // Sender it was given.
    n->NotifyChange(this);
    if (watch.Freed()) return;
  }
  TGLUpdateAbleObject::NotifyChange(Sender);
}

void TGLColor::DefineProperties(platform::TFiler& Filer) {
  TGLUpdateAbleObject::DefineProperties(Filer);
  Filer.DefineBinaryProperty(
      cBinaryPropertyName, [this](platform::TStream& S) { ReadData(S); },
      [this](platform::TStream& S) { WriteData(S); }, true);
}

// Needs 16 bytes in the stream, in the layout of WriteVector4fLE that the coordinates use too.
void TGLColor::ReadData(platform::TStream& Stream) { FColor = ReadVector4fLE(Stream); }

void TGLColor::WriteData(platform::TStream& Stream) const { WriteVector4fLE(Stream, FColor); }

const std::array<TColorVector, 25>& SystemColorVectors() { return GSystemColors; }

void InitGLColor() {
  for (int i = 0; i < 25; ++i) {
    // Index i becomes the system colour 0xFF000000 + i, except for entries 1 and 13, which take
    // the values set below. The results are a snapshot: a later change of the system's colours
    // does not reach the table.
    platform::TColor c = static_cast<platform::TColor>(0xFF000000u + static_cast<uint32_t>(i));
    if (i == 1) c = -11;
    if (i == 13) c = -13;
    GSystemColors[static_cast<size_t>(i)] = IntegerColorToVector(c, 1);
  }
}

void FinalGLColor() {}

}  // namespace engine3d
