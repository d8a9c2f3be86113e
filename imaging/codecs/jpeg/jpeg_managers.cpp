/*
 * Gives libjpeg its error and input callbacks, and the frames that catch its fatal errors.
 * ErrorExit long-jumps into the Safe frame armed last, which returns False, and the caller of that
 * frame then uses RaiseJpegError to throw outside the library. On the input side, SrcFill turns a
 * stream's end or failure into an end-of-image marker, so the decoder does not wait for more. Both
 * managers keep pub as their first member, since the callbacks cast libjpeg's pointer back to the
 * whole struct.
 */
#include "imaging/codecs/jpeg/jpeg_managers.h"

#include <algorithm>
#include <string>

extern "C" {
#include <jerror.h>
}

#include "imaging/codecs/jpeg/jpeg_codec.h"

namespace imaging {

namespace {

void ErrorExit(j_common_ptr c) {
  TJpegErrorMgr* e = ErrOf(c);
  if (e->Aborting) *e->Aborting = true;
  std::longjmp(e->Jump, 1);
}
void EmitMessage(j_common_ptr c, int Level) {
  if (Level == -1) {
    ++c->err->num_warnings;
    ErrOf(c)->LastWarning = c->err->msg_code;
    // Kept apart from LastWarning, which a later warning overwrites.
    if (c->err->msg_code == JWRN_HIT_MARKER) ErrOf(c)->DataEndedEarly = true;
  }
}
void OutputMessage(j_common_ptr) {}
void FormatMessage(j_common_ptr, char* Buffer) { Buffer[0] = 0; }
void ResetErrorMgr(j_common_ptr c) {
  c->err->num_warnings = 0;
  c->err->msg_code = 0;
}

}  // namespace

void InitErrorMgr(TJpegErrorMgr& E, std::atomic<bool>* Aborting) {
  // Has to run first: it fills in the default routines, and run later would put back the
  // error_exit that ends the process.
  jpeg_std_error(&E.pub);
  E.pub.error_exit = ErrorExit;
  E.pub.emit_message = EmitMessage;
  E.pub.output_message = OutputMessage;
  E.pub.format_message = FormatMessage;
  E.pub.reset_error_mgr = ResetErrorMgr;
  E.Aborting = Aborting;
}

void RaiseJpegError(j_common_ptr c) {
  const int32_t code = c->err->msg_code;
  if (code == JERR_TOO_LITTLE_DATA) return;
  throw EIEJpegException(IEJpegMessageText(code));
}

namespace {
void SrcInit(j_decompress_ptr c) { reinterpret_cast<TJpegSource*>(c->src)->StartOfFile = true; }
}  // namespace

// An empty or short stream supplies end-of-image markers, so libjpeg ends with its
// premature-end warning or error rather than waiting for data.
boolean SrcFill(j_decompress_ptr c) {
  auto* s = reinterpret_cast<TJpegSource*>(c->src);
  int64_t got = 0;
  // With Left at 70000, full reads ask for 65536, then 4464, then 0, which counts as the end.
  const int64_t want = s->Left >= 0 ? std::min<int64_t>(s->Left, kJpegBufferSize) : kJpegBufferSize;
  try {
    got = want > 0 ? s->Stream->Read(s->Buffer, want) : 0;
  } catch (...) {
    got = 0;
  }
  if (got > 0 && s->Left >= 0) s->Left -= got;
  if (got <= 0) {
    // Only when the first fill brings nothing; a stream that ends later just sets Truncated.
    if (s->StartOfFile && s->Aborting) *s->Aborting = true;
    s->Truncated = true;
    s->Buffer[0] = 0xFF;
    s->Buffer[1] = JPEG_EOI;
    got = 2;
  }
  s->pub.next_input_byte = s->Buffer;
  s->pub.bytes_in_buffer = static_cast<size_t>(got);
  s->StartOfFile = false;
  return TRUE;
}

namespace {

// Refills through the installed routine, which a caller of the decoder interface may replace.
void SrcSkip(j_decompress_ptr c, long Count) {
  if (Count <= 0) return;
  auto* s = reinterpret_cast<TJpegSource*>(c->src);
  size_t n = static_cast<size_t>(Count);
  while (n > s->pub.bytes_in_buffer) {
    n -= s->pub.bytes_in_buffer;
    if (!s->pub.fill_input_buffer(c) || s->pub.bytes_in_buffer == 0) return;
  }
  // The loop leaves n within the buffer, so the subtraction cannot underflow: skipping 1000 with
  // 300 buffered refills, then steps over the other 700.
  s->pub.next_input_byte += n;
  s->pub.bytes_in_buffer -= n;
}
void SrcTerm(j_decompress_ptr) {}

}  // namespace

// Left, StartOfFile and Truncated are not touched, so a reused S keeps its old values. Zero
// buffered bytes make libjpeg call the refill routine first.
void InitJpegSource(TJpegSource& S, platform::TStream* Stream, std::atomic<bool>* Aborting) {
  S.pub.init_source = SrcInit;
  S.pub.fill_input_buffer = SrcFill;
  S.pub.skip_input_data = SrcSkip;
  S.pub.resync_to_restart = jpeg_resync_to_restart;
  S.pub.term_source = SrcTerm;
  S.pub.next_input_byte = nullptr;
  S.pub.bytes_in_buffer = 0;
  S.Stream = Stream;
  S.Aborting = Aborting;
}

bool SafeCreateDecompress(j_decompress_ptr c) {
  if (setjmp(ErrOf(reinterpret_cast<j_common_ptr>(c))->Jump)) return false;
  jpeg_create_decompress(c);
  return true;
}

bool SafeStartDecompress(j_decompress_ptr c) {
  if (setjmp(ErrOf(reinterpret_cast<j_common_ptr>(c))->Jump)) return false;
  jpeg_start_decompress(c);
  return true;
}

bool SafeFinishDecompress(j_decompress_ptr c) {
  if (setjmp(ErrOf(reinterpret_cast<j_common_ptr>(c))->Jump)) return false;
  jpeg_finish_decompress(c);
  return true;
}

}  // namespace imaging
