// The colour property (four floats R, G, B, A in 0..1) and conversion from the GUI
// library's integer colours.
#pragma once

#include <array>
#include <cstdint>

#include "engine3d/base/notification_bases.h"
#include "engine3d/base/vector_types.h"
#include "platform/graphics/colors.h"
#include "platform/rtl/stream.h"

namespace engine3d {

using TColorVector = TVector4f;

inline constexpr TColorVector ColorTransparent{0, 0, 0, 0};
inline constexpr TColorVector ColorBlack{0, 0, 0, 1};
inline constexpr TColorVector ColorGray20{0.2f, 0.2f, 0.2f, 1};
inline constexpr TColorVector ColorGray80{0.8f, 0.8f, 0.8f, 1};
inline constexpr TColorVector ColorWhite{1, 1, 1, 1};
inline constexpr TColorVector ColorBlue{0, 0, 1, 1};

// System colours resolved to their current values; each byte times 1/255.
TColorVector IntegerColorToVector(platform::TColor Color, float Alpha = 1);
uint8_t ColorRedByte(platform::TColor Color);
uint8_t ColorGreenByte(platform::TColor Color);
uint8_t ColorBlueByte(platform::TColor Color);

class TGLColor : public TGLUpdateAbleObject {
  PLATFORM_CLASS(TGLColor, TGLUpdateAbleObject)
public:
  // Black, without notice.
  explicit TGLColor(platform::TPersistent* AOwner = nullptr);
  // The colour without notice; the event becomes OnNotifyChange.
  TGLColor(platform::TPersistent* AOwner, const TColorVector& Color, platform::TNotifyEvent ChangeEvent = nullptr);

  void Initialize(const TColorVector& Color) { FColor = Color; }
  const TColorVector& Color() const { return FColor; }
  // Sets and notifies.
  void SetColor(const TColorVector& Color);
  float* ColorAddress() { return &FColor.X; }
  // Replaces and notifies only when the value compares unequal (a NaN never does).
  void SetByIndex(int Index, float Value);

  float Red() const { return FColor.X; }
  float Green() const { return FColor.Y; }
  float Blue() const { return FColor.Z; }
  float Alpha() const { return FColor.W; }
  void SetRed(float V) { SetByIndex(0, V); }
  void SetGreen(float V) { SetByIndex(1, V); }
  void SetBlue(float V) { SetByIndex(2, V); }
  void SetAlpha(float V) { SetByIndex(3, V); }

  // Another colour: its four components, then a notice.
  void Assign(const platform::TPersistent* Source) override;
  // An owner that takes notices hears it directly, then the inherited chain runs too.
  void NotifyChange(platform::TObject* Sender) override;

  // The form's binary property "Color": R, G, B, A as little-endian singles, read
  // without notice.
  static constexpr const char* cBinaryPropertyName = "Color";
  void DefineProperties(platform::TFiler& Filer) override;
  void ReadData(platform::TStream& Stream);
  void WriteData(platform::TStream& Stream) const;

private:
  TColorVector FColor = ColorBlack;
};

// The 25 system colours as vectors, filled by InitGLColor; nothing in the engine reads it.
const std::array<TColorVector, 25>& SystemColorVectors();

void InitGLColor();
void FinalGLColor();

}  // namespace engine3d
