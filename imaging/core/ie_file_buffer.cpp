#include "imaging/core/ie_file_buffer.h"

#include <sys/statvfs.h>

#include <algorithm>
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

TIETemporaryFileStream::~TIETemporaryFileStream() = default;

int64_t TIETemporaryFileStream::Read(void* Buffer, int64_t Count) { return FFile->Read(Buffer, Count); }
int64_t TIETemporaryFileStream::Write(const void* Buffer, int64_t Count) { return FFile->Write(Buffer, Count); }
int64_t TIETemporaryFileStream::Seek(int64_t Offset, platform::TSeekOrigin Origin) {
  return FFile->Seek(Offset, Origin);
}
void TIETemporaryFileStream::SetSize(int64_t NewSize) { FFile->SetSize(NewSize); }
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
