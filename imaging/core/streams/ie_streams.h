// Streams the imaging library adds to the runtime's TStream family, and the stream
// routines shared by every encoder and decoder.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/stream.h"

namespace imaging {

// The library's position mode: readers that wrap a caller's stream in a buffered stream (and
// the TIFF-family probes) count a file's offsets from the stream's position when set, from the
// stream's start otherwise (the default, which is how the TIFF writer lays them out).
extern bool IEBufferedReadRelativePositions;

class TIEForwardReadStream;

// A stream that answers IEStreamLeft and IEStreamEndKnown itself: a forward view over a pipe
// and the streams over one (the buffered stream, a window into a TIFF structure), so that
// neither question reads a pipe further than it asks, nor takes a bound for its size.
class IEStreamQueries {
public:
  virtual ~IEStreamQueries() = default;
  // How many bytes the stream holds from its position on, at most AtMost (AtMost > 0).
  virtual int64_t Left(int64_t AtMost) = 0;
  virtual bool EndKnown() = 0;
};

// Read-only stream with a read-ahead buffer over another stream (not owned). With the
// relative flag, the source's position at creation is this stream's position 0. Reads and
// seeks that run into the end are clipped and recorded in PastEnd; they never raise. A source
// that turns out shorter than the size it gave at creation (a file cut while it is read) ends,
// size included, where a fill finds its end: a read there is short, never made up. Over a
// forward view (TIEForwardReadStream, which keeps what it read) it reads nothing ahead and asks
// no size until its reader does: every read goes to the view, which takes no more of its source
// than the reader asked for. When it ends, the source stands where this stream stood, as if the
// reader had read the source itself.
class TIEBufferedReadStream : public platform::TStream, public IEStreamQueries {
public:
  TIEBufferedReadStream(platform::TStream& Source, bool Relative, int32_t BufferSize);
  ~TIEBufferedReadStream() override;

  int64_t Read(void* Buffer, int64_t Count) override;
  // Raises Exception "TIEBufferedReadStream cannot write!".
  int64_t Write(const void* Buffer, int64_t Count) override;
  // From the end, a positive offset counts back from the end.
  int64_t Seek(int64_t Offset, platform::TSeekOrigin Origin) override;
  // The source's size less the base, as a seek to the end and back would tell, without the
  // refills those seeks could cost: PastEnd stays set only at the end.
  int64_t Size() override;

  void SetBufferSize(int32_t Size);
  void FillBuffer();
  bool PastEnd() const { return FPastEnd; }
  int64_t Left(int64_t AtMost) override;
  bool EndKnown() override;

private:
  platform::TStream& FSource;
  TIEForwardReadStream* FForward = nullptr;  // the source, when it is a forward view
  int32_t FBufferSize = 0;
  std::vector<uint8_t> FBuffer;
  int64_t FPosition = 0;     // absolute source position of the next byte handed out
  int32_t FBufferIndex = 0;  // its index in the buffer
  int32_t FFilled = 0;       // bytes of the buffer the last fill got from the source
  int64_t FSourceSize = 0;   // taken once at creation
  int64_t FBase = 0;
  bool FPastEnd = false;
};

// File stream opened by a UTF-8 name with the class library's modes: fmCreate (0xFF00)
// creates or truncates; otherwise bits 0-1 give the access (3 fails) and bits 4-7 the
// sharing (above 0x40 fails). Raises EFCreateError / EFOpenError with the full path.
// A regular file opened read-only reads ahead in blocks of ReadAheadSize, so that readers which
// take a few bytes at a time (text headers, chunk walks, frame walks) make one system call per
// block, not per read; seeks inside the block cost nothing, and the size is the one the file had
// when it was opened (a file cut since then ends, size included, where a read finds its end).
// Other modes, and files that are not regular, read and write directly.
class TIEWideFileStream : public platform::TFileStream {
public:
  static constexpr int64_t ReadAheadSize = 65536;
  TIEWideFileStream(const std::string& FileName, uint16_t Mode);
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, platform::TSeekOrigin Origin) override;
  int64_t Size() override;
  // Whether reads go through the read-ahead (a regular file opened for reading).
  bool ReadsAhead() const { return FReadOnly; }

private:
  int64_t ReadAt(uint8_t* Out, int64_t Count, int64_t Offset);
  void FoundEnd(int64_t ReadEnd);

  bool FReadOnly = false;
  int64_t FSize = 0;
  std::unique_ptr<uint8_t[]> FAhead;  // ReadAheadSize bytes, made at the first read
  int64_t FAheadStart = 0, FAheadCount = 0;
  int64_t FPosition = 0;  // where the next read starts; the descriptor's own is not used
};

