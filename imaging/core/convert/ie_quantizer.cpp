/*
 * Maps 24-bit colours to palette indexes and builds the palette to go with them. The TIEQuantizer
 * constructor first tries an exact list of the image's colours, kept in a hash table, and only
 * when there are too many trains a median cut or a neural network. RGBIndex then asks whichever of
 * these was built, so indexes belong to the ColorMap filled by the same object. The quantizer
 * refers to the bitmap without owning it.
 */
#include "imaging/core/convert/ie_quantizer.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "imaging/core/convert/ie_median_cut.h"
#include "imaging/core/convert/ie_neural_quant.h"
#include "imaging/core/ie_bitmap.h"

namespace imaging {

// -1 chooses by colour count, 1 forces the median cut, and other values select the network.
int32_t IEQuantizerAlgorithm = -1;
int32_t IEQuantizerQuality = -1;

// Slots hold a position in Colors plus one, with 0 for empty. Probing steps to the next slot and
// ends because Add keeps at least half of them empty.
int32_t TIEExactColors::Find(uint32_t Packed) const {
  if (FSlots.empty()) return -1;
  const size_t mask = FSlots.size() - 1;
  for (size_t i = Slot(Packed);; i = (i + 1) & mask) {
    const int32_t v = FSlots[i];
    if (v == 0) return -1;
    if (Colors[size_t(v - 1)] == Packed) return v - 1;
  }
}

// The size stays a power of two, so that masking can wrap the probe. FShift follows it: 1024 slots
// give 32 - 10 = 22. Every colour is placed anew, since its slot depends on the size.
void TIEExactColors::Grow() {
  const size_t size = FSlots.empty() ? 1024 : FSlots.size() * 2;
  FSlots.assign(size, 0);
  FShift = 32 - std::countr_zero(size);
  const size_t mask = size - 1;
  for (size_t k = 0; k < Colors.size(); ++k) {
    size_t i = Slot(Colors[k]);
    while (FSlots[i] != 0) i = (i + 1) & mask;
    FSlots[i] = int32_t(k + 1);
  }
}

// The caller must have checked with Find that the colour is new. The 513th colour makes 1026 >
// 1024 and doubles the table.
void TIEExactColors::Add(uint32_t Packed) {
  Colors.push_back(Packed);
  if (Colors.size() * 2 > FSlots.size()) {
    Grow();  // places the new colour too
    return;
  }
  const size_t mask = FSlots.size() - 1;
  size_t i = Slot(Packed);
  while (FSlots[i] != 0) i = (i + 1) & mask;
  FSlots[i] = int32_t(Colors.size());
}

// Returns null once a colour beyond Max turns up; Palette is written only on success, in order of
// first appearance.
std::unique_ptr<TIEExactColors> IEExactColorsCreate(TIEBitmap& Image, int32_t Max, TRGB* Palette) {
  if (Image.PixelFormat() != ie24RGB || Max < 0) return nullptr;
  auto list = std::make_unique<TIEExactColors>();
  // An image given a size while it had no pixels has no colours.
  const bool rows = !Image.IsEmpty();
  const int32_t w = rows ? Image.Width() : 0, h = rows ? Image.Height() : 0;
  // The most recent hit is checked first: neighbouring pixels usually share a colour.
  uint32_t last = 0xFFFFFFFFu;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(Image.ScanLine(y));
    for (int32_t x = 0; x < w; ++x, row += 3) {
      const uint32_t c = (uint32_t(row[2]) << 16) | (uint32_t(row[1]) << 8) | row[0];
      if (c == last) continue;
      last = c;
      if (list->Find(c) >= 0) continue;
      if (int32_t(list->Colors.size()) >= Max) return nullptr;
      list->Add(c);
    }
  }
  for (size_t i = 0; i < list->Colors.size(); ++i) {
    const uint32_t c = list->Colors[i];
    Palette[i] = TRGB{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)};
  }
  return list;
}

int32_t IEExactColorIndex(const TIEExactColors& List, int32_t Count, uint32_t Packed) {
  const int32_t i = List.Find(Packed);
  return i < std::min<int32_t>(Count, int32_t(List.Colors.size())) ? i : -1;
}

TIEQuantizer::TIEQuantizer(TIEBitmap& Bitmap, TRGB* ColorMap, int32_t ANColors)
    : NColors(std::min(ANColors, IEMaxQuantizerColors)), FBitmap(Bitmap) {
  Gray = Bitmap.IsGrayScale();
  const TIEPixelFormat pf = Bitmap.PixelFormat();
  if (Gray || pf != ie24RGB) {
    if (pf == ie8p) {
      for (int32_t i = 0; i < NColors; ++i) Bitmap.GetPaletteColor(i, ColorMap[i]);
    } else if (Gray) {
      for (int32_t i = 0; i < NColors; ++i) {
        // Four colours give 0, 64, 128 and 192; RGBIndex inverts this, 200 * 4 / 256 being 3.
        const uint8_t v = uint8_t(int32_t(std::trunc(i * (256.0 / NColors))));
        ColorMap[i] = TRGB{v, v, v};
      }
    }
    return;
  }
  // No room in ColorMap: nothing to build (RGBIndex answers 0).
  if (NColors < 1) return;
  FExact = IEExactColorsCreate(Bitmap, NColors, ColorMap);
  if (FExact) return;
  Algorithm = ((IEQuantizerAlgorithm == -1 && NColors < 128) || IEQuantizerAlgorithm == 1) ? 1 : 0;
  if (Algorithm == 1)
    // The cut keeps at most 256 boxes: larger requests get 256 colours.
    FMedianCut = IEMedianCutCreate(Bitmap, ColorMap, std::min(NColors, 256));
  else
    // The network too is bounded (IENeuQuantMaxNetSize): larger requests get that many colours.
    FNeuQuant = IENeuQuantCreate(Bitmap, ColorMap, NColors, IEQuantizerQuality);
}

TIEQuantizer::~TIEQuantizer() = default;

// The exact list comes first, and every colour of the image is in it; a colour from elsewhere
// gives -1.
int32_t TIEQuantizer::RGBIndex(const TRGB& Color) {
  if (FExact) return IEExactColorIndex(*FExact, int32_t(FExact->Colors.size()), IEPackRGB(Color));
  if (Gray) return int32_t(int64_t(Color.r) * NColors / 256);
  if (FMedianCut) return IEMedianCutIndex(*FMedianCut, IEPackRGB(Color));
  if (FNeuQuant) return IENeuQuantIndex(*FNeuQuant, IEPackRGB(Color));
  if (FBitmap.PixelFormat() == ie8p) {
    const int32_t n = FBitmap.PaletteLength();
    const TRGB* pal = FBitmap.PaletteBuffer();
    for (int32_t i = 0; i < n; ++i)
      if (pal[i] == Color) return i;
    return n;
  }
  return 0;
}

}  // namespace imaging
