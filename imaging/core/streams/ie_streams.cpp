#include "imaging/core/streams/ie_streams.h"

#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_memory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace imaging {

namespace {

// A seek's target: Base moved by Offset, at the end of the range rather than round it (offsets
// come from files), and never before the start.
int64_t SeekTarget(int64_t Base, int64_t Offset) {
  int64_t to = 0;
  if (__builtin_add_overflow(Base, Offset, &to)) return Offset > 0 ? INT64_MAX : 0;
  return std::max<int64_t>(to, 0);
}

}  // namespace

bool IEBufferedReadRelativePositions = false;

using platform::TSeekOrigin;

// ---------------------------------------------------------------------------
// TIEWriteGather

TIEWriteGather::TIEWriteGather(platform::TStream& Stream, std::atomic<bool>* Aborting, size_t BlockSize)
    : FStream(Stream), FAborting(Aborting), FBuffer(BlockSize) {}

TIEWriteGather::~TIEWriteGather() { Flush(); }

void TIEWriteGather::Put(const void* Data, size_t Count) {
  if (Count > 0 && FStream.Write(Data, int64_t(Count)) != int64_t(Count) && FAborting) *FAborting = true;
}

void TIEWriteGather::Flush() {
  if (!FSpans.empty()) {
    int64_t total = 0;
    for (const auto& s : FSpans) total += s.Count;
    if (FUsed) FSpans.front() = {FBuffer.data(), int64_t(FUsed)}, total += int64_t(FUsed);
    const size_t first = FUsed ? 0 : 1;
    if (FStream.WriteSpans(FSpans.data() + first, FSpans.size() - first) != total && FAborting) *FAborting = true;
  } else {
    Put(FBuffer.data(), FUsed);
  }
  FUsed = 0;
  FSpans.clear();
}

uint8_t* TIEWriteGather::Reserve(size_t Count) {
  if (!FSpans.empty() || FUsed + Count > FBuffer.size()) Flush();
  if (Count > FBuffer.size()) FBuffer.resize(Count);
  return FBuffer.data() + FUsed;
}

void TIEWriteGather::Write(const void* Data, size_t Count) {
  if (Count >= FBuffer.size()) {
    Flush();
    Put(Data, Count);
    return;
  }
  std::memcpy(Reserve(Count), Data, Count);
  FUsed += Count;
}

void TIEWriteGather::WriteInPlace(const void* Data, size_t Count) {
  // The first entry is kept for the copied bytes, filled in at Flush.
  constexpr size_t kMaxSpans = 1024;
  const auto* p = static_cast<const uint8_t*>(Data);
  if (FSpans.size() > 1) {
    auto& last = FSpans.back();
    if (static_cast<const uint8_t*>(last.Data) + last.Count == p) {
      last.Count += int64_t(Count);
      return;
    }
    if (FSpans.size() > kMaxSpans) Flush();
  }
  if (FSpans.empty()) FSpans.push_back({nullptr, 0});
  FSpans.push_back({p, int64_t(Count)});
}

// ---------------------------------------------------------------------------
// TIEBufferedReadStream

TIEBufferedReadStream::TIEBufferedReadStream(platform::TStream& Source, bool Relative, int32_t BufferSize)
    : FSource(Source), FForward(dynamic_cast<TIEForwardReadStream*>(&Source)) {
  FBase = Relative ? Source.Position() : 0;
  FPosition = Source.Position();
  FPastEnd = false;
  if (FForward) return;
  FSourceSize = Source.Size();
  SetBufferSize(BufferSize);
}

TIEBufferedReadStream::~TIEBufferedReadStream() {
  try {
    FSource.SetPosition(FPosition);
  } catch (...) {
    // A source that cannot be positioned is left where the last fill left it.
  }
}

void TIEBufferedReadStream::SetBufferSize(int32_t Size) {
  if (FForward) return;
  FBufferSize = std::max<int32_t>(Size, 1);
  FBuffer.assign(size_t(FBufferSize), 0);
  FillBuffer();
}

