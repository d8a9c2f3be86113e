/*
 * Compresses on write and decompresses on read through zlib, with another stream holding the
 * compressed side, and inflates a whole memory block in one call. Both streams move data through a
 * 64 KB buffer and remember where they left the other stream, so work resumes there even if its
 * position was moved in between. Positions they report count uncompressed bytes. Compressed output
 * is complete only after Finish, which the destructor also runs, but an error raised there is
 * lost.
 */
#include "imaging/core/streams/ie_zlib_streams.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace imaging {

namespace {

constexpr int32_t BufferSize = 65536;
constexpr const char* InvalidOperation = "Invalid ZStream operation!";

// Only negative codes raise. Z_STREAM_END (1) and Z_NEED_DICT (2) pass through as results, so
// callers must test for them.
int32_t CCheck(int32_t Code) {
  if (Code < 0) throw EZCompressionError(IEZLibMessage(Code));
  return Code;
}

int32_t DCheck(int32_t Code) {
  if (Code < 0) throw EZDecompressionError(IEZLibMessage(Code));
  return Code;
}

}  // namespace

// zlib's codes run from 2 down to -6, so 2 - Code is the index: Z_DATA_ERROR (-3) gives 5, "data
// error". A code outside that range gives an empty text.
const char* IEZLibMessage(int32_t Code) {
  static const char* const Messages[] = {"need dictionary",   "stream end",  "",
                                         "file error",        "stream error", "data error",
                                         "insufficient memory", "buffer error", "incompatible version"};
  const int32_t i = 2 - Code;
  return i >= 0 && i < 9 ? Messages[i] : "";
}

struct TCustomZStream::ZState {
  z_stream s{};
};

TCustomZStream::TCustomZStream(platform::TStream& Strm)
    : FStrm(Strm), FStrmPos(Strm.Position()), FZ(std::make_unique<ZState>()), FBuffer(BufferSize) {}

TCustomZStream::~TCustomZStream() = default;

void TCustomZStream::DoProgress() {
  if (OnProgress.Assigned()) OnProgress(this);
}

// --- compression ---------------------------------------------------------------

TZCompressionStream::TZCompressionStream(platform::TStream& Dest, TZCompressionLevel Level) : TCustomZStream(Dest) {
  // Indexed by the level's value, so the order here must match the enumeration. A level above
  // zcMax falls back to zcDefault.
  static const int32_t Levels[4] = {Z_NO_COMPRESSION, Z_BEST_SPEED, Z_DEFAULT_COMPRESSION, Z_BEST_COMPRESSION};
  z_stream& z = FZ->s;
  z.next_out = FBuffer.data();
  z.avail_out = BufferSize;
  CCheck(deflateInit(&z, Levels[Level <= zcMax ? Level : zcDefault]));
}

TZCompressionStream::~TZCompressionStream() {
  try {
    Finish();
  } catch (...) {
    // A destructor cannot report; Finish was the caller's chance to see the error.
  }
  if (!FFinished) deflateEnd(&FZ->s);
}

// Runs once: success and failure both release the deflate state and set FFinished, so the
// destructor's call after an explicit one does nothing and later writes raise.
void TZCompressionStream::Finish() {
  if (FFinished) return;
  z_stream& z = FZ->s;
  try {
    z.next_in = nullptr;
    z.avail_in = 0;
    if (FStrm.Position() != FStrmPos) FStrm.SetPosition(FStrmPos);
    // Write empties the buffer as soon as it fills, so deflate has output room on entry here. It
    // returns Z_OK while more output is pending, and each pass writes that out and offers a fresh
    // buffer.
    while (CCheck(deflate(&z, Z_FINISH)) != Z_STREAM_END) {
      FStrm.WriteBuffer(FBuffer.data(), BufferSize - z.avail_out);
      z.next_out = FBuffer.data();
      z.avail_out = BufferSize;
    }
    if (z.avail_out < uint32_t(BufferSize)) FStrm.WriteBuffer(FBuffer.data(), BufferSize - z.avail_out);
  } catch (...) {
    deflateEnd(&z);
    FFinished = true;
    throw;
  }
  deflateEnd(&z);
  FFinished = true;
}

