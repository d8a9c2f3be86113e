/*
 * Provides the entry point to the imaging component together with the format sizes, the option bag
 * and the OLE count. A caller gets a factory from CreateImagingFactory, and the factory passes the
 * actual making of decoders, encoders and converters to wic_detail. The presence switch is
 * consulted only when a factory is created, so one made earlier goes on working after the switch
 * is turned off. The switch and the creation counter are shared by all threads, while the OLE
 * count belongs to each thread.
 */
#include "platform/imaging_component/imaging_component.h"

#include <atomic>
#include <cstring>

#include "platform/imaging_component/wmp_codec.h"
#include "platform/imaging_component/wmp_stream.h"

namespace platform {

namespace {
std::atomic<bool> GPresent{true};
std::atomic<int64_t> GFactories{0};
thread_local int32_t GOleCount = 0;
}  // namespace

bool OleInitialize() {
  ++GOleCount;
  return true;
}
void OleUninitialize() {
  // A surplus call is ignored, so the count stays at 0 or above and the next OleInitialize still
  // brings it to 1.
  if (GOleCount > 0) --GOleCount;
}
int32_t OleInitCount() { return GOleCount; }

// Unused samples count too, so BGRX32 is 32 bits and RGB64Fixed 64. The converter sizes its source
// row from these numbers and refuses to convert a format that gives 0, so a new format needs its
// true size here.
uint32_t WICBitsPerPixel(TWICPixelFormat Format) {
  switch (Format) {
    case TWICPixelFormat::Indexed1:
    case TWICPixelFormat::BlackWhite: return 1;
    case TWICPixelFormat::Indexed8:
    case TWICPixelFormat::Gray8: return 8;
    case TWICPixelFormat::Gray16:
    case TWICPixelFormat::BGR555:
    case TWICPixelFormat::BGR565: return 16;
    case TWICPixelFormat::BGR24:
    case TWICPixelFormat::RGB24: return 24;
    case TWICPixelFormat::RGB48: return 48;
    case TWICPixelFormat::CMYK32:
    case TWICPixelFormat::BGRA32: return 32;
    case TWICPixelFormat::CMYKA40: return 40;
    case TWICPixelFormat::RGBA64: return 64;
    case TWICPixelFormat::Gray16Fixed:
    case TWICPixelFormat::Gray16Half: return 16;
    case TWICPixelFormat::BGRX32:
    case TWICPixelFormat::PBGRA32:
    case TWICPixelFormat::Gray32Fixed:
    case TWICPixelFormat::Gray32Float:
    case TWICPixelFormat::RGBE32:
    case TWICPixelFormat::BGR101010: return 32;
    case TWICPixelFormat::RGB48Fixed:
    case TWICPixelFormat::RGB48Half: return 48;
    case TWICPixelFormat::PRGBA64:
    case TWICPixelFormat::RGB64Fixed:
    case TWICPixelFormat::RGB64Half:
    case TWICPixelFormat::RGBA64Fixed:
    case TWICPixelFormat::RGBA64Half:
    case TWICPixelFormat::CMYK64: return 64;
    case TWICPixelFormat::CMYKA80: return 80;
    case TWICPixelFormat::RGB96Fixed:
    case TWICPixelFormat::RGB96Float: return 96;
    case TWICPixelFormat::RGB128Fixed:
    case TWICPixelFormat::RGB128Float:
    case TWICPixelFormat::RGBA128Fixed:
    case TWICPixelFormat::RGBA128Float:
    case TWICPixelFormat::PRGBA128Float: return 128;
    case TWICPixelFormat::Other: return 0;
  }
  return 0;
}

// Overwrites an existing entry of the same name, which keeps names unique and lets Read stop at
// its first match. Names are compared exactly, including case.
void TWICPropertyBag::Write(const std::string& Name, const TWICVariant& Value) {
  for (auto& v : FValues)
    if (v.first == Name) {
      v.second = Value;
      return;
    }
  FValues.emplace_back(Name, Value);
}

bool TWICPropertyBag::Read(const std::string& Name, TWICVariant& Value) const {
  for (const auto& v : FValues)
    if (v.first == Name) {
      Value = v.second;
      return true;
    }
  // Value is left as it was, so a caller can put a default in it before the call.
  return false;
}

std::unique_ptr<TWICBitmapDecoder> TWICImagingFactory::CreateDecoderFromStream(TWICStreamAdapter* Stream,
                                                                               TWICCodec DecoderClass) {
  // The null check comes first because the adapter is dereferenced on the next line to reach the
  // program's stream.
  if (!Stream || DecoderClass != TWICCodec::Wmp) return nullptr;
  return wic_detail::CreateWmpDecoder(Stream->Stream());
}

std::unique_ptr<TWICBitmapEncoder> TWICImagingFactory::CreateEncoder(TWICCodec Container) {
  if (Container != TWICCodec::Wmp) return nullptr;
  return wic_detail::CreateWmpEncoder();
}

std::unique_ptr<TWICFormatConverter> TWICImagingFactory::CreateFormatConverter() {
  return wic_detail::CreateConverter();
}

std::unique_ptr<TWICImagingFactory> CreateImagingFactory() {
  if (!GPresent) return nullptr;
  // Reached only when the component is present, so refused calls are not counted.
  ++GFactories;
  return std::make_unique<TWICImagingFactory>();
}
int64_t ImagingFactoryCreations() { return GFactories; }

void SetImagingComponentPresent(bool Present) { GPresent = Present; }
bool ImagingComponentPresent() { return GPresent; }

}  // namespace platform
