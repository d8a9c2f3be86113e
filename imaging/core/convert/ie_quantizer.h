// TIEQuantizer: the palette builder of every palette-writing encoder and of the 8-bit
// conversions. It picks the image's own palette, a gray ramp, the exact colour list, the
// median cut or the neural quantizer, then answers colour by colour which index to write.
// Results depend only on the image: no threads, no random numbers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/ie_types.h"

namespace imaging {

class TIEBitmap;
struct TIEMedianCut;
struct TIENeuQuant;

// Process-wide settings: -1 automatic; algorithm 0 neural, 1 median cut; quality 0..100.
extern int32_t IEQuantizerAlgorithm;
extern int32_t IEQuantizerQuality;

// A packed colour: red shl 16 or green shl 8 or blue.
inline uint32_t IEPackRGB(const TRGB& c) { return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b; }

// The distinct colours of an ie24RGB image in order of first appearance (top row first),
// also copied to Palette; nil when there are more than Max. Colours are found through a hash
// of their indices, so that a list of millions of colours is built and searched in time
// proportional to the pixels.
struct TIEExactColors {
  std::vector<uint32_t> Colors;
  // The index of a colour in Colors; -1 when absent.
  int32_t Find(uint32_t Packed) const;
  // Appends a colour not in the list yet.
  void Add(uint32_t Packed);

private:
  // Open addressing, a power of two at least twice the colours: Colors index + 1, 0 empty.
  std::vector<int32_t> FSlots;
  int32_t FShift = 32;
  size_t Slot(uint32_t Packed) const { return size_t((Packed * 0x9E3779B1u) >> FShift); }
  void Grow();
};
std::unique_ptr<TIEExactColors> IEExactColorsCreate(TIEBitmap& Image, int32_t Max, TRGB* Palette);
// First index among the first Count entries holding Packed, -1 when absent.
int32_t IEExactColorIndex(const TIEExactColors& List, int32_t Count, uint32_t Packed);

// The most colours a palette can usefully hold: no more than 24-bit colours differ. Larger
// requests are held to it.
constexpr int32_t IEMaxQuantizerColors = 1 << 24;

class TIEQuantizer {
public:
  // Fills ColorMap (room for at least NColors entries); entries it does not fill keep
  // their values.
  TIEQuantizer(TIEBitmap& Bitmap, TRGB* ColorMap, int32_t NColors);
  ~TIEQuantizer();
  TIEQuantizer(const TIEQuantizer&) = delete;
  TIEQuantizer& operator=(const TIEQuantizer&) = delete;

  int32_t RGBIndex(const TRGB& Color);

  int32_t Algorithm = 0;  // 0 neural, 1 median cut
  bool Gray = false;
  int32_t NColors = 0;

private:
  TIEBitmap& FBitmap;
  std::unique_ptr<TIEExactColors> FExact;
  std::unique_ptr<TIEMedianCut> FMedianCut;
  std::unique_ptr<TIENeuQuant> FNeuQuant;
};

}  // namespace imaging
