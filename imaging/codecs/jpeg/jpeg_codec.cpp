#include "imaging/codecs/jpeg/jpeg_codec.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/codecs/jpeg/jpeg_managers.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/codecs/ie_writer_guard.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_memory.h"
#include "imaging/core/ie_progress_guard.h"
#include "imaging/core/services/ie_display_values.h"
#include "imaging/metadata/color_hook.h"
#include "imaging/metadata/exif.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/metadata/ie_params_metadata.h"
#include "imaging/processing/ie_drawing_routines.h"
#include "platform/rtl/numbers.h"
#include "platform/rtl/stream.h"

namespace imaging {

namespace {

// The setjmp frames: each holds only the library call, no object with a destructor.
bool SafeCreateCompress(j_compress_ptr c) {
  if (setjmp(ErrOf(reinterpret_cast<j_common_ptr>(c))->Jump)) return false;
  jpeg_create_compress(c);
  return true;
}
bool SafeReadHeader(j_decompress_ptr c, bool RequireImage) {
  if (setjmp(ErrOf(reinterpret_cast<j_common_ptr>(c))->Jump)) return false;
  for (int m = 0; m < 16; ++m) jpeg_save_markers(c, JPEG_APP0 + m, 0xFFFF);
  jpeg_save_markers(c, JPEG_COM, 0xFFFF);
  jpeg_read_header(c, RequireImage ? TRUE : FALSE);
  return true;
}
// Rows read (0 or 1), or -1 on error.
int32_t SafeReadScanline(j_decompress_ptr c, JSAMPROW Row) {
  if (setjmp(ErrOf(reinterpret_cast<j_common_ptr>(c))->Jump)) return -1;
  JSAMPROW rows[1] = {Row};
  return static_cast<int32_t>(jpeg_read_scanlines(c, rows, 1));
}
struct TCompressSettings {
  J_COLOR_SPACE InSpace;
  int InComponents;
  J_COLOR_SPACE JpegSpace;
  uint16_t DpiX, DpiY;
  J_DCT_METHOD Dct;
  bool Optimal;
  int Smooth;
  int Quality;
  int HSamp, VSamp;  // first component, YCbCr only
  bool Progressive;
};
bool SafeSetupCompress(j_compress_ptr c, const TCompressSettings* S) {
  if (setjmp(ErrOf(reinterpret_cast<j_common_ptr>(c))->Jump)) return false;
  c->in_color_space = S->InSpace;
  c->input_components = S->InComponents;
  jpeg_set_defaults(c);
  jpeg_set_colorspace(c, S->JpegSpace);
  c->density_unit = 1;
  c->X_density = S->DpiX;
  c->Y_density = S->DpiY;
  c->dct_method = S->Dct;
  c->optimize_coding = S->Optimal ? TRUE : FALSE;
  c->smoothing_factor = S->Smooth;
  jpeg_set_quality(c, S->Quality, TRUE);
  if (S->JpegSpace == JCS_YCbCr) {
    c->comp_info[0].h_samp_factor = S->HSamp;
    c->comp_info[0].v_samp_factor = S->VSamp;
  }
  if (S->Progressive) jpeg_simple_progression(c);
  jpeg_start_compress(c, TRUE);
  return true;
}
bool SafeWriteMarker(j_compress_ptr c, int Type, const JOCTET* Data, unsigned int Length) {
  if (setjmp(ErrOf(reinterpret_cast<j_common_ptr>(c))->Jump)) return false;
  jpeg_write_marker(c, Type, Data, Length);
  return true;
}
bool SafeWriteScanlines(j_compress_ptr c, JSAMPARRAY Rows, JDIMENSION Count) {
  if (setjmp(ErrOf(reinterpret_cast<j_common_ptr>(c))->Jump)) return false;
  jpeg_write_scanlines(c, Rows, Count);
  return true;
}
bool SafeFinishCompress(j_compress_ptr c) {
  if (setjmp(ErrOf(reinterpret_cast<j_common_ptr>(c))->Jump)) return false;
  jpeg_finish_compress(c);
  return true;
}


// Destination manager over a stream; a short write sets the abort flag and writing goes on.
// A plain memory stream lends its own block as the library's output buffer, from the
// position to the end of its capacity, so the compressed bytes are not copied again; other
// streams get them through Write from a buffer of our own. The block is lent only while the
// library runs: before a progress event the bytes written are taken into the stream and the
// window is closed (CloseWindow), so that the handler finds a whole stream and may use it, and
// the window opens again where the stream stands after it (ReopenWindow).
struct TJpegDest {
  jpeg_destination_mgr pub;
  platform::TStream* Stream = nullptr;
  platform::TMemoryStream* InPlace = nullptr;
  size_t WindowSize = 0;  // bytes the library was given in the memory stream's block
  int64_t ClosedAt = 0, ClosedSize = 0;  // the stream's position and size when the window closed
  std::atomic<bool>* Aborting = nullptr;
  std::unique_ptr<JOCTET[]> Buffer;
};
void DestWrite(TJpegDest* d, size_t n) {
  int64_t put = 0;
  try {
    put = d->Stream->Write(d->Buffer.get(), static_cast<int64_t>(n));
  } catch (...) {
    put = 0;
  }
  if (put != static_cast<int64_t>(n) && d->Aborting) *d->Aborting = true;
}
void UseBuffer(TJpegDest* d) {
  if (!d->Buffer) d->Buffer.reset(new JOCTET[kJpegBufferSize]);
  d->pub.next_output_byte = d->Buffer.get();
  d->pub.free_in_buffer = kJpegBufferSize;
}
// The memory stream's room at its position; a stream that cannot grow is written through
// Write from then on, which reports the failure as a short write would.
void OpenWindow(TJpegDest* d) {
  int64_t room = 0;
  uint8_t* p = nullptr;
  try {
    p = d->InPlace->WriteSpace(static_cast<int64_t>(kJpegBufferSize), room);
  } catch (...) {
    p = nullptr;
  }
  if (!p || room <= 0) {
    d->InPlace = nullptr;
    return UseBuffer(d);
  }
  d->WindowSize = static_cast<size_t>(room);
  d->pub.next_output_byte = p;
  d->pub.free_in_buffer = d->WindowSize;
}
void DestInit(j_compress_ptr c) {
  auto* d = reinterpret_cast<TJpegDest*>(c->dest);
  if (d->InPlace)
    OpenWindow(d);
  else
    UseBuffer(d);
}
boolean DestEmpty(j_compress_ptr c) {
  auto* d = reinterpret_cast<TJpegDest*>(c->dest);
  if (d->InPlace) {
    d->InPlace->CommitWrite(static_cast<int64_t>(d->WindowSize));
    OpenWindow(d);
    return TRUE;
  }
  DestWrite(d, kJpegBufferSize);
  d->pub.next_output_byte = d->Buffer.get();
  d->pub.free_in_buffer = kJpegBufferSize;
  return TRUE;
}
void CloseWindow(TJpegDest* d) {
  if (!d->InPlace) return;
  d->InPlace->CommitWrite(static_cast<int64_t>(d->WindowSize - d->pub.free_in_buffer));
  d->WindowSize = 0;
  d->pub.next_output_byte = nullptr;
  d->pub.free_in_buffer = 0;
  d->ClosedAt = d->InPlace->Position();
  d->ClosedSize = d->InPlace->Size();
}
// False when the handler moved the stream's end or position (emptied it, wrote to it): the
// rest of the file has no place there, and the library must not write again.
bool ReopenWindow(TJpegDest* d) {
  if (!d->InPlace) return true;
  if (d->InPlace->Position() != d->ClosedAt || d->InPlace->Size() != d->ClosedSize) return false;
  OpenWindow(d);
  return true;
}
void DestTerm(j_compress_ptr c) {
  auto* d = reinterpret_cast<TJpegDest*>(c->dest);
  if (d->InPlace) return d->InPlace->CommitWrite(static_cast<int64_t>(d->WindowSize - d->pub.free_in_buffer));
  const size_t n = kJpegBufferSize - d->pub.free_in_buffer;
  if (n > 0) DestWrite(d, n);
}

// A progressive file that ends (with or without its end-of-image marker) before every
// coefficient got its last refinement decodes without a library warning: the coefficient
// bit table tells (-1 never sent, above 0 not refined to full precision).
bool ProgressiveIncomplete(j_decompress_ptr c) {
  if (!c->progressive_mode || !c->coef_bits) return false;
  for (int ci = 0; ci < c->num_components; ++ci)
    for (int k = 0; k < DCTSIZE2; ++k)
      if (c->coef_bits[ci][k] != 0) return true;
  return false;
}

// The most scans a valid file can have: in sequential data each component once; in progressive
// data a scan must add a bit to at least one coefficient of a component, and each of the 64
// coefficients takes at most 14 (a first scan at bit 13 and 13 refinements). Each scan is a
// pass over the whole picture's coefficients however few bytes it takes, so a file holding more
// (a scan repeated thousands of times) is refused while the library reads them.
struct TScanLimit {
  jpeg_progress_mgr pub;
  int Limit = 0;
};
void CheckScanCount(j_common_ptr C) {
  auto* d = reinterpret_cast<j_decompress_ptr>(C);
  if (d->input_scan_number > reinterpret_cast<TScanLimit*>(C->progress)->Limit) ERREXIT(C, JERR_BAD_SCAN_SCRIPT);
}
void LimitScans(j_decompress_ptr C, TScanLimit& L) {
  L.pub = {};
  L.pub.progress_monitor = CheckScanCount;
  L.Limit = std::max(1, C->num_components) * (C->progressive_mode ? DCTSIZE2 * 14 : 1);
  C->progress = &L.pub;
}

// The bytes the library keeps for the whole picture's coefficients when its data come in more
// than one scan (progressive, or components in scans of their own), two a sample of every
// block; 0 when the picture is decoded as its one scan arrives. Known once the header (up to
// the first scan) was read.
int64_t CoefficientBytes(j_decompress_ptr C) {
  if (!C->progressive_mode && C->comps_in_scan >= C->num_components) return 0;
  int64_t blocks = 0;
  for (int ci = 0; ci < C->num_components; ++ci) {
    const jpeg_component_info& k = C->comp_info[ci];
    const int64_t h = std::max(k.h_samp_factor, 1), v = std::max(k.v_samp_factor, 1);
    blocks += (int64_t(k.width_in_blocks) + h - 1) / h * h * ((int64_t(k.height_in_blocks) + v - 1) / v * v);
  }
  return blocks * DCTSIZE2 * int64_t(sizeof(JCOEF));
}

// Held to the memory budget of loads even outside a load (as the JPEG 2000 library's sample
// planes are): blocks the library allocates, which no bitmap asks for, and the pictures of
// arithmetic-coded data, which no size of file bounds. In a load the refusal is recorded.
bool BudgetTakes(int64_t Width, int64_t Height, int64_t Bytes) {
  const int64_t budget = IELoadBudgetInForce();
  if (budget > 0 && Bytes > budget) {
    IELoadBudgetAllowsBlock(Width, Height, Bytes);
    return false;
  }
  return true;
}

bool IsAborted(const TIEProgressRec& P) { return P.Aborting && P.Aborting->load(); }

// Reports rows done; False once the handler changed the picture whose rows the loop
// addresses (its size, format or memory), which stops the loop.
class TProgressCounter {
public:
  TProgressCounter(TIEProgressRec& P, int32_t Total, TIEBitmap* Picture)
      : FP(P), FTotal(Total > 0 ? Total : 1), FSized{Picture} {}
  // Whether Step(Done) calls the handler.
  bool Due(int32_t Done) const { return FP.fOnProgress.Assigned() && Percent(Done) != FLast; }
  bool Step(int32_t Done) {
    const int32_t pct = Percent(Done);
    if (pct == FLast || !FP.fOnProgress.Assigned()) return true;
    FLast = pct;
    if (!IEGuardedProgress(FSized, FP, pct)) FStopped = true;
    return !FStopped;
  }
  bool Stopped() const { return FStopped; }

private:
  int32_t Percent(int32_t Done) const { return static_cast<int32_t>(int64_t(Done) * 100 / FTotal); }
  TIEProgressRec& FP;
  int32_t FTotal;
  int32_t FLast = -1;
  TIEBitmapGuard FSized;
  bool FStopped = false;
};

J_DCT_METHOD DctOf(uint8_t M) { return M == 1 ? JDCT_IFAST : M == 2 ? JDCT_FLOAT : JDCT_ISLOW; }

struct TDecompressGuard {
  jpeg_decompress_struct* C;
  ~TDecompressGuard() { jpeg_destroy_decompress(C); }
};
struct TCompressGuard {
  jpeg_compress_struct* C;
  ~TCompressGuard() { jpeg_destroy_compress(C); }
};

}  // namespace

bool IEJpegICCFromMarkers(const TIEMarkerList& Markers, TIEICC& Profile) {
  static const char kTag[12] = "ICC_PROFILE";  // with its zero byte
  std::vector<const std::vector<uint8_t>*> chunks;
  int32_t total = 0;
  for (int32_t i = 0; i < Markers.Count(); ++i) {
    if (Markers.MarkerType(i) != 0xE2) continue;
    const std::vector<uint8_t>& d = Markers.MarkerData(i);
    if (d.size() < 12 || std::memcmp(d.data(), kTag, 12) != 0) continue;
    if (d.size() < 14) return false;
    const int32_t seq = d[12], count = d[13];
    if (count == 0 || seq == 0 || seq > count || (total != 0 && count != total)) return false;
    if (total == 0) {
      total = count;
      chunks.assign(static_cast<size_t>(count), nullptr);
    }
    if (chunks[seq - 1]) return false;
    chunks[seq - 1] = &d;
  }
  if (total == 0) return false;
  std::vector<uint8_t> raw;
  for (const auto* c : chunks) {
    if (!c) return false;
    raw.insert(raw.end(), c->begin() + 14, c->end());
  }
  if (raw.empty()) return false;
  Profile.LoadFromBuffer(raw.data(), static_cast<int64_t>(raw.size()));
  return true;
}

namespace {

// A forward byte reader over a stream with an 8 KiB buffer. A stream read forward only whose
// end is not known (a pipe) is read a byte at a time: what the buffer would take past the
// image's end belongs to what follows it.
class TByteReader {
public:
  explicit TByteReader(platform::TStream& S) : FS(S), FBlock(IEStreamEndKnown(S) ? int64_t(sizeof FBuf) : 1) {}
  bool Next(uint8_t& B) {
    if (FPos == FLen) {
      const int64_t got = FS.Read(FBuf, FBlock);
      if (got <= 0) return false;
      FPos = 0;
      FLen = size_t(got);
    }
    B = FBuf[FPos++];
    ++FConsumed;
    return true;
  }
  bool Skip(uint64_t N) {
    uint8_t b;
    while (N > 0 && FPos < FLen) --N, ++FPos, ++FConsumed;
    if (N == 0) return true;
    FS.Seek(int64_t(N - 1), platform::soCurrent);
    FConsumed += int64_t(N - 1);
    return Next(b);
  }
  bool Read(uint8_t* Out, size_t N) {
    for (size_t i = 0; i < N; ++i)
      if (!Next(Out[i])) return false;
    return true;
  }
  bool SegmentLength(uint32_t& L) {
    uint8_t h, l;
    if (!Next(h) || !Next(l)) return false;
    L = (uint32_t(h) << 8) | l;
    return L >= 2;
  }
  int64_t Consumed() const { return FConsumed; }

private:
  platform::TStream& FS;
  uint8_t FBuf[8192];
  int64_t FBlock;
  size_t FPos = 0, FLen = 0;
  int64_t FConsumed = 0;
};

}  // namespace

int64_t IEJpegStreamLength(platform::TStream& Stream) {
  const int64_t start = Stream.Position();
  TByteReader r(Stream);
  uint8_t b = 0;
  while (r.Next(b)) {
    if (b != 0xFF) continue;
    uint8_t code = 0xFF;
    // Fill bytes: any number of 0xFF before the code.
    while (code == 0xFF && r.Next(code)) {
    }
    if (code == 0xFF) break;
    if (code == 0xD9) break;
    if ((code >= 0xC0 && code <= 0xCF) || code >= 0xDA) {
      uint32_t len = 0;
      if (!r.SegmentLength(len) || !r.Skip(len - 2)) break;
    }
  }
  Stream.SetPosition(start);
  const int64_t n = IEStreamLeft(Stream, r.Consumed());
  return n;
}

bool IEJpegLoadICCFromMarkers(platform::TStream& Stream, TIOParamsVals& Params) {
  const int64_t start = Stream.Position();
  TByteReader r(Stream);
  TIEMarkerList chunks;
  int32_t seen = 0, total = -1;
  uint8_t b = 0;
  while (r.Next(b) && seen != total) {
    if (b != 0xFF) continue;
    uint8_t code = 0;
    if (!r.Next(code)) break;
    if (code <= 0xBF || (code >= 0xD0 && code <= 0xD8) || code == 0xFF) continue;
    uint32_t len = 0;
    if (code == 0xE2) {
      if (!r.SegmentLength(len)) break;
      std::vector<uint8_t> d(len - 2);
      if (!r.Read(d.data(), d.size())) break;
      if (d.size() >= 14 && std::memcmp(d.data(), "ICC_PROFILE", 12) == 0) {
        chunks.AddMarker(0xE2, d.data(), int32_t(d.size()));
        ++seen;
        total = d[13];
      }
      continue;
    }
    if (code == 0xC4 || code == 0xC8 || code == 0xCC || (code >= 0xDA && code <= 0xE1) || code >= 0xE3) {
      if (!r.SegmentLength(len) || !r.Skip(len - 2)) break;
      continue;
    }
    break;  // a frame header: the profile chunks come before it
  }
  Stream.SetPosition(start);
  TIEICC icc;
  if (!IEJpegICCFromMarkers(chunks, icc)) return false;
  Params.GetInputICCProfile()->Assign(icc);
  return true;
}

int64_t IEJpegFindSOI(platform::TStream& Stream, bool Search) {
  const int64_t start = Stream.Position();
  uint8_t buf[152] = {};
  // The marker at the start is looked for first: a search further would read past a small
  // image, into what follows it in a stream read forward only.
  int64_t got = Stream.Read(buf, 3);
  const bool atStart = got >= 3 && buf[0] == 0xFF && buf[1] == 0xD8 && buf[2] == 0xFF;
  if (!Search || atStart) {
    Stream.SetPosition(start);
    return atStart ? (Search ? start : 0) : -1;
  }
  if (got == 3) got += std::max<int64_t>(Stream.Read(buf + 3, 149), 0);
  Stream.SetPosition(start);
  for (int64_t i = 0; i < 150 && i + 3 <= got; ++i)
    if (buf[i] == 0xFF && buf[i + 1] == 0xD8 && buf[i + 2] == 0xFF) return start + i;
  return -1;
}

int32_t ReadJPEGStreamEx(platform::TStream& Stream, TIEBitmap& Bitmap, bool NativePixelFormat, int32_t RowLimit,
                         bool ReadMetadata, bool HeaderOnly, TIEProgressRec& Progress, TIOParamsVals& Params) {
  return ReadJPEGStreamEx(Stream, nullptr, Bitmap, NativePixelFormat, RowLimit, true, true, false, ReadMetadata, false,
                          HeaderOnly, Progress, Params);
}

int32_t ReadJPEGStreamEx(platform::TStream& Source, platform::TStream* Tables, TIEBitmap& Bitmap,
                         bool NativePixelFormat, int32_t RowLimit, bool LoadICC, bool ApplyICC, bool InvertCMYK,
                         bool ReadMetadata, bool KeepYCbCr, bool HeaderOnly, TIEProgressRec& Progress,
                         TIOParamsVals& Params) {
  // A stream that cannot seek (a pipe) is read through a forward view, which leaves it where
  // the reader stops.
  std::unique_ptr<TIEForwardReadStream> view;
  platform::TStream& Stream = IESeekableView(Source, view);
  if (Params.JPEGGetExifThumbnail && !HeaderOnly) {
    // The thumbnail comes with the EXIF block of a header-only read; without one the
    // whole image decodes from where this reader started (not from the stream's start).
    const int64_t start = Stream.Position();
    const int32_t wantW = Params.Width, wantH = Params.Height;
    if (Params.EXIFBitmap()) Params.EXIFBitmap()->FreeImage(true);
    Params.JPEGGetExifThumbnail = false;
    ReadJPEGStreamEx(Stream, Tables, Bitmap, NativePixelFormat, RowLimit, LoadICC, ApplyICC, InvertCMYK, true,
                     KeepYCbCr, true, Progress, Params);
    Params.JPEGGetExifThumbnail = true;
    Stream.SetPosition(start);
    TIEBitmap* thumb = Params.EXIFBitmap();
    if (thumb && !thumb->IsEmpty() && !(Progress.Aborting && Progress.Aborting->load())) {
      // A copy the budget or the memory refuses fails the load.
      if (!Bitmap.Assign(thumb)) {
        Progress.Abort();
        return 0;
      }
      return thumb->Height();
    }
    Params.Width = wantW;
    Params.Height = wantH;
    if (Progress.Aborting) *Progress.Aborting = false;
  }
  Params.JPEGWarningTot = 0;
  Params.JPEGWarningCode = 0;
  const int64_t soi = IEJpegFindSOI(Stream, true);
  if (soi < 0) {
    Progress.Abort();
    return 0;
  }
  Stream.SetPosition(soi);
  if (LoadICC) IEJpegLoadICCFromMarkers(Stream, Params);
  // Colour management applies to the rows when there is an embedded profile to apply.
  const bool cms = IEEnableCMS && Params.HasInputICCProfile() && Params.GetInputICCProfile()->IsValid();

  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  TJpegErrorMgr err;
  InitErrorMgr(err, Progress.Aborting);
  cinfo.err = &err.pub;
  if (!SafeCreateDecompress(&cinfo)) {
    Progress.Abort();
    return 0;
  }
  TDecompressGuard guard{&cinfo};
  auto src = std::make_unique<TJpegSource>();
  InitJpegSource(*src, &Stream, Progress.Aborting);
  // The decoder reads in blocks: from a stream read forward only whose end is not known (a
  // pipe) it takes no more than the image's markers say it holds, what follows staying unread.
  if (!IEStreamEndKnown(Stream)) {
    src->Left = IEJpegStreamLength(Stream);
    Stream.SetPosition(soi);
  }
  // Tables kept apart from the image (as in TIFF) are read first, as an abbreviated header.
  std::unique_ptr<TJpegSource> tablesSrc;
  if (Tables) {
    tablesSrc = std::make_unique<TJpegSource>();
    InitJpegSource(*tablesSrc, Tables, Progress.Aborting);
    cinfo.src = &tablesSrc->pub;
    if (!SafeReadHeader(&cinfo, false)) {
      Progress.Abort();
      return 0;
    }
  }
  cinfo.src = &src->pub;
  if (!SafeReadHeader(&cinfo, true)) {
    Progress.Abort();
    return 0;
  }

  Params.SetImageCount(1);
  Params.BitsPerSample = 8;
  switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
      Params.JPEGColorSpace = 1;
      Params.SamplesPerPixel = 1;
      cinfo.out_color_space = JCS_GRAYSCALE;
      break;
    case JCS_RGB:
      Params.JPEGColorSpace = 0;
      Params.SamplesPerPixel = 3;
      cinfo.out_color_space = JCS_EXT_BGR;
      break;
    case JCS_CMYK:
      Params.JPEGColorSpace = 3;
      Params.SamplesPerPixel = 4;
      cinfo.out_color_space = JCS_CMYK;
      break;
    case JCS_YCCK:
      Params.JPEGColorSpace = 4;
      Params.SamplesPerPixel = 4;
      cinfo.out_color_space = JCS_CMYK;
      break;
    default:
      Params.JPEGColorSpace = 2;
      Params.SamplesPerPixel = 3;
      cinfo.out_color_space = KeepYCbCr && cinfo.jpeg_color_space == JCS_YCbCr ? JCS_YCbCr : JCS_EXT_BGR;
      break;
  }
  // Rows that go through the colour-management hook are decoded as R, G, B.
  const bool cmsRows = cms && cinfo.out_color_space == JCS_EXT_BGR;
  if (cmsRows) cinfo.out_color_space = JCS_RGB;
  cinfo.dct_method = DctOf(Params.JPEGDCTMethod);
  if (cinfo.saw_JFIF_marker) {
    if (cinfo.density_unit == 2) {
      Params.SetDpiX(static_cast<int32_t>(cinfo.X_density * 2.54));
      Params.SetDpiY(static_cast<int32_t>(cinfo.Y_density * 2.54));
    } else {
      Params.SetDpiX(cinfo.X_density);
      Params.SetDpiY(cinfo.Y_density);
    }
  } else {
    // No density in the file: never the one a previous load left in these parameters.
    Params.SetDpiX(DefaultDpiX);
    Params.SetDpiY(DefaultDpiY);
  }
  Params.FreeColorMap();
  // From the frame marker: a baseline frame may come in several sequential scans.
  Params.JPEGProgressive = cinfo.progressive_mode != FALSE;
  Params.OriginalWidth = static_cast<int32_t>(cinfo.image_width);
  Params.OriginalHeight = static_cast<int32_t>(cinfo.image_height);

