/*
 * Opens an AVI stream, indexes the frame chunks of its first usable video stream and decodes
 * single frames into bitmaps on demand. Open checks the RIFF header, then a recursive walk over
 * the lists picks up the stream format and appends one entry per frame to FFrames. Only offsets
 * and sizes are kept, so ReadFrame goes back to FStream for the pixels and needs a successful Open
 * first. Frame chunks count only once FVideoIndex is set, so the header list has to come before
 * the movie list.
 */
#include "imaging/codecs/avi_frames.h"

#include <cstring>

#include "imaging/core/dib/ie_dib.h"
#include "imaging/core/ie_bitmap.h"
#include "platform/rtl/binary_io.h"

namespace imaging {

namespace {

// The outermost walk has depth 0; a list nested deeper than this makes the whole Open fail, which
// bounds the recursion on nested "rec " lists.
constexpr int32_t kMaxDepth = 8;
// More frame chunks than this are not indexed (each costs 16 bytes of memory).
constexpr size_t kMaxFrames = size_t(1) << 24;
// A frame or format larger than this is not read.
constexpr uint32_t kMaxChunk = 1u << 30;

// A short read counts as failure, so callers never parse a partly filled buffer.
bool ReadAt(platform::TStream& S, int64_t Pos, void* Buffer, int64_t Count) {
  S.SetPosition(Pos);
  return S.Read(Buffer, Count) == Count;
}

bool Is(const uint8_t* p, const char* Id) { return std::memcmp(p, Id, 4) == 0; }

}  // namespace

bool TIEAVIReader::Open(std::unique_ptr<platform::TStream> Stream) {
  FStream = std::move(Stream);
  if (!FStream) return false;
  FFileSize = FStream->Size();
  uint8_t h[12];
  if (!ReadAt(*FStream, 0, h, 12) || !Is(h, "RIFF") || !Is(h + 8, "AVI ")) return false;
  // The RIFF size leaves out its own 8-byte header; the smaller of that end and the real file size
  // limits the walk.
  const int64_t end = std::min<int64_t>(FFileSize, 8 + int64_t(platform::GetLE32(h + 4)));
  if (!ReadList(12, end, 0, false)) return false;
  return FVideoIndex >= 0 && FFormat.size() >= 40;
}

// Walks the chunks between Start and End; every size is checked against its parent's end.
bool TIEAVIReader::ReadList(int64_t Start, int64_t End, int32_t Depth, bool InMovie) {
  if (Depth > kMaxDepth) return false;
  int64_t pos = Start;
  while (pos + 8 <= End) {
    uint8_t h[12];
    if (!ReadAt(*FStream, pos, h, 8)) return false;
    const uint32_t size = platform::GetLE32(h + 4);
    const int64_t body = pos + 8;
    // Chunks are padded to an even length: size 5 moves on 6 bytes. The 64-bit sum cannot wrap for
    // a 32-bit size.
    const int64_t next = body + int64_t(size) + (size & 1);
    // A cut-off file keeps what lies before the cut: a list is read up to it.
    const bool cut = body + int64_t(size) > End;
    if (cut && !Is(h, "LIST")) break;
    const int64_t bodyEnd = cut ? End : body + int64_t(size);
    if (Is(h, "LIST") && size >= 4 && bodyEnd >= body + 4) {
      if (!ReadAt(*FStream, body, h + 8, 4)) return false;
      const uint8_t* type = h + 8;
      if (Is(type, "hdrl")) {
        if (!ReadList(body + 4, bodyEnd, Depth + 1, false)) return false;
      } else if (Is(type, "strl")) {
        ReadStreamList(body + 4, bodyEnd);
        // Counted even when the list was unusable or not video, because chunk ids number every
        // stream.
        ++FStreamCount;
      } else if (Is(type, "movi") || (InMovie && Is(type, "rec "))) {
        if (!ReadList(body + 4, bodyEnd, Depth + 1, true)) return false;
      }
    } else if (InMovie && FVideoIndex >= 0 && FVideoIndex < 100) {
      // Stream 0 matches "00db" and "00dc", stream 12 matches "12db" and "12dc".
      const char d0 = char('0' + FVideoIndex / 10), d1 = char('0' + FVideoIndex % 10);
      if (h[0] == d0 && h[1] == d1 && h[2] == 'd' && (h[3] == 'b' || h[3] == 'c')) {
        if (FFrames.size() >= kMaxFrames) return true;
        // An empty chunk repeats the frame before it.
        if (size == 0 && !FFrames.empty())
          FFrames.push_back(FFrames.back());
        else
          FFrames.push_back(TChunk{body, size});
      }
    }
    if (cut) break;
    pos = next;
  }
  return true;
}

// Takes the first video stream only. The "strh" must precede the "strf", and the members are set
// together once the format is read, so a failure leaves no half-filled stream.
void TIEAVIReader::ReadStreamList(int64_t Start, int64_t End) {
  if (FVideoIndex >= 0) return;
  int64_t pos = Start;
  bool video = false;
  uint32_t scale = 0, rate = 0, length = 0;
  while (pos + 8 <= End) {
    uint8_t h[8];
    if (!ReadAt(*FStream, pos, h, 8)) return;
    const uint32_t size = platform::GetLE32(h + 4);
    const int64_t body = pos + 8;
    if (body + int64_t(size) > End) return;
    if (Is(h, "strh") && size >= 36) {
      uint8_t s[36];
      if (!ReadAt(*FStream, body, s, 36)) return;
      video = Is(s, "vids");
      scale = platform::GetLE32(s + 20);
      rate = platform::GetLE32(s + 24);
      length = platform::GetLE32(s + 32);
    } else if (Is(h, "strf") && video && size >= 40 && size <= kMaxChunk) {
      std::vector<uint8_t> format(size);
      if (!ReadAt(*FStream, body, format.data(), size)) return;
      FFormat = std::move(format);
      FVideoIndex = FStreamCount;
      FScale = scale;
      FRate = rate;
      FLength = length > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(length);
      return;
    }
    pos = body + int64_t(size) + (size & 1);
  }
}

// Rate and scale come from the file: either may be 0.
int32_t TIEAVIReader::FrameDelay() const {
  if (FRate == 0 || FScale == 0) return 0;
  // Milliseconds per frame, rounded down: rate 30000 and scale 1001 give 33.
  const double v = 1000.0 / (double(FRate) / double(FScale));
  return v >= double(INT32_MAX) ? INT32_MAX : int32_t(v);
}

bool TIEAVIReader::ReadFrame(int32_t Index, TIEBitmap& Target, int32_t& BitCount) {
  if (!FStream || Index < 0 || size_t(Index) >= FFrames.size()) return false;
  const TChunk& c = FFrames[Index];
  if (c.Size == 0 || c.Size > kMaxChunk) return false;
  // A packed DIB: the stream's bitmap header, then the frame's rows.
  std::vector<uint8_t> dib(FFormat);
  const size_t bits = dib.size();
  dib.resize(bits + c.Size);
  if (!ReadAt(*FStream, c.Offset, dib.data() + bits, c.Size)) return false;
  // Decoding goes to a temporary bitmap, so Target keeps its old image if the frame yields no
  // picture.
  TIEBitmap work;
  work.FileThreshold = Target.FileThreshold;
  const int32_t n = IECopyDIBToIEBitmap(dib.data(), int64_t(dib.size()), work, dib.data() + bits);
  if (work.Width() <= 0 || work.Height() <= 0) return false;
  BitCount = n;
  return Target.Assign(&work);
}

}  // namespace imaging
