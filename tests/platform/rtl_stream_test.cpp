#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "common/test_paths.h"
#include "platform/rtl/binary_io.h"
#include "platform/rtl/stream.h"
#include "tests/common/read_calls.h"

using namespace platform;

TEST(Stream, SeekOriginsAndShortReads) {
  TMemoryStream m;
  m.WriteBuffer("abcdef", 6);
  EXPECT_EQ(m.Seek(-2, soEnd), 4);
  EXPECT_EQ(m.Seek(1, soCurrent), 5);
  char c[4];
  EXPECT_EQ(m.Read(c, 4), 1);
  m.SetPosition(4);
  try {
    m.ReadBuffer(c, 3);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "Stream read error");
  }
}

TEST(Stream, FileOpenFailureNamesTheFullPath) {
  testing_support::TempDir d;
  try {
    TFileStream f(d.File("missing.bin"), fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file \"" + d.File("missing.bin") + "\". No such file or directory");
  }
}

namespace {

// A stream of Size zero bytes that holds no memory, for counts above 4 GiB.
class TZeroStream : public TStream {
public:
  explicit TZeroStream(int64_t Size) : FSize(Size) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    const int64_t n = std::max<int64_t>(0, std::min(Count, FSize - FPos));
    std::memset(Buffer, 0, static_cast<size_t>(n));
    FPos += n;
    return n;
  }
  int64_t Write(const void*, int64_t Count) override {
    FPos += Count;
    if (FPos > FSize) FSize = FPos;
    return Count;
  }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    FPos = Origin == soBeginning ? Offset : Origin == soCurrent ? FPos + Offset : FSize + Offset;
    return FPos;
  }

private:
  int64_t FSize, FPos = 0;
};

constexpr int64_t k5GiB = int64_t(5) << 30;

}  // namespace

TEST(Stream, FileSizesAbove4GiBOnASparseFile) {
  testing_support::TempDir d;
  const std::string name = d.File("big.bin");
  {
    TFileStream f(name, fmCreate);
    f.SetSize(k5GiB);
    EXPECT_EQ(f.Size(), k5GiB);
    EXPECT_EQ(f.Seek(k5GiB - 3, soBeginning), k5GiB - 3);
    f.WriteBuffer("xyz", 3);
    EXPECT_EQ(f.Position(), k5GiB);
    f.Seek((int64_t(4) << 30) + 1, soBeginning);
    f.WriteBuffer("m", 1);
  }
  TFileStream f(name, fmOpenRead | fmShareDenyNone);
  EXPECT_EQ(f.Size(), k5GiB);
  EXPECT_EQ(f.Seek(-3, soEnd), k5GiB - 3);
  char buf[4] = {};
  EXPECT_EQ(f.Read(buf, 4), 3);  // short read at the end: the count, no exception
  EXPECT_STREQ(buf, "xyz");
  f.SetPosition((int64_t(4) << 30) + 1);
  EXPECT_EQ(f.ReadValue<char>(), 'm');
  f.Seek(-2, soEnd);
  EXPECT_THROW(f.ReadBuffer(buf, 4), EReadError);
}

TEST(Stream, CopyFromCountsIn64Bits) {
  TZeroStream src(k5GiB + 10), dst(0);
  src.SetPosition(k5GiB - 6);
  EXPECT_EQ(dst.CopyFrom(src, 16), 16);
  EXPECT_EQ(src.Position(), k5GiB + 10);
  // Count 0 copies the whole source from its start.
  const int64_t whole = (int64_t(4) << 30) + 7;
  TZeroStream big(whole), sink(0);
  big.SetPosition(123);
  EXPECT_EQ(sink.CopyFrom(big, 0), whole);
  EXPECT_EQ(sink.Size(), whole);
  // More than the source holds: a read error, not a silent short copy.
  TMemoryStream small, out;
  small.WriteBuffer("abc", 3);
  small.SetPosition(0);
  EXPECT_THROW(out.CopyFrom(small, 4), EReadError);
}

