// Decoding HD Photo through the library: the frame decodes its pixels at the first request, in
// bands of one macroblock row (16 pixel rows) from the top down.
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/imaging_component/wmp_codec.h"
#include "platform/imaging_component/wmp_stream.h"

namespace platform::wic_detail {

namespace {

constexpr int32_t kBandRows = 16;
// CPU time a decoding process may take before it is stopped.
constexpr rlim_t kDecodeSeconds = 60;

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

  ~TWmpFrame() override {
    if (FPixels) munmap(FPixels, FMapped);
  }

  bool CopyPixels(const TWICRect& Rect, uint32_t Stride, uint32_t BufferSize, uint8_t* Buffer) override {
    const int64_t width = FDecoder->uWidth, height = FDecoder->uHeight;
    if (FBits == 0 || Rect.X != 0 || Rect.Width != width || Rect.Y < 0 || Rect.Height < 0 ||
        Rect.Y + int64_t(Rect.Height) > height)
      return false;
    const uint32_t rowBytes = RowBytes();
    if (Stride < rowBytes || (Rect.Height > 0 && uint64_t(Stride) * (Rect.Height - 1) + rowBytes > BufferSize))
      return false;
    if (!FDecoded) Decode();
    for (int32_t i = 0; i < Rect.Height; ++i) {
      const int32_t y = Rect.Y + i;
      if (y >= FRowsDone) return false;
      std::memcpy(Buffer + size_t(i) * Stride, FPixels + sizeof(TShared) + size_t(y) * rowBytes, rowBytes);
    }
    return true;
  }

private:
  // Head of the shared block the decoding process fills: how many rows are whole.
  struct TShared {
    std::atomic<int32_t> RowsDone;
  };

  uint32_t RowBytes() const { return static_cast<uint32_t>((int64_t(FDecoder->uWidth) * FBits + 7) / 8); }

  static std::string Text(const DPKPROPVARIANT& V) {
    if (V.vt == DPKVT_LPSTR && V.VT.pszVal) return V.VT.pszVal;
    return {};
  }

  // The library's entropy decoder is not safe on hostile data (it reads and writes out of
  // bounds), so the pixels are decoded in a process of their own into memory shared with
  // ours: a crash, a failure or a runaway loop there costs the rows not yet done, never this
  // process. Where no process can be made the decode runs here.
  void Decode() {
    FDecoded = true;
    const uint64_t bytes = sizeof(TShared) + uint64_t(RowBytes()) * FDecoder->uHeight;
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return;
    FPixels = static_cast<uint8_t*>(block);
    FMapped = bytes;
    auto* shared = new (block) TShared{};
    TStream& stream = WmpStreamOf(FDecoder->pStream);
    const int64_t position = stream.Position();
    const pid_t child = fork();
    if (child == 0) {
      rlimit cpu{kDecodeSeconds, kDecodeSeconds};
      setrlimit(RLIMIT_CPU, &cpu);
      _exit(DecodeBands(shared) ? 0 : 1);
    }
    if (child < 0) {
      DecodeBands(shared);
    } else {
      int status = 0;
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      // A file stream shares its offset with the child.
      stream.SetPosition(position);
    }
    FRowsDone = shared->RowsDone.load();
  }

  // Decodes bands of rows from the top down into the shared block; false when one failed.
  bool DecodeBands(TShared* Shared) {
    const int32_t width = static_cast<int32_t>(FDecoder->uWidth), height = static_cast<int32_t>(FDecoder->uHeight);
    const uint32_t rowBytes = RowBytes();
    // The library writes whole 32-bit words at the row end for some formats: leave room.
    const uint32_t bandStride = (rowBytes + 15) & ~uint32_t(15);
    std::vector<uint8_t> band(size_t(bandStride) * kBandRows, 0);
    uint8_t* out = reinterpret_cast<uint8_t*>(Shared) + sizeof(TShared);
    for (int32_t top = 0; top < height; top += kBandRows) {
      const int32_t rows = std::min(kBandRows, height - top);
      PKRect r{0, top, width, rows};
      WmpStreamClearReadFailed(FDecoder->pStream);
      // The library reads its data in blocks and shrugs off a short read, which the last block
      // of a sound file is too: only in a file cut short does a short read mean lost data.
      if (FDecoder->Copy(FDecoder, &r, band.data(), bandStride) < 0 ||
          (WmpStreamReadFailed(FDecoder->pStream) && CutShort()))
        return false;
      for (int32_t i = 0; i < rows; ++i)
        std::memcpy(out + size_t(top + i) * rowBytes, band.data() + size_t(i) * bandStride, rowBytes);
      Shared->RowsDone.store(top + rows);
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
  bool FDecoded = false;
  uint8_t* FPixels = nullptr;
  size_t FMapped = 0;
  int32_t FRowsDone = 0;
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
