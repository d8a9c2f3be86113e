#include "imaging/codecs/jpeg2000/j2k_library_adapter.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/core/ie_routines.h"

namespace imaging {

struct TJ2KStream {
  platform::TStream* Stream = nullptr;
  bool Writing = false;
  int64_t Start = 0;  // positions the library asks for count from here
  int64_t End = -1;   // where the data end for a reader; -1: at the stream's end
};

struct TJ2KImage {
  opj_image_t* Image = nullptr;  // nil until the first component is added
  std::vector<int32_t> Types;
  OPJ_COLOR_SPACE ColorSpace = OPJ_CLRSPC_UNSPECIFIED;
};

namespace {

// Filled by J2KInit, emptied by J2KClearFormats; read-only in between.
const char* GFormats[2] = {nullptr, nullptr};
int32_t GFormatCount = 0;

constexpr OPJ_SIZE_T kStreamChunk = 1 << 16;

void Quiet(const char*, void*) {}

void SilenceCodec(opj_codec_t* C) {
  opj_set_info_handler(C, Quiet, nullptr);
  opj_set_warning_handler(C, Quiet, nullptr);
  opj_set_error_handler(C, Quiet, nullptr);
}

// The end of what a reader may read.
int64_t DataEnd(TJ2KStream* S) { return S->End >= 0 ? S->End : IEJ2KFileSeek(S->Stream, 0, 2); }

// OpenJPEG's stream callbacks. They run inside the library: nothing may unwind through it.
OPJ_SIZE_T StreamRead(void* Buffer, OPJ_SIZE_T Count, void* User) {
  auto* s = static_cast<TJ2KStream*>(User);
  int64_t want = int64_t(std::min<OPJ_SIZE_T>(Count, OPJ_SIZE_T(INT64_MAX)));
  if (s->End >= 0) want = std::min(want, std::max<int64_t>(0, s->End - IEJ2KFileSeek(s->Stream, 0, 1)));
  const int64_t n = want > 0 ? IEJ2KFileRead(s->Stream, Buffer, want) : 0;
  return n > 0 ? OPJ_SIZE_T(n) : OPJ_SIZE_T(-1);
}

OPJ_SIZE_T StreamWrite(void* Buffer, OPJ_SIZE_T Count, void* User) {
  auto* s = static_cast<TJ2KStream*>(User);
  int64_t n = IEJ2KFileWrite(s->Stream, Buffer, int64_t(Count));
  return n > 0 ? OPJ_SIZE_T(n) : 0;
}

OPJ_OFF_T StreamSkip(OPJ_OFF_T Count, void* User) {
  auto* s = static_cast<TJ2KStream*>(User);
  const int64_t from = IEJ2KFileSeek(s->Stream, 0, 1);
  if (from < 0) return -1;
  int64_t to = from + Count;
  // A reader may not skip past the end; a writer may (the gap is filled later).
  if (!s->Writing) to = std::min(to, DataEnd(s));
  if (IEJ2KFileSeek(s->Stream, to, 0) != to) return -1;
  return to - from;
}

OPJ_BOOL StreamSeek(OPJ_OFF_T Pos, void* User) {
  auto* s = static_cast<TJ2KStream*>(User);
  const int64_t to = s->Start + Pos;
  return IEJ2KFileSeek(s->Stream, to, 0) == to ? OPJ_TRUE : OPJ_FALSE;
}

opj_stream_t* NewLibraryStream(TJ2KStream* S) {
  opj_stream_t* st = opj_stream_create(kStreamChunk, S->Writing ? OPJ_FALSE : OPJ_TRUE);
  if (!st) return nullptr;
  opj_stream_set_user_data(st, S, nullptr);
  if (S->Writing) {
    opj_stream_set_write_function(st, StreamWrite);
  } else {
    opj_stream_set_read_function(st, StreamRead);
    const int64_t left = DataEnd(S) - S->Start;
    IEJ2KFileSeek(S->Stream, S->Start, 0);
    opj_stream_set_user_data_length(st, OPJ_UINT64(std::max<int64_t>(left, 0)));
  }
  opj_stream_set_skip_function(st, StreamSkip);
  opj_stream_set_seek_function(st, StreamSeek);
  return st;
}

// Owns a codec and a library stream for one call.
struct TCall {
  opj_codec_t* Codec = nullptr;
  opj_stream_t* Stream = nullptr;
  ~TCall() {
    if (Stream) opj_stream_destroy(Stream);
    if (Codec) opj_destroy_codec(Codec);
  }
};

int32_t DetectFormat(TJ2KStream* S) {
  uint8_t h[12] = {};
  const int64_t n = IEJ2KFileRead(S->Stream, h, 12);
  IEJ2KFileSeek(S->Stream, S->Start, 0);
  static const uint8_t jp2[12] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  if (n == 12 && std::memcmp(h, jp2, 12) == 0) return J2KFormatLookup("jp2");
  if (n >= 4 && h[0] == 0xFF && h[1] == 0x4F && h[2] == 0xFF && h[3] == 0x51) return J2KFormatLookup("jpc");
  return -1;
}

uint32_t BE32(const uint8_t* P) { return uint32_t(P[0]) << 24 | uint32_t(P[1]) << 16 | uint32_t(P[2]) << 8 | P[3]; }
uint16_t BE16(const uint8_t* P) { return uint16_t(P[0] << 8 | P[1]); }
uint64_t CeilDiv(uint64_t A, uint64_t B) { return (A + B - 1) / B; }

// Whether the tile-parts from Pos on (the marker segment after the image size marker) name
// each of the Tiles tiles. They follow each other by their lengths; the last may have length
// 0 and run to the end of the code stream. The library decodes a stream with tiles missing and
// leaves their area empty: a stream cut or forged, not a picture.
bool EveryTileHasAPart(platform::TStream* St, int64_t Pos, int64_t End, uint64_t Tiles) {
  std::vector<bool> seen(size_t(Tiles), false);
  uint64_t found = 0;
  uint8_t b[10];
  auto readAt = [&](int64_t At, int64_t N) {
    return At >= 0 && N <= End - At && IEJ2KFileSeek(St, At, 0) == At && IEJ2KFileRead(St, b, N) == N;
  };
  while (found < Tiles && readAt(Pos, 4) && b[0] == 0xFF) {
    const uint16_t marker = BE16(b);
    if (marker == 0xFFD9) break;
    if (marker != 0xFF90) {  // a marker segment of the main header
      if (BE16(b + 2) < 2) break;
      Pos += 2 + BE16(b + 2);
      continue;
    }
    if (!readAt(Pos, 10)) break;
    const uint32_t tile = BE16(b + 4), length = BE32(b + 6);
    if (tile >= Tiles) break;
    if (!seen[tile]) {
      seen[tile] = true;
      ++found;
    }
    if (length < 14) break;  // the last one (0) or a damaged length
    Pos += length;
  }
  return found == Tiles;
}

// The library sets up every tile of the image size marker while it reads the main header,
// before a caller can weigh the image: a few hostile bytes can declare millions of tiles or
// a gigapixel grid. So the marker is read here first, and the grid it declares must be one
// the bytes can hold. A complete code stream has a tile-part for each tile (its header and
// start-of-data marker, 14 bytes) and, in each component of a tile, a packet of a byte at
// least for every precinct of the full resolution; precincts are at most 2^15 samples on a
// side. Fewer bytes, or tiles without a tile-part, are a stream cut short or forged, of which
// the library would decode what there is and leave the rest of the grid empty: 148 bytes that
// declared 9699328 x 14 pixels in three tiles, and held 16 bytes of one, cost seconds of
// drawing nothing. How far a complete stream compresses is no measure (a uniform picture of
// millions of pixels codes to a few hundred bytes): its samples go to Admit.
bool HeaderPlausible(TJ2KStream* S, bool JP2, TJ2KAdmitFunc Admit, void* AdmitUser) {
  platform::TStream* st = S->Stream;
  const int64_t end = DataEnd(S);
  int64_t at = S->Start;
  uint8_t b[16];
  auto readAt = [&](int64_t Pos, int64_t N) {
    return IEJ2KFileSeek(st, Pos, 0) == Pos && IEJ2KFileRead(st, b, N) == N;
  };
  if (JP2) {
    // The top-level boxes up to the code stream box.
    for (;;) {
      if (!readAt(at, 8)) return false;
      uint64_t len = BE32(b);
      const uint32_t type = BE32(b + 4);
      int64_t header = 8;
      if (len == 1) {
        if (!readAt(at + 8, 8)) return false;
        len = uint64_t(BE32(b)) << 32 | BE32(b + 4);
        header = 16;
      }
      if (type == 0x6A703263) {  // "jp2c"
        at += header;
        break;
      }
      if (len == 0 || len < uint64_t(header) || int64_t(len) > end - at) return false;
      at += int64_t(len);
    }
  }
  const int64_t streamBytes = end - at;
  if (!readAt(at, 4) || BE16(b) != 0xFF4F || BE16(b + 2) != 0xFF51) return false;
  uint8_t siz[38];
  if (IEJ2KFileRead(st, siz, 38) != 38) return false;
  const uint64_t x1 = BE32(siz + 4), y1 = BE32(siz + 8), x0 = BE32(siz + 12), y0 = BE32(siz + 16);
  const uint64_t tw = BE32(siz + 20), th = BE32(siz + 24), tx0 = BE32(siz + 28), ty0 = BE32(siz + 32);
  const uint32_t comps = BE16(siz + 36);
  // The first tile must reach into the image area.
  if (x1 <= x0 || y1 <= y0 || tw == 0 || th == 0 || tx0 > x0 || ty0 > y0 || tx0 + tw <= x0 || ty0 + th <= y0 ||
      comps == 0)
    return false;
  const uint64_t tilesX = CeilDiv(x1 - tx0, tw), tilesY = CeilDiv(y1 - ty0, th);
  // Bounds the loop below by the bytes, before it runs.
  if (tilesX * tilesY > uint64_t(streamBytes / 14) + 1) return false;
  // Sides are 32-bit: a product of two fits in 64 bits unsigned, a sum of four may not.
  const uint32_t counted = std::min<uint32_t>(comps, 4);
  uint32_t stepX[4], stepY[4];
  uint64_t bytes = 0;
  for (uint32_t c = 0; c < counted; ++c) {
    if (IEJ2KFileRead(st, b, 3) != 3 || b[1] == 0 || b[2] == 0) return false;
    stepX[c] = b[1];
    stepY[c] = b[2];
    const uint64_t n = (CeilDiv(x1, b[1]) - CeilDiv(x0, b[1])) * (CeilDiv(y1, b[2]) - CeilDiv(y0, b[2]));
    bytes = n > uint64_t(INT64_MAX) / 16 ? uint64_t(INT64_MAX) : std::min<uint64_t>(bytes + n * 4, INT64_MAX);
  }
  constexpr uint64_t kMostPrecinct = uint64_t(1) << 15;
  uint64_t needed = 0;
  for (uint64_t q = 0; q < tilesY; ++q)
    for (uint64_t p = 0; p < tilesX; ++p) {
      const uint64_t left = std::max(tx0 + p * tw, x0), right = std::min(tx0 + (p + 1) * tw, x1);
      const uint64_t top = std::max(ty0 + q * th, y0), bottom = std::min(ty0 + (q + 1) * th, y1);
      needed += 14;
      for (uint32_t c = 0; c < counted; ++c) {
        const uint64_t w = CeilDiv(right, stepX[c]) - CeilDiv(left, stepX[c]);
        const uint64_t h = CeilDiv(bottom, stepY[c]) - CeilDiv(top, stepY[c]);
        needed += CeilDiv(w, kMostPrecinct) * CeilDiv(h, kMostPrecinct);
      }
      if (needed > uint64_t(streamBytes)) return false;
    }
  if (!EveryTileHasAPart(st, at + 4 + BE16(siz), end, tilesX * tilesY)) return false;
  return !Admit || Admit(int64_t(bytes), int64_t(x1 - x0), int64_t(y1 - y0), AdmitUser);
}

int32_t ToColorSpace(OPJ_COLOR_SPACE C, uint32_t NumComps) {
  switch (C) {
    case OPJ_CLRSPC_SRGB: return kJ2KColorRGB;
    case OPJ_CLRSPC_GRAY: return kJ2KColorGray;
    case OPJ_CLRSPC_SYCC: return kJ2KColorYCbCr;
    case OPJ_CLRSPC_UNKNOWN:
    case OPJ_CLRSPC_UNSPECIFIED: return NumComps >= 3 ? kJ2KColorRGB : kJ2KColorGray;
    default: return kJ2KColorUnknown;  // CMYK, e-YCC
  }
}

OPJ_COLOR_SPACE FromColorSpace(int32_t C) {
  switch (C) {
    case kJ2KColorGray: return OPJ_CLRSPC_GRAY;
    case kJ2KColorRGB: return OPJ_CLRSPC_SRGB;
    case kJ2KColorYCbCr: return OPJ_CLRSPC_SYCC;
    default: return OPJ_CLRSPC_UNSPECIFIED;
  }
}

opj_image_cmptparm_t ToLibrary(const TJ2KCmptParams& P) {
  opj_image_cmptparm_t c;
  std::memset(&c, 0, sizeof c);
  c.dx = OPJ_UINT32(std::max(P.HStep, 1));
  c.dy = OPJ_UINT32(std::max(P.VStep, 1));
  c.w = OPJ_UINT32(std::max(P.Width, 0));
  c.h = OPJ_UINT32(std::max(P.Height, 0));
  c.x0 = OPJ_UINT32(std::max(P.Left, 0));
  c.y0 = OPJ_UINT32(std::max(P.Top, 0));
  c.prec = OPJ_UINT32(std::clamp(P.Precision, 1, 31));
  c.sgnd = P.Signed ? 1 : 0;
  return c;
}

// The reference grid covers every component.
void FitGrid(opj_image_t* I) {
  I->x0 = I->y0 = 0;
  I->x1 = I->y1 = 0;
  for (uint32_t i = 0; i < I->numcomps; ++i) {
    const opj_image_comp_t& c = I->comps[i];
    I->x1 = std::max<OPJ_UINT32>(I->x1, (c.x0 + c.w) * c.dx);
    I->y1 = std::max<OPJ_UINT32>(I->y1, (c.y0 + c.h) * c.dy);
  }
}

struct TEncodeOptions {
  double Rate = 1.0;
  OPJ_PROG_ORDER Order = OPJ_LRCP;
  int32_t Levels = -1;  // wavelet decomposition levels; -1: the library's default
  int32_t Tile = 0;     // tile side; 0: one tile
  bool Valid = true;
};

TEncodeOptions ParseOptions(const char* Options) {
  TEncodeOptions o;
  std::string text = Options ? Options : "";
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(pos, end - pos);
    pos = end + 1;
    if (item.empty()) continue;
    const size_t eq = item.find('=');
    const std::string key = item.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
    if (key == "rate") {
      o.Rate = double(IEAnsiStrToFloatDef(value, -1));
      o.Valid = o.Valid && o.Rate > 0;
    } else if (key == "levels" || key == "tile") {
      const int32_t v = IEAnsiStrToIntDef(value, -1);
      if (key == "levels")
        o.Levels = v;
      else
        o.Tile = v;
      o.Valid = o.Valid && v >= (key == "levels" ? 0 : 1) && v <= (key == "levels" ? 32 : 1 << 30);
    } else if (key == "prg") {
      if (value == "lrcp")
        o.Order = OPJ_LRCP;
      else if (value == "rlcp")
        o.Order = OPJ_RLCP;
      else
        o.Valid = false;
    } else {
      o.Valid = false;
    }
  }
  return o;
}

}  // namespace