  uint32_t denom = 1;
  if (Params.JPEGScale >= 1 && Params.JPEGScale <= 4) {
    denom = 1u << (Params.JPEGScale - 1);
  } else if (Params.JPEGScale == 0 && Params.Width > 0 && Params.Height > 0) {
    for (uint32_t d : {8u, 4u, 2u}) {
      if (cinfo.image_width / d >= static_cast<uint32_t>(Params.Width) &&
          cinfo.image_height / d >= static_cast<uint32_t>(Params.Height)) {
        denom = d;
        break;
      }
    }
  }
  cinfo.scale_num = 1;
  cinfo.scale_denom = denom;
  Params.JPEGScaleUsed = static_cast<int32_t>(denom);

  // A few bytes can declare an image of gigabytes whose rows (and, for data in several scans,
  // full-size coefficients) the decoder would allocate and fill. Huffman coding spends at least
  // a bit on every 8x8 block of every scan's first pass, so a uniform picture compresses up to
  // about 800:1 against its 24-bit rows: what the data present could never fill at 2048:1 is
  // refused. Arithmetic coding has no such floor (a block that repeats the one before costs a
  // small fraction of a bit: 6000 x 6000 pixels fit in 217 bytes), so its pictures are held to
  // the memory budget alone, in a load or not. Either way the picture and the coefficients are
  // weighed against the budget before the library allocates anything.
  const int64_t outW = (int64_t(cinfo.image_width) + denom - 1) / denom;
  const int64_t outH = (int64_t(cinfo.image_height) + denom - 1) / denom;
  const int64_t fullSamples = int64_t(cinfo.image_width) * cinfo.image_height * std::max(1, cinfo.num_components);
  const bool nativeGrey = NativePixelFormat && cinfo.out_color_space == JCS_GRAYSCALE;
  const bool nativeCMYK = NativePixelFormat && cinfo.out_color_space == JCS_CMYK;
  const int32_t outBits = nativeGrey ? 8 : nativeCMYK ? 32 : 24;
  const int64_t declared = std::max(fullSamples, outW * outH * (outBits / 8));
  const int64_t pictureBytes = IEPictureBytes(outW, outH, outBits);
  if (!HeaderOnly && ((!cinfo.arith_code && !IEStreamCanFill(Stream, soi, declared, 2048)) ||
                      !IELoadBudgetAllows(outW, outH, outBits) ||
                      (cinfo.arith_code && !BudgetTakes(outW, outH, pictureBytes)) ||
                      !BudgetTakes(cinfo.image_width, cinfo.image_height, CoefficientBytes(&cinfo)))) {
    Progress.Abort();
    return 0;
  }
  TScanLimit scanLimit;
  LimitScans(&cinfo, scanLimit);

