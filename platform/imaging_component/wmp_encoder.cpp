// Encoding HD Photo through the library: the frame gathers its rows and encodes them in one
// pass at Commit, with the options of its bag.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/imaging_component/wmp_codec.h"
#include "platform/imaging_component/wmp_stream.h"

namespace platform::wic_detail {

namespace {

// Quantiser for a quality in [0, 1]: 1 is lossless, larger is coarser. One quantiser for all
// channels, a little finer than the reference encoder's per-channel choice at the same
// quality (0.9 gives 16: about 0.5 dB better for about 15 % more bytes).
uint8_t QuantiserOf(double Quality) {
  // Clamping first keeps the result between 1 and 151, which fits the byte: a quality of 0 gives 1
  // + 150 = 151, 0.5 gives 76, and 2.0 counts as 1.0 and gives 1.
  const double q = std::clamp(Quality, 0.0, 1.0);
  return static_cast<uint8_t>(1 + std::lround((1 - q) * 150));
}

// Keeps the two texts until the frame's Commit hands them to the library. Tags 271 and 272 are
// TIFF's camera make and model; another name is refused, and setting a name twice keeps the later
// value.
class TWmpMetadataWriter : public TWICMetadataQueryWriter {
public:
  bool SetMetadataByName(const std::string& Name, const std::string& Value) override {
    if (Name == "/ifd/{ushort=271}")
      Make = Value;
    else if (Name == "/ifd/{ushort=272}")
      Model = Value;
    else
      return false;
    return true;
  }
  std::string Make, Model;
};

// Collects one image and encodes it at Commit. SetSize and SetPixelFormat come before the first
// WritePixels, because both decide the length of a row and so the size of the buffer and where
// each row lands in it.
class TWmpFrameEncode : public TWICBitmapFrameEncode {
public:
  explicit TWmpFrameEncode(TStream* Stream) : FStream(Stream) {}

  bool Initialize(const TWICPropertyBag* Options) override {
    // No bag is not an error: the defaults of the fields stand. The same holds for an option the
    // bag cannot supply, since a field is assigned only after a successful Read.
    if (!Options) return true;
    TWICVariant v;
    if (Options->Read("ImageQuality", v)) FQuality = v.Value;
    if (Options->Read("Lossless", v)) FLossless = v.Value != 0;
    if (Options->Read("HorizontalTileSlices", v)) FSlicesH = static_cast<uint32_t>(v.Value);
    if (Options->Read("VerticalTileSlices", v)) FSlicesV = static_cast<uint32_t>(v.Value);
    if (Options->Read("FrequencyOrder", v)) FFrequency = v.Value != 0;
    return true;
  }
  bool SetSize(uint32_t Width, uint32_t Height) override {
    // Zero is kept out because WritePixels and Commit treat it as a size not yet set; the upper
    // limit is there because Commit passes both values on as signed 32-bit integers.
    if (Width == 0 || Height == 0 || Width > INT32_MAX || Height > INT32_MAX) return false;
    FWidth = Width;
    FHeight = Height;
    return true;
  }
  bool SetResolution(double DpiX, double DpiY) override {
    FDpiX = DpiX;
    FDpiY = DpiY;
    return true;
  }
  // Succeeds for an unsupported format too, but replaces it with BGR24 in the caller's variable.
  // The caller has to look at Format afterwards and deliver its rows in that layout.
  bool SetPixelFormat(TWICPixelFormat& Format) override {
    switch (Format) {
      case TWICPixelFormat::BlackWhite:
      case TWICPixelFormat::Gray8:
      case TWICPixelFormat::Gray16:
      case TWICPixelFormat::BGR24:
      case TWICPixelFormat::RGB48:
      case TWICPixelFormat::CMYK32: break;
      default: Format = TWICPixelFormat::BGR24; break;
    }
    FFormat = Format;
    return true;
  }
  TWICMetadataQueryWriter* GetMetadataQueryWriter() override { return &FMeta; }

  bool WritePixels(uint32_t Lines, uint32_t Stride, uint32_t BufferSize, const uint8_t* Pixels) override {
    const uint64_t row = RowBytes();
    // The last row needs no padding: 3 lines of 9 bytes at a stride of 12 need 12 * 2 + 9 = 33
    // bytes, not 36. The sums are done in 64 bits so that large strides cannot wrap, and rows
    // beyond the image height are refused.
    if (row == 0 || Stride < row || (Lines > 0 && uint64_t(Stride) * (Lines - 1) + row > BufferSize) ||
        FRows + uint64_t(Lines) > FHeight)
      return false;
    // Room for the whole image is taken at the first call; later calls append at FRows, so rows
    // must arrive from the top down, in batches of any size. They are stored without the caller's
    // padding.
    if (FPixels.empty()) FPixels.resize(row * FHeight);
    for (uint32_t i = 0; i < Lines; ++i, ++FRows)
      std::memcpy(FPixels.data() + FRows * row, Pixels + size_t(i) * Stride, row);
    return true;
  }

