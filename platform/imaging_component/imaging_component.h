// The platform imaging component: a factory that makes decoders, encoders and format
// converters for the containers it knows, over the program's streams. Callers written for the
// desktop create the factory once per reader or writer, inside an OLE initialisation of their
// thread. The one container known here is HD Photo. A test switch makes the component missing,
// so that callers' paths for a machine without it can be run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/stream.h"

namespace platform {

// Per-thread OLE initialisation, counted: true when this call initialised (or re-entered) it.
bool OleInitialize();
void OleUninitialize();
// How many initialisations are open on this thread.
int32_t OleInitCount();

// Decoder classes and container formats.
enum class TWICCodec { None, Wmp };

// Pixel formats, named as the component names them; Other stands for any format the callers
// do not map.
enum class TWICPixelFormat {
  Other,
  Indexed1,
  Indexed8,
  BlackWhite,
  Gray8,
  Gray16,
  BGR24,
  RGB24,
  RGB48,
  CMYK32,
  BGRA32,
  BGR555,    // blue in bits 0-4, green 5-9, red 10-14
  BGR565,    // blue in bits 0-4, green 5-10, red 11-15
  RGBA64,    // 16-bit red, green, blue, alpha
  CMYKA40,   // 8-bit cyan, magenta, yellow, black, alpha
  // The high-range formats. Samples run red, green, blue (then alpha or an unused one); fixed
  // point is signed with 13 fraction bits in 16 bits and 24 in 32; half and float are IEEE
  // numbers; all three hold linear light, 1.0 the white of sRGB.
  BGRX32,          // 8-bit blue, green, red, unused
  PBGRA32,        // 8-bit blue, green, red premultiplied by alpha, alpha
  PRGBA64,        // 16-bit red, green, blue premultiplied by alpha, alpha
  Gray16Fixed,
  Gray16Half,
  Gray32Fixed,
  Gray32Float,
  RGB48Fixed,
  RGB48Half,
  RGB64Fixed,     // with an unused fourth sample
  RGB64Half,      // with an unused fourth sample
  RGB96Fixed,
  RGB96Float,
  RGB128Fixed,    // with an unused fourth sample
  RGB128Float,    // with an unused fourth sample
  RGBA64Fixed,
  RGBA64Half,
  RGBA128Fixed,
  RGBA128Float,
  PRGBA128Float,  // colours premultiplied by alpha
  RGBE32,         // 8-bit mantissas of red, green, blue and their shared exponent
  BGR101010,      // 10-bit samples in a 32-bit word: blue in bits 0-9, green 10-19, red 20-29
  CMYK64,         // 16-bit cyan, magenta, yellow, black
  CMYKA80         // 16-bit cyan, magenta, yellow, black, alpha
};
// Bits per pixel of a format (0 for Other).
uint32_t WICBitsPerPixel(TWICPixelFormat Format);

struct TWICRect {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Width = 0;
  int32_t Height = 0;
};

// The stream interface over one of the program's streams. It never frees the stream; positions
// are the stream's own.
class TWICStreamAdapter {
public:
  explicit TWICStreamAdapter(TStream& Stream) : FStream(Stream) {}
  TStream& Stream() const { return FStream; }

private:
  TStream& FStream;
};

// A source of pixels: a frame, its thumbnail or a converter.
class TWICBitmapSource {
public:
  virtual ~TWICBitmapSource() = default;
  virtual TWICPixelFormat GetPixelFormat() = 0;
  virtual void GetSize(uint32_t& Width, uint32_t& Height) = 0;
  // Copies the rectangle's rows in the source's format; Stride bytes apart, BufferSize bytes in
  // all. False when the rectangle, the stride or the buffer does not fit, or decoding failed.
  virtual bool CopyPixels(const TWICRect& Rect, uint32_t Stride, uint32_t BufferSize, uint8_t* Buffer) = 0;
};

// Answers queries on a frame's metadata: "/ifd/{ushort=271}" (make) and "/ifd/{ushort=272}"
// (model) hold text.
class TWICMetadataQueryReader {
public:
  virtual ~TWICMetadataQueryReader() = default;
  // False when the frame has no such value.
  virtual bool GetMetadataByName(const std::string& Name, std::string& Value) = 0;
};

class TWICBitmapFrameDecode : public TWICBitmapSource {
public:
  virtual void GetResolution(double& DpiX, double& DpiY) = 0;
  // Null when the frame has no thumbnail.
  virtual std::unique_ptr<TWICBitmapSource> GetThumbnail() = 0;
  virtual std::unique_ptr<TWICMetadataQueryReader> GetMetadataQueryReader() = 0;
};

class TWICBitmapDecoder {
public:
  virtual ~TWICBitmapDecoder() = default;
  virtual uint32_t GetFrameCount() = 0;
  // Null for an index out of range. The frame reads from the decoder's stream and must not
  // outlive the decoder.
  virtual std::unique_ptr<TWICBitmapFrameDecode> GetFrame(uint32_t Index) = 0;
};

class TWICFormatConverter : public TWICBitmapSource {
public:
  // Converts Source (which must outlive the converter) to Target. False when the component
  // has no such conversion. Dithering, palettes and alpha thresholds are not offered: none of
  // the conversions needs them.
  virtual bool Initialize(TWICBitmapSource* Source, TWICPixelFormat Target) = 0;
};

// A value of the option bag, of one of the variant types the encoder reads.
struct TWICVariant {
  enum TType { vtR4, vtBool, vtUI1, vtUI2 } Type = vtR4;
  double Value = 0;
};

// The encoder options a frame takes: "ImageQuality" (0..1), "Lossless", "HorizontalTileSlices",
// "VerticalTileSlices", "FrequencyOrder" and "TiffCompressionMethod"; other names are ignored.
class TWICPropertyBag {
public:
  void Write(const std::string& Name, const TWICVariant& Value);
  // False when the option was never written.
  bool Read(const std::string& Name, TWICVariant& Value) const;

private:
  std::vector<std::pair<std::string, TWICVariant>> FValues;
};

// Sets metadata of the frame being encoded: "/ifd/{ushort=271}" and "/ifd/{ushort=272}".
class TWICMetadataQueryWriter {
public:
  virtual ~TWICMetadataQueryWriter() = default;
  virtual bool SetMetadataByName(const std::string& Name, const std::string& Value) = 0;
};

class TWICBitmapFrameEncode {
public:
  virtual ~TWICBitmapFrameEncode() = default;
  virtual bool Initialize(const TWICPropertyBag* Options) = 0;
  virtual bool SetSize(uint32_t Width, uint32_t Height) = 0;
  virtual bool SetResolution(double DpiX, double DpiY) = 0;
  // Format is set to the format the encoder will take (it may differ from the one asked).
  virtual bool SetPixelFormat(TWICPixelFormat& Format) = 0;
  virtual TWICMetadataQueryWriter* GetMetadataQueryWriter() = 0;
  // Lines rows from the next one down, Stride bytes apart.
  virtual bool WritePixels(uint32_t Lines, uint32_t Stride, uint32_t BufferSize, const uint8_t* Pixels) = 0;
  // Encodes the frame into the encoder's stream; false when rows are missing or encoding failed.
  virtual bool Commit() = 0;
};

class TWICBitmapEncoder {
public:
  virtual ~TWICBitmapEncoder() = default;
  // The adapter must outlive the encoder.
  virtual bool Initialize(TWICStreamAdapter* Stream) = 0;
  // A frame encoder and the option bag it is to be initialised with; the frame must not
  // outlive the encoder.
  virtual bool CreateNewFrame(std::unique_ptr<TWICBitmapFrameEncode>& Frame, std::unique_ptr<TWICPropertyBag>& Options) = 0;
  virtual bool Commit() = 0;
};

class TWICImagingFactory {
public:
  // Null when the container is not known or the stream holds no such file. The adapter must
  // outlive the decoder.
  std::unique_ptr<TWICBitmapDecoder> CreateDecoderFromStream(TWICStreamAdapter* Stream, TWICCodec DecoderClass);
  std::unique_ptr<TWICBitmapEncoder> CreateEncoder(TWICCodec Container);
  std::unique_ptr<TWICFormatConverter> CreateFormatConverter();
};

// The factory, or null while the component is switched off. Counts the calls that made one.
std::unique_ptr<TWICImagingFactory> CreateImagingFactory();
int64_t ImagingFactoryCreations();

// Test switch: with false, CreateImagingFactory makes nothing.
void SetImagingComponentPresent(bool Present);
bool ImagingComponentPresent();

}  // namespace platform