  int32_t rows = 0;
  bool aborted = false, stopped = false;
  if (HeaderOnly) {
    Params.Width = static_cast<int32_t>(cinfo.image_width);
    Params.Height = static_cast<int32_t>(cinfo.image_height);
  } else if (!SafeStartDecompress(&cinfo)) {
    Progress.Abort();
    aborted = true;
  } else {
    const int32_t w = static_cast<int32_t>(cinfo.output_width);
    const int32_t h = static_cast<int32_t>(cinfo.output_height);
    Params.Width = w;
    Params.Height = h;
    const bool cmyk = cinfo.out_color_space == JCS_CMYK;
    const bool grey = cinfo.out_color_space == JCS_GRAYSCALE;
    TIEPixelFormat pf = ie24RGB;
    if (NativePixelFormat) pf = grey ? ie8g : cmyk ? ieCMYK : ie24RGB;
    if (!Bitmap.Allocate(w, h, pf)) {
      Progress.Abort();
      aborted = true;
    } else {
      std::vector<uint8_t> buffer(static_cast<size_t>(w) * 4);
      const int32_t limit = RowLimit < 0 ? h : std::min(RowLimit, h);
      TProgressCounter progress(Progress, h, &Bitmap);
      while (rows < limit && !IsAborted(Progress)) {
        auto* row = static_cast<uint8_t*>(Bitmap.ScanLine(rows));
        // Rows already in the bitmap's layout are decoded in place.
        const bool direct = (grey && pf == ie8g) || (cmyk && pf == ieCMYK) || (!grey && !cmyk && !cmsRows);
        const int32_t got = SafeReadScanline(&cinfo, direct ? row : buffer.data());
        if (got < 0) {
          Progress.Abort();
          break;
        }
        if (got == 0) break;
        if (grey && !direct) {
          for (int32_t x = 0; x < w; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = buffer[x];
        } else if (cmyk && !direct) {
          if (InvertCMYK)
            for (size_t k = 0; k < size_t(w) * 4; ++k) buffer[k] = uint8_t(255 - buffer[k]);
          IEConvertColorFunction(buffer.data(), iecCMYK, row, &Params, w, iecBGR);
        } else if (cmsRows) {
          IEConvertColorFunction(buffer.data(), iecRGB, row, &Params, w, iecBGR);
        }
        ++rows;
        if (!progress.Step(rows)) break;
      }
      stopped = progress.Stopped();
      // Data that end before the end-of-image marker are decoded as far as they go and
      // reported through the abort flag.
      if (rows < limit || src->Truncated || err.DataEndedEarly || ProgressiveIncomplete(&cinfo)) Progress.Abort();
      aborted = IsAborted(Progress);
    }
  }

  TIEMarkerList* markers = Params.JPEGMarkerList.get();
  if (!markers) {
    Params.JPEGMarkerList = std::make_unique<TIEMarkerList>();
    markers = Params.JPEGMarkerList.get();
  }
  markers->Clear();
  bool firstApp0 = true;
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
    if (m->marker == JPEG_APP0 && firstApp0) {
      firstApp0 = false;
      continue;
    }
    markers->AddMarker(m->marker, m->data, static_cast<int32_t>(m->data_length));
  }