TEST(Stream, SeekSemanticsOfMemoryAndStringStreams) {
  TMemoryStream m;
  EXPECT_EQ(m.Seek(5, soBeginning), 5);  // past the end is allowed
  char c;
  EXPECT_EQ(m.Read(&c, 1), 0);
  m.WriteBuffer("z", 1);  // writing there grows the stream
  EXPECT_EQ(m.Size(), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.Memory()), 6), std::string("\0\0\0\0\0z", 6));
  EXPECT_EQ(m.Seek(-1, soCurrent), 5);
  m.SetSize(2);
  EXPECT_EQ(m.Position(), 2);

  TStringStream s("hello");
  EXPECT_EQ(s.Seek(-2, soEnd), 3);
  EXPECT_EQ(s.ReadString(10), "lo");
  s.SetPosition(7);
  s.WriteString("!");
  EXPECT_EQ(s.DataString(), std::string("hello\0\0!", 8));
}

TEST(Stream, StaleBytesDoNotReappearInAGap) {
  TMemoryStream m;
  m.WriteBuffer("secret", 6);
  m.SetSize(1);
  m.SetPosition(4);
  m.WriteBuffer("!", 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.Memory()), 5), std::string("s\0\0\0!", 5));
}

// Capacity the stream keeps (after a shrink, a Clear or a SetCapacity) may hold earlier bytes
// or nothing written at all: whatever lies between the end and a later write, or is exposed by
// growing the size, reads as zero.
TEST(Stream, UnwrittenBytesReadAsZeroAcrossGrowth) {
  const std::string old(200000, 'x');
  struct TCase {
    const char* Name;
    void (*Prepare)(TMemoryStream&);
    void (*Extend)(TMemoryStream&);
  };
  const TCase cases[] = {
      {"shrunk, written past the end", [](TMemoryStream& m) { m.SetSize(3); },
       [](TMemoryStream& m) {
         m.SetPosition(150000);
         m.WriteBuffer("!", 1);
       }},
      {"shrunk, size grown", [](TMemoryStream& m) { m.SetSize(3); }, [](TMemoryStream& m) { m.SetSize(150001); }},
      {"cleared, written past the end", [](TMemoryStream& m) { m.Clear(); },
       [](TMemoryStream& m) {
         m.SetPosition(150000);
         m.WriteBuffer("!", 1);
       }},
      {"capacity set first, written past the end",
       [](TMemoryStream& m) {
         m.SetSize(3);
         m.SetCapacity(1 << 20);
       },
       [](TMemoryStream& m) {
         m.SetPosition(150000);
         m.WriteBuffer("!", 1);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryStream m;
    m.WriteBuffer(old.data(), int64_t(old.size()));
    c.Prepare(m);
    const int64_t kept = m.Size();
    c.Extend(m);
    ASSERT_EQ(m.Size(), 150001);
    const auto* b = m.Memory();
    EXPECT_EQ(std::count(b + kept, b + 150000, 0), 150000 - kept);
    for (int64_t i = 0; i < kept; ++i) EXPECT_EQ(b[i], 'x');
    m.SetPosition(0);
    std::vector<char> back(150001, 1);
    EXPECT_EQ(m.Read(back.data(), 200000), 150001);
  }
}

// Many small writes end with every byte in order, the position at the end and the capacity
// at least the size; a capacity set below the size cuts the stream there.
TEST(Stream, GrowthKeepsEveryWrittenByte) {
  TMemoryStream m;
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    const char piece[3] = {char(i), char(i >> 8), char(i >> 16)};
    m.WriteBuffer(piece, 1 + i % 3);
    expected.append(piece, size_t(1 + i % 3));
  }
  ASSERT_EQ(m.Size(), int64_t(expected.size()));
  EXPECT_EQ(m.Position(), m.Size());
  EXPECT_GE(m.Capacity(), m.Size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Memory()), expected.size()), expected);
  m.SetCapacity(10);
  EXPECT_EQ(m.Size(), 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Memory()), 10), expected.substr(0, 10));
}