  bool Commit() override {
    // The library gets the image in one call, so a frame with rows still to come is refused before
    // anything is written.
    if (FRows != FHeight || FHeight == 0) return false;
    PKImageEncode* encoder = nullptr;
    if (PKImageEncode_Create_WMP(&encoder) < 0 || !encoder) return false;
    CWMIStrCodecParam p;
    std::memset(&p, 0, sizeof p);
    const bool gray = FFormat == TWICPixelFormat::BlackWhite || FFormat == TWICPixelFormat::Gray8 ||
                      FFormat == TWICPixelFormat::Gray16;
    // Colour other than CMYK is coded as luma and chroma with chroma at full resolution.
    p.cfColorFormat = gray ? Y_ONLY : FFormat == TWICPixelFormat::CMYK32 ? CMYK : YUV_444;
    p.bdBitDepth = BD_LONG;
    p.bfBitstreamFormat = FFrequency ? FREQUENCY : SPATIAL;
    p.bProgressiveMode = TRUE;
    p.olOverlap = OL_ONE;
    p.cNumOfSliceMinus1H = FSlicesH;
    p.cNumOfSliceMinus1V = FSlicesV;
    p.sbSubband = SB_ALL;
    p.uAlphaMode = 0;
    // Lossless wins over whatever quality was set.
    p.uiDefaultQPIndex = FLossless ? 1 : QuantiserOf(FQuality);
    p.uiDefaultQPIndexAlpha = 1;
    DESCRIPTIVEMETADATA meta;
    std::memset(&meta, 0, sizeof meta);
    if (!FMeta.Make.empty()) {
      meta.pvarCameraMake.vt = DPKVT_LPSTR;
      // The library gets pointers into FMeta's strings, not copies, so FMeta must stay unchanged
      // until the calls below are done.
      meta.pvarCameraMake.VT.pszVal = FMeta.Make.data();
    }
    if (!FMeta.Model.empty()) {
      meta.pvarCameraModel.vt = DPKVT_LPSTR;
      meta.pvarCameraModel.VT.pszVal = FMeta.Model.data();
    }
    // The first step that fails skips the rest, and Release still runs. The container starts at
    // the stream's position at this moment, which the new record takes as its zero. WmpPixelFormat
    // cannot give null here: SetPixelFormat lets through only formats that are in its table.
    bool ok = encoder->Initialize(encoder, CreateWmpStream(*FStream), &p, sizeof p) >= 0 &&
              encoder->SetPixelFormat(encoder, *WmpPixelFormat(FFormat)) >= 0 &&
              encoder->SetSize(encoder, static_cast<I32>(FWidth), static_cast<I32>(FHeight)) >= 0 &&
              encoder->SetResolution(encoder, static_cast<Float>(FDpiX), static_cast<Float>(FDpiY)) >= 0 &&
              encoder->SetDescriptiveMetadata(encoder, &meta) >= 0 &&
              encoder->WritePixels(encoder, FHeight, FPixels.data(), static_cast<U32>(RowBytes())) >= 0;
    // Releasing the encoder closes its stream record, never our stream.
    encoder->Release(&encoder);
    FPixels.clear();
    return ok;
  }

private:
  // Rounds up to whole bytes: at 1 bit per pixel a width of 10 takes (10 + 7) / 8 = 2 bytes.
  // Before SetSize the result is 0, which WritePixels refuses.
  uint64_t RowBytes() const { return (uint64_t(FWidth) * WICBitsPerPixel(FFormat) + 7) / 8; }

  TStream* FStream;
  double FQuality = 0.9;  // the encoder's own default
  bool FLossless = false;
  uint32_t FSlicesH = 0, FSlicesV = 0;
  bool FFrequency = true;
  uint32_t FWidth = 0, FHeight = 0;
  double FDpiX = 96, FDpiY = 96;
  TWICPixelFormat FFormat = TWICPixelFormat::BGR24;
  TWmpMetadataWriter FMeta;
  std::vector<uint8_t> FPixels;
  uint64_t FRows = 0;
};

// Hands the stream to its single frame; the encoding itself happens in that frame's Commit, so
// Commit here only tells whether a stream was set.
class TWmpEncoder : public TWICBitmapEncoder {
public:
  bool Initialize(TWICStreamAdapter* Stream) override {
    if (!Stream) return false;
    // Only the address is kept: the stream must outlive this encoder and its frame.
    FStream = &Stream->Stream();
    return true;
  }
  bool CreateNewFrame(std::unique_ptr<TWICBitmapFrameEncode>& Frame,
                      std::unique_ptr<TWICPropertyBag>& Options) override {
    // The container holds one image.
    if (!FStream || FFrames > 0) return false;
    // Counted at creation, so a frame dropped without Commit still uses up the only one.
    ++FFrames;
    Frame = std::make_unique<TWmpFrameEncode>(FStream);
    Options = std::make_unique<TWICPropertyBag>();
    return true;
  }
  bool Commit() override { return FStream != nullptr; }

private:
  TStream* FStream = nullptr;
  int32_t FFrames = 0;
};

}  // namespace

std::unique_ptr<TWICBitmapEncoder> CreateWmpEncoder() { return std::make_unique<TWmpEncoder>(); }

}  // namespace platform::wic_detail