  if (!aborted && !HeaderOnly) {
    const bool finished = SafeFinishDecompress(&cinfo);
    // The truncation warning comes at the end of the data.
    if (src->Truncated || err.DataEndedEarly) {
      Progress.Abort();
    } else if (finished) {
      // The source read ahead past the end-of-image marker: the stream goes back to just
      // after it, where whatever follows the image begins.
      Stream.Seek(-int64_t(src->pub.bytes_in_buffer), platform::soCurrent);
    }
  }
  if (err.pub.num_warnings > 0) {
    Params.JPEGWarningTot = static_cast<int32_t>(err.pub.num_warnings);
    Params.JPEGWarningCode = err.LastWarning;
  }

  // Rows that went through the embedded profile: it is marked applied and its markers are
  // dropped, so that a save neither embeds nor applies it again. A profile that could not
  // be applied stays, markers and all, as the file had it.
  if (ApplyICC && cms && Params.GetInputICCProfile()->HasTransform()) {
    Params.GetInputICCProfile()->FreeTransform();
    markers->DeleteMarkers(0xE2);
  }

  if (ReadMetadata) {
    if (!Params.IPTCInfo) Params.IPTCInfo = std::make_unique<TIEIPTCInfoList>();
    for (int32_t i = 0; i < markers->Count(); ++i) {
      const std::vector<uint8_t>& d = markers->MarkerData(i);
      if (markers->MarkerType(i) == 0xED &&
          Params.IPTCInfo->LoadFromBuffer(d.data(), static_cast<int64_t>(d.size())))
        break;
    }
    const int32_t jfifX = Params.DpiX, jfifY = Params.DpiY;
    for (int32_t i = 0; i < markers->Count(); ++i) {
      if (markers->MarkerType(i) != 0xE1) continue;
      const std::vector<uint8_t>& d = markers->MarkerData(i);
      if (!IELoadEXIFFromBuffer(d.data(), static_cast<int64_t>(d.size()), Params)) continue;
      // A JFIF density of 1 x 1 is an aspect ratio only: the EXIF resolution stands then;
      // a real JFIF density wins over it.
      if (cinfo.saw_JFIF_marker && !(jfifX == 1 && jfifY == 1)) {
        Params.SetDpiX(jfifX);
        Params.SetDpiY(jfifY);
      } else if (Params.EXIFXResolution > 0 && Params.EXIFYResolution > 0) {
        Params.SetDpiX(IEDpiOfEXIFResolution(Params.EXIFXResolution, Params.EXIFResolutionUnit));
        Params.SetDpiY(IEDpiOfEXIFResolution(Params.EXIFYResolution, Params.EXIFResolutionUnit));
      } else {
        Params.SetDpiX(jfifX);
        Params.SetDpiY(jfifY);
      }
      if (Params.JPEGEnableAdjustOrientation && !HeaderOnly && rows > 0 && !stopped) {
        IEApplyEXIFOrientation(&Bitmap, Params.EXIFOrientation);
        Params.SetEXIFOrientation(1);
      }
      break;
    }
    for (int32_t i = 0; i < markers->Count(); ++i) {
      const std::vector<uint8_t>& d = markers->MarkerData(i);
      if (markers->MarkerType(i) == 0xE1 && IEXMPReadAPP1(d.data(), static_cast<int64_t>(d.size()), Params)) break;
    }
  }
  return rows;
}

