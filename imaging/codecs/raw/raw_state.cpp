/*
 * Feeds the decoders with bytes and bits from a stream and owns the pixel array they fill. The
 * byte readers walk a window, InData with InPos, InLen and InIdx; when it runs out, RAWFillInput
 * points it at a cached block or has FetchBlocks read more. Two- and four-byte values and the bit
 * reader are built on that path, so they all move the same position. Running past the end does not
 * throw: zeros are handed out and counted, and loaders check the counters. InitRAWState has to
 * attach a stream before anything can be read.
 */
#include "imaging/codecs/raw/raw_state.h"

#include <algorithm>
#include <cstring>

#include "imaging/core/ie_memory.h"
#include "platform/rtl/binary_io.h"

namespace imaging {

namespace {
// Compressed sensor data never packs more than this many bytes of the pixel array (8 bytes a
// pixel) into one byte of file; a header promising more is not a picture.
constexpr int64_t MaxPixelBytesPerDataByte = 1024;
}  // namespace

TIERAWState::TIERAWState() {
  Cache.resize(size_t(RAWCacheSlots) * RAWBlockSize);
  CacheBlock.assign(RAWCacheSlots, -1);
  CacheLength.assign(RAWCacheSlots, 0);
  CacheUsed.assign(RAWCacheSlots, 0);
  ReadAhead.resize(size_t(RAWReadAheadBlocks) * RAWBlockSize);
  for (TRAWHuffNode& n : Nodes) n = TRAWHuffNode{{-1, -1}, 0};
}

TIERAWState::~TIERAWState() { RAWFreeImage(*this); }

void InitRAWState(TIERAWState& S, platform::TStream& Stream) {
  S.Stream = &Stream;
  S.FileSize = std::max<int64_t>(Stream.Size(), 0);
  // Blocks are found by number alone, so the numbers of an earlier stream must go or its data
  // would be served for this one.
  S.CacheBlock.assign(RAWCacheSlots, -1);
  S.CacheLength.assign(RAWCacheSlots, 0);
  S.CacheUsed.assign(RAWCacheSlots, 0);
  S.CacheClock = 0;
  // Makes a first read in block 0 count as reading on, so it fetches ahead at once.
  S.NextBlock = 0;
  S.InData = nullptr;
  S.InPos = 0;
  S.InLen = 0;
  S.InIdx = 0;
  S.BitBuffer = 0;
  S.BitCount = 0;
  for (TRAWHuffNode& n : S.Nodes) n = TRAWHuffNode{{-1, -1}, 0};
  S.FreeNode = 0;
  S.SecondRoot = 0;
  S.RadcBuilt = false;
  S.IFDsParsed = 0;
  S.VisitedIFDs.clear();
}

void RAWSetAbort(TIERAWState& S) { S.Progress.Abort(); }

// Without an Aborting flag attached, a read never counts as aborted.
bool RAWAborted(const TIERAWState& S) { return S.Progress.Aborting && S.Progress.Aborting->load(); }

void RAWOutOfMemory(const char* Routine) {
  throw EIERAWError(std::string(": Out of memory in ") + Routine + "()");
}

void RAWRaise(TIERAWState& S, const char* Message) {
  RAWSetAbort(S);
  throw EIERAWError(Message);
}

void RAWSeek(TIERAWState& S, int64_t Pos) {
  // The end of the window is included: position 8192 after a window of 4096..8191 gives InIdx ==
  // InLen, and the next byte asked for goes through RAWFillInput.
  if (Pos >= S.InPos && Pos <= S.InPos + S.InLen) {
    S.InIdx = int32_t(Pos - S.InPos);
  } else {
    S.InData = nullptr;
    S.InPos = Pos;
    S.InLen = 0;
    S.InIdx = 0;
  }
}

namespace {

// Unused slots carry stamp 0 and the first minimum wins, so an empty cache fills from slot 0
// upwards.
int32_t LeastRecentlyUsedSlot(const TIERAWState& S) {
  return int32_t(std::min_element(S.CacheUsed.begin(), S.CacheUsed.end()) - S.CacheUsed.begin());
}

// Reads Count blocks from First, each into the slot used longest ago; returns the slot of First.
int32_t FetchBlocks(TIERAWState& S, int64_t First, int32_t Count) {
  const int64_t start = First * RAWBlockSize;
  const int64_t want = std::min<int64_t>(int64_t(Count) * RAWBlockSize, S.FileSize - start);
  S.Stream->Seek(start, platform::soBeginning);
  const int64_t got = std::clamp<int64_t>(S.Stream->Read(S.ReadAhead.data(), want), 0, want);
  // The stream ends before the size it gave (a file cut while it is read): the file ends here, so
  // that the walks bounded by its size stop instead of going round on blocks that hold nothing.
  if (got < want) S.FileSize = start + got;
  int32_t firstSlot = 0;
  for (int32_t k = 0; k < Count; ++k) {
    const int32_t slot = LeastRecentlyUsedSlot(S);
    // With 5000 bytes got, the first block holds 4096, the second 904 and any further one 0.
    const int64_t n = std::clamp<int64_t>(got - int64_t(k) * RAWBlockSize, 0, RAWBlockSize);
    std::memcpy(S.Cache.data() + size_t(slot) * RAWBlockSize, S.ReadAhead.data() + size_t(k) * RAWBlockSize,
                size_t(n));
    S.CacheBlock[size_t(slot)] = First + k;
    S.CacheLength[size_t(slot)] = int32_t(n);
    // Stamped before the next round, so that the next block of this fetch picks another slot
    // instead of overwriting this one.
    S.CacheUsed[size_t(slot)] = ++S.CacheClock;
    if (k == 0) firstSlot = slot;
  }
  S.NextBlock = First + Count;
  return firstSlot;
}

}  // namespace

bool RAWFillInput(TIERAWState& S) {
  // Taken before the window is dropped. On failure the window stays empty at this position, so
  // RAWTell still answers correctly.
  const int64_t pos = S.InPos + S.InIdx;
  S.InData = nullptr;
  S.InPos = pos;
  S.InIdx = 0;
  S.InLen = 0;
  if (!S.Stream || pos < 0 || pos >= S.FileSize) return false;
  const int64_t block = pos / RAWBlockSize;
  const auto held = std::find(S.CacheBlock.begin(), S.CacheBlock.end(), block);
  int32_t slot = int32_t(held - S.CacheBlock.begin());
  if (held == S.CacheBlock.end()) {
    // Reading on fetches ahead; a jump elsewhere (a directory's value) takes one block.
    int32_t count = 1;
    if (block == S.NextBlock) {
      // Blocks from this one to the last of the file: 10000 bytes end in block 2, so at block 1
      // two are left.
      const int64_t left = (S.FileSize - 1) / RAWBlockSize - block + 1;
      count = int32_t(std::min<int64_t>(RAWReadAheadBlocks, left));
    }
    slot = FetchBlocks(S, block, count);
  }
  S.CacheUsed[size_t(slot)] = ++S.CacheClock;
  const int64_t first = block * RAWBlockSize;
  const int32_t length = S.CacheLength[size_t(slot)];
  // A block cut short by the end of the stream may not reach pos.
  if (pos - first >= length) return false;
  S.InData = S.Cache.data() + size_t(slot) * RAWBlockSize;
  S.InPos = first;
  S.InLen = length;
  S.InIdx = int32_t(pos - first);
  return true;
}

// Copies window by window. The missing tail is zeroed and counted in InputPastEnd, so callers may
// use the whole buffer without checking the result.
int64_t RAWRead(TIERAWState& S, void* Buffer, int64_t Count) {
  auto* out = static_cast<uint8_t*>(Buffer);
  int64_t done = 0;
  while (done < Count) {
    if (S.InIdx >= S.InLen && !RAWFillInput(S)) break;
    const int64_t n = std::min<int64_t>(Count - done, S.InLen - S.InIdx);
    std::memcpy(out + done, S.InData + S.InIdx, size_t(n));
    S.InIdx += int32_t(n);
    done += n;
  }
  if (done < Count) {
    std::memset(out + done, 0, size_t(Count - done));
    S.InputPastEnd += Count - done;
  }
  return done;
}

void RAWSkip(TIERAWState& S, int64_t Count) { RAWSeek(S, RAWTell(S) + Count); }

uint16_t RAWSGet2(const TIERAWState& S, const uint8_t* P) {
  return RAWLittleEndian(S) ? platform::GetLE16(P) : platform::GetBE16(P);
}

uint32_t RAWSGet4(const TIERAWState& S, const uint8_t* P) {
  return RAWLittleEndian(S) ? platform::GetLE32(P) : platform::GetBE32(P);
}

uint16_t RAWGet2(TIERAWState& S) {
  uint8_t b[2];
  RAWRead(S, b, 2);
  return RAWSGet2(S, b);
}

uint32_t RAWGet4(TIERAWState& S) {
  uint8_t b[4];
  RAWRead(S, b, 4);
  return RAWSGet4(S, b);
}

void RAWReadName(TIERAWState& S, char (&Name)[64]) {
  RAWRead(S, Name, 64);
  if (!std::memchr(Name, 0, 64)) {
    Name[63] = 0;
    RAWSetAbort(S);
  }
}

namespace {
// Tops the buffer up to 25..32 bits: another byte goes in while at most 24 are held, so 32 bits
// never overflow.
void RefillBits(TIERAWState& S) {
  while (S.BitCount < 25) {
    int32_t c = RAWGetc(S);
    if (c < 0) {
      c = 0;
      ++S.BitPastEnd;
    }
    S.BitBuffer = (S.BitBuffer << 8) | uint32_t(c);
    // With ZeroAfterFF the byte following 0xFF is padding and is dropped unseen.
    if (c == 0xFF && S.ZeroAfterFF) RAWGetc(S);
    S.BitCount += 8;
  }
}
}  // namespace

uint32_t RAWGetBits(TIERAWState& S, int32_t n) {
  if (n == 0) return 0;
  uint32_t ret = 0;
  // A reset also discards bytes already looked ahead and refills from the current position, so a
  // loader seeks first and resets afterwards.
  if (n < 0) {
    S.BitBuffer = 0;
    S.BitCount = 0;
    S.BitPastEnd = 0;
  } else {
    n = std::min(n, 25);
    if (S.BitCount < n) RefillBits(S);  // only before the first reset
    // The left shift pushes out bits already handed out, the right one keeps the top n. With 25
    // bits held and n = 4, the shifts are 7 and 28.
    ret = (S.BitBuffer << (32 - S.BitCount)) >> (32 - n);
    S.BitCount -= n;
    // The invented bytes sit below the real ones: fewer bits left than were invented means
    // some invented ones went out.
    if (S.BitCount < S.BitPastEnd * 8) S.BitsOverrun = true;
  }
  RefillBits(S);
  return ret;
}

bool RAWLoadProgress(TIERAWState& S, int32_t Row, int32_t Rows) {
  if (RAWAborted(S)) return false;
  if (S.Progress.fOnProgress.Assigned() && Rows > 0) {
    // Percent per row, halved: 400 rows give 0.125, so row 200 reports 25.
    S.Progress.per1 = 100.0 / Rows / 2;
    S.Progress.fOnProgress(S.Progress.Sender, int32_t(Row * S.Progress.per1));
  }
  return true;
}

bool RAWAllocImage(TIERAWState& S) {
  RAWFreeImage(S);
  if (S.Height <= 0 || S.Width <= 0 || S.IHeight <= 0 || S.IWidth <= 0) {
    RAWSetAbort(S);
    return false;
  }
  // The largest of the three areas counts, so a small visible size cannot hide a huge raw one.
  const int64_t pixels = std::max({int64_t(S.IHeight) * S.IWidth, int64_t(S.Height) * S.Width,
                                   int64_t(std::max(S.RawHeight, 0)) * std::max(S.RawWidth, 0)});
  // No allowance for small pictures: a camera frame always has its data in the file.
  const int64_t present = std::max<int64_t>(S.FileSize - int64_t(S.DataOffset), 0);
  // Rounded up: 3000 x 2000 pixels take 48,000,000 bytes and need at least 46,875 bytes of data.
  if (present < (pixels * 8 + MaxPixelBytesPerDataByte - 1) / MaxPixelBytesPerDataByte) {
    RAWSetAbort(S);
    return false;
  }
  S.Image = static_cast<uint16_t(*)[4]>(IEGlobalAlloc(int64_t(S.IHeight) * S.IWidth * 8));
  if (!S.Image) {
    RAWSetAbort(S);
    return false;
  }
  return true;
}

void RAWFreeImage(TIERAWState& S) {
  void* p = S.Image;
  IEGlobalFree(p);
  // Cleared because RAWAllocImage and the destructor both come through here and must not release
  // the same block twice.
  S.Image = nullptr;
}

int32_t RAWBlackFromSum(int64_t Sum, int64_t Scale, int64_t Count) {
  if (Count <= 0) return 0;
  // The division drops the fraction: 1000 x 1 / 3 gives 333. The clamp comes before narrowing to
  // 32 bits.
  return int32_t(std::clamp<int64_t>(Sum * Scale / Count, INT32_MIN, INT32_MAX));
}

void RAWSetText(char (&Name)[64], const std::string& Text) {
  // At most 63 characters are copied over the zeroed field, which leaves a terminator.
  std::memset(Name, 0, 64);
  std::memcpy(Name, Text.data(), std::min<size_t>(Text.size(), 63));
}

}  // namespace imaging
