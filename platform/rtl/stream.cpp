/*
 * Implements byte streams over memory, file descriptors, strings and registered data blocks. Read,
 * Write and Seek are the primitives and report a short transfer by their count; ReadBuffer and
 * WriteBuffer turn that into a raise, and copying, loading and saving are built on those two. The
 * memory streams share one block pointer, size and position and differ in who owns the block and
 * whether it can grow. A file stream opened on an existing name or handle learns from NoteSeeking
 * whether its reads go straight to the descriptor or through FBuffer. Resource blocks live in a
 * map behind a mutex and are referenced, not copied.
 */
#include "platform/rtl/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

namespace platform {

namespace {
constexpr int64_t kCopyChunk = 0xF000;
}

TStream::~TStream() = default;

// Measures by seeking to the end and back, so the position is preserved on a stream that can seek.
int64_t TStream::Size() {
  const int64_t pos = Seek(0, soCurrent);
  const int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

// By default a request to resize is ignored; streams that can change length override this.
void TStream::SetSize(int64_t) {}

int64_t TStream::WriteSpans(const TStreamSpan* Spans, size_t Count) {
  int64_t done = 0;
  for (size_t i = 0; i < Count; ++i) {
    // An empty span is not passed to Write and does not count as a short transfer, so the spans
    // after it still go out.
    const int64_t n = Spans[i].Count > 0 ? Write(Spans[i].Data, Spans[i].Count) : 0;
    done += std::max<int64_t>(n, 0);
    if (n < Spans[i].Count) break;
  }
  return done;
}

// A zero count returns before Read is called, so Buffer may then be null.
void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError("Stream write error");
}

// Moves the data in chunks of at most kCopyChunk: 100000 bytes go as 61440 and then 38560. A short
// read or write raises out of the loop, with the earlier chunks already written to this stream.
int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  const int64_t result = Count;
  // The inner max keeps a negative Count from turning into a huge unsigned buffer size.
  std::vector<uint8_t> buf(static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(Count, 1), kCopyChunk)));
  while (Count > 0) {
    const int64_t n = std::min<int64_t>(Count, static_cast<int64_t>(buf.size()));
    Source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    Count -= n;
  }
  return result;
}

// ---------------------------------------------------------------------------

int64_t TCustomMemoryStream::Read(void* Buffer, int64_t Count) {
  // Seek does not clamp, so the position can be negative or past the end; both read as the end of
  // the data.
  if (Count <= 0 || FPosition < 0 || FPosition >= FSize) return 0;
  const int64_t n = std::min(Count, FSize - FPosition);
  std::memcpy(Buffer, FMemory + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

// Stores whatever position results, without checking it against the size. TMemoryStream relies on
// this to write past its end and zero the gap.
int64_t TCustomMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case soBeginning: FPosition = Offset; break;
    case soCurrent: FPosition += Offset; break;
    case soEnd: FPosition = FSize + Offset; break;
  }
  return FPosition;
}

// Leaves FPosition as it is and takes no ownership; a subclass that owns its block has to free it
// itself.
void TCustomMemoryStream::SetPointer(uint8_t* Ptr, int64_t Size) {
  FMemory = Ptr;
  FSize = Size;
}

// Writes the whole block whatever the position is, and does not move the position.
void TCustomMemoryStream::SaveToStream(TStream& Stream) {
  if (FSize != 0) Stream.WriteBuffer(FMemory, FSize);
}

void TCustomMemoryStream::SaveToFile(const std::string& FileName) {
  TFileStream f(FileName, fmCreate);
  SaveToStream(f);
}

// The const is cast away only to fit the shared pointer field; Write checks FReadOnly before it
// touches the block.
TPointerStream::TPointerStream(const void* Ptr, int64_t Size, bool ReadOnly) : FReadOnly(ReadOnly) {
  SetPointer(static_cast<uint8_t*>(const_cast<void*>(Ptr)), Size);
}