namespace {

void WriteJPEGFile(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  TIEBitmap* work = &Bitmap;
  std::unique_ptr<TIEBitmap> copy;
  if (Bitmap.PixelFormat() != ie24RGB) {
    // One that cannot be made writes nothing, with the abort flag.
    if (!(copy = IEWriterCopy(Bitmap, ie24RGB, Progress))) return;
    work = copy.get();
  }
  const int32_t w = work->Width(), h = work->Height();
  if (w <= 0 || h <= 0 || work->PixelFormat() != ie24RGB) {
    Progress.Abort();
    return;
  }

  jpeg_compress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  TJpegErrorMgr err;
  InitErrorMgr(err, Progress.Aborting);
  cinfo.err = &err.pub;
  if (!SafeCreateCompress(&cinfo)) RaiseJpegError(reinterpret_cast<j_common_ptr>(&cinfo));
  TCompressGuard guard{&cinfo};
  auto dest = std::make_unique<TJpegDest>();
  dest->pub.init_destination = DestInit;
  dest->pub.empty_output_buffer = DestEmpty;
  dest->pub.term_destination = DestTerm;
  dest->Stream = &Stream;
  // Only the plain class: a derived stream may do more in its Write.
  if (typeid(Stream) == typeid(platform::TMemoryStream)) dest->InPlace = static_cast<platform::TMemoryStream*>(&Stream);
  dest->Aborting = Progress.Aborting;
  cinfo.dest = &dest->pub;
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);