int64_t TZCompressionStream::Read(void*, int64_t) { throw EZCompressionError(InvalidOperation); }

int64_t TZCompressionStream::Write(const void* Buffer, int64_t Count) {
  if (FFinished) throw EZCompressionError(InvalidOperation);
  z_stream& z = FZ->s;
  const uint8_t* p = static_cast<const uint8_t*>(Buffer);
  int64_t left = Count;
  if (FStrm.Position() != FStrmPos) FStrm.SetPosition(FStrmPos);
  while (left > 0) {
    const uint32_t chunk = uint32_t(left > INT_MAX ? INT_MAX : left);
    z.next_in = const_cast<Bytef*>(p);
    z.avail_in = chunk;
    while (z.avail_in > 0) {
      CCheck(deflate(&z, Z_NO_FLUSH));
      if (z.avail_out == 0) {
        FStrm.WriteBuffer(FBuffer.data(), BufferSize);
        z.next_out = FBuffer.data();
        z.avail_out = BufferSize;
        // Taken after each block so that the check at the next Write or Finish compares against
        // the end of the compressed data so far.
        FStrmPos = FStrm.Position();
        DoProgress();
      }
    }
    p += chunk;
    left -= chunk;
  }
  return Count;
}

// Moves nothing: whatever the arguments, the answer is the count of bytes compressed so far.
int64_t TZCompressionStream::Seek(int64_t, platform::TSeekOrigin) { return int64_t(FZ->s.total_in); }

int64_t TZCompressionStream::Size() { return int64_t(FZ->s.total_in); }

// --- decompression ---------------------------------------------------------------

TZDecompressionStream::TZDecompressionStream(platform::TStream& Source) : TCustomZStream(Source), FStartPos(FStrmPos) {
  z_stream& z = FZ->s;
  z.next_in = FBuffer.data();
  z.avail_in = 0;
  DCheck(inflateInit(&z));
}

TZDecompressionStream::~TZDecompressionStream() { inflateEnd(&FZ->s); }

// Returns fewer bytes than asked at the end of the compressed data, when the source runs dry (no
// exception then), or when Count exceeds INT_MAX.
int64_t TZDecompressionStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  z_stream& z = FZ->s;
  const uint32_t want = uint32_t(Count > INT_MAX ? INT_MAX : Count);
  z.next_out = static_cast<Bytef*>(Buffer);
  z.avail_out = want;
  if (FStrm.Position() != FStrmPos) FStrm.SetPosition(FStrmPos);
  int32_t rc = Z_OK;
  while (z.avail_out > 0 && rc != Z_STREAM_END) {
    if (z.avail_in == 0) {
      const int64_t got = FStrm.Read(FBuffer.data(), BufferSize);
      if (got <= 0) return int64_t(want - z.avail_out);
      z.next_in = FBuffer.data();
      z.avail_in = uint32_t(got);
      FStrmPos = FStrm.Position();
      DoProgress();
    }
    rc = DCheck(inflate(&z, Z_NO_FLUSH));
    // No preset dictionary is ever supplied: such a stream could only spin here.
    if (rc == Z_NEED_DICT) throw EZDecompressionError(IEZLibMessage(Z_NEED_DICT));
  }
  // The last fill may have read past the compressed data. Stepping back by the unused input, say
  // 100 bytes of a 65536-byte block, leaves the source right behind the data for whatever follows.
  if (rc == Z_STREAM_END && z.avail_in > 0) {
    FStrm.Seek(-int64_t(z.avail_in), platform::soCurrent);
    FStrmPos = FStrm.Position();
    z.avail_in = 0;
  }
  return int64_t(want - z.avail_out);
}

int64_t TZDecompressionStream::Write(const void*, int64_t) { throw EZDecompressionError(InvalidOperation); }