// A producer filling the block in place: bytes it commits read as if written with Write, over
// old content, after the end (the gap reads as zero) and across growth; what it does not
// commit is not part of the stream.
TEST(Stream, WriteSpaceAndCommitWriteActAsWrite) {
  TMemoryStream m;
  m.WriteBuffer("secret", 6);
  m.SetSize(1);
  m.SetPosition(4);
  int64_t room = 0;
  uint8_t* p = m.WriteSpace(3, room);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(room, m.Capacity() - 4);
  EXPECT_EQ(m.Size(), 1);  // nothing taken in yet
  std::memcpy(p, "!?#", 3);
  m.CommitWrite(2);
  EXPECT_EQ(m.Size(), 6);
  EXPECT_EQ(m.Position(), 6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Memory()), 6), std::string("s\0\0\0!?", 6));

  // Over the content: the size stays where it was.
  m.SetPosition(1);
  p = m.WriteSpace(2, room);
  std::memcpy(p, "ab", 2);
  m.CommitWrite(2);
  EXPECT_EQ(m.Size(), 6);
  EXPECT_EQ(m.Position(), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Memory()), 6), std::string("sab\0!?", 6));

  // Across growth, a piece at a time; a commit beyond the room is held to the capacity.
  m.SetPosition(6);
  std::string expected(reinterpret_cast<const char*>(m.Memory()), 6);
  for (int i = 0; i < 40; ++i) {
    p = m.WriteSpace(5000, room);
    ASSERT_GE(room, 5000);
    std::memset(p, 'a' + i % 26, 5000);
    expected.append(5000, char('a' + i % 26));
    m.CommitWrite(5000);
  }
  p = m.WriteSpace(1, room);
  std::memset(p, 'z', size_t(room));
  expected.append(size_t(room), 'z');
  m.CommitWrite(room + 100);
  EXPECT_EQ(m.Size(), int64_t(expected.size()));
  EXPECT_EQ(m.Position(), m.Size());
  EXPECT_EQ(m.Capacity(), m.Size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Memory()), expected.size()), expected);

  TMemoryStream e;
  EXPECT_EQ(e.WriteSpace(-1, room), nullptr);
  EXPECT_EQ(room, 0);
  e.SetPosition(-3);
  EXPECT_EQ(e.WriteSpace(1, room), nullptr);
  e.CommitWrite(1);
  EXPECT_EQ(e.Size(), 0);
}

TEST(BinaryIO, ExplicitByteOrder) {
  uint8_t b[8];
  PutLE32(b, 0x11223344);
  EXPECT_EQ((std::array<uint8_t, 4>{b[0], b[1], b[2], b[3]}), (std::array<uint8_t, 4>{0x44, 0x33, 0x22, 0x11}));
  PutBE16(b, 0xABCD);
  EXPECT_EQ(b[0], 0xAB);
  EXPECT_EQ(GetLE16(b), 0xCDAB);
  PutBE64(b, 0x0102030405060708ull);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(GetLE64(b), 0x0807060504030201ull);
  PutLEFloat(b, 1.0f);
  EXPECT_EQ(GetLE32(b), 0x3F800000u);
  PutBEDouble(b, -2.0);
  EXPECT_EQ(b[0], 0xC0);
  EXPECT_EQ(GetBEDouble(b), -2.0);

  TMemoryStream m;
  WriteLE16(m, 0x0102);
  WriteBE32(m, 0x03040506);
  WriteLE64(m, 0x1122334455667788ull);
  WriteBEFloat(m, 0.5f);
  EXPECT_EQ(m.Size(), 18);
  EXPECT_EQ(m.Memory()[0], 0x02);
  EXPECT_EQ(m.Memory()[2], 0x03);
  m.SetPosition(0);
  EXPECT_EQ(ReadLE16(m), 0x0102);
  EXPECT_EQ(ReadBE32(m), 0x03040506u);
  EXPECT_EQ(ReadLE64(m), 0x1122334455667788ull);
  EXPECT_EQ(ReadBEFloat(m), 0.5f);
  m.SetPosition(17);
  try {
    ReadBE16(m);
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "Stream read error");
  }
}

