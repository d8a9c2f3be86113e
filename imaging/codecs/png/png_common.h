// libpng glue shared by the PNG reader and writer. libpng reports errors by calling our
// error callback, which longjmps back to the tiny frame that made the libpng call: no C++
// exception ever unwinds through libpng, and the frames hold no object with a destructor.
#pragma once

#include <png.h>

#include <atomic>
#include <cstdint>

#include "platform/rtl/stream.h"

namespace imaging {

// The I/O pointer handed to libpng's read and write callbacks.
struct TPNGStreamIO {
  platform::TStream* Stream = nullptr;
  std::atomic<bool>* Aborting = nullptr;
  bool WriteShort = false;
  // Reading: the stream offset of the next chunk header (-1: not followed). libpng commits
  // and clears a buffer of an ancillary chunk's declared size before reading its data, so a
  // chunk longer than what is left of the stream is refused at its header; image data is
  // read as rows decode and is left alone, so that a cut file keeps the rows it holds.
  int64_t NextChunk = -1;
};

// Callbacks: the read callback and both error callbacks end in png_longjmp; warnings are
// dropped; a short write sets the abort flag and libpng goes on.
void PNGReadData(png_structp Png, png_bytep Data, size_t Length);
void PNGWriteData(png_structp Png, png_bytep Data, size_t Length);
void PNGFlushData(png_structp Png);
[[noreturn]] void PNGError(png_structp Png, png_const_charp Message);
void PNGWarning(png_structp Png, png_const_charp Message);

// Each runs one libpng call inside its own setjmp frame; False when libpng failed.
bool PNGSafeReadInfo(png_structp Png, png_infop Info);
bool PNGSafeReadUpdateInfo(png_structp Png, png_infop Info);
bool PNGSafeReadRow(png_structp Png, png_bytep Row);
bool PNGSafeReadEnd(png_structp Png, png_infop Info);
bool PNGSafeWriteInfo(png_structp Png, png_infop Info);
bool PNGSafeWriteRow(png_structp Png, png_bytep Row);
bool PNGSafeWriteEnd(png_structp Png, png_infop Info);
// Settings calls may also raise libpng errors (bad IHDR values, palette sizes...).
bool PNGSafeSetIHDR(png_structp Png, png_infop Info, uint32_t Width, uint32_t Height, int BitDepth, int ColorType,
                    int Interlace);
bool PNGSafeSetPLTE(png_structp Png, png_infop Info, png_const_colorp Palette, int Count);
bool PNGSafeSetText(png_structp Png, png_infop Info, png_const_textp Text, int Count);

}  // namespace imaging