int64_t TPointerStream::Write(const void* Buffer, int64_t Count) {
  if (FReadOnly || Count <= 0 || FPosition < 0 || FPosition >= FSize) return 0;
  // The block cannot grow, so a write is cut at its end: with size 10 and position 8, writing 5
  // bytes stores 2 and returns 2.
  const int64_t n = std::min(Count, FSize - FPosition);
  std::memcpy(FMemory + FPosition, Buffer, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

// The block comes from realloc, so it must go back through free.
TMemoryStream::~TMemoryStream() { std::free(FMemory); }

void TMemoryStream::SetCapacity(int64_t NewCapacity) {
  if (NewCapacity < 0) NewCapacity = 0;
  if (NewCapacity == FCapacity) return;
  // Zero is handled apart because realloc with a size of 0 does not dependably free the block and
  // return null.
  if (NewCapacity == 0) {
    std::free(FMemory);
    FMemory = nullptr;
  } else {
    // realloc moves a large block by remapping its pages, so growing copies nothing there;
    // the bytes past the size are never read before they are written or zeroed.
    void* p = static_cast<uint64_t>(NewCapacity) > SIZE_MAX ? nullptr
                                                             : std::realloc(FMemory, static_cast<size_t>(NewCapacity));
    // A failed realloc leaves the old block valid, and the fields have not been changed yet, so
    // the stream keeps its contents after the raise.
    if (!p) throw EOutOfMemory("Out of memory while expanding memory stream");
    FMemory = static_cast<uint8_t*>(p);
  }
  FCapacity = NewCapacity;
  // Shrinking below the size cuts the contents; the position is not adjusted here.
  if (FSize > FCapacity) FSize = FCapacity;
}

void TMemoryStream::PrepareWrite(int64_t End) {
  if (End > FCapacity) {
    // Grows by at least half and rounds up to a multiple of 8192: with capacity 8192 and End 8193,
    // 12288 is chosen and rounded to 16384.
    int64_t cap = std::max<int64_t>(End, FCapacity + FCapacity / 2);
    cap = (cap + 0x1FFF) & ~int64_t(0x1FFF);
    SetCapacity(cap);
  }
  // A write past the end leaves a gap: zero it so that bytes of an earlier, longer
  // content cannot reappear in the stream.
  if (FPosition > FSize) std::memset(FMemory + FSize, 0, static_cast<size_t>(FPosition - FSize));
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (FPosition < 0 || Count <= 0) return 0;
  const int64_t end = FPosition + Count;
  // Only a write that passes the end needs room. PrepareWrite must run before FSize changes, since
  // it finds the gap by comparing the position with the old size: at size 10 and position 12,
  // bytes 10 and 11 are zeroed.
  if (end > FSize) {
    PrepareWrite(end);
    FSize = end;
  }
  std::memcpy(FMemory + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = end;
  return Count;
}

uint8_t* TMemoryStream::WriteSpace(int64_t Count, int64_t& Room) {
  Room = 0;
  // The last test refuses a count whose end position would overflow int64_t.
  if (FPosition < 0 || Count < 0 || Count > INT64_MAX - FPosition) return nullptr;
  PrepareWrite(FPosition + Count);
  // Room is often larger than Count because of the rounding: asking for 100 bytes on a new stream
  // offers 8192. FSize stays unchanged until CommitWrite.
  Room = FCapacity - FPosition;
  return FMemory + FPosition;
}

void TMemoryStream::CommitWrite(int64_t Count) {
  if (FPosition < 0 || Count <= 0 || FPosition >= FCapacity) return;
  const int64_t end = FPosition + std::min(Count, FCapacity - FPosition);
  if (end > FSize) {
    // The end is already held to the capacity, so this never reallocates; it only zeroes a gap in
    // front of the position and leaves the bytes just written alone.
    PrepareWrite(end);
    FSize = end;
  }
  FPosition = end;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) NewSize = 0;
  const int64_t old = FSize;
  // Grows to exactly the size asked for, without the headroom PrepareWrite adds; shrinking keeps
  // the capacity.
  if (NewSize > FCapacity) SetCapacity(NewSize);
  // The capacity may hold bytes from longer, earlier contents, so the newly exposed part is
  // cleared.
  if (NewSize > old) std::memset(FMemory + old, 0, static_cast<size_t>(NewSize - old));
  FSize = NewSize;
  if (FPosition > NewSize) FPosition = NewSize;
}

void TMemoryStream::Clear() {
  SetCapacity(0);
  FSize = 0;
  FPosition = 0;
}

// Takes the whole source from its start, replacing the contents. The resize comes first, so a
// short read raises with this stream already at its new size.
void TMemoryStream::LoadFromStream(TStream& Stream) {
  Stream.SetPosition(0);
  const int64_t count = Stream.Size();
  SetSize(count);
  if (count != 0) Stream.ReadBuffer(FMemory, count);
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(f);
}

// ---------------------------------------------------------------------------

std::string SysErrorMessage(int ErrorCode) {
  char buf[256];
  // GNU strerror_r returns the text, which may or may not be in buf.
  const char* text = strerror_r(ErrorCode, buf, sizeof buf);
  return text ? std::string(text) : std::string();
}

// Makes the path absolute and resolves "." and ".." purely as text, so the file need not exist: in
// /tmp, "a/../b.txt" gives "/tmp/b.txt". On an error the name comes back unchanged.
std::string ExpandFileName(const std::string& FileName) {
  if (FileName.empty()) return FileName;
  std::error_code ec;
  auto p = std::filesystem::absolute(std::filesystem::path(FileName), ec);
  if (ec) return FileName;
  return p.lexically_normal().string();
}

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode) : FFileName(FileName) {
  // All bits of fmCreate must be set. The file is then opened for reading and writing and emptied,
  // whatever the low mode bits say.
  if ((Mode & fmCreate) == fmCreate) {
    FHandle = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (FHandle < 0) {
      // Building the message makes further system calls that may overwrite errno, so it is saved
      // first.
      const int err = errno;
      throw EFCreateError("Cannot create file \"" + ExpandFileName(FileName) + "\". " + SysErrorMessage(err));
    }
    return;
  }
  int flags = O_CLOEXEC;
  // The low two bits choose the access; the share flags lie above them and drop out here.
  switch (Mode & 3) {
    case fmOpenWrite: flags |= O_WRONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
  }
  FHandle = ::open(FileName.c_str(), flags);
  if (FHandle >= 0) {
    // open succeeds on a directory when only reading is asked for, so it is turned into an open
    // failure here instead of failing at the first read.
    struct stat st {};
    if (::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(FHandle);
      FHandle = -1;
      // Set after close, which may itself change errno; the raise below takes its text from this
      // value.
      errno = EISDIR;
    }
  }
  if (FHandle < 0) {
    const int err = errno;
    throw EFOpenError("Cannot open file \"" + ExpandFileName(FileName) + "\". " + SysErrorMessage(err));
  }
  NoteSeeking();
}

TFileStream::TFileStream(int Handle, std::string FileName) : FHandle(Handle), FFileName(std::move(FileName)) {
  NoteSeeking();
}

// ESPIPE is the error for a descriptor without a position. Another lseek failure, such as a bad
// handle, leaves the stream unbuffered.
void TFileStream::NoteSeeking() { FBuffered = ::lseek(FHandle, 0, SEEK_CUR) < 0 && errno == ESPIPE; }

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

int64_t TFileStream::ReadDirect(uint8_t* Out, int64_t Count) {
  int64_t done = 0;
  while (done < Count) {
    const size_t chunk = static_cast<size_t>(std::min<int64_t>(Count - done, INT32_MAX));
    const ssize_t n = ::read(FHandle, Out + done, chunk);
    // A signal that interrupts the call before any byte moved is not an error, so the read is
    // tried again.
    if (n < 0 && errno == EINTR) continue;
    // An error ends the loop just as the end of the data does; the caller sees only the short
    // count.
    if (n <= 0) break;
    done += n;
  }
  return done;
}

// Overwrites the whole buffer, so it may be called only when no unread bytes are left in it. An
// error counts as 0 bytes, like the end of the data.
int64_t TFileStream::Fill() {
  FBuffer.resize(size_t(ReadBufferSize));
  FBufferAt = 0;
  for (;;) {
    const ssize_t n = ::read(FHandle, FBuffer.data(), FBuffer.size());
    if (n < 0 && errno == EINTR) continue;
    FBuffer.resize(size_t(std::max<ssize_t>(n, 0)));
    return int64_t(FBuffer.size());
  }
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  auto* out = static_cast<uint8_t*>(Buffer);
  if (!FBuffered) return ReadDirect(out, Count);
  int64_t done = 0;
  while (done < Count) {
    const int64_t held = int64_t(FBuffer.size() - FBufferAt);
    if (held > 0) {
      // Buffered bytes come first, which keeps the order right for what an earlier read or Unread
      // left there.
      const int64_t n = std::min(held, Count - done);
      std::memcpy(out + done, FBuffer.data() + FBufferAt, size_t(n));
      FBufferAt += size_t(n);
      done += n;
      continue;
    }
    // What is left of a large read goes straight to the caller.
    if (Count - done >= ReadBufferSize) return done + ReadDirect(out + done, Count - done);
    if (Fill() == 0) break;
  }
  return done;
}

int64_t TFileStream::ReadSome(void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  if (!FBuffered) return ReadDirect(static_cast<uint8_t*>(Buffer), Count);
  // Calls Fill at most once, and only with nothing held: with 3 bytes held and 10 asked for, it
  // returns 3 without a system call.
  if (FBufferAt >= FBuffer.size() && Fill() == 0) return 0;
  const int64_t n = std::min(int64_t(FBuffer.size() - FBufferAt), Count);
  std::memcpy(Buffer, FBuffer.data() + FBufferAt, size_t(n));
  FBufferAt += size_t(n);
  return n;
}

bool TFileStream::Unread(const void* Buffer, int64_t Count) {
  if (!FBuffered) return false;
  if (Count <= 0) return true;
  const auto* p = static_cast<const uint8_t*>(Buffer);
  // With enough consumed bytes in front, the position just steps back and the given bytes
  // overwrite that space: from offset 4, putting back 2 leaves offset 2.
  if (size_t(Count) <= FBufferAt) {
    FBufferAt -= size_t(Count);
    std::memcpy(FBuffer.data() + FBufferAt, p, size_t(Count));
    return true;
  }
  // Otherwise the consumed part is dropped and the bytes are inserted before the unread ones; the
  // buffer may then exceed ReadBufferSize until the next Fill.
  FBuffer.erase(FBuffer.begin(), FBuffer.begin() + std::ptrdiff_t(FBufferAt));
  FBuffer.insert(FBuffer.begin(), p, p + Count);
  FBufferAt = 0;
  return true;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  int64_t done = 0;
  const auto* p = static_cast<const uint8_t*>(Buffer);
  while (done < Count) {
    const size_t chunk = static_cast<size_t>(std::min<int64_t>(Count - done, INT32_MAX));
    const ssize_t n = ::write(FHandle, p + done, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

// Gathers up to IOV_MAX non-empty pieces per call and repeats until all are out or a call fails.
// Between calls, i and skip mark the first byte not yet written.
int64_t TFileStream::WriteSpans(const TStreamSpan* Spans, size_t Count) {
  int64_t done = 0;
  size_t i = 0;
  int64_t skip = 0;  // bytes of span i already written
  iovec iov[IOV_MAX];
  while (i < Count) {
    int n = 0;
    for (size_t k = i; k < Count && n < IOV_MAX; ++k) {
      const int64_t off = k == i ? skip : 0;
      if (Spans[k].Count - off <= 0) continue;
      iov[n].iov_base = const_cast<uint8_t*>(static_cast<const uint8_t*>(Spans[k].Data) + off);
      iov[n++].iov_len = size_t(Spans[k].Count - off);
    }
    // Only empty spans remain, so there is nothing to hand to writev.
    if (n == 0) break;
    const ssize_t w = ::writev(FHandle, iov, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += w;
    // Steps past what went out; a short transfer resumes inside the span it stopped in.
    int64_t left = w;
    // For spans of 5, 0 and 7 bytes with 8 written, this steps over the first two and stops in the
    // third with 3 left, so the next call sends its last 4 bytes.
    while (i < Count && left >= Spans[i].Count - skip) {
      left -= std::max<int64_t>(Spans[i].Count - skip, 0);
      ++i, skip = 0;
    }
    // Adds rather than assigns, because one long span may take several short transfers: 30 and
    // then 20 bytes make an offset of 50.
    skip += left;
  }
  return done;
}

// A failed seek gives -1 and leaves the descriptor's position where it was.
int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int whence = SEEK_SET;
  if (Origin == soCurrent) whence = SEEK_CUR;
  if (Origin == soEnd) whence = SEEK_END;
  const off_t r = ::lseek(FHandle, static_cast<off_t>(Offset), whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

void TFileStream::SetSize(int64_t NewSize) {
  const int64_t pos = Position();
  if (::ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0) {
    const int err = errno;
    throw EStreamError("Stream write error: " + SysErrorMessage(err));
  }
  // ftruncate does not move the file position, so one beyond the new end is pulled back; otherwise
  // the next write would leave a gap.
  if (pos > NewSize) Seek(NewSize, soBeginning);
}

// ---------------------------------------------------------------------------

TStringStream::TStringStream(std::string Data) : FData(std::move(Data)) {}

int64_t TStringStream::Read(void* Buffer, int64_t Count) {
  const int64_t size = static_cast<int64_t>(FData.size());
  if (Count <= 0 || FPosition < 0 || FPosition >= size) return 0;
  const int64_t n = std::min(Count, size - FPosition);
  std::memcpy(Buffer, FData.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TStringStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0 || FPosition < 0) return 0;
  const size_t end = static_cast<size_t>(FPosition + Count);
  // resize fills with zero bytes, so a gap between the old end and the position reads as zeros.
  if (end > FData.size()) FData.resize(end);
  std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition += Count;
  return Count;
}

int64_t TStringStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case soBeginning: FPosition = Offset; break;
    case soCurrent: FPosition += Offset; break;
    case soEnd: FPosition = static_cast<int64_t>(FData.size()) + Offset; break;
  }
  return FPosition;
}

void TStringStream::SetSize(int64_t NewSize) {
  FData.resize(static_cast<size_t>(std::max<int64_t>(NewSize, 0)));
  if (FPosition > NewSize) FPosition = NewSize;
}

std::string TStringStream::ReadString(int64_t Count) {
  const int64_t size = static_cast<int64_t>(FData.size());
  // Held to what is left, and to 0 when the position is past the end, so the position then stays
  // put.
  const int64_t n = std::max<int64_t>(0, std::min(Count, size - FPosition));
  std::string r = n > 0 ? FData.substr(static_cast<size_t>(FPosition), static_cast<size_t>(n)) : std::string();
  FPosition += n;
  return r;
}

void TStringStream::WriteString(const std::string& S) { Write(S.data(), static_cast<int64_t>(S.size())); }

// ---------------------------------------------------------------------------

namespace {
struct ResourceBlock {
  const uint8_t* Data;
  int64_t Size;
};
// The mutex and the map are created on first use, so a block can be registered during static
// initialisation in whatever order modules start.
std::mutex& ResourceLock() {
  static std::mutex m;
  return m;
}
std::map<std::string, ResourceBlock>& Resources() {
  static std::map<std::string, ResourceBlock> r;
  return r;
}
}  // namespace

// Keeps only the pointer, so the block must outlive its registration and the streams opened on it.
// Registering a name again replaces its entry.
void RegisterResource(const std::string& Name, const void* Data, int64_t Size) {
  std::lock_guard<std::mutex> g(ResourceLock());
  Resources()[Name] = ResourceBlock{static_cast<const uint8_t*>(Data), Size};
}

void UnregisterResource(const std::string& Name) {
  std::lock_guard<std::mutex> g(ResourceLock());
  Resources().erase(Name);
}

// On a miss, Data and Size are left untouched. The lock covers only the lookup, not later use of
// the block.
bool FindResource(const std::string& Name, const uint8_t*& Data, int64_t& Size) {
  std::lock_guard<std::mutex> g(ResourceLock());
  auto it = Resources().find(Name);
  if (it == Resources().end()) return false;
  Data = it->second.Data;
  Size = it->second.Size;
  return true;
}

TResourceStream::TResourceStream(const std::string& Name) {
  const uint8_t* data = nullptr;
  int64_t size = 0;
  if (!FindResource(Name, data, size)) throw EResNotFound("Resource " + Name + " not found");
  // The cast only fits the shared pointer field; Write on this class raises instead of storing
  // anything.
  SetPointer(const_cast<uint8_t*>(data), size);
}

int64_t TResourceStream::Write(const void*, int64_t) { throw EStreamError("Can't write to a read-only resource stream"); }

}  // namespace platform
