#include "imaging/core/ie_file_buffer.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/system/tempfile.h"

namespace imaging {

std::string IETempDirectory;

// ---------------------------------------------------------------------------
// TIETemporaryFileStream

TIETemporaryFileStream::TIETemporaryFileStream(const std::string& Prefix, const std::string& Dir) {
  try {
    FFile = platform::CreateTempFileStream(Prefix, Dir);
  } catch (const platform::Exception&) {
    std::string folder = Dir.empty() ? platform::GetTempPath() : Dir;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    throw platform::EInOutError("Unable to create " + folder + Prefix + "-XXXXXXXX.tmp", 0);
  }
}

TIETemporaryFileStream::~TIETemporaryFileStream() {
  try {
    Flush();
  } catch (const std::exception&) {
    // The file is closed (and so gone) next: bytes that cannot be written are lost with it.
  }
}

namespace {
std::atomic<int64_t> GFileCalls{0};
}

int64_t TIETemporaryFileStream::FileCalls() { return GFileCalls.load(); }

void TIETemporaryFileStream::FileSeek(int64_t Position) {
  ++GFileCalls;
  FFile->Seek(Position, platform::soBeginning);
}

void TIETemporaryFileStream::Flush() {
  if (FDirtyTo <= FDirtyFrom) return;
  const int64_t from = FDirtyFrom;
  const int64_t count = FDirtyTo - FDirtyFrom;
  FDirtyFrom = FDirtyTo = 0;
  FileSeek(FWindowStart + from);
  ++GFileCalls;
  if (FFile->Write(FWindow.get() + from, count) != count) {
    // What was not written is dropped: the window and the size are the file's again.
    FWindowStart = -1;
    FWindowLength = 0;
    ++GFileCalls;
    FSize = std::max<int64_t>(FFile->Seek(0, platform::soEnd), 0);
    throw platform::EWriteError("Stream write error");
  }
}

void TIETemporaryFileStream::LoadWindow(int64_t Start) {
  Flush();
  if (!FWindow) FWindow.reset(new uint8_t[size_t(WindowSize)]);
  FWindowStart = -1;
  FWindowLength = 0;
  const int64_t length = std::clamp<int64_t>(FSize - Start, 0, WindowSize);
  if (length > 0) {
    FileSeek(Start);
    ++GFileCalls;
    if (FFile->Read(FWindow.get(), length) != length) throw platform::EReadError("Stream read error");
  }
  FWindowStart = Start;
  FWindowLength = length;
}

int64_t TIETemporaryFileStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0 || FPosition >= FSize) return 0;
  Count = std::min(Count, FSize - FPosition);
  auto* out = static_cast<uint8_t*>(Buffer);
  if (Count >= WindowSize) {
    Flush();
    FileSeek(FPosition);
    ++GFileCalls;
    const int64_t n = std::max<int64_t>(FFile->Read(out, Count), 0);
    FPosition += n;
    return n;
  }
  int64_t done = 0;
  while (done < Count) {
    if (FWindowStart < 0 || FPosition < FWindowStart || FPosition >= FWindowStart + FWindowLength)
      LoadWindow(FPosition / WindowSize * WindowSize);
    const int64_t at = FPosition - FWindowStart;
    const int64_t n = std::min(Count - done, FWindowLength - at);
    if (n <= 0) break;
    std::memcpy(out + done, FWindow.get() + at, size_t(n));
    done += n;
    FPosition += n;
  }
  return done;
}

int64_t TIETemporaryFileStream::Write(const void* Buffer, int64_t Count) {
  // No file reaches past the largest position: such a write writes nothing.
  if (Count <= 0 || Count > INT64_MAX - FPosition) return 0;
  const auto* in = static_cast<const uint8_t*>(Buffer);
  if (Count >= WindowSize) {
    // The window may hold the old bytes or end before the file's new end: it is read again.
    Flush();
    FWindowStart = -1;
    FWindowLength = 0;
    FileSeek(FPosition);
    ++GFileCalls;
    const int64_t n = std::max<int64_t>(FFile->Write(in, Count), 0);
    FPosition += n;
    FSize = std::max(FSize, FPosition);
    return n;
  }
  int64_t done = 0;
  while (done < Count) {
    if (FWindowStart < 0 || FPosition < FWindowStart || FPosition >= FWindowStart + WindowSize)
      LoadWindow(FPosition / WindowSize * WindowSize);
    const int64_t at = FPosition - FWindowStart;
    // Bytes between the file's end and a write past it read as zeros.
    if (at > FWindowLength) std::memset(FWindow.get() + FWindowLength, 0, size_t(at - FWindowLength));
    const int64_t n = std::min(Count - done, WindowSize - at);
    std::memcpy(FWindow.get() + at, in + done, size_t(n));
    if (FDirtyTo <= FDirtyFrom) {
      FDirtyFrom = at;
      FDirtyTo = at + n;
    } else {
      FDirtyFrom = std::min(FDirtyFrom, at);
      FDirtyTo = std::max(FDirtyTo, at + n);
    }
    FWindowLength = std::max(FWindowLength, at + n);
    done += n;
    FPosition += n;
    FSize = std::max(FSize, FPosition);
  }
  return done;
}