// Going back is possible only to the start, by inflating again from there. Going forward
// decompresses and drops the bytes between: from 10000 to 30000 it reads 8192, 8192 and 3616.
// Other moves raise.
int64_t TZDecompressionStream::Seek(int64_t Offset, platform::TSeekOrigin Origin) {
  z_stream& z = FZ->s;
  const int64_t pos = int64_t(z.total_out);
  if (Offset == 0 && Origin == platform::soBeginning) {
    DCheck(inflateReset(&z));
    // The buffered input belongs to the old position and must be dropped along with the reset
    // state.
    z.next_in = FBuffer.data();
    z.avail_in = 0;
    FStrm.SetPosition(FStartPos);
    FStrmPos = FStartPos;
    return 0;
  }
  if ((Offset >= 0 && Origin == platform::soCurrent) || (Origin == platform::soBeginning && Offset > pos)) {
    if (Origin == platform::soBeginning) Offset -= pos;
    std::vector<uint8_t> scratch(8192);
    while (Offset > 0) {
      const int64_t n = Offset > 8192 ? 8192 : Offset;
      ReadBuffer(scratch.data(), n);
      Offset -= n;
    }
    return int64_t(z.total_out);
  }
  if (Offset == 0 && Origin == platform::soEnd) {
    std::vector<uint8_t> scratch(8192);
    while (Read(scratch.data(), 8192) > 0) {
    }
    return int64_t(z.total_out);
  }
  throw EZDecompressionError(InvalidOperation);
}

// A negative OutLimit means no limit, and 0 gives an empty result. Reaching a positive limit is no
// error: Out then holds the first OutLimit bytes. On an exception Out is emptied and its memory
// released.
void ZDecompressBuffer(const void* InBuf, int64_t InBytes, std::vector<uint8_t>& Out, int64_t OutEstimate,
                       int64_t OutLimit) {
  Out.clear();
  if (InBytes < 0 || InBytes > INT_MAX) throw EZDecompressionError(IEZLibMessage(Z_BUF_ERROR));
  if (OutLimit == 0) return;
  // The input size rounded up to a multiple of 256, at least 256: 1000 bytes give 1024.
  int64_t step = (InBytes + 255) / 256 * 256 > 0 ? (InBytes + 255) / 256 * 256 : 256;
  if (OutLimit > 0) step = std::min(step, OutLimit);
  z_stream z{};
  try {
    Out.resize(size_t(OutEstimate > 0 ? (OutLimit > 0 ? std::min(OutEstimate, OutLimit) : OutEstimate) : step));
    z.next_in = static_cast<Bytef*>(const_cast<void*>(InBuf));
    z.avail_in = uint32_t(InBytes);
    DCheck(inflateInit(&z));
    try {
      z.next_out = Out.data();
      z.avail_out = uint32_t(Out.size());
      for (;;) {
        const int32_t rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) break;
        if (rc == Z_NEED_DICT) throw EZDecompressionError(IEZLibMessage(Z_NEED_DICT));
        // Input used up without the end of the stream: the data are cut short.
        if (rc == Z_BUF_ERROR && z.avail_in == 0) DCheck(Z_DATA_ERROR);
        DCheck(rc);
        if (z.avail_out == 0) {
          const size_t used = Out.size();
          if (OutLimit > 0 && int64_t(used) >= OutLimit) break;
          // The last step is cut to the limit: with a step of 1024 and a limit of 1500, the output
          // grows from 1024 by 476.
          const int64_t grow = OutLimit > 0 ? std::min(step, OutLimit - int64_t(used)) : step;
          Out.resize(used + size_t(grow));
          // The resize may have moved the storage, so the output pointer is taken afresh.
          z.next_out = Out.data() + used;
          z.avail_out = uint32_t(grow);
        }
      }
    } catch (...) {
      inflateEnd(&z);
      throw;
    }
    DCheck(inflateEnd(&z));
    // Trims the unused tail of the last step or of an estimate that was too large.
    Out.resize(size_t(z.total_out));
  } catch (...) {
    Out.clear();
    Out.shrink_to_fit();
    throw;
  }
}

}  // namespace imaging
