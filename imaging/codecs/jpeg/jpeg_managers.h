// The error and source managers the JPEG reader, writer and decoder interface give libjpeg.
// Internal to the JPEG modules.
#pragma once

#include <atomic>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdint>

extern "C" {
#include <jpeglib.h>
}

#include "platform/rtl/stream.h"

namespace imaging {

constexpr size_t kJpegBufferSize = 65536;

// libjpeg reports a fatal error by calling error_exit, which must not return and must not
// unwind C++ frames: it long-jumps back into the small frame that made the library call,
// and that frame's caller raises EIEJpegException.
struct TJpegErrorMgr {
  jpeg_error_mgr pub;
  std::atomic<bool>* Aborting = nullptr;
  std::jmp_buf Jump;
  int32_t LastWarning = 0;
  // The entropy-coded data ended before the frame was complete (its rows are padded grey).
  bool DataEndedEarly = false;
};

inline TJpegErrorMgr* ErrOf(j_common_ptr c) { return reinterpret_cast<TJpegErrorMgr*>(c->err); }
void InitErrorMgr(TJpegErrorMgr& E, std::atomic<bool>* Aborting);
// The raise side of the error path; code JERR_TOO_LITTLE_DATA only sets the abort flag.
void RaiseJpegError(j_common_ptr c);

// Library calls inside their own setjmp frames (holding no object with a destructor): False when
// the library raised an error, which then long-jumped back here.
bool SafeCreateDecompress(j_decompress_ptr c);
bool SafeStartDecompress(j_decompress_ptr c);
bool SafeFinishDecompress(j_decompress_ptr c);

// Source manager over a stream. Stream errors never reach libjpeg: they read as the end.
struct TJpegSource {
  jpeg_source_mgr pub;
  platform::TStream* Stream = nullptr;
  std::atomic<bool>* Aborting = nullptr;
  bool StartOfFile = true;
  bool Truncated = false;  // input ended before the end-of-image marker
  int64_t Left = -1;       // the most still to be read from Stream; -1: up to its end
  JOCTET Buffer[kJpegBufferSize];
};
// Sets the routines and the stream.
void InitJpegSource(TJpegSource& S, platform::TStream* Stream, std::atomic<bool>* Aborting);
boolean SrcFill(j_decompress_ptr c);

}  // namespace imaging
