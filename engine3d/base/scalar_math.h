// Scalar helpers of the geometry base: angles, trigonometry, powers, rounding, and the
// module's start-up step that picks the processor path.
#pragma once

#include <cstdint>

#include "engine3d/base/vector_types.h"

namespace engine3d {

TExt DegreesToRadians(TExt Degrees);
TExt RadiansToDegrees(TExt Radians);
float DegreesToRadiansSingle(float Degrees);
float RadiansToDegreesSingle(float Radians);
// Result in [-180, 180]: 540 -> 180, -540 -> -180, 190 -> -170.
float NormalizeDegrees(float Angle);

void SinCosExtended(TExt Angle, TExt& Sine, TExt& Cosine);
void SinCosSingle(float Angle, float& Sine, float& Cosine);
void SinCosScaled(TExt Angle, TExt Radius, TExt& Sine, TExt& Cosine);
TExt ArcCosExtended(TExt X);
float ArcCosSingle(float X);
TExt ArcSinExtended(TExt X);
TExt ArcTan2Extended(TExt Y, TExt X);
float ArcTan2Single(float Y, float X);
TExt TanExtended(TExt X);
float RSqrt(float X);
float PowerSingle(float Base, float Exponent);
TExt IntPower(TExt Base, int32_t N);

// Conversions to Integer behave as the x87 store: NaN and values out of the 32-bit
// range give the "integer indefinite" $80000000 instead of undefined behaviour.
float RoundToFloat(float X);   // nearest whole value under the current rounding mode
int32_t RoundSingle(float X);  // under the current rounding mode
int32_t TruncSingle(float X);  // toward zero
TExt IntPart(TExt X);
TExt FracPart(TExt X);
// Floor for any argument: x >= 0 truncates, x < 0 steps one below unless x is whole.
int32_t FloorSingle(float X);
TExt MaxExtended(TExt A, TExt B);
int32_t MaxInteger(int32_t A, int32_t B);
// A not-a-number value (comparing with neither bound) gives Min.
float ClampSingle(float Value, float Min, float Max);
void ScaleSingleArray(float* Values, int32_t Count, float Factor);

// Floating-point mode of the engine: all exceptions masked, round to nearest. The engine
// computes with SSE (and long double on the x87 unit for extended intermediates); both
// already run masked and round-to-nearest under the process defaults on this platform, so
// this step checks the mode instead of changing it. Truncation helpers never switch the
// rounding mode: they truncate explicitly, so the mode after a call equals the one before.
inline constexpr uint16_t cEngineFPUControlWord = 0x133F;
void SetEngineFPUMode();

// Set once by InitVectorGeometry from CPUID leaf $80000001, EDX bit 31. No routine takes a
// different path on it here: results are those of the scalar path on every processor.
bool PackedPathAvailable();

// Start-up and shut-down of the geometry module.
void InitVectorGeometry();
void FinalVectorGeometry();

}  // namespace engine3d