  TCompressSettings s{};
  s.InSpace = JCS_EXT_BGR;
  s.InComponents = 3;
  switch (Params.JPEGColorSpace) {
    case 1: s.JpegSpace = JCS_GRAYSCALE; break;
    case 2: s.JpegSpace = JCS_YCbCr; break;
    case 3:
      s.InSpace = JCS_CMYK;
      s.InComponents = 4;
      s.JpegSpace = JCS_CMYK;
      break;
    case 4:
      s.InSpace = JCS_CMYK;
      s.InComponents = 4;
      s.JpegSpace = JCS_YCCK;
      break;
    default: s.JpegSpace = JCS_RGB; break;
  }
  // The JFIF densities are 16-bit: a larger resolution is written as the largest they hold.
  s.DpiX = static_cast<uint16_t>(std::clamp(Params.DpiX > 0 ? Params.DpiX : DefaultDpiX, 0, 65535));
  s.DpiY = static_cast<uint16_t>(std::clamp(Params.DpiY > 0 ? Params.DpiY : DefaultDpiY, 0, 65535));
  s.Dct = DctOf(Params.JPEGDCTMethod);
  s.Optimal = Params.JPEGOptimalHuffman;
  s.Smooth = std::clamp(Params.JPEGSmooth, 0, 100);
  s.Quality = std::clamp(Params.JPEGQuality, 0, 100);
  s.HSamp = Params.JPEGChromaSubsampling == 2 ? 1 : 2;
  s.VSamp = Params.JPEGChromaSubsampling == 1 ? 2 : 1;
  s.Progressive = Params.JPEGProgressive;
  if (!SafeSetupCompress(&cinfo, &s)) RaiseJpegError(reinterpret_cast<j_common_ptr>(&cinfo));

