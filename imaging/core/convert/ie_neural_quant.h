// Neural-network colour quantizer: a one-dimensional self-organising map of NetSize
// neurons trained on a prime-step sample of the image, then indexed by green.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/ie_types.h"

namespace imaging {

class TIEBitmap;

struct TIENeuQuant {
  int32_t NetSize = 0;
  int32_t MaxNetPos = 0;
  int32_t InitRad = 0;
  int32_t InitRadius = 0;
  int32_t AlphaDec = 0;
  int64_t LengthCount = 0;
  int32_t SampleFac = 1;
  std::vector<int32_t> Network;  // 4 per neuron: blue, green, red, palette index
  int32_t NetIndex[256] = {};
  std::vector<int32_t> Bias, Freq, RadPower;
  int32_t Width = 0, Height = 0;
};

// 1 below 2000 pixels, else the rounded (pixels - 2000) * 13 / 148000 + 2 within 1..30.
int32_t IENeuQuantSampleFactor(int64_t Pixels);
// The largest network: the most colours any operation asks for (TVoradIrProc::ConvertTo takes
// up to 1024). The learning's fixed-point steps hold for it, and its contest (every neuron for
// every sample) and index sort (quadratic) stay within a second on large pictures.
constexpr int32_t IENeuQuantMaxNetSize = 1024;

// Image: ie24RGB. NetSize is held to 1 .. IENeuQuantMaxNetSize; Palette receives that many
// entries. Quality -1 automatic, else 0..100.
std::unique_ptr<TIENeuQuant> IENeuQuantCreate(TIEBitmap& Image, TRGB* Palette, int32_t NetSize, int32_t Quality);
int32_t IENeuQuantIndex(const TIENeuQuant& State, uint32_t Packed);

}  // namespace imaging