namespace {
// Pieces of varied length, zero included, lying in reverse order in one block, as a
// bottom-up picture's rows do; more of them than one writev takes.
struct TScatteredPieces {
  std::vector<uint8_t> Block;
  std::vector<TStreamSpan> Spans;
  std::string Expected;
  TScatteredPieces() {
    Block.resize(1 << 16);
    for (size_t i = 0; i < Block.size(); ++i) Block[i] = uint8_t(i * 7 + (i >> 8));
    size_t at = Block.size();
    for (int i = 0; i < 2500; ++i) {
      const size_t n = size_t(i % 41) == 5 ? 0 : size_t(i % 23 + 1);
      at -= n;
      Spans.push_back({Block.data() + at, int64_t(n)});
      Expected.append(reinterpret_cast<const char*>(Block.data() + at), n);
    }
  }
};

std::string FileBytes(const std::string& Name) {
  TFileStream f(Name, fmOpenRead);
  std::string s(size_t(f.Size()), '\0');
  f.ReadBuffer(s.data(), int64_t(s.size()));
  return s;
}
}  // namespace

TEST(Stream, WriteSpansPutsTheSameBytesAsWrite) {
  const TScatteredPieces pieces;
  testing_support::TempDir d;
  {
    TFileStream f(d.File("g.bin"), fmCreate);
    f.WriteBuffer("head", 4);  // the spans follow what the stream already holds
    EXPECT_EQ(f.WriteSpans(pieces.Spans.data(), pieces.Spans.size()), int64_t(pieces.Expected.size()));
    EXPECT_EQ(f.Position(), int64_t(4 + pieces.Expected.size()));
  }
  EXPECT_EQ(FileBytes(d.File("g.bin")), "head" + pieces.Expected);
  // The default form, through Write, on a memory stream.
  TMemoryStream m;
  EXPECT_EQ(m.WriteSpans(pieces.Spans.data(), pieces.Spans.size()), int64_t(pieces.Expected.size()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Memory()), size_t(m.Size())), pieces.Expected);
}

TEST(Stream, WriteSpansReportsFailuresAsWriteDoes) {
  const TScatteredPieces pieces;
  testing_support::TempDir d;
  {
    TFileStream f(d.File("r.bin"), fmCreate);
  }
  // A device that is always full, and a file opened for reading only.
  struct TCase {
    std::string Name;
    uint16_t Mode;
  };
  const TCase cases[] = {{"/dev/full", fmOpenWrite}, {d.File("r.bin"), fmOpenRead}};
  for (const auto& c : cases) {
    if (c.Name == "/dev/full" && access("/dev/full", W_OK) != 0) continue;
    TFileStream f(c.Name, c.Mode);
    EXPECT_EQ(f.Write("abc", 3), 0) << c.Name;
    EXPECT_EQ(f.WriteSpans(pieces.Spans.data(), pieces.Spans.size()), 0) << c.Name;
  }
  // A pipe that fills part way: the count is what went through, and those bytes lead.
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
  const int capacity = fcntl(fds[1], F_SETPIPE_SZ, 4096);
  ASSERT_GT(capacity, 0);
  ASSERT_LT(capacity, int(pieces.Expected.size()));
  struct TPipeEnd : TFileStream {
    explicit TPipeEnd(int Handle) : TFileStream(Handle, "pipe") {}
  };
  {
    TPipeEnd w(fds[1]);
    const int64_t n = w.WriteSpans(pieces.Spans.data(), pieces.Spans.size());
    EXPECT_EQ(n, capacity);
    std::string got(size_t(capacity) + 1, '\0');
    EXPECT_EQ(read(fds[0], got.data(), got.size()), capacity);
    got.resize(size_t(capacity));
    EXPECT_EQ(got, pieces.Expected.substr(0, size_t(capacity)));
    // Room again: the next call goes on from where a caller resumes.
    EXPECT_EQ(w.Write("z", 1), 1);
    char z = 0;
    EXPECT_EQ(read(fds[0], &z, 1), 1);
    EXPECT_EQ(z, 'z');
  }
  close(fds[0]);
}