  if (TIEMarkerList* markers = Params.JPEGMarkerList.get()) {
    markers->SortMarkers();
    for (int32_t i = 0; i < markers->Count(); ++i) {
      // libjpeg writes its own Adobe marker when the colour space needs one.
      if (markers->MarkerType(i) == 0xEE) continue;
      const std::vector<uint8_t>& d = markers->MarkerData(i);
      if (!SafeWriteMarker(&cinfo, markers->MarkerType(i), d.data(), static_cast<unsigned int>(d.size())))
        RaiseJpegError(reinterpret_cast<j_common_ptr>(&cinfo));
    }
  }

  // The library only reads the rows it is given, and converts them before it returns: BGR
  // rows go to it straight from the picture, a band of them per call where they stay put
  // in memory (a row of a file-backed picture lives only until the next ScanLine).
  std::vector<uint8_t> buffer(s.InComponents == 4 ? static_cast<size_t>(w) * 4 : 0);
  const int32_t band = s.InComponents == 4 || work->Location() == ieFile ? 1 : 16;
  JSAMPROW rows[16];
  TProgressCounter progress(Progress, h, work);
  for (int32_t y = 0; y < h && !IsAborted(Progress);) {
    const int32_t n = std::min(band, h - y);
    if (s.InComponents == 4) {
      IEConvertColorFunction(work->ScanLine(y), iecBGR, buffer.data(), &Params, w, iecCMYK);
      rows[0] = buffer.data();
    } else {
      for (int32_t i = 0; i < n; ++i) rows[i] = static_cast<JSAMPROW>(work->ScanLine(y + i));
    }
    if (!SafeWriteScanlines(&cinfo, rows, static_cast<JDIMENSION>(n)))
      RaiseJpegError(reinterpret_cast<j_common_ptr>(&cinfo));
    y += n;
    if (progress.Due(y)) {
      CloseWindow(dest.get());
      if (!progress.Step(y)) return;
      if (!ReopenWindow(dest.get())) return Progress.Abort();
    }
  }
  if (!IsAborted(Progress) && !SafeFinishCompress(&cinfo)) RaiseJpegError(reinterpret_cast<j_common_ptr>(&cinfo));
}

}  // namespace

void WriteJPEGStreamEx(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params,
                       TIEProgressRec& Progress) {
  IEWriteFrame(Stream, &Bitmap, Progress,
               [&](platform::TStream& S, TIEProgressRec& R) { WriteJPEGFile(S, Bitmap, Params, R); });
}

// The registry's entries: the I/O component's loader asks for the native pixel format
// when NativePixelFormat is set and reads every row; Preview reads the header only.
void ReadJPEGStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, bool Preview,
                    TIEProgressRec& Progress) {
  try {
    ReadJPEGStreamEx(Stream, Bitmap, Params.NativePixelFormat, -1, true, Preview, Progress, Params);
  } catch (const EIEJpegException&) {
    Progress.Abort();
  }
}

void WriteJPEGStream(platform::TStream& Stream, TIEBitmap& Bitmap, TIOParamsVals& Params, TIEProgressRec& Progress) {
  try {
    WriteJPEGStreamEx(Stream, Bitmap, Params, Progress);
  } catch (const EIEJpegException&) {
    Progress.Abort();
  }
}

}  // namespace imaging