int64_t TIETemporaryFileStream::Seek(int64_t Offset, platform::TSeekOrigin Origin) {
  const int64_t base = Origin == platform::soBeginning ? 0 : Origin == platform::soCurrent ? FPosition : FSize;
  // Far past the end the position stops at the largest one (nothing is read or written there);
  // before the start the seek fails and the position stays.
  int64_t to = 0;
  if (__builtin_add_overflow(base, Offset, &to)) to = INT64_MAX;
  if (to < 0) return -1;
  FPosition = to;
  return FPosition;
}

void TIETemporaryFileStream::SetSize(int64_t NewSize) {
  Flush();
  FWindowStart = -1;
  FWindowLength = 0;
  ++GFileCalls;
  FFile->SetSize(NewSize);
  FSize = NewSize;
  if (FPosition > NewSize) FPosition = NewSize;
}

const std::string& TIETemporaryFileStream::FileName() const { return FFile->FileName(); }

// ---------------------------------------------------------------------------
// TIEFileBuffer

TIEFileBuffer::TIEFileBuffer() = default;

TIEFileBuffer::~TIEFileBuffer() {
  try {
    FreeFile();
  } catch (const std::exception&) {
    // A row that cannot be written back while the image dies is lost with the image.
  }
}

bool TIEFileBuffer::AllocateFile(const std::string& Prefix, bool UseFile, int64_t Size) {
  FreeFile();
  try {
    if (UseFile) {
      // A sparse file larger than the free disk space would fail on some later row write.
      struct statvfs fs {};
      const std::string folder = IETempDirectory.empty() ? platform::GetTempPath() : IETempDirectory;
      if (statvfs(folder.c_str(), &fs) == 0 && Size > 0 &&
          uint64_t(Size) > uint64_t(fs.f_bavail) * uint64_t(fs.f_frsize))
        return false;
      auto s = std::make_unique<TIETemporaryFileStream>(Prefix, IETempDirectory);
      FFileName = s->FileName();
      FStream = std::move(s);
    } else {
      FStream = std::make_unique<platform::TMemoryStream>();
      FFileName.clear();
    }
    FStream->SetSize(Size);
  } catch (const std::exception&) {
    FStream.reset();
    FFileName.clear();
    return false;
  }
  return true;
}

void TIEFileBuffer::FreeFile() {
  if (!FStream) return;
  UnmapAll();
  // The file was unlinked when it was created: closing it is all that is left.
  FStream.reset();
  FFileName.clear();
}

uint8_t* TIEFileBuffer::MapBlock(uint8_t Access, int64_t Size, int64_t Position) {
  auto rec = std::make_unique<TMapRecord>();
  rec->Position = Position;
  rec->Size = Size;
  rec->Access = Access;
  rec->Data.reset(new uint8_t[size_t(std::max<int64_t>(Size, 1))]);
  if (FStream && (Access & ieaRead)) {
    FStream->SetPosition(Position);
    FStream->ReadBuffer(rec->Data.get(), Size);
  }
  uint8_t* p = rec->Data.get();
  FBlocks.push_back(std::move(rec));
  return p;
}

int32_t TIEFileBuffer::IndexOfBlock(const void* Data) const {
  for (size_t i = 0; i < FBlocks.size(); ++i)
    if (FBlocks[i]->Data.get() == Data) return int32_t(i);
  return -1;
}

void TIEFileBuffer::UnmapBlock(const void* Data) {
  const int32_t i = IndexOfBlock(Data);
  if (i < 0) return;
  std::unique_ptr<TMapRecord> rec = std::move(FBlocks[size_t(i)]);
  FBlocks.erase(FBlocks.begin() + i);
  if (FStream && (rec->Access & ieaWrite)) {
    FStream->SetPosition(rec->Position);
    FStream->WriteBuffer(rec->Data.get(), rec->Size);
  }
}

void TIEFileBuffer::UnmapAll() {
  while (!FBlocks.empty()) UnmapBlock(FBlocks.back()->Data.get());
}

void TIEFileBuffer::CopyTo(TIEFileBuffer& Dest, int64_t Size, int64_t Position) {
  if (!FStream || !Dest.FStream) return;
  UnmapAll();
  Dest.UnmapAll();
  FStream->SetPosition(Position);
  Dest.FStream->SetPosition(Position);
  std::vector<uint8_t> buf(size_t(std::min<int64_t>(std::max<int64_t>(Size, 1), 1048576)));
  while (Size > 0) {
    const int64_t n = std::min<int64_t>(Size, int64_t(buf.size()));
    FStream->ReadBuffer(buf.data(), n);
    Dest.FStream->WriteBuffer(buf.data(), n);
    Size -= n;
  }
}

}  // namespace imaging
