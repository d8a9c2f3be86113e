// Byte streams: the abstract TStream and its memory, file and string forms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/sysutils.h"

namespace platform {

enum class TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };
using TSeekOrigin::soBeginning;
using TSeekOrigin::soCurrent;
using TSeekOrigin::soEnd;

// Open modes and share flags of TFileStream. Share-deny flags are accepted and
// have no effect on this platform.
constexpr uint16_t fmCreate = 0xFF00;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

// One piece of a gathered write: Count bytes at Data.
struct TStreamSpan {
  const void* Data;
  int64_t Count;
};

class TStream {
public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream();

  // Transfers up to Count bytes and returns how many moved; never raises on a short transfer.
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
  // Writes the spans in order as if each went through Write, stopping at the first short
  // transfer; returns the bytes written. Streams that can hand many pieces to the system at
  // once override it.
  virtual int64_t WriteSpans(const TStreamSpan* Spans, size_t Count);

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t Pos) { Seek(Pos, soBeginning); }
  virtual int64_t Size();
  virtual void SetSize(int64_t NewSize);

  // Raise EReadError "Stream read error" / EWriteError "Stream write error" on a short transfer.
  void ReadBuffer(void* Buffer, int64_t Count);
  void WriteBuffer(const void* Buffer, int64_t Count);
  // Copies Count bytes from Source's position; Count 0 copies all of Source from its start.
  // Returns the number of bytes copied. Counts are 64-bit throughout.
  int64_t CopyFrom(TStream& Source, int64_t Count);

  // Little helpers for fixed-size values in host order.
  template <class T>
  T ReadValue() {
    T v{};
    ReadBuffer(&v, sizeof(T));
    return v;
  }
  template <class T>
  void WriteValue(const T& v) {
    WriteBuffer(&v, sizeof(T));
  }
};

// A stream over a block of memory it does not own (or that a subclass owns).
class TCustomMemoryStream : public TStream {
public:
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return FSize; }
  uint8_t* Memory() const { return FMemory; }
  void SaveToStream(TStream& Stream);
  void SaveToFile(const std::string& FileName);

protected:
  void SetPointer(uint8_t* Ptr, int64_t Size);
  uint8_t* FMemory = nullptr;
  int64_t FSize = 0;
  int64_t FPosition = 0;
};

// Read-only (or in-place writable) view of a caller's block.
class TPointerStream : public TCustomMemoryStream {
public:
  TPointerStream(const void* Ptr, int64_t Size, bool ReadOnly = true);
  int64_t Write(const void* Buffer, int64_t Count) override;

private:
  bool FReadOnly;
};

class TMemoryStream : public TCustomMemoryStream {
public:
  TMemoryStream() = default;
  ~TMemoryStream() override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  void SetSize(int64_t NewSize) override;
  void Clear();
  void LoadFromStream(TStream& Stream);
  void LoadFromFile(const std::string& FileName);
  int64_t Capacity() const { return FCapacity; }
  // Bytes past Size() in the capacity are not cleared: a write or SetSize past the end
  // zeroes what it leaves between.
  void SetCapacity(int64_t NewCapacity);
  // Writing in place, for a producer that fills the block itself instead of handing Write a
  // buffer to copy: makes room for at least Count bytes at the position (growing the
  // capacity as a write would, and zeroing a gap between the end and the position) and
  // returns where they go, with in Room how many bytes may be written there (to the end of
  // the capacity); nullptr for a negative position or count. The bytes become part of the
  // stream with CommitWrite; the stream must not be used in between.
  uint8_t* WriteSpace(int64_t Count, int64_t& Room);
  // Takes in the first Count bytes written at the position (held to the capacity) and moves
  // the position past them; a gap before them reads as zero.
  void CommitWrite(int64_t Count);

private:
  // Capacity for the bytes up to End, grown geometrically so that many small writes stay
  // linear; a gap between the size and the position is zeroed (the size is left).
  void PrepareWrite(int64_t End);
  int64_t FCapacity = 0;
};

// File stream over a POSIX descriptor. Create and open failures raise EFCreateError
// "Cannot create file \"<full path>\". <system error text>" and EFOpenError
// "Cannot open file \"<full path>\". <system error text>".
// A descriptor that cannot seek (a pipe, a FIFO, standard input, a terminal) is read as a C
// FILE reads it: through a buffer filled by one read(2) of up to ReadBufferSize bytes, which
// gives what is there without waiting for more, so that reads of a few bytes cost no system
// call. What one reader leaves in the buffer is the next reader's (a second load, the caller's
// own Read), and Unread puts bytes back in front of it. Such a stream has no position and no
// size: Seek answers -1.
class TFileStream : public TStream {
public:
  static constexpr int64_t ReadBufferSize = 65536;
  TFileStream(const std::string& FileName, uint16_t Mode);
  ~TFileStream() override;
  // Fills Buffer (fewer bytes only at the end of the data).
  int64_t Read(void* Buffer, int64_t Count) override;
  // Whether reads go through the buffer (the descriptor cannot seek).
  bool ReadsBuffered() const { return FBuffered; }
  // Up to Count bytes without waiting for more than the first: what the buffer holds, else
  // what one read(2) gives; 0 only at the end of the data. For a reader that must not block
  // on bytes a writer has not sent yet.
  int64_t ReadSome(void* Buffer, int64_t Count);
  // Puts Count bytes back in front of those still to be read, as ungetc does: the next read
  // gives them first. False (nothing kept) on a stream that does not read through its buffer.
  bool Unread(const void* Buffer, int64_t Count);
  int64_t Write(const void* Buffer, int64_t Count) override;
  // One writev(2) for up to IOV_MAX spans.
  int64_t WriteSpans(const TStreamSpan* Spans, size_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;
  const std::string& FileName() const { return FFileName; }
  int Handle() const { return FHandle; }

protected:
  // Wraps an already open descriptor (used by temporary files); the stream closes it.
  TFileStream(int Handle, std::string FileName);

private:
  // Reads straight from the descriptor into Out until Count bytes or the end of the data.
  int64_t ReadDirect(uint8_t* Out, int64_t Count);
  // One read(2) into the buffer; the bytes it gave.
  int64_t Fill();
  void NoteSeeking();

  int FHandle = -1;
  std::string FFileName;
  bool FBuffered = false;
  std::vector<uint8_t> FBuffer;  // read ahead: the bytes from FBufferAt on are still to be read
  size_t FBufferAt = 0;
};

// A stream whose contents are a byte string.
class TStringStream : public TStream {
public:
  explicit TStringStream(std::string Data = {});
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  void SetSize(int64_t NewSize) override;
  const std::string& DataString() const { return FData; }
  std::string ReadString(int64_t Count);
  void WriteString(const std::string& S);

private:
  std::string FData;
  int64_t FPosition = 0;
};

// Built-in data blocks looked up by name, standing in for linked resources.
// Registration happens in the owning module's start-up step.
void RegisterResource(const std::string& Name, const void* Data, int64_t Size);
void UnregisterResource(const std::string& Name);
bool FindResource(const std::string& Name, const uint8_t*& Data, int64_t& Size);

// Read-only stream over a registered block; EResNotFound "Resource <name> not found" if missing.
class TResourceStream : public TCustomMemoryStream {
public:
  explicit TResourceStream(const std::string& Name);
  int64_t Write(const void* Buffer, int64_t Count) override;
};

// Full path of a file name relative to the current directory ("ExpandFileName").
std::string ExpandFileName(const std::string& FileName);
// Text of a system error number as the system reports it.
std::string SysErrorMessage(int ErrorCode);

}  // namespace platform