namespace {

struct TPipeReadEnd : TFileStream {
  explicit TPipeReadEnd(int Handle) : TFileStream(Handle, "pipe") {}
};

// A pipe whose writer (a thread of its own) writes Bytes at once and closes its end.
class TWrittenPipe {
public:
  explicit TWrittenPipe(std::vector<uint8_t> Bytes) : FBytes(std::move(Bytes)) {
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    ReadEnd = fds[0];
    FWriter = std::thread([this, w = fds[1]] {
      size_t done = 0;
      while (done < FBytes.size()) {
        const ssize_t n = ::write(w, FBytes.data() + done, FBytes.size() - done);
        if (n <= 0) break;
        done += size_t(n);
      }
      ::close(w);
    });
  }
  ~TWrittenPipe() { FWriter.join(); }
  int ReadEnd = -1;

private:
  std::vector<uint8_t> FBytes;
  std::thread FWriter;
};

std::vector<uint8_t> Ramp(size_t Count) {
  std::vector<uint8_t> bytes(Count);
  for (size_t i = 0; i < Count; ++i) bytes[i] = uint8_t(i * 7 + i / 251);
  return bytes;
}

}  // namespace

// A file stream over a pipe reads in blocks and keeps what it read ahead: byte-sized reads
// make about one system call per 64 KB, and a large read goes straight to the caller. It has
// neither position nor size.
TEST(Stream, APipeIsReadInBlocksAsACFileReadsIt) {
  const std::vector<uint8_t> bytes = Ramp(1 << 20);
  TWrittenPipe pipe(bytes);
  ASSERT_GE(pipe.ReadEnd, 0);
  TPipeReadEnd s(pipe.ReadEnd);
  EXPECT_TRUE(s.ReadsBuffered());
  EXPECT_EQ(s.Position(), -1);
  EXPECT_EQ(s.Size(), -1);
  std::vector<uint8_t> got(bytes.size());
  const int64_t before = testing_support::ThreadReadCalls();
  const size_t bytewise = 300000;
  for (size_t i = 0; i < bytewise; ++i) ASSERT_EQ(s.Read(&got[i], 1), 1) << i;
  const int64_t calls = testing_support::ThreadReadCalls() - before;
  if (before >= 0) EXPECT_LE(calls, int64_t(bytewise / 4096) + 2);
  // The rest in one read, and nothing after the end.
  EXPECT_EQ(s.Read(got.data() + bytewise, int64_t(bytes.size())), int64_t(bytes.size() - bytewise));
  EXPECT_EQ(got, bytes);
  uint8_t b = 0;
  EXPECT_EQ(s.Read(&b, 1), 0);
  EXPECT_EQ(s.ReadSome(&b, 1), 0);
  // A file opened by name reads as it always did.
  testing_support::TempDir d;
  { TFileStream f(d.File("f.bin"), fmCreate); }
  TFileStream f(d.File("f.bin"), fmOpenRead);
  EXPECT_FALSE(f.ReadsBuffered());
  EXPECT_FALSE(f.Unread("x", 1));
}

// ReadSome gives what is there without waiting for more; Unread puts bytes back in front, so
// that the next read, however large, gives them first and then what followed them.
TEST(Stream, APipesBufferTakesBytesBackAndGivesWhatIsThere) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  TPipeReadEnd s(fds[0]);
  ASSERT_EQ(::write(fds[1], "abcdefgh", 8), 8);
  uint8_t b[64] = {};
  // The writer still holds its end open: only the eight bytes written are there.
  EXPECT_EQ(s.ReadSome(b, sizeof b), 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 8), "abcdefgh");
  EXPECT_TRUE(s.Unread("fgh", 3));
  EXPECT_TRUE(s.Unread("0123456789", 10));  // more than was read: the buffer grows in front
  ASSERT_EQ(::write(fds[1], "ijk", 3), 3);
  ::close(fds[1]);
  EXPECT_EQ(s.Read(b, sizeof b), 16);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 16), "0123456789fghijk");
  EXPECT_EQ(s.Read(b, 1), 0);
}
