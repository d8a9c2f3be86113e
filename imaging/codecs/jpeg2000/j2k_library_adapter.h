// The JPEG 2000 library as the codec sees it: a format table ("jp2", "jpc"), streams over
// our own byte streams, decoding with format detection, images built component by
// component, component access without copying, and encoding driven by an options text.
// Underneath is OpenJPEG 2; nothing outside this pair includes its header.
#pragma once

#include <cstdint>

#include "platform/rtl/stream.h"

namespace imaging {

struct TJ2KStream;
struct TJ2KImage;

// Colour spaces of an image.
constexpr int32_t kJ2KColorUnknown = 0;
constexpr int32_t kJ2KColorGray = 1;
constexpr int32_t kJ2KColorRGB = 2;
constexpr int32_t kJ2KColorYCbCr = 3;
// Component types: colour channel n has type n, opacity this one.
constexpr int32_t kJ2KTypeOpacity = 0x8000;

struct TJ2KCmptParams {
  int32_t Left = 0;  // origin on the image grid
  int32_t Top = 0;
  int32_t HStep = 1;  // sample spacing on the image grid
  int32_t VStep = 1;
  int32_t Width = 0;  // in samples
  int32_t Height = 0;
  int32_t Precision = 8;
  bool Signed = false;
};

// Samples of one component, row after row, owned by the image (valid while it lives).
struct TJ2KMatrix {
  const int32_t* Data = nullptr;
  int32_t Rows = 0;
  int32_t Cols = 0;
  int32_t Get(int32_t Row, int32_t Col) const { return Data[int64_t(Row) * Cols + Col]; }
};

// Library start-up: registers "jp2" (0) and "jpc" (1). Clearing empties the table.
void J2KInit();
void J2KClearFormats();
int32_t J2KFormatCount();
// -1 for an unknown name; nil for an unknown number.
int32_t J2KFormatLookup(const char* Name);
const char* J2KFormatName(int32_t Format);

// The stream's runtime calls on our byte streams: counts as the stream gives them; seek
// whence 0, 1, 2 from the start, the position, the end, -1 for any other; close releases
// nothing of the caller's.
int64_t IEJ2KFileRead(platform::TStream* Handle, void* Buffer, int64_t Count);
int64_t IEJ2KFileWrite(platform::TStream* Handle, const void* Buffer, int64_t Count);
int64_t IEJ2KFileSeek(platform::TStream* Handle, int64_t Offset, int32_t Whence);
int32_t IEJ2KFileClose(platform::TStream* Handle);

// Mode "rb" reads from the stream's position, "w+b" writes there. The caller's stream is
// never closed or freed.
TJ2KStream* J2KStreamOpen(platform::TStream& Stream, const char* Mode);
// A reader's data end Length bytes after the position it was opened at: the library reads
// nothing past them, as if the stream ended there.
void J2KStreamSetLength(TJ2KStream* S, int64_t Length);
bool J2KStreamFlush(TJ2KStream* S);
void J2KStreamClose(TJ2KStream* S);

// Asked with the bytes the library would allocate for the samples a header declares (held at
// INT64_MAX when they would not fit) and the size of its image area, before anything is
// allocated; False refuses the image.
using TJ2KAdmitFunc = bool (*)(int64_t SampleBytes, int64_t Width, int64_t Height, void* User);

// Format -1 detects "jp2" or "jpc" from the first bytes. Nil when the data cannot be
// decoded or Admit refuses it.
TJ2KImage* J2KImageDecode(TJ2KStream* S, int32_t Format, const char* Options, TJ2KAdmitFunc Admit = nullptr,
                          void* AdmitUser = nullptr);
// Options: "rate=R" (R >= 1 lossless with the reversible transform, else a compressed size
// of R times the raw size with the irreversible one), "prg=lrcp" or "prg=rlcp", "levels=N"
// (at most N wavelet decomposition levels) and "tile=N" (tiles of N x N). 0 on success; the
// file reaches S only whole, so a failed encode writes nothing. The library gives each tile
// an output buffer of 1.4 times its samples' precision in bits a sample and 500 bytes, and
// gives up on a tile whose code takes more (lossless coding of busy low-precision samples
// does); the image's sample rows are coded in place and must be filled again before another
// try.
int32_t J2KImageEncode(TJ2KImage* Image, TJ2KStream* S, int32_t Format, const char* Options);

TJ2KImage* J2KImageCreate(int32_t NumCmpts, const TJ2KCmptParams* Params, int32_t ColorSpace);
TJ2KImage* J2KImageCreate0();
bool J2KImageAddCmpt(TJ2KImage* Image, int32_t Index, const TJ2KCmptParams& Params);
void J2KImageDestroy(TJ2KImage* Image);

int32_t J2KImageWidth(const TJ2KImage* Image);
int32_t J2KImageHeight(const TJ2KImage* Image);
int32_t J2KImageColorSpace(const TJ2KImage* Image);
void J2KImageSetColorSpace(TJ2KImage* Image, int32_t ColorSpace);
int32_t J2KImageNumCmpts(const TJ2KImage* Image);
TJ2KCmptParams J2KImageCmpt(const TJ2KImage* Image, int32_t Cmpt);
int32_t J2KImageCmptType(const TJ2KImage* Image, int32_t Cmpt);
void J2KImageSetCmptType(TJ2KImage* Image, int32_t Cmpt, int32_t Type);
// The first component of the type, or -1.
int32_t J2KImageGetCmptByType(const TJ2KImage* Image, int32_t Type);
// The whole component, without copying.
TJ2KMatrix J2KImageReadCmpt(const TJ2KImage* Image, int32_t Cmpt);
void J2KImageWriteCmptSample(TJ2KImage* Image, int32_t Cmpt, int32_t X, int32_t Y, int32_t Value);
// The row of samples Y of a component, for writers that fill whole rows.
int32_t* J2KImageCmptRow(TJ2KImage* Image, int32_t Cmpt, int32_t Y);

}  // namespace imaging