// A read-ahead over a stream that reads nothing ahead itself (a caller's own file stream, say),
// for readers that take a few bytes at a time: the source is read in blocks of BlockSize at
// their positions (one Seek and one Read each), reads of a block or more go straight through, and seeks inside the block cost
// nothing. Positions are the source's own and may lie past the end; the size is the source's
// when the view was made, and a source that turns out shorter ends, size included, where a read
// finds its end. Read-only (writes store nothing). When it ends, the source stands where this
// stream stood, as if the reader had read the source itself.
class TIEReadAheadStream : public platform::TStream {
public:
  static constexpr int64_t DefaultBlockSize = 65536;
  explicit TIEReadAheadStream(platform::TStream& Source, int64_t BlockSize = DefaultBlockSize);
  ~TIEReadAheadStream() override;
  TIEReadAheadStream(const TIEReadAheadStream&) = delete;
  TIEReadAheadStream& operator=(const TIEReadAheadStream&) = delete;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, platform::TSeekOrigin Origin) override;
  int64_t Size() override { return FSize; }

private:
  int64_t ReadAt(uint8_t* Out, int64_t Count, int64_t Offset);

  platform::TStream& FSource;
  int64_t FBlockSize;
  std::unique_ptr<uint8_t[]> FAhead;  // made at the first read
  int64_t FAheadStart = 0, FAheadCount = 0;
  int64_t FPosition = 0;
  int64_t FSize = 0;
};

// The stream a reader should read from: Source itself when it lies in memory or reads ahead by
// itself (memory and string streams, the buffered and read-ahead streams, a file opened by name
// for reading, the deflating and inflating streams, which buffer their own way), else a
// read-ahead over it, made in Holder. The source's position is put back where the reader left
// it when Holder lets the read-ahead go.
platform::TStream& IEReadAheadView(platform::TStream& Source, std::unique_ptr<TIEReadAheadStream>& Holder);

// Whether Stream tells its position and size: a pipe, or a stream over one, cannot (its Seek
// answers -1 or raises).
bool IEStreamSeeks(platform::TStream& Stream);

// A seekable, read-only view of a stream that can only be read forward (a pipe). It keeps every
// byte it took, so that the reader may seek back anywhere, and the source is left where the
// reader stopped: a reader that stops at its file's end leaves what follows in the source, for
// the next load. From a platform file stream that reads through its buffer (a FIFO, standard
// input) it takes what the buffer holds and gives back, when it ends, what its reader did not
// reach (TFileStream::Unread); from any other source exactly what its reader reads or seeks to,
// never more. Positions count from where the source stood. The view has no size of its own:
// Size and a seek from the end read the source to its end, and a reader asks Left for the bytes
// it needs instead. The view holds at most Limit bytes (the most a load may take in,
// IEMaxLoadBytes, and one byte more, which fails the load): the source ends there for it.
// Writes store nothing.
class TIEForwardReadStream : public platform::TStream, public IEStreamQueries {
public:
  explicit TIEForwardReadStream(platform::TStream& Source, int64_t Limit = -1);
  // The source is left where the view stands (taken up to its position), as if its reader
  // had read the source itself.
  ~TIEForwardReadStream() override;
  TIEForwardReadStream(const TIEForwardReadStream&) = delete;
  TIEForwardReadStream& operator=(const TIEForwardReadStream&) = delete;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, platform::TSeekOrigin Origin) override;
  int64_t Size() override;
  // How many bytes the view holds from Position on, at most AtMost: the source is read no
  // further than that.
  int64_t Left(int64_t AtMost) override;
  // Bytes taken from the source so far.
  int64_t Taken() const { return FTaken; }
  bool EndKnown() override { return FEnded; }

private:
  // Takes bytes from the source until the view holds End bytes or the source ends.
  void TakeTo(int64_t End);
  // Count of the bytes held, from offset From on.
  void CopyOut(uint8_t* Out, int64_t From, int64_t Count);

  struct TBlock {
    std::unique_ptr<uint8_t[]> Data;
    int64_t Start, Size;
  };
  platform::TStream& FSource;
  platform::TFileStream* FBuffered = nullptr;  // the source, when it reads through its buffer
  int64_t FLimit;
  std::vector<TBlock> FBlocks;  // what was taken, in order, each block after the one before
  int64_t FTaken = 0;
  size_t FLast = 0;  // the block of the last copy
  int64_t FPosition = 0;
  bool FEnded = false;
};

// The stream a load reads: Source itself when it can seek; otherwise a forward view of it
// (TIEForwardReadStream) made in Holder, so that what cannot seek loads as the same bytes in
// memory do, and is left where the reader stopped.
platform::TStream& IESeekableView(platform::TStream& Source, std::unique_ptr<TIEForwardReadStream>& Holder);

