/*
 * Connects libpng to the program's streams and turns its jump-based errors into plain results.
 * Each wrapper arms the jump buffer, makes one call and returns true. If PNGError fires during
 * that call, control comes back through setjmp with 1 and the wrapper returns false. Reading and
 * writing treat a failing stream differently: a failed read stops the libpng call, while a failed
 * write is only recorded for the caller's loop to notice.
 */
#include "imaging/codecs/png/png_common.h"

#include <csetjmp>
#include <cstring>

#include "imaging/core/streams/ie_streams.h"

namespace imaging {

void PNGReadData(png_structp Png, png_bytep Data, size_t Length) {
  auto* io = static_cast<TPNGStreamIO*>(png_get_io_ptr(Png));
  // Faults are kept as flags and raised after the try block, so the jump never leaves a catch
  // handler halfway.
  bool ok = true, overlong = false;
  try {
    const int64_t at = io->NextChunk >= 0 ? io->Stream->Position() : -1;
    ok = io->Stream->Read(Data, static_cast<int64_t>(Length)) == static_cast<int64_t>(Length);
    if (ok && at == io->NextChunk && Length >= 8) {
      const int64_t len = png_get_uint_32(Data);
      // A chunk is 4 length, 4 type, len data and 4 CRC bytes: a 13-byte IHDR at offset 8 puts the
      // next header at 33.
      io->NextChunk = at + 12 + len;
      overlong = std::memcmp(Data + 4, "IDAT", 4) != 0 && IEStreamLeft(*io->Stream, int64_t(len) + 4) < int64_t(len) + 4;
    }
  } catch (...) {
    ok = false;
  }
  if (!ok) png_error(Png, "short read");
  if (overlong) png_error(Png, "chunk longer than the data");
}

void PNGWriteData(png_structp Png, png_bytep Data, size_t Length) {
  auto* io = static_cast<TPNGStreamIO*>(png_get_io_ptr(Png));
  bool ok = true;
  try {
    ok = io->Stream->Write(Data, static_cast<int64_t>(Length)) == static_cast<int64_t>(Length);
  } catch (...) {
    ok = false;
  }
  if (!ok) {
    io->WriteShort = true;
    if (io->Aborting) *io->Aborting = true;
  }
}

// Must still be registered: given a null flush, libpng uses its default, which takes the I/O
// pointer for a FILE.
void PNGFlushData(png_structp) {}

void PNGError(png_structp Png, png_const_charp) { png_longjmp(Png, 1); }

void PNGWarning(png_structp, png_const_charp) {}

bool PNGSafeReadInfo(png_structp Png, png_infop Info) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_read_info(Png, Info);
  return true;
}
bool PNGSafeReadUpdateInfo(png_structp Png, png_infop Info) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_read_update_info(Png, Info);
  return true;
}
// Row may be null when a transform consumes the pixels; for interlaced images it must keep what
// earlier passes stored.
bool PNGSafeReadRow(png_structp Png, png_bytep Row) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_read_row(Png, Row, nullptr);
  return true;
}
bool PNGSafeReadEnd(png_structp Png, png_infop Info) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_read_end(Png, Info);
  return true;
}
bool PNGSafeWriteInfo(png_structp Png, png_infop Info) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_write_info(Png, Info);
  return true;
}
bool PNGSafeWriteRow(png_structp Png, png_bytep Row) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_write_row(Png, Row);
  return true;
}
bool PNGSafeWriteEnd(png_structp Png, png_infop Info) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_write_end(Png, Info);
  return true;
}
bool PNGSafeSetIHDR(png_structp Png, png_infop Info, uint32_t Width, uint32_t Height, int BitDepth, int ColorType,
                    int Interlace) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_set_IHDR(Png, Info, Width, Height, BitDepth, ColorType, Interlace, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  return true;
}
bool PNGSafeSetPLTE(png_structp Png, png_infop Info, png_const_colorp Palette, int Count) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_set_PLTE(Png, Info, Palette, Count);
  return true;
}
bool PNGSafeSetText(png_structp Png, png_infop Info, png_const_textp Text, int Count) {
  if (setjmp(png_jmpbuf(Png))) return false;
  png_set_text(Png, Info, Text, Count);
  return true;
}

}  // namespace imaging