// --- format table ----------------------------------------------------------------------

void J2KInit() {
  GFormats[0] = "jp2";
  GFormats[1] = "jpc";
  GFormatCount = 2;
}

void J2KClearFormats() {
  GFormats[0] = GFormats[1] = nullptr;
  GFormatCount = 0;
}

int32_t J2KFormatCount() { return GFormatCount; }

int32_t J2KFormatLookup(const char* Name) {
  for (int32_t i = 0; i < GFormatCount; ++i)
    if (Name && std::strcmp(GFormats[i], Name) == 0) return i;
  return -1;
}

const char* J2KFormatName(int32_t Format) {
  return Format >= 0 && Format < GFormatCount ? GFormats[Format] : nullptr;
}

// --- runtime calls on our streams ---------------------------------------------------------

int64_t IEJ2KFileRead(platform::TStream* Handle, void* Buffer, int64_t Count) {
  try {
    return Handle->Read(Buffer, Count);
  } catch (...) {
    return -1;
  }
}

int64_t IEJ2KFileWrite(platform::TStream* Handle, const void* Buffer, int64_t Count) {
  try {
    return Handle->Write(Buffer, Count);
  } catch (...) {
    return -1;
  }
}

int64_t IEJ2KFileSeek(platform::TStream* Handle, int64_t Offset, int32_t Whence) {
  if (Whence < 0 || Whence > 2) return -1;
  try {
    return Handle->Seek(Offset, static_cast<platform::TSeekOrigin>(Whence));
  } catch (...) {
    return -1;
  }
}

