// Decoding HD Photo through the library: the frame decodes bands of one macroblock row (16
// pixel rows) as the caller asks for rows from the top down.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/imaging_component/wmp_codec.h"
#include "platform/imaging_component/wmp_stream.h"

namespace platform::wic_detail {

namespace {

constexpr int32_t kBandRows = 16;

class TWmpDecoder;

class TWmpMetadataReader : public TWICMetadataQueryReader {
public:
  TWmpMetadataReader(std::string Make, std::string Model) : FMake(std::move(Make)), FModel(std::move(Model)) {}
  bool GetMetadataByName(const std::string& Name, std::string& Value) override {
    const std::string* v = Name == "/ifd/{ushort=271}" ? &FMake : Name == "/ifd/{ushort=272}" ? &FModel : nullptr;
    if (!v || v->empty()) return false;
    Value = *v;
    return true;
  }

private:
  std::string FMake, FModel;
};

class TWmpFrame : public TWICBitmapFrameDecode {
public:
  explicit TWmpFrame(PKImageDecode* Decoder) : FDecoder(Decoder) {
    FFormat = FormatOfWmpPixel(Decoder->guidPixFormat);
    // Zero for formats without a mapping (fixed point, half and float): their pixels cannot be
    // copied.
    FBits = WICBitsPerPixel(FFormat);
  }
  TWICPixelFormat GetPixelFormat() override { return FFormat; }
  void GetSize(uint32_t& Width, uint32_t& Height) override {
    Width = FDecoder->uWidth;
    Height = FDecoder->uHeight;
  }
  void GetResolution(double& DpiX, double& DpiY) override {
    DpiX = FDecoder->fResX;
    DpiY = FDecoder->fResY;
  }
  std::unique_ptr<TWICBitmapSource> GetThumbnail() override { return nullptr; }
  std::unique_ptr<TWICMetadataQueryReader> GetMetadataQueryReader() override {
    DESCRIPTIVEMETADATA meta;
    std::memset(&meta, 0, sizeof meta);
    if (FDecoder->GetDescriptiveMetadata(FDecoder, &meta) < 0) return nullptr;
    return std::make_unique<TWmpMetadataReader>(Text(meta.pvarCameraMake), Text(meta.pvarCameraModel));
  }

  bool CopyPixels(const TWICRect& Rect, uint32_t Stride, uint32_t BufferSize, uint8_t* Buffer) override {
    const int64_t width = FDecoder->uWidth, height = FDecoder->uHeight;
    if (FBits == 0 || FFailed || Rect.X != 0 || Rect.Width != width || Rect.Y < 0 || Rect.Height < 0 ||
        Rect.Y + int64_t(Rect.Height) > height)
      return false;
    const uint32_t rowBytes = static_cast<uint32_t>((width * FBits + 7) / 8);
    if (Stride < rowBytes || (Rect.Height > 0 && uint64_t(Stride) * (Rect.Height - 1) + rowBytes > BufferSize))
      return false;
    for (int32_t i = 0; i < Rect.Height; ++i) {
      const int32_t y = Rect.Y + i;
      if (!Reach(y)) return false;
      std::memcpy(Buffer + size_t(i) * Stride, FBand.data() + size_t(y - FBandTop) * FBandStride, rowBytes);
    }
    return true;
  }

private:
  static std::string Text(const DPKPROPVARIANT& V) {
    if (V.vt == DPKVT_LPSTR && V.VT.pszVal) return V.VT.pszVal;
    return {};
  }

  // Decodes bands until the one holding row Y; rows above the current band are gone.
  bool Reach(int32_t Y) {
    if (Y >= FBandTop && Y < FBandTop + FBandRows) return true;
    if (Y < FBandTop + FBandRows && FBandRows > 0) return false;
    const int32_t width = static_cast<int32_t>(FDecoder->uWidth), height = static_cast<int32_t>(FDecoder->uHeight);
    // The library writes whole 32-bit words at the row end for some formats: leave room.
    FBandStride = static_cast<uint32_t>(((int64_t(width) * FBits + 7) / 8 + 15) & ~int64_t(15));
    if (FBand.empty()) FBand.assign(size_t(FBandStride) * kBandRows, 0);
    while (!(Y >= FBandTop && Y < FBandTop + FBandRows)) {
      const int32_t top = FBandRows > 0 ? FBandTop + FBandRows : 0;
      const int32_t rows = std::min(kBandRows, height - top);
      if (rows <= 0) return false;
      PKRect r{0, top, width, rows};
      WmpStreamClearReadFailed(FDecoder->pStream);
      // The library reads its data in blocks and shrugs off a short read, which the last block
      // of a sound file is too: only in a file cut short does a short read mean lost data.
      if (FDecoder->Copy(FDecoder, &r, FBand.data(), FBandStride) < 0 ||
          (WmpStreamReadFailed(FDecoder->pStream) && CutShort())) {
        FFailed = true;
        return false;
      }
      FBandTop = top;
      FBandRows = rows;
    }
    return true;
  }

  // Whether the image data the container declares runs past the end of the stream.
  bool CutShort() const {
    const auto& misc = FDecoder->WMP.wmiDEMisc;
    const int64_t size = WmpStreamSize(FDecoder->pStream);
    return int64_t(misc.uImageOffset) + misc.uImageByteCount > size ||
           (misc.uAlphaByteCount > 0 && int64_t(misc.uAlphaOffset) + misc.uAlphaByteCount > size);
  }

  PKImageDecode* FDecoder;
  TWICPixelFormat FFormat;
  uint32_t FBits = 0;
  std::vector<uint8_t> FBand;
  uint32_t FBandStride = 0;
  int32_t FBandTop = 0;
  int32_t FBandRows = 0;
  bool FFailed = false;
};

class TWmpDecoder : public TWICBitmapDecoder {
public:
  explicit TWmpDecoder(PKImageDecode* Decoder) : FDecoder(Decoder) {}
  ~TWmpDecoder() override {
    WMPStream* s = FDecoder->pStream;
    FDecoder->Release(&FDecoder);
    if (s) s->Close(&s);
  }
  uint32_t GetFrameCount() override { return 1; }
  std::unique_ptr<TWICBitmapFrameDecode> GetFrame(uint32_t Index) override {
    if (Index != 0) return nullptr;
    return std::make_unique<TWmpFrame>(FDecoder);
  }

private:
  PKImageDecode* FDecoder;
};

}  // namespace

std::unique_ptr<TWICBitmapDecoder> CreateWmpDecoder(TStream& Stream) {
  PKImageDecode* decoder = nullptr;
  if (PKImageDecode_Create_WMP(&decoder) < 0 || !decoder) return nullptr;
  WMPStream* s = CreateWmpStream(Stream);
  decoder->fStreamOwner = FALSE;
  if (decoder->Initialize(decoder, s) < 0 || decoder->uWidth == 0 || decoder->uHeight == 0) {
    decoder->pStream = nullptr;
    decoder->Release(&decoder);
    s->Close(&s);
    return nullptr;
  }
  return std::make_unique<TWmpDecoder>(decoder);
}

}  // namespace platform::wic_detail
