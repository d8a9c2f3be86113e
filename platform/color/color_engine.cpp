#include "platform/color/color_engine.h"

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace platform::cms {

struct TColorEngine {};
struct TColorProfile {
  cmsHPROFILE Handle;
  uint32_t Space;  // the colour space signature of the header
};
struct TColorTransform {
  cmsHTRANSFORM Handle;
  bool LabIn, LabOut;  // a and b travel as signed bytes here, offset by 128 in the engine
  size_t InBytes, OutBytes;
};

namespace {

std::atomic<bool> GPresent{true};
TColorEngine GEngine;

// The engine reports errors through a callback: the text is kept for the calling thread.
thread_local std::string GLastError;

void LogError(cmsContext, cmsUInt32Number, const char* Text) { GLastError = Text ? Text : "unknown error"; }

// A damaged profile can declare tables of hundreds of megabytes that its few bytes never
// fill, and the engine allocates and clears a table before it reads it. No table of a
// profile a file can carry comes near this size: larger blocks are refused, and the profile
// with them.
constexpr cmsUInt32Number kMaxBlock = 64u << 20;

void* BoundedMalloc(cmsContext, cmsUInt32Number Size) { return Size > kMaxBlock ? nullptr : std::malloc(Size); }
void BoundedFree(cmsContext, void* Ptr) { std::free(Ptr); }
void* BoundedRealloc(cmsContext, void* Ptr, cmsUInt32Number Size) {
  return Size > kMaxBlock ? nullptr : std::realloc(Ptr, Size);
}

// Created on first use: the engine's memory bounded, its messages routed here.
cmsContext Context() {
  static cmsPluginMemHandler memory = {{cmsPluginMagicNumber, 2000, cmsPluginMemHandlerSig, nullptr},
                                       BoundedMalloc,
                                       BoundedFree,
                                       BoundedRealloc,
                                       nullptr,
                                       nullptr,
                                       nullptr};
  static const cmsContext ctx = [] {
    cmsContext c = cmsCreateContext(&memory, nullptr);
    cmsSetLogErrorHandlerTHR(c, LogError);
    return c;
  }();
  return ctx;
}

std::string TakeError(const char* Fallback) {
  std::string e = GLastError.empty() ? Fallback : GLastError;
  GLastError.clear();
  return e;
}

// The engine's format word of a layout, or 0 when the profile's colour space cannot be
// held in it.
cmsUInt32Number FormatOf(TPixelLayout L, const TColorProfile& Profile) {
  switch (L) {
    case TPixelLayout::RGB8: return TYPE_RGB_8;
    case TPixelLayout::BGR8: return TYPE_BGR_8;
    case TPixelLayout::CMYK8Inverted: return TYPE_CMYK_8_REV;
    case TPixelLayout::CMYK8Padded: return TYPE_CMYK_8 | EXTRA_SH(2);
    case TPixelLayout::Lab8: return TYPE_Lab_8;
    case TPixelLayout::Gray8: return TYPE_GRAY_8;
    case TPixelLayout::RGB16: return TYPE_RGB_16;
    case TPixelLayout::RGB16Swapped: return TYPE_RGB_16_SE;
    case TPixelLayout::Three8: {
      // Read from the header bytes, not as the engine's enumeration: a file may hold any
      // value there.
      static const struct {
        uint32_t Signature, Type;
      } kThree[] = {{0x52474220, PT_RGB}, {0x4C616220, PT_Lab},   {0x58595A20, PT_XYZ}, {0x59436272, PT_YCbCr},
                    {0x4C757620, PT_YUV}, {0x59787920, PT_Yxy},   {0x48535620, PT_HSV}, {0x484C5320, PT_HLS},
                    {0x434D5920, PT_CMY}, {0x33434C52, PT_MCH3}};
      for (const auto& t : kThree)
        if (t.Signature == Profile.Space) return COLORSPACE_SH(t.Type) | CHANNELS_SH(3) | BYTES_SH(1);
      return 0;
    }
  }
  return 0;
}

cmsUInt32Number IntentOf(TRenderingIntent I) {
  switch (I) {
    case TRenderingIntent::Perceptual: return INTENT_PERCEPTUAL;
    case TRenderingIntent::RelativeColorimetric: return INTENT_RELATIVE_COLORIMETRIC;
    case TRenderingIntent::Saturation: return INTENT_SATURATION;
    case TRenderingIntent::AbsoluteColorimetric: return INTENT_ABSOLUTE_COLORIMETRIC;
  }
  return INTENT_PERCEPTUAL;
}

}  // namespace

size_t BytesPerPixel(TPixelLayout Layout) {
  switch (Layout) {
    case TPixelLayout::CMYK8Inverted: return 4;
    case TPixelLayout::CMYK8Padded: return 6;
    case TPixelLayout::Gray8: return 1;
    case TPixelLayout::RGB16:
    case TPixelLayout::RGB16Swapped: return 6;
    default: return 3;
  }
}

HCOLORENGINE LoadColorEngine() {
  if (!GPresent.load()) return nullptr;
  Context();
  return &GEngine;
}

void FreeColorEngine(HCOLORENGINE) {}

void SetColorEnginePresent(bool Present) { GPresent = Present; }
bool ColorEnginePresent() { return GPresent.load(); }

HPROFILE OpenProfileFromMemory(const void* Data, size_t Size, std::string& Error) {
  Error.clear();
  if (!Data || Size == 0 || Size > UINT32_MAX) {
    Error = "empty or oversized profile";
    return nullptr;
  }
  GLastError.clear();
  cmsHPROFILE h = cmsOpenProfileFromMemTHR(Context(), Data, static_cast<cmsUInt32Number>(Size));
  if (!h) {
    Error = TakeError("the profile could not be read");
    return nullptr;
  }
  const auto* b = static_cast<const uint8_t*>(Data);
  const uint32_t space = Size >= 20 ? uint32_t(b[16]) << 24 | uint32_t(b[17]) << 16 | uint32_t(b[18]) << 8 | b[19] : 0;
  return new TColorProfile{h, space};
}

HPROFILE OpenSRGBProfile() {
  cmsHPROFILE h = cmsCreate_sRGBProfileTHR(Context());
  if (!h) return nullptr;
  // As a version 2 profile, like the sRGB profiles files embed: the engine compensates
  // black points by itself when a perceptual transform mixes versions 2 and 4, which
  // would lift the shadows of every version 2 printer profile.
  cmsSetProfileVersion(h, 2.1);
  return new TColorProfile{h, 0x52474220};  // "RGB "
}

void CloseProfile(HPROFILE Profile) {
  if (!Profile) return;
  cmsCloseProfile(Profile->Handle);
  delete Profile;
}

HTRANSFORM CreateTransform(HPROFILE From, TPixelLayout In, HPROFILE To, TPixelLayout Out, TRenderingIntent Intent,
                           uint32_t Flags, std::string& Error) {
  Error.clear();
  if (!From || !To) {
    Error = "no profile";
    return nullptr;
  }
  const cmsUInt32Number inFmt = FormatOf(In, *From), outFmt = FormatOf(Out, *To);
  if (!inFmt || !outFmt) {
    Error = "the pixel layout does not suit the profile's colour space";
    return nullptr;
  }
  // Table-based profiles (printer profiles) are evaluated as they are: a precalculated
  // table misses their steep curves by many levels near full ink. Matrix-shaper pairs keep
  // the engine's own optimised path, which is exact to a level.
  cmsUInt32Number flags = 0;
  if ((Flags & ctfBestQuality) && !(cmsIsMatrixShaper(From->Handle) && cmsIsMatrixShaper(To->Handle)))
    flags |= cmsFLAGS_NOOPTIMIZE;
  GLastError.clear();
  cmsHTRANSFORM h =
      cmsCreateTransformTHR(Context(), From->Handle, inFmt, To->Handle, outFmt, IntentOf(Intent), flags);
  if (!h) {
    Error = TakeError("the profiles could not be linked");
    return nullptr;
  }
  return new TColorTransform{h, In == TPixelLayout::Lab8, Out == TPixelLayout::Lab8, BytesPerPixel(In),
                             BytesPerPixel(Out)};
}

void TransformPixels(HTRANSFORM Transform, const void* In, void* Out, size_t Count) {
  if (!Transform || Count == 0) return;
  if (!Transform->LabIn && !Transform->LabOut) {
    for (size_t done = 0; done < Count;) {
      const size_t n = std::min<size_t>(Count - done, UINT32_MAX);
      cmsDoTransform(Transform->Handle, static_cast<const uint8_t*>(In) + done * Transform->InBytes,
                     static_cast<uint8_t*>(Out) + done * Transform->OutBytes, static_cast<cmsUInt32Number>(n));
      done += n;
    }
    return;
  }
  // Signed a and b become the engine's offset bytes (and back) a block at a time.
  constexpr size_t kBlock = 1024;
  uint8_t inBuf[kBlock * 6], outBuf[kBlock * 6];
  const auto* src = static_cast<const uint8_t*>(In);
  auto* dst = static_cast<uint8_t*>(Out);
  for (size_t done = 0; done < Count;) {
    const size_t n = std::min(Count - done, kBlock);
    const uint8_t* from = src + done * Transform->InBytes;
    if (Transform->LabIn) {
      std::memcpy(inBuf, from, n * 3);
      for (size_t i = 0; i < n; ++i) {
        inBuf[3 * i + 1] ^= 0x80;
        inBuf[3 * i + 2] ^= 0x80;
      }
      from = inBuf;
    }
    uint8_t* to = dst + done * Transform->OutBytes;
    cmsDoTransform(Transform->Handle, from, Transform->LabOut ? outBuf : to, static_cast<cmsUInt32Number>(n));
    if (Transform->LabOut) {
      for (size_t i = 0; i < n; ++i) {
        outBuf[3 * i + 1] ^= 0x80;
        outBuf[3 * i + 2] ^= 0x80;
      }
      std::memcpy(to, outBuf, n * 3);
    }
    done += n;
  }
}

void DeleteTransform(HTRANSFORM Transform) {
  if (!Transform) return;
  cmsDeleteTransform(Transform->Handle);
  delete Transform;
}

}  // namespace platform::cms