int32_t IEJ2KFileClose(platform::TStream*) { return 0; }

// --- streams ---------------------------------------------------------------------------------

TJ2KStream* J2KStreamOpen(platform::TStream& Stream, const char* Mode) {
  auto* s = new TJ2KStream;
  s->Stream = &Stream;
  s->Writing = Mode && std::strchr(Mode, 'w') != nullptr;
  s->Start = IEJ2KFileSeek(&Stream, 0, 1);
  return s;
}

void J2KStreamSetLength(TJ2KStream* S, int64_t Length) {
  if (S && !S->Writing && Length >= 0) S->End = S->Start + Length;
}

bool J2KStreamFlush(TJ2KStream* S) { return S != nullptr; }

void J2KStreamClose(TJ2KStream* S) {
  if (!S) return;
  IEJ2KFileClose(S->Stream);
  delete S;
}

// --- decoding and encoding --------------------------------------------------------------------

TJ2KImage* J2KImageDecode(TJ2KStream* S, int32_t Format, const char* /*Options*/, TJ2KAdmitFunc Admit,
                          void* AdmitUser) {
  if (!S || S->Writing) return nullptr;
  if (Format < 0) Format = DetectFormat(S);
  const char* name = J2KFormatName(Format);
  if (!name) return nullptr;
  const bool plausible = HeaderPlausible(S, std::strcmp(name, "jp2") == 0, Admit, AdmitUser);
  IEJ2KFileSeek(S->Stream, S->Start, 0);
  if (!plausible) return nullptr;
  TCall call;
  call.Codec = opj_create_decompress(std::strcmp(name, "jp2") == 0 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  call.Stream = NewLibraryStream(S);
  if (!call.Codec || !call.Stream) return nullptr;
  SilenceCodec(call.Codec);
  opj_dparameters_t p;
  opj_set_default_decoder_parameters(&p);
  if (!opj_setup_decoder(call.Codec, &p)) return nullptr;
  opj_image_t* image = nullptr;
  if (!opj_read_header(call.Stream, call.Codec, &image) || !image) {
    if (image) opj_image_destroy(image);
    return nullptr;
  }
  auto* out = new TJ2KImage;
  out->Image = image;
  // Beyond four components only the first three can be shown; the others are not decoded.
  uint32_t used = image->numcomps;
  if (used > 4) {
    const OPJ_UINT32 first[3] = {0, 1, 2};
    used = 3;
    if (!opj_set_decoded_components(call.Codec, used, first, OPJ_FALSE)) {
      J2KImageDestroy(out);
      return nullptr;
    }
  }
  uint64_t bytes = 0;
  for (uint32_t i = 0; i < used; ++i) {
    const uint64_t n = uint64_t(image->comps[i].w) * image->comps[i].h;
    bytes = n > uint64_t(INT64_MAX) / 16 ? uint64_t(INT64_MAX) : std::min<uint64_t>(bytes + n * 4, INT64_MAX);
  }
  if (image->x1 <= image->x0 || image->y1 <= image->y0 ||
      (Admit && !Admit(int64_t(bytes), int64_t(image->x1 - image->x0), int64_t(image->y1 - image->y0), AdmitUser)) ||
      !opj_decode(call.Codec, call.Stream, image) || !opj_end_decompress(call.Codec, call.Stream)) {
    J2KImageDestroy(out);
    return nullptr;
  }
  for (uint32_t i = 0; i < image->numcomps; ++i)
    if (!image->comps[i].data) {
      J2KImageDestroy(out);
      return nullptr;
    }
  int32_t colour = 0;
  for (uint32_t i = 0; i < image->numcomps; ++i)
    out->Types.push_back(image->comps[i].alpha ? kJ2KTypeOpacity : colour++);
  return out;
}

int32_t J2KImageEncode(TJ2KImage* Image, TJ2KStream* S, int32_t Format, const char* Options) {
  const char* name = J2KFormatName(Format);
  if (!Image || !Image->Image || Image->Image->numcomps == 0 || !S || !S->Writing || !name) return -1;
  const TEncodeOptions o = ParseOptions(Options);
  if (!o.Valid) return -1;
  opj_image_t* img = Image->Image;
  for (uint32_t i = 0; i < img->numcomps; ++i) {
    if (img->comps[i].w == 0 || img->comps[i].h == 0) return -1;
    img->comps[i].alpha = Image->Types[i] == kJ2KTypeOpacity ? 1 : 0;
  }
  FitGrid(img);
  opj_cparameters_t p;
  opj_set_default_encoder_parameters(&p);
  p.tcp_numlayers = 1;
  p.cp_disto_alloc = 1;
  const bool lossless = o.Rate >= 1.0;
  p.tcp_rates[0] = lossless ? 0.0f : float(1.0 / o.Rate);
  p.irreversible = lossless ? 0 : 1;
  p.prog_order = o.Order;
  const opj_image_comp_t* c = img->comps;
  p.tcp_mct = img->numcomps >= 3 && c[0].w == c[1].w && c[0].w == c[2].w && c[0].h == c[1].h && c[0].h == c[2].h &&
                      c[0].dx == c[1].dx && c[0].dx == c[2].dx && c[0].dy == c[1].dy && c[0].dy == c[2].dy
                  ? 1
                  : 0;
  if (o.Levels >= 0) p.numresolution = std::min(p.numresolution, o.Levels + 1);
  if (o.Tile > 0) {
    p.tile_size_on = OPJ_TRUE;
    p.cp_tdx = p.cp_tdy = o.Tile;
  }
  // The library refuses more decomposition levels than the smallest component (or tile) side
  // allows.
  uint32_t side = o.Tile > 0 ? uint32_t(o.Tile) : UINT32_MAX;
  for (uint32_t i = 0; i < img->numcomps; ++i) side = std::min({side, c[i].w, c[i].h});
  while (p.numresolution > 1 && (uint32_t(1) << (p.numresolution - 1)) > side) --p.numresolution;
  // The file is made in memory and handed to the caller's stream whole: an encode the library
  // gives up on halfway (its output buffer full) leaves nothing there.
  platform::TMemoryStream coded;
  TJ2KStream memory;
  memory.Stream = &coded;
  memory.Writing = true;
  {
    TCall call;
    call.Codec = opj_create_compress(std::strcmp(name, "jp2") == 0 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    call.Stream = NewLibraryStream(&memory);
    if (!call.Codec || !call.Stream) return -1;
    SilenceCodec(call.Codec);
    if (!opj_setup_encoder(call.Codec, &p, img)) return -1;
    if (!opj_start_compress(call.Codec, img, call.Stream)) return -1;
    if (!opj_encode(call.Codec, call.Stream)) return -1;
    if (!opj_end_compress(call.Codec, call.Stream)) return -1;
  }
  return IEJ2KFileWrite(S->Stream, coded.Memory(), coded.Size()) == coded.Size() ? 0 : -1;
}

// --- images ---------------------------------------------------------------------------------------

TJ2KImage* J2KImageCreate(int32_t NumCmpts, const TJ2KCmptParams* Params, int32_t ColorSpace) {
  if (NumCmpts < 0) return nullptr;
  auto* out = new TJ2KImage;
  out->ColorSpace = FromColorSpace(ColorSpace);
  if (NumCmpts == 0) return out;
  std::vector<opj_image_cmptparm_t> c;
  for (int32_t i = 0; i < NumCmpts; ++i) c.push_back(ToLibrary(Params[i]));
  out->Image = opj_image_create(OPJ_UINT32(NumCmpts), c.data(), out->ColorSpace);
  if (!out->Image) {
    delete out;
    return nullptr;
  }
  out->Types.assign(size_t(NumCmpts), 0);
  FitGrid(out->Image);
  return out;
}

TJ2KImage* J2KImageCreate0() { return J2KImageCreate(0, nullptr, kJ2KColorUnknown); }

bool J2KImageAddCmpt(TJ2KImage* Image, int32_t Index, const TJ2KCmptParams& Params) {
  if (!Image) return false;
  opj_image_t* old = Image->Image;
  const int32_t n = old ? int32_t(old->numcomps) : 0;
  if (Index < 0 || Index > n) Index = n;
  std::vector<opj_image_cmptparm_t> c(size_t(n) + 1);
  for (int32_t i = 0, j = 0; i <= n; ++i) {
    if (i == Index) {
      c[i] = ToLibrary(Params);
      continue;
    }
    const opj_image_comp_t& o = old->comps[j++];
    std::memset(&c[i], 0, sizeof c[i]);
    c[i].dx = o.dx;
    c[i].dy = o.dy;
    c[i].w = o.w;
    c[i].h = o.h;
    c[i].x0 = o.x0;
    c[i].y0 = o.y0;
    c[i].prec = o.prec;
    c[i].sgnd = o.sgnd;
  }
  opj_image_t* image = opj_image_create(OPJ_UINT32(n + 1), c.data(), old ? old->color_space : Image->ColorSpace);
  if (!image) return false;
  // The new image's buffers stand in for the old ones: move the samples over, no copy.
  for (int32_t i = 0, j = 0; i <= n; ++i) {
    if (i == Index) continue;
    std::swap(image->comps[i].data, old->comps[j].data);
    image->comps[i].alpha = old->comps[j].alpha;
    ++j;
  }
  if (old) opj_image_destroy(old);
  Image->Image = image;
  Image->Types.insert(Image->Types.begin() + Index, 0);
  FitGrid(image);
  return true;
}

void J2KImageDestroy(TJ2KImage* Image) {
  if (!Image) return;
  if (Image->Image) opj_image_destroy(Image->Image);
  delete Image;
}

int32_t J2KImageWidth(const TJ2KImage* Image) {
  return Image->Image ? int32_t(Image->Image->x1 - Image->Image->x0) : 0;
}
int32_t J2KImageHeight(const TJ2KImage* Image) {
  return Image->Image ? int32_t(Image->Image->y1 - Image->Image->y0) : 0;
}

int32_t J2KImageColorSpace(const TJ2KImage* Image) {
  return Image->Image ? ToColorSpace(Image->Image->color_space, Image->Image->numcomps)
                      : ToColorSpace(Image->ColorSpace, 0);
}

void J2KImageSetColorSpace(TJ2KImage* Image, int32_t ColorSpace) {
  Image->ColorSpace = FromColorSpace(ColorSpace);
  if (Image->Image) Image->Image->color_space = Image->ColorSpace;
}

int32_t J2KImageNumCmpts(const TJ2KImage* Image) { return Image->Image ? int32_t(Image->Image->numcomps) : 0; }

TJ2KCmptParams J2KImageCmpt(const TJ2KImage* Image, int32_t Cmpt) {
  const opj_image_t* img = Image->Image;
  const opj_image_comp_t& c = img->comps[Cmpt];
  TJ2KCmptParams p;
  p.HStep = int32_t(c.dx);
  p.VStep = int32_t(c.dy);
  // Origins on the grid of the image area, as the reader maps pixels from there.
  p.Left = int32_t(int64_t(c.x0) * c.dx - img->x0);
  p.Top = int32_t(int64_t(c.y0) * c.dy - img->y0);
  p.Width = int32_t(c.w);
  p.Height = int32_t(c.h);
  p.Precision = int32_t(c.prec);
  p.Signed = c.sgnd != 0;
  return p;
}

int32_t J2KImageCmptType(const TJ2KImage* Image, int32_t Cmpt) { return Image->Types.at(size_t(Cmpt)); }

void J2KImageSetCmptType(TJ2KImage* Image, int32_t Cmpt, int32_t Type) { Image->Types.at(size_t(Cmpt)) = Type; }

int32_t J2KImageGetCmptByType(const TJ2KImage* Image, int32_t Type) {
  for (size_t i = 0; i < Image->Types.size(); ++i)
    if (Image->Types[i] == Type) return int32_t(i);
  return -1;
}

TJ2KMatrix J2KImageReadCmpt(const TJ2KImage* Image, int32_t Cmpt) {
  const opj_image_comp_t& c = Image->Image->comps[Cmpt];
  TJ2KMatrix m;
  m.Data = c.data;
  m.Rows = int32_t(c.h);
  m.Cols = int32_t(c.w);
  return m;
}

void J2KImageWriteCmptSample(TJ2KImage* Image, int32_t Cmpt, int32_t X, int32_t Y, int32_t Value) {
  opj_image_comp_t& c = Image->Image->comps[Cmpt];
  if (X < 0 || Y < 0 || uint32_t(X) >= c.w || uint32_t(Y) >= c.h) return;
  c.data[int64_t(Y) * c.w + X] = Value;
}

int32_t* J2KImageCmptRow(TJ2KImage* Image, int32_t Cmpt, int32_t Y) {
  opj_image_comp_t& c = Image->Image->comps[Cmpt];
  return c.data + int64_t(Y) * c.w;
}

}  // namespace imaging