void TIEBufferedReadStream::FillBuffer() {
  if (FForward) return;
  FSource.SetPosition(FPosition);
  FFilled = int32_t(std::clamp<int64_t>(FSource.Read(FBuffer.data(), FBufferSize), 0, FBufferSize));
  FBufferIndex = 0;
  // A source that ends before the size taken at creation (a file cut while it is read) ends
  // where this fill found its end: nothing past it is handed out, and Size says so.
  if (FFilled < FBufferSize && FPosition + FFilled < FSourceSize) FSourceSize = std::max(FPosition + FFilled, FBase);
}

int64_t TIEBufferedReadStream::Read(void* Buffer, int64_t Count) {
  FPastEnd = false;
  if (FForward) {
    if (Count <= 0) return 0;
    FForward->SetPosition(FPosition);
    const int64_t n = std::max<int64_t>(FForward->Read(Buffer, Count), 0);
    FPosition += n;
    FPastEnd = n < Count;
    return n;
  }
  if (FSourceSize - FPosition < Count) {
    FPastEnd = true;
    Count = FSourceSize - FPosition;
  }
  if (Count <= 0) return 0;
  auto* dst = static_cast<uint8_t*>(Buffer);
  if (Count == 1 && FBufferIndex < FFilled) {
    *dst = FBuffer[size_t(FBufferIndex)];
    ++FBufferIndex;
    ++FPosition;
    return 1;
  }
  int64_t left = Count;
  while (left > 0) {
    const int64_t n = std::min<int64_t>(left, std::max(0, FFilled - FBufferIndex));
    if (n > 0) {
      std::memcpy(dst, FBuffer.data() + FBufferIndex, size_t(n));
      FBufferIndex += int32_t(n);
      FPosition += n;
      dst += n;
      left -= n;
    }
    if (left == 0) break;
    FillBuffer();
    if (FFilled == 0) {
      // The source ended early: the read is short, as at the end.
      FPastEnd = true;
      break;
    }
  }
  return Count - left;
}

int64_t TIEBufferedReadStream::Left(int64_t AtMost) {
  if (!FForward) return std::clamp<int64_t>(FSourceSize - FPosition, 0, std::max<int64_t>(AtMost, 0));
  FForward->SetPosition(FPosition);
  return FForward->Left(AtMost);
}

bool TIEBufferedReadStream::EndKnown() { return !FForward || FForward->EndKnown(); }

int64_t TIEBufferedReadStream::Size() {
  if (FForward) {
    const int64_t size = FForward->Size();
    FPastEnd = FPosition >= size;
    return size - FBase;
  }
  FPastEnd = FPosition >= FSourceSize;
  return FSourceSize - FBase;
}

int64_t TIEBufferedReadStream::Write(const void*, int64_t) {
  throw platform::Exception("TIEBufferedReadStream cannot write!");
}

int64_t TIEBufferedReadStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  FPastEnd = false;
  if (FForward) {
    // A seek past the end is clipped to it; the view is read as far as the target, not further
    // (a seek to the end found by its size has read all of it).
    int64_t target = Origin == TSeekOrigin::soBeginning ? SeekTarget(FBase, Offset)
                     : Origin == TSeekOrigin::soCurrent ? SeekTarget(FPosition, Offset)
                                                        : SeekTarget(FForward->Size(), Offset == INT64_MIN ? INT64_MAX : -Offset);
    FForward->SetPosition(0);
    const int64_t held = FForward->Left(target);
    if (held < target || (Origin == TSeekOrigin::soEnd && Offset <= 0)) {
      target = held;
      FPastEnd = true;
    }
    FPosition = target;
    return FPosition - FBase;
  }
  int64_t target;
  switch (Origin) {
    case TSeekOrigin::soBeginning: target = SeekTarget(FBase, Offset); break;
    case TSeekOrigin::soCurrent: target = SeekTarget(FPosition, Offset); break;
    case TSeekOrigin::soEnd: target = SeekTarget(FSourceSize, Offset == INT64_MIN ? INT64_MAX : -Offset); break;
    default: target = FPosition; break;
  }
  if (target >= FSourceSize) {
    target = FSourceSize;
    FPastEnd = true;
  }
  const int64_t idx = target - FPosition + FBufferIndex;
  if (idx >= 0 && idx < FFilled) {
    FBufferIndex = int32_t(idx);
    FPosition = target;
  } else {
    FPosition = target;
    FillBuffer();
  }
  return FPosition - FBase;
}

