// Temporary-file backing store of file-backed images.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/stream.h"

namespace imaging {

// Folder of the library's temporary files; empty means the system's temporary folder.
// A non-empty value ends with a path separator.
extern std::string IETempDirectory;

// A fresh file "<Dir><Prefix>-XXXXXXXX.tmp" created exclusively, readable and writable by
// this process only, and unlinked at once: it vanishes when closed and when the process
// dies. Raises EInOutError "Unable to create <name>" when no file can be made.
class TIETemporaryFileStream : public platform::TStream {
public:
  TIETemporaryFileStream(const std::string& Prefix, const std::string& Dir);
  ~TIETemporaryFileStream() override;
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, platform::TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;
  const std::string& FileName() const;

private:
  std::unique_ptr<platform::TFileStream> FFile;
};

// Access bits of mapped blocks (and of TIEBitmap::Access).
constexpr uint8_t ieaRead = 1;
constexpr uint8_t ieaWrite = 2;

class TIEFileBuffer {
public:
  TIEFileBuffer();
  ~TIEFileBuffer();
  TIEFileBuffer(const TIEFileBuffer&) = delete;
  TIEFileBuffer& operator=(const TIEFileBuffer&) = delete;

  // A new backing file of Size bytes (a memory stream when UseFile is False); False on failure.
  bool AllocateFile(const std::string& Prefix, bool UseFile, int64_t Size);
  bool HasFile() const { return FStream != nullptr; }
  void FreeFile();
  // A heap copy of Size bytes at Position (read when Access has ieaRead).
  uint8_t* MapBlock(uint8_t Access, int64_t Size, int64_t Position);
  // Writes the copy back when it was mapped with ieaWrite, then frees it.
  void UnmapBlock(const void* Data);
  int32_t IndexOfBlock(const void* Data) const;
  void UnmapAll();
  // Copies Size bytes at Position into Dest's file (both must have one), 1 MiB at a time.
  void CopyTo(TIEFileBuffer& Dest, int64_t Size, int64_t Position);
  const std::string& FileName() const { return FFileName; }

private:
  struct TMapRecord {
    int64_t Position;
    int64_t Size;
    std::unique_ptr<uint8_t[]> Data;
    uint8_t Access;
  };
  std::unique_ptr<platform::TStream> FStream;
  std::string FFileName;
  std::vector<std::unique_ptr<TMapRecord>> FBlocks;
};

}  // namespace imaging
