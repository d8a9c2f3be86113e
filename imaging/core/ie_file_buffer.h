// Temporary-file backing store of file-backed images.
#pragma once

#include <atomic>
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
//
// One aligned window of WindowSize bytes of the file is kept in memory: reads and writes
// smaller than the window go through it and reach the file only when another part of the
// file is needed (seeking costs nothing). A write makes the window dirty; a dirty window is
// written back before another part is read into it, before SetSize, before a large transfer,
// and by the destructor (which drops a failure: the file dies with it).
// Transfers of WindowSize bytes or more go straight to the file. A failed write back raises
// EWriteError from the call that needed it and drops the window's unwritten bytes. Since the
// file is unlinked when made, no one can open it by FileName() while it is partly in memory.
class TIETemporaryFileStream : public platform::TStream {
public:
  TIETemporaryFileStream(const std::string& Prefix, const std::string& Dir);
  ~TIETemporaryFileStream() override;
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, platform::TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;
  const std::string& FileName() const;
  // Writes a dirty window back to the file.
  void Flush();
  // Calls that reached the underlying files (seeks, reads, writes, size changes) of every
  // temporary file stream of the process so far; for tests that watch the cost of row access.
  static int64_t FileCalls();
  static constexpr int64_t WindowSize = 262144;

private:
  // Makes the window hold the part of the file that starts at Start (a multiple of WindowSize).
  void LoadWindow(int64_t Start);
  void FileSeek(int64_t Position);

  std::unique_ptr<platform::TFileStream> FFile;
  int64_t FPosition = 0;
  int64_t FSize = 0;         // the file's size, counting bytes still in the window
  std::unique_ptr<uint8_t[]> FWindow;
  int64_t FWindowStart = -1;  // -1: no window loaded
  int64_t FWindowLength = 0;  // bytes of the window that lie inside the file
  int64_t FDirtyFrom = 0;     // the window's bytes not yet written back: [FDirtyFrom, FDirtyTo)
  int64_t FDirtyTo = 0;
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