// ---------------------------------------------------------------------------
// TIEWideFileStream

namespace {
uint16_t CheckedMode(const std::string& FileName, uint16_t Mode) {
  if (Mode == platform::fmCreate) return Mode;
  if ((Mode & 3) == 3 || (Mode & 0xF0) > 0x40)
    throw platform::EFOpenError("Cannot open file \"" + platform::ExpandFileName(FileName) + "\". " +
                                platform::SysErrorMessage(EINVAL));
  return Mode;
}
}  // namespace

TIEWideFileStream::TIEWideFileStream(const std::string& FileName, uint16_t Mode)
    : platform::TFileStream(FileName, CheckedMode(FileName, Mode)) {
  if (Mode == platform::fmCreate || (Mode & 3) != platform::fmOpenRead) return;
  // Only a regular file has a size to read ahead within; anything else reads directly.
  struct stat st {};
  if (::fstat(Handle(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  FReadOnly = true;
  FSize = st.st_size;
}

int64_t TIEWideFileStream::Size() { return FReadOnly ? FSize : platform::TFileStream::Size(); }

// Reads Count bytes at Offset into Out (fewer at the end of the file).
int64_t TIEWideFileStream::ReadAt(uint8_t* Out, int64_t Count, int64_t Offset) {
  int64_t done = 0;
  while (done < Count) {
    const ssize_t n = ::pread(Handle(), Out + done, size_t(Count - done), off_t(Offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

// A read ended before the size taken at the opening, at ReadEnd: the file was cut since. It now
// ends where it ends (never later than it did), so that Size and the readers that walk up to it
// stop there.
void TIEWideFileStream::FoundEnd(int64_t ReadEnd) {
  struct stat st {};
  const int64_t now = ::fstat(Handle(), &st) == 0 ? std::max<int64_t>(st.st_size, 0) : ReadEnd;
  FSize = std::min(FSize, now);
}

int64_t TIEWideFileStream::Read(void* Buffer, int64_t Count) {
  if (!FReadOnly) return platform::TFileStream::Read(Buffer, Count);
  if (Count <= 0) return 0;
  auto* out = static_cast<uint8_t*>(Buffer);
  int64_t done = 0;
  while (done < Count && FPosition < FSize) {
    if (FPosition >= FAheadStart && FPosition < FAheadStart + FAheadCount) {
      const int64_t n = std::min(Count - done, FAheadStart + FAheadCount - FPosition);
      std::memcpy(out + done, FAhead.get() + (FPosition - FAheadStart), size_t(n));
      done += n;
      FPosition += n;
      continue;
    }
    // What is left of a large read goes straight to the caller.
    if (Count - done >= ReadAheadSize) {
      const int64_t want = std::min(Count - done, FSize - FPosition);
      const int64_t n = ReadAt(out + done, want, FPosition);
      done += n;
      FPosition += n;
      if (n < want) FoundEnd(FPosition);
      break;
    }
    if (!FAhead) FAhead.reset(new uint8_t[size_t(ReadAheadSize)]);
    FAheadStart = FPosition;
    const int64_t want = std::min(ReadAheadSize, FSize - FPosition);
    FAheadCount = ReadAt(FAhead.get(), want, FPosition);
    if (FAheadCount < want) FoundEnd(FPosition + std::max<int64_t>(FAheadCount, 0));
    if (FAheadCount <= 0) break;
  }
  return done;
}

int64_t TIEWideFileStream::Seek(int64_t Offset, platform::TSeekOrigin Origin) {
  if (!FReadOnly) return platform::TFileStream::Seek(Offset, Origin);
  FPosition = SeekTarget(Origin == platform::soBeginning ? 0 : Origin == platform::soCurrent ? FPosition : FSize, Offset);
  return FPosition;
}

// ---------------------------------------------------------------------------
// TIEReadAheadStream

TIEReadAheadStream::TIEReadAheadStream(platform::TStream& Source, int64_t BlockSize)
    : FSource(Source), FBlockSize(std::max<int64_t>(BlockSize, 1)) {
  FPosition = Source.Position();
  FSize = Source.Size();
}

TIEReadAheadStream::~TIEReadAheadStream() {
  try {
    FSource.SetPosition(FPosition);
  } catch (...) {
    // A source that cannot be positioned is left where the last read left it.
  }
}

// Reads Count bytes at Offset into Out (fewer at the end of the source).
// The source is positioned for every block, never taken to stand where the last read left
// it: a file stream shares its offset with whatever else holds the descriptor (a decoding
// process forked from this one moves it).
int64_t TIEReadAheadStream::ReadAt(uint8_t* Out, int64_t Count, int64_t Offset) {
  if (FSource.Seek(Offset, TSeekOrigin::soBeginning) != Offset) return 0;  // nothing there
  int64_t done = 0;
  while (done < Count) {
    const int64_t n = FSource.Read(Out + done, Count - done);
    if (n <= 0) break;
    done += n;
  }
  // The source ends before the size it gave: from here on it ends where it ends.
  if (done < Count) FSize = std::min(FSize, Offset + done);
  return done;
}

int64_t TIEReadAheadStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  auto* out = static_cast<uint8_t*>(Buffer);
  int64_t done = 0;
  while (done < Count && FPosition < FSize) {
    if (FPosition >= FAheadStart && FPosition < FAheadStart + FAheadCount) {
      const int64_t n = std::min(Count - done, FAheadStart + FAheadCount - FPosition);
      std::memcpy(out + done, FAhead.get() + (FPosition - FAheadStart), size_t(n));
      done += n;
      FPosition += n;
      continue;
    }
    if (Count - done >= FBlockSize) {
      const int64_t n = ReadAt(out + done, std::min(Count - done, FSize - FPosition), FPosition);
      done += n;
      FPosition += n;
      break;
    }
    if (!FAhead) FAhead.reset(new uint8_t[size_t(FBlockSize)]);
    FAheadStart = FPosition;
    FAheadCount = ReadAt(FAhead.get(), std::min(FBlockSize, FSize - FPosition), FPosition);
    if (FAheadCount <= 0) break;
  }
  return done;
}

int64_t TIEReadAheadStream::Write(const void*, int64_t) { return 0; }

int64_t TIEReadAheadStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  FPosition = SeekTarget(Origin == TSeekOrigin::soBeginning ? 0 : Origin == TSeekOrigin::soCurrent ? FPosition : FSize, Offset);
  return FPosition;
}

platform::TStream& IEReadAheadView(platform::TStream& Source, std::unique_ptr<TIEReadAheadStream>& Holder) {
  const bool ahead = dynamic_cast<platform::TCustomMemoryStream*>(&Source) ||
                     dynamic_cast<platform::TStringStream*>(&Source) ||
                     dynamic_cast<TIEBufferedReadStream*>(&Source) || dynamic_cast<TIEReadAheadStream*>(&Source) ||
                     dynamic_cast<TIEForwardReadStream*>(&Source) ||
                     dynamic_cast<IEUnknownLengthStream*>(&Source) || dynamic_cast<TNulStream*>(&Source);
  const auto* file = dynamic_cast<TIEWideFileStream*>(&Source);
  if (ahead || (file && file->ReadsAhead())) return Source;
  Holder = std::make_unique<TIEReadAheadStream>(Source);
  return *Holder;
}

bool IEStreamSeeks(platform::TStream& Stream) {
  // A forward view, and a stream over one, seeks; its size would read its source whole.
  if (dynamic_cast<TIEForwardReadStream*>(&Stream)) return true;
  if (auto* own = dynamic_cast<IEStreamQueries*>(&Stream); own && !own->EndKnown()) return true;
  try {
    return Stream.Position() >= 0 && Stream.Size() >= 0;
  } catch (...) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// TIEForwardReadStream

TIEForwardReadStream::TIEForwardReadStream(platform::TStream& Source, int64_t Limit)
    : FSource(Source),
      FLimit(Limit >= 0 ? Limit : IEMaxLoadBytes() < INT64_MAX ? IEMaxLoadBytes() + 1 : INT64_MAX) {
  auto* file = dynamic_cast<platform::TFileStream*>(&Source);
  if (file && file->ReadsBuffered()) FBuffered = file;
}

TIEForwardReadStream::~TIEForwardReadStream() {
  try {
    if (FBuffered && FPosition < FTaken) {
      // Given back last block first: each goes in front of what the source holds.
      for (size_t k = FBlocks.size(); k-- > 0;) {
        const TBlock& b = FBlocks[k];
        const int64_t from = std::max(FPosition, b.Start), to = std::min(FTaken, b.Start + b.Size);
        if (from < to) FBuffered->Unread(b.Data.get() + (from - b.Start), to - from);
      }
    } else {
      TakeTo(FPosition);
    }
  } catch (...) {
    // A source that fails here is left where it failed.
  }
}

void TIEForwardReadStream::TakeTo(int64_t End) {
  End = std::min(End, FLimit);
  while (!FEnded && FTaken < End) {
    // The bytes go into blocks that are never moved, each no larger than what the view holds
    // already (64 KB at first, 16 MB at most) and touched only as bytes arrive, so that a
    // pipe's bytes cost their own memory once, and a size asked of a short pipe commits
    // nothing it never fills.
    if (FBlocks.empty() || FTaken == FBlocks.back().Start + FBlocks.back().Size) {
      const int64_t size = std::clamp<int64_t>(FTaken, int64_t(1) << 16, int64_t(1) << 24);
      FBlocks.push_back({std::unique_ptr<uint8_t[]>(new uint8_t[size_t(size)]), FTaken, size});
    }
    TBlock& block = FBlocks.back();
    const int64_t room = block.Start + block.Size - FTaken;
    uint8_t* at = block.Data.get() + (FTaken - block.Start);
    // From a source that buffers, what its buffer holds (what is left over goes back to it at
    // the end); from any other exactly what is asked: a byte more would be lost to the next
    // reader of the source.
    const int64_t want = End - FTaken;
    const int64_t n = FBuffered ? FBuffered->ReadSome(at, std::min({std::max(want, platform::TFileStream::ReadBufferSize), room, FLimit - FTaken}))
                                : FSource.Read(at, std::min(want, room));
    if (n <= 0) {
      FEnded = true;
      break;
    }
    FTaken += n;
  }
  if (FTaken >= FLimit) FEnded = true;
}

void TIEForwardReadStream::CopyOut(uint8_t* Out, int64_t From, int64_t Count) {
  // The block of the last copy first: readers go forward, a few bytes at a time.
  if (FLast >= FBlocks.size() || From < FBlocks[FLast].Start || From >= FBlocks[FLast].Start + FBlocks[FLast].Size)
    FLast = size_t(std::upper_bound(FBlocks.begin(), FBlocks.end(), From, [](int64_t At, const TBlock& B) { return At < B.Start; }) -
                   FBlocks.begin() - 1);
  while (Count > 0) {
    const TBlock& b = FBlocks[FLast];
    const int64_t n = std::min(Count, b.Start + b.Size - From);
    std::memcpy(Out, b.Data.get() + (From - b.Start), size_t(n));
    Out += n, From += n, Count -= n;
    if (Count > 0) ++FLast;
  }
}

int64_t TIEForwardReadStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0 || FPosition < 0) return 0;
  // What the view holds already is handed out at once: readers that take a byte at a time
  // read it as they would read memory.
  if (FPosition > FTaken - Count) {
    if (FPosition > INT64_MAX - Count) Count = INT64_MAX - FPosition;
    if (Count == 0) return 0;
    TakeTo(FPosition + Count);
    Count = std::clamp<int64_t>(FTaken - FPosition, 0, Count);
  }
  if (Count > 0) CopyOut(static_cast<uint8_t*>(Buffer), FPosition, Count);
  FPosition += Count;
  return Count;
}

int64_t TIEForwardReadStream::Write(const void*, int64_t) { return 0; }

int64_t TIEForwardReadStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  FPosition = SeekTarget(Origin == TSeekOrigin::soBeginning ? 0 : Origin == TSeekOrigin::soCurrent ? FPosition : Size(), Offset);
  return FPosition;
}

int64_t TIEForwardReadStream::Size() {
  TakeTo(INT64_MAX);
  return FTaken;
}

int64_t TIEForwardReadStream::Left(int64_t AtMost) {
  if (AtMost <= 0) return 0;
  const int64_t end = FPosition > INT64_MAX - AtMost ? INT64_MAX : FPosition + AtMost;
  TakeTo(end);
  return std::clamp<int64_t>(FTaken - FPosition, 0, AtMost);
}

platform::TStream& IESeekableView(platform::TStream& Source, std::unique_ptr<TIEForwardReadStream>& Holder) {
  if (IEStreamSeeks(Source)) return Source;
  Holder = std::make_unique<TIEForwardReadStream>(Source);
  return *Holder;
}

int64_t IEStreamLeft(platform::TStream& Stream, int64_t AtMost) {
  if (AtMost <= 0) return 0;
  if (auto* own = dynamic_cast<IEStreamQueries*>(&Stream)) return std::clamp<int64_t>(own->Left(AtMost), 0, AtMost);
  return std::clamp<int64_t>(Stream.Size() - Stream.Position(), 0, AtMost);
}

bool IEStreamCanFill(platform::TStream& Stream, int64_t From, int64_t PixelBytes, int64_t MaxRatio) {
  if (IEDataCanFill(0, PixelBytes, MaxRatio)) return true;
  const int64_t need = PixelBytes / std::max<int64_t>(MaxRatio, 1);
  const int64_t before = std::max<int64_t>(Stream.Position() - From, 0);
  return IEDataCanFill(before + IEStreamLeft(Stream, need - before), PixelBytes, MaxRatio);
}

bool IEStreamEndKnown(platform::TStream& Stream) {
  if (auto* own = dynamic_cast<IEStreamQueries*>(&Stream)) return own->EndKnown();
  return true;
}

bool IEReadItems(platform::TStream& Stream, int64_t Count, int64_t ItemSize, std::vector<uint8_t>& Out,
                 int64_t MaxBytes) {
  int64_t bytes = 0;
  if (Count < 0 || ItemSize < 0 || __builtin_mul_overflow(Count, ItemSize, &bytes) || bytes > MaxBytes) return false;
  if (bytes == 0) return true;
  const size_t at = Out.size();
  // What the stream holds of them: a stream in memory or a file tells, and a forward view
  // reads its pipe that far (holding what arrives, no more). Out is sized to bytes that are
  // there, in one piece.
  int64_t held = -1;
  if (dynamic_cast<IEStreamQueries*>(&Stream)) {
    held = IEStreamLeft(Stream, bytes);
  } else {
    const int64_t size = Stream.Size(), position = Stream.Position();
    if (size >= 0 && position >= 0) held = std::clamp<int64_t>(size - position, 0, bytes);
  }
  if (held >= 0) {
    Out.resize(at + size_t(held));
    const int64_t n = held > 0 ? std::clamp<int64_t>(Stream.Read(Out.data() + at, held), 0, held) : 0;
    Out.resize(at + size_t(n));
    return n == bytes;
  }
  // Any other stream grows Out with the bytes that arrive, in pieces no larger than it holds.
  while (int64_t(Out.size() - at) < bytes) {
    const size_t end = Out.size();
    const int64_t piece =
        std::min(bytes - int64_t(end - at), std::clamp<int64_t>(int64_t(end - at), int64_t(1) << 16, int64_t(1) << 24));
    Out.resize(end + size_t(piece));
    const int64_t n = std::clamp<int64_t>(Stream.Read(Out.data() + end, piece), 0, piece);
    if (n < piece) {
      Out.resize(end + size_t(n));
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// TIEMemStream

TIEMemStream::TIEMemStream(const void* Memory, int64_t Size) {
  SetPointer(static_cast<uint8_t*>(const_cast<void*>(Memory)), Size);
}

int64_t TIEMemStream::Write(const void*, int64_t) { return 0; }

void TIEMemStream::SetSize(int64_t) {}

// ---------------------------------------------------------------------------
// TNulStream

int64_t TNulStream::Read(void*, int64_t Count) {
  FPosition += Count;
  if (FPosition >= FSize) FSize = FPosition;
  return Count;
}

int64_t TNulStream::Write(const void*, int64_t Count) {
  FPosition += Count;
  if (FPosition >= FSize) FSize = FPosition;
  return Count;
}

int64_t TNulStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case TSeekOrigin::soBeginning:
    case TSeekOrigin::soCurrent:
      FPosition = (Origin == TSeekOrigin::soBeginning ? 0 : FPosition) + Offset;
      if (FPosition >= FSize) FSize = FPosition;
      break;
    case TSeekOrigin::soEnd: FPosition = FSize - Offset; break;
  }
  return FPosition;
}

// ---------------------------------------------------------------------------
// Routines

void IEStreamWriteChecked(platform::TStream& Stream, std::atomic<bool>& Aborting, const void* Buffer, int64_t Count) {
  if (Stream.Write(Buffer, Count) < Count) Aborting = true;
}

void IEStreamWriteChecked(platform::TStream& Stream, bool& Aborting, const void* Buffer, int64_t Count) {
  if (Stream.Write(Buffer, Count) < Count) Aborting = true;
}

void IEStreamWriteAnsiString(platform::TStream& Stream, const std::string& S) {
  const uint32_t n = uint32_t(S.size());
  const uint8_t len[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
  Stream.Write(len, 4);
  if (n) Stream.Write(S.data(), int64_t(n));
}

void IEStreamReadAnsiString(platform::TStream& Stream, std::string& S) {
  uint8_t len[4] = {0, 0, 0, 0};
  Stream.Read(len, 4);
  const int32_t n = int32_t(uint32_t(len[0]) | (uint32_t(len[1]) << 8) | (uint32_t(len[2]) << 16) | (uint32_t(len[3]) << 24));
  if (n <= 0) {
    S.clear();
    return;
  }
  // A stored length beyond the end of the stream is cut to what the stream holds, so a
  // hostile length cannot make us allocate gigabytes.
  std::vector<uint8_t> bytes;
  IEReadItems(Stream, n, 1, bytes);
  S.assign(bytes.begin(), bytes.end());
}

void IEStreamWriteLine(platform::TStream& Stream, const std::string& S) {
  std::string t = S + "\r\n";
  Stream.Write(t.data(), int64_t(t.size()));
}

void IEStreamWriteLineLF(platform::TStream& Stream, const std::string& S) {
  std::string t = S + "\n";
  Stream.Write(t.data(), int64_t(t.size()));
}

void IEStreamWriteText(platform::TStream& Stream, const std::string& S) {
  if (!S.empty()) Stream.Write(S.data(), int64_t(S.size()));
}

int64_t IECopyStream(platform::TStream& Dest, platform::TStream& Source, int64_t Count) {
  if (!dynamic_cast<IEUnknownLengthStream*>(&Source) && !IEStreamSeeks(Source)) {
    // A pipe tells neither its start nor what remains: what it still gives is copied, up to
    // Count bytes (0: all of it).
    if (Count < 0) return 0;
    std::vector<uint8_t> buf(0x10000);
    int64_t done = 0;
    while (Count == 0 || done < Count) {
      const int64_t want = Count == 0 ? int64_t(buf.size()) : std::min<int64_t>(Count - done, int64_t(buf.size()));
      const int64_t n = std::clamp<int64_t>(Source.Read(buf.data(), want), 0, want);
      if (n > 0) Dest.WriteBuffer(buf.data(), n);
      done += n;
      if (n < want) break;
    }
    return done;
  }
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  if (!dynamic_cast<IEUnknownLengthStream*>(&Source))
    Count = std::max<int64_t>(0, std::min<int64_t>(Count, Source.Size() - Source.Position()));
  const int64_t result = Count;
  std::vector<uint8_t> buf(size_t(std::max<int64_t>(1, std::min<int64_t>(Count, 0x2FFFF))));
  while (Count > 0) {
    const int64_t n = std::min<int64_t>(Count, int64_t(buf.size()));
    Source.ReadBuffer(buf.data(), n);
    Dest.WriteBuffer(buf.data(), n);
    Count -= n;
  }
  return result;
}

}  // namespace imaging
