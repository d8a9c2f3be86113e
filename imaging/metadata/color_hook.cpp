/*
 * Converts runs of pixels between colour layouts, one row per call. A row is first offered to the
 * ICC transform, if colour management is on and parameters are given; when that is not possible or
 * fails, a rule chosen by the source and destination codes rewrites it with integer formulas or
 * pixel helpers. Callers reach the row converter through a replaceable function pointer, so that
 * pointer and the switches beside it are state shared by the whole process.
 */
#include "imaging/metadata/color_hook.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "imaging/core/convert/ie_color_conversion.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/metadata/ie_params.h"

namespace imaging {

TIEConvertColorFunction IEConvertColorFunction = &IEConvertColorRow;
bool IEEnableCMS = false;
bool IEUseCMYKProfile = true;

namespace {
std::once_flag CMYKProfileOnce;
// Written only inside call_once, which every reader passes first, so a plain bool needs no lock of
// its own.
bool CMYKProfileLoaded = false;
}  // namespace

bool IELoadCMYKProfile() {
  // Several I/O threads may convert CMYK at once: the attempt runs exactly once.
  std::call_once(CMYKProfileOnce, [] { CMYKProfileLoaded = false; });
  return CMYKProfileLoaded;
}

// The profile path needs the built-in printer profile, which this build does not carry
// (IELoadCMYKProfile is False): the ink formulas below always apply.
void IECMYKToRGB(const uint8_t* Value, TRGB& Out) {
  const uint32_t c = Value[0], m = Value[1], y = Value[2], k = Value[3];
  // Stored values are inverted, so 255 means no ink: 255 * 255 / 255 gives full red, and a k of 0
  // gives black whatever the inks are.
  Out.r = static_cast<uint8_t>(c * k / 255);
  Out.g = static_cast<uint8_t>(m * k / 255);
  Out.b = static_cast<uint8_t>(y * k / 255);
}

TCMYK IERGBToCMYK(const TRGB& Value) {
  uint32_t k = std::max({Value.r, Value.g, Value.b});
  // Black would divide by zero below; with k at 1 the inks come out 0 and still convert back to
  // black.
  if (k == 0) k = 1;
  TCMYK out;
  // Scaling by the largest channel makes that one 255. For 200, 100, 50: k is 200 and the inks are
  // 255, 127, 63; converting back gives 200, 99, 49, as both divisions truncate.
  out.c = static_cast<uint8_t>(Value.r * 255u / k);
  out.m = static_cast<uint8_t>(Value.g * 255u / k);
  out.y = static_cast<uint8_t>(Value.b * 255u / k);
  out.k = static_cast<uint8_t>(k);
  return out;
}

namespace {

// The profile the source pixels are in: the embedded one, or the default one when the
// embedded one is missing or does not open.
TIEICC* SourceProfile(TIOParamsVals& P) {
  // The embedded profile may be returned unopened here, so the caller has to test IsProfileOpen
  // itself.
  if (!P.HasDefaultICCProfile()) return P.HasInputICCProfile() ? P.GetInputICCProfile() : nullptr;
  if (P.HasInputICCProfile() && P.GetInputICCProfile()->IsProfileOpen()) return P.GetInputICCProfile();
  return P.GetDefaultICCProfile();
}

}  // namespace

void IEConvertColorRow(const void* Source, uint8_t SourceCode, void* Dest, TIOParamsVals* Params, int32_t Count,
                       uint8_t DestCode) {
  // A negative count would turn into a huge size_t below.
  if (Count <= 0) return;
  if (IEEnableCMS && Params) {
    TIEICC* from = SourceProfile(*Params);
    if (from && from->IsProfileOpen() && !from->Applied()) {
      TIEICC* to = Params->GetOutputICCProfile();
      if (to->IsProfileOpen() &&
          from->Transform(*to, SourceCode, Count, Dest, const_cast<void*>(Source), 0, 0, DestCode))
        return;
    }
  }
  const auto* s = static_cast<const uint8_t*>(Source);
  auto* d = static_cast<uint8_t*>(Dest);
  const size_t n = static_cast<size_t>(Count);
  if (DestCode == iecBGR) {
    switch (SourceCode) {
      case iecRGB:
        for (size_t i = 0; i < n; ++i, s += 3, d += 3) {
          // All three bytes are read before any is written, so converting a row in place works.
          const uint8_t r = s[0], g = s[1], b = s[2];
          d[0] = b;
          d[1] = g;
          d[2] = r;
        }
        return;
      case iecBGR:
        std::memmove(d, s, n * 3);
        return;
      case iecCMYK:
        for (size_t i = 0; i < n; ++i, s += 4, d += 3) {
          TRGB c;
          IECMYKToRGB(s, c);
          d[0] = c.b;
          d[1] = c.g;
          d[2] = c.r;
        }
        return;
      case iecCIELab:
        for (size_t i = 0; i < n; ++i, s += 3, d += 3) {
          TRGB c;
          IECIELabToRGB(c, s);
          d[0] = c.b;
          d[1] = c.g;
          d[2] = c.r;
        }
        return;
      case iecRGB48:
      case iecRGB48BE:
        for (size_t i = 0; i < n; ++i, s += 6, d += 3) {
          uint16_t v[3];
          if (SourceCode == iecRGB48) {
            std::memcpy(v, s, 6);
            // Keeps the high byte without rounding: 0x12FF becomes 0x12. The big-endian branch
            // gets the same byte by taking the first of each pair.
            for (int j = 0; j < 3; ++j) v[j] = static_cast<uint16_t>(v[j] >> 8);
          } else {
            for (int j = 0; j < 3; ++j) v[j] = s[2 * j];
          }
          d[0] = static_cast<uint8_t>(v[2]);
          d[1] = static_cast<uint8_t>(v[1]);
          d[2] = static_cast<uint8_t>(v[0]);
        }
        return;
      case iecYCbCr:
        for (size_t i = 0; i < n; ++i, s += 3, d += 3) {
          TRGB c;
          IEYCbCrToRGB(c, s[0], s[1], s[2]);
          d[0] = c.b;
          d[1] = c.g;
          d[2] = c.r;
        }
        return;
      default:
        return;
    }
  }
  if (SourceCode == iecBGR && DestCode == iecCMYK) {
    // Output grows from 3 to 4 bytes a pixel, so Dest must not be the source row: d[3] would
    // overwrite the next pixel before it is read.
    for (size_t i = 0; i < n; ++i, s += 3, d += 4) {
      TRGB c{s[0], s[1], s[2]};
      const TCMYK k = IERGBToCMYK(c);
      d[0] = k.c;
      d[1] = k.m;
      d[2] = k.y;
      d[3] = k.k;
    }
    return;
  }
  if (SourceCode == iecBGR && DestCode == iecCIELab) {
    for (size_t i = 0; i < n; ++i, s += 3, d += 3) IERGBToCIELab(d, TRGB{s[0], s[1], s[2]});
  }
}

}  // namespace imaging
