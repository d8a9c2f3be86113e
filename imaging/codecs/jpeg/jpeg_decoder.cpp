/*
 * Turns libjpeg's decompression calls into C++ routines that throw instead of ending the process.
 * A routine checks that decompressor and source exist, makes the library call in a small setjmp
 * frame, and throws from its own frame when that reports failure. Creation has to come before the
 * source is attached, because jpeg_create_decompress zeroes the struct apart from err and
 * client_data; header, start, rows and finish follow. Info points at the error manager and source
 * that the same object owns.
 */
#include "imaging/codecs/jpeg/jpeg_decoder.h"

#include <cstring>

extern "C" {
#include <jerror.h>
}
#include <memory>

#include "imaging/codecs/jpeg/jpeg_codec.h"
#include "imaging/codecs/jpeg/jpeg_managers.h"

namespace imaging {

struct TIEJpegDecompressor {
  jpeg_decompress_struct Info;
  std::unique_ptr<TJpegErrorMgr> Err;
  std::unique_ptr<TJpegSource> Source;
  TIEJpegFillInputBuffer Fill = nullptr;
  void* FillData = nullptr;
  bool Created = false;
  bool RanDry = false;  // the refill routine ended the data
  // Kept in the object because libjpeg goes on reading through the pointer after the refill
  // routine has returned.
  JOCTET EOIMarker[2] = {0xFF, JPEG_EOI};
};

namespace {

j_common_ptr Common(TIEJpegDecompressor* D) { return reinterpret_cast<j_common_ptr>(&D->Info); }

// The caller's refill routine runs here, outside libjpeg's frames as far as C++ is concerned:
// nothing it throws may cross libjpeg, so an exception ends the data like an empty refill.
boolean CallerFill(j_decompress_ptr c) {
  auto* d = static_cast<TIEJpegDecompressor*>(c->client_data);
  bool ok = false;
  try {
    ok = d->Fill && d->Fill(d, d->FillData);
  } catch (...) {
    ok = false;
  }
  if (!ok || c->src->bytes_in_buffer == 0) {
    d->RanDry = true;
    c->src->next_input_byte = d->EOIMarker;
    c->src->bytes_in_buffer = 2;
  }
  return TRUE;
}

void RequireErr(TIEJpegDecompressor* D) {
  if (!D->Err) IEJpegNewErrorManager(D);
}

// The setjmp frames: only the library call, no object with a destructor.
bool SafeHeader(j_decompress_ptr c, boolean Require, int& Result) {
  if (setjmp(ErrOf(reinterpret_cast<j_common_ptr>(c))->Jump)) return false;
  Result = jpeg_read_header(c, Require);
  return true;
}
bool SafeAlloc(j_decompress_ptr c, int Pool, JDIMENSION Samples, JDIMENSION Rows, JSAMPARRAY& Out) {
  if (setjmp(ErrOf(reinterpret_cast<j_common_ptr>(c))->Jump)) return false;
  Out = c->mem->alloc_sarray(reinterpret_cast<j_common_ptr>(c), Pool, Samples, Rows);
  return true;
}
bool SafeCalcOutput(j_decompress_ptr c) {
  if (setjmp(ErrOf(reinterpret_cast<j_common_ptr>(c))->Jump)) return false;
  jpeg_calc_output_dimensions(c);
  return true;
}
bool SafeRead(j_decompress_ptr c, JSAMPARRAY Rows, JDIMENSION Max, JDIMENSION& Got) {
  if (setjmp(ErrOf(reinterpret_cast<j_common_ptr>(c))->Jump)) return false;
  Got = jpeg_read_scanlines(c, Rows, Max);
  return true;
}

// Can return although Ok is False: RaiseJpegError lets JERR_TOO_LITTLE_DATA pass, so the code
// after Check still runs in that case.
void Check(TIEJpegDecompressor* D, bool Ok) {
  if (!Ok) RaiseJpegError(Common(D));
}

// A call before the decompressor exists is the library's state error.
void RequireCreated(TIEJpegDecompressor* D) {
  if (!D->Created || !D->Info.src) throw EIEJpegException(IEJpegMessageText(JERR_BAD_STATE));
}

}  // namespace

TIEJpegDecompressor* IEJpegNewDecompress() {
  auto* d = new TIEJpegDecompressor;
  // Info has no initialisers: the null src that RequireCreated tests and the zero sizes the
  // getters give before creation come from here.
  std::memset(&d->Info, 0, sizeof d->Info);
  d->Info.client_data = d;  // kept by the library's creation
  return d;
}

void IEJpegFreeDecompress(TIEJpegDecompressor* D) {
  if (!D) return;
  IEJpegDestroyDecompress(D);
  delete D;
}

// A second call frees the previous manager together with its DataEndedEarly flag, so ask
// IEJpegDataEndedEarly first.
void IEJpegNewErrorManager(TIEJpegDecompressor* D) {
  D->Err = std::make_unique<TJpegErrorMgr>();
  InitErrorMgr(*D->Err, nullptr);
  D->Info.err = &D->Err->pub;
}

void IEJpegFreeErrorManager(TIEJpegDecompressor* D) {
  if (D->Created) return;  // the decompressor still reports through it
  D->Info.err = nullptr;
  D->Err.reset();
}

void IEJpegCreateDecompress(TIEJpegDecompressor* D) {
  RequireErr(D);
  Check(D, SafeCreateDecompress(&D->Info));
  // Set only after success: when creation throws, IEJpegDestroyDecompress stays a no-op for this
  // object.
  D->Created = true;
}

void IEJpegDestroyDecompress(TIEJpegDecompressor* D) {
  if (!D->Created) return;
  jpeg_destroy_decompress(&D->Info);
  D->Created = false;
}

// Replaces an existing source, and with it a refill routine set earlier: SrcFill is installed
// again and reads the stream.
void IEJpegStreamSource(TIEJpegDecompressor* D, platform::TStream& Stream) {
  D->Source = std::make_unique<TJpegSource>();
  InitJpegSource(*D->Source, &Stream, nullptr);
  D->Info.src = &D->Source->pub;
}

void IEJpegSetFillInputBuffer(TIEJpegDecompressor* D, TIEJpegFillInputBuffer Fill, void* UserData) {
  if (!D->Source) {
    D->Source = std::make_unique<TJpegSource>();
    InitJpegSource(*D->Source, nullptr, nullptr);
    D->Info.src = &D->Source->pub;
  }
  D->Fill = Fill;
  D->FillData = UserData;
  D->Source->pub.fill_input_buffer = CallerFill;
}

// The bytes are borrowed, so they must stay valid until the next refill. Called before the header
// is read, it preloads the first bytes, since SrcInit leaves the buffer fields alone.
void IEJpegSetSourceBuffer(TIEJpegDecompressor* D, const uint8_t* Data, size_t Count) {
  if (!D->Info.src) return;
  D->Info.src->next_input_byte = Data;
  D->Info.src->bytes_in_buffer = Data ? Count : 0;
}

int32_t IEJpegReadHeader(TIEJpegDecompressor* D, bool RequireImage) {
  int result = 0;
  RequireCreated(D);
  Check(D, SafeHeader(&D->Info, RequireImage ? TRUE : FALSE, result));
  return result;
}

void IEJpegCalcOutputDimensions(TIEJpegDecompressor* D) {
  RequireCreated(D);
  Check(D, SafeCalcOutput(&D->Info));
}

void IEJpegStartDecompress(TIEJpegDecompressor* D) {
  RequireCreated(D);
  Check(D, SafeStartDecompress(&D->Info));
}

int32_t IEJpegGetOutputWidth(const TIEJpegDecompressor* D) { return int32_t(D->Info.output_width); }
int32_t IEJpegGetOutputHeight(const TIEJpegDecompressor* D) { return int32_t(D->Info.output_height); }
int32_t IEJpegGetOutputComponents(const TIEJpegDecompressor* D) { return D->Info.output_components; }
int32_t IEJpegGetOutputScanline(const TIEJpegDecompressor* D) { return int32_t(D->Info.output_scanline); }

uint8_t** IEJpegAllocSampleArray(TIEJpegDecompressor* D, int32_t Pool, int32_t SamplesPerRow, int32_t Rows) {
  JSAMPARRAY out = nullptr;
  RequireCreated(D);
  // A negative count cast to the unsigned JDIMENSION would turn into a huge one: -1 becomes
  // 4294967295.
  if (SamplesPerRow <= 0 || Rows <= 0) return nullptr;
  Check(D, SafeAlloc(&D->Info, Pool, JDIMENSION(SamplesPerRow), JDIMENSION(Rows), out));
  return out;
}

int32_t IEJpegReadScanlines(TIEJpegDecompressor* D, uint8_t** Rows, int32_t MaxLines) {
  JDIMENSION got = 0;
  RequireCreated(D);
  if (MaxLines <= 0 || !Rows) return 0;
  Check(D, SafeRead(&D->Info, Rows, JDIMENSION(MaxLines), got));
  return int32_t(got);
}

// Stopping before the last row makes jpeg_finish_decompress raise JERR_TOO_LITTLE_DATA, which
// Check lets pass, so a partial read can end here without an exception.
void IEJpegFinishDecompress(TIEJpegDecompressor* D) {
  RequireCreated(D);
  Check(D, SafeFinishDecompress(&D->Info));
}

bool IEJpegDataEndedEarly(const TIEJpegDecompressor* D) {
  if (D->RanDry || (D->Err && D->Err->DataEndedEarly)) return true;
  // A progressive frame whose scans stopped short leaves coefficient bits unrefined.
  const jpeg_decompress_struct& c = D->Info;
  // coef_bits lies in the image pool that jpeg_finish_decompress releases, so ask before
  // finishing.
  if (!D->Created || !c.progressive_mode || !c.coef_bits) return false;
  // An entry is -1 for a coefficient not yet sent, 0 at full precision, and otherwise the number
  // of low bits still missing, so a single 1 left in one component is enough for True.
  for (int ci = 0; ci < c.num_components; ++ci)
    for (int k = 0; k < DCTSIZE2; ++k)
      if (c.coef_bits[ci][k] != 0) return true;
  return false;
}

}  // namespace imaging