// How many bytes Stream holds from its position, at most AtMost (never negative): what a reader
// asks to bound a length a file declares. A forward view reads its source no further than that,
// where its size would take the whole source.
int64_t IEStreamLeft(platform::TStream& Stream, int64_t AtMost);
// Whether the data from offset From (at or before Stream's position) to the stream's end can
// fill a picture of PixelBytes (IEDataCanFill with MaxRatio): a forward view is read no further
// than the least data that can, which a file that fills the picture holds anyway, so that a few
// bytes declaring a large picture are refused from a pipe as from memory, before it is made.
bool IEStreamCanFill(platform::TStream& Stream, int64_t From, int64_t PixelBytes, int64_t MaxRatio = 256);
// Whether Stream's size is known without reading it whole: false for a forward view whose
// source has not ended yet. A reader that would look at the stream's end for something that
// need not be there (a footer) does not do so then.
bool IEStreamEndKnown(platform::TStream& Stream);

// Reads Count items of ItemSize bytes from the stream's position (a count a file declares,
// which its bytes need not back) and appends them to Out. Out is sized to the bytes the stream
// holds, never ahead of them: a stream in memory or a file tells how many it holds, a forward
// view over a pipe reads it as far as the count reaches and holds what arrived, and any other
// stream is read in pieces no larger than what arrived before (64 KB at first, 16 MB at most).
// So a forged count costs no more memory than the stream's bytes. False on a short read (Out
// then holds what there was), and for a negative count or a size over MaxBytes or 64 bits
// (nothing read).
bool IEReadItems(platform::TStream& Stream, int64_t Count, int64_t ItemSize, std::vector<uint8_t>& Out,
                 int64_t MaxBytes = INT64_MAX);

// Read-only stream over a caller's block that must outlive it. Writes store nothing.
class TIEMemStream : public platform::TCustomMemoryStream {
public:
  TIEMemStream(const void* Memory, int64_t Size);
  int64_t Write(const void* Buffer, int64_t Count) override;
  void SetSize(int64_t NewSize) override;
};

// Keeps no data, only counts: tells how many bytes an encoder produces.
class TNulStream : public platform::TStream {
public:
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, platform::TSeekOrigin Origin) override;
  int64_t Size() override { return FSize; }

private:
  int64_t FPosition = 0;
  int64_t FSize = 0;
};

// Gathers an encoder's many small writes (a row at a time) into few large ones: a file
// stream makes one system call per Write. Bytes handed to WriteInPlace stay where they are
// until the next Flush, which hands them, after the copied bytes before them, to the
// stream's WriteSpans without a copy (runs that follow one another in memory as one span).
// A short write sets Aborting (when given). Flush before the stream's position is read or
// moved; the destructor flushes what is left.
class TIEWriteGather {
public:
  explicit TIEWriteGather(platform::TStream& Stream, std::atomic<bool>* Aborting, size_t BlockSize = 256 * 1024);
  TIEWriteGather(const TIEWriteGather&) = delete;
  TIEWriteGather& operator=(const TIEWriteGather&) = delete;
  ~TIEWriteGather();

  void Write(const void* Data, size_t Count);
  void WriteInPlace(const void* Data, size_t Count);
  // Room for up to Count bytes that the caller fills; Commit tells how many it used.
  uint8_t* Reserve(size_t Count);
  void Commit(size_t Count) { FUsed += Count; }
  void Flush();
  // Drops what is pending unwritten, the spans of WriteInPlace included: for a writer that
  // stops because the memory those spans point into may be gone.
  void Discard() {
    FUsed = 0;
    FSpans.clear();
  }

private:
  void Put(const void* Data, size_t Count);
  platform::TStream& FStream;
  std::atomic<bool>* FAborting;
  std::vector<uint8_t> FBuffer;
  size_t FUsed = 0;
  std::vector<platform::TStreamSpan> FSpans;
};

// Streams whose size and position do not tell what remains (the deflating and inflating
// streams); IECopyStream does not clip its count against them.
class IEUnknownLengthStream {
public:
  virtual ~IEUnknownLengthStream() = default;
};

// Writes Count bytes; a short write sets Aborting (never clears it).
void IEStreamWriteChecked(platform::TStream& Stream, std::atomic<bool>& Aborting, const void* Buffer, int64_t Count);
void IEStreamWriteChecked(platform::TStream& Stream, bool& Aborting, const void* Buffer, int64_t Count);
// Little-endian 32-bit byte length, then the bytes.
void IEStreamWriteAnsiString(platform::TStream& Stream, const std::string& S);
void IEStreamReadAnsiString(platform::TStream& Stream, std::string& S);
// The text followed by CR LF / by LF / as it is, each in one Write.
void IEStreamWriteLine(platform::TStream& Stream, const std::string& S);
void IEStreamWriteLineLF(platform::TStream& Stream, const std::string& S);
void IEStreamWriteText(platform::TStream& Stream, const std::string& S);
// Copies Count bytes (0 = the whole source from its first byte), clipped to what remains
// in the source; returns the count copied. Counts are 64-bit.
int64_t IECopyStream(platform::TStream& Dest, platform::TStream& Source, int64_t Count);

}  // namespace imaging
