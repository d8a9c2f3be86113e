#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/pipe_stream.h"
#include "common/shrunk_stream.h"
#include "common/test_paths.h"
#include "imaging/core/streams/ie_streams.h"
#include "tests/common/read_calls.h"

using namespace imaging;
using platform::soBeginning;
using platform::soCurrent;
using platform::soEnd;

namespace {
// A source that counts how often it is read, so that seeks inside the buffer can be told
// from refills.
class CountingStream : public platform::TMemoryStream {
public:
  int64_t Read(void* Buffer, int64_t Count) override {
    ++Reads;
    return TMemoryStream::Read(Buffer, Count);
  }
  int Reads = 0;
};

void FillSource(CountingStream& s, int n) {
  for (int i = 0; i < n; ++i) {
    const uint8_t b = uint8_t(i);
    s.Write(&b, 1);
  }
}
}  // namespace

TEST(BufferedReadStream, RelativeBaseAndPastEnd) {
  CountingStream src;
  FillSource(src, 300);
  src.SetPosition(100);
  TIEBufferedReadStream s(src, true, 64);
  EXPECT_EQ(s.Position(), 0);
  EXPECT_EQ(s.Size(), 200);
  EXPECT_FALSE(s.PastEnd());
  EXPECT_EQ(s.Seek(0, soBeginning), 0);
  uint8_t b = 0;
  ASSERT_EQ(s.Read(&b, 1), 1);
  EXPECT_EQ(b, 100);

  // Exactly what remains: no past-end; one more byte: clipped and flagged.
  std::string buf(300, '\0');
  s.Seek(0, soBeginning);
  EXPECT_EQ(s.Read(buf.data(), 200), 200);
  EXPECT_FALSE(s.PastEnd());
  EXPECT_EQ(uint8_t(buf[199]), uint8_t(299));
  s.Seek(10, soBeginning);
  EXPECT_EQ(s.Read(buf.data(), 191), 190);
  EXPECT_TRUE(s.PastEnd());
  EXPECT_EQ(s.Read(buf.data(), 0), 0);
  EXPECT_EQ(s.Read(buf.data(), -5), 0);

  // Offsets a file declares go to the end at most, never round the range to the start.
  for (const platform::TSeekOrigin origin : {soBeginning, soCurrent}) {
    s.Seek(10, soBeginning);
    EXPECT_EQ(s.Seek(INT64_MAX, origin), 200);
    EXPECT_TRUE(s.PastEnd());
  }
  EXPECT_EQ(s.Seek(INT64_MIN, soEnd), 200);
  EXPECT_LE(s.Seek(INT64_MIN, soCurrent), 0);
}

TEST(BufferedReadStream, SeeksFromEndAndInsideBuffer) {
  CountingStream src;
  FillSource(src, 1000);
  src.SetPosition(0);
  TIEBufferedReadStream s(src, false, 64);
  EXPECT_EQ(s.Seek(10, soEnd), 990);
  EXPECT_FALSE(s.PastEnd());
  EXPECT_EQ(s.Seek(-10, soEnd), 1000);
  EXPECT_TRUE(s.PastEnd());
  EXPECT_EQ(s.Seek(-5, soBeginning), 0);

  uint8_t a[8], b[8];
  s.Seek(20, soBeginning);
  ASSERT_EQ(s.Read(a, 8), 8);
  const int reads = src.Reads;
  s.Seek(-8, soCurrent);  // back inside the buffer: no refill
  ASSERT_EQ(s.Read(b, 8), 8);
  EXPECT_EQ(src.Reads, reads);
  EXPECT_EQ(0, memcmp(a, b, 8));
  s.Seek(500, soBeginning);  // outside: refill from the new position
  EXPECT_GT(src.Reads, reads);
  ASSERT_EQ(s.Read(b, 1), 1);
  EXPECT_EQ(b[0], uint8_t(500 % 256));
  // Long reads cross several refills.
  std::string big(300, '\0');
  s.Seek(100, soBeginning);
  ASSERT_EQ(s.Read(big.data(), 300), 300);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(uint8_t(big[i]), uint8_t(100 + i)) << i;
}

// A source cut after the buffered stream took its size (a file cut while it is read): a read
// that runs into the new end is short and flagged, never filled up with zeros or with what an
// earlier fill left in the buffer, and from then on the stream ends there, size included. Cut
// inside the buffer already filled, at its edge, and beyond, by single bytes and by blocks.
TEST(BufferedReadStream, ACutSourceEndsWhereAFillFindsItsEnd) {
  std::vector<uint8_t> bytes(100);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i + 1);
  struct TCase {
    int64_t Cut, Count;
  };
  for (const TCase c : {TCase{20, 24}, TCase{16, 24}, TCase{40, 50}, TCase{20, 1}, TCase{0, 8}}) {
    SCOPED_TRACE(testing::Message() << "cut " << c.Cut << ", read " << c.Count);
    testing_support::TShrunkStream source(bytes, 100);
    TIEBufferedReadStream s(source, false, 16);
    uint8_t b[64] = {};
    ASSERT_EQ(s.Read(b, 16), 16);
    source.Cut(c.Cut);
    int64_t got = 0;
    if (c.Count == 1) {
      while (s.Read(b + got, 1) == 1) ++got;
    } else {
      got = s.Read(b, c.Count);
    }
    const int64_t want = std::clamp<int64_t>(c.Cut - 16, 0, c.Count == 1 ? 100 : c.Count);
    EXPECT_EQ(got, want);
    EXPECT_TRUE(s.PastEnd());
    for (int64_t i = 0; i < got; ++i) ASSERT_EQ(b[i], uint8_t(17 + i)) << i;
    EXPECT_EQ(s.Size(), std::max<int64_t>(c.Cut, 16));
    EXPECT_EQ(s.Seek(0, soEnd), s.Size());
    EXPECT_EQ(s.Read(b, 4), 0);
  }
}

TEST(BufferedReadStream, RefusesToWrite) {
  platform::TMemoryStream src;
  TIEBufferedReadStream s(src, false, 16);
  try {
    s.Write("x", 1);
    FAIL();
  } catch (const platform::Exception& e) {
    EXPECT_EQ(e.Message(), "TIEBufferedReadStream cannot write!");
  }
}

TEST(WideFileStream, ModesAndMessages) {
  testing_support::TempDir dir;
  const std::string name = dir.File("a.bin");
  {
    TIEWideFileStream w(name, platform::fmCreate);
    w.WriteBuffer("abc", 3);
  }
  {
    TIEWideFileStream r(name, 0x20);
    EXPECT_EQ(r.Size(), 3);
  }
  try {
    TIEWideFileStream r(dir.File("missing.bin"), 0x20);
    FAIL();
  } catch (const platform::EFOpenError& e) {
    EXPECT_EQ(e.Message().rfind("Cannot open file \"" + dir.File("missing.bin") + "\". ", 0), 0u) << e.Message();
    EXPECT_GT(e.Message().size(), dir.File("missing.bin").size() + 20);
  }
  EXPECT_THROW(TIEWideFileStream(name, 3), platform::EFOpenError);
  EXPECT_THROW(TIEWideFileStream(name, 0x50), platform::EFOpenError);
}

// An offset a file declares takes the position of a file opened for reading to the end of the
// range at most, never round it, and never before the start; nothing lies there.
TEST(WideFileStream, SeeksStopAtTheEndsOfTheRange) {
  testing_support::TempDir dir;
  const std::string name = dir.File("a.bin");
  {
    TIEWideFileStream w(name, platform::fmCreate);
    w.WriteBuffer("abcdef", 6);
  }
  TIEWideFileStream r(name, platform::fmOpenRead);
  ASSERT_TRUE(r.ReadsAhead());
  uint8_t b[4] = {};
  EXPECT_EQ(r.Seek(10, soBeginning), 10);
  EXPECT_EQ(r.Seek(INT64_MAX, soCurrent), INT64_MAX);
  EXPECT_EQ(r.Read(b, 4), 0);
  EXPECT_EQ(r.Seek(INT64_MAX, soEnd), INT64_MAX);
  EXPECT_EQ(r.Seek(INT64_MIN, soCurrent), 0);
  EXPECT_EQ(r.Seek(INT64_MIN, soEnd), 0);
  EXPECT_EQ(r.Seek(-2, soEnd), 4);
  EXPECT_EQ(r.Read(b, 4), 2);
  EXPECT_EQ(b[1], 'f');
}

// A file opened for reading reads ahead, and so does a read-ahead over the caller's own file
// stream (which reads nothing ahead itself): the same bytes, counts and positions as a memory
// stream over the file's bytes for any mix of small, large and past-the-end reads and seeks,
// in a handful of system calls (the process's read count in /proc/self/io). The caller's
// stream stands where the read-ahead stood when it ends.
TEST(WideFileStream, ReadsAheadAndAgreesWithMemory) {
  testing_support::TempDir dir;
  const std::string name = dir.File("a.bin");
  const int64_t size = 3 * TIEWideFileStream::ReadAheadSize + 123;
  std::vector<uint8_t> bytes(size_t(size), 0);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + (i >> 9));
  {
    TIEWideFileStream w(name, platform::fmCreate);
    w.WriteBuffer(bytes.data(), size);
  }
  const auto readCalls = [] {
    platform::TFileStream io("/proc/self/io", platform::fmOpenRead);
    std::string text(4096, '\0');
    text.resize(size_t(std::max<int64_t>(io.Read(text.data(), 4096), 0)));
    const size_t at = text.find("syscr: ");
    return at == std::string::npos ? int64_t(-1) : int64_t(std::stoll(text.substr(at + 7)));
  };
  struct TStep {
    int64_t Seek;
    platform::TSeekOrigin Origin;
    int64_t Read;
  };
  const TStep steps[] = {{0, soBeginning, 1},      {0, soCurrent, 5000},       {-100, soCurrent, 300},
                         {-10, soEnd, 100},        {size + 50, soBeginning, 4}, {70000, soBeginning, 200000},
                         {-1, soEnd, 1},           {-3, soCurrent, 2},          {5, soBeginning, 2 * 65536 + 7}};
  for (const bool callers : {false, true}) {
    SCOPED_TRACE(callers ? "read-ahead over the caller's file stream" : "file stream by name");
    platform::TFileStream plain(name, platform::fmOpenRead);
    std::unique_ptr<platform::TStream> own;
    std::unique_ptr<TIEReadAheadStream> ahead;
    if (!callers) own = std::make_unique<TIEWideFileStream>(name, platform::fmOpenRead);
    platform::TStream& f = callers ? IEReadAheadView(plain, ahead) : *own;
    ASSERT_EQ(callers, ahead != nullptr);
    platform::TMemoryStream m;
    m.WriteBuffer(bytes.data(), size);
    m.SetPosition(0);
    for (const TStep& step : steps) {
      SCOPED_TRACE(step.Seek);
      ASSERT_EQ(f.Seek(step.Seek, step.Origin), m.Seek(step.Seek, step.Origin));
      std::vector<uint8_t> a(size_t(step.Read)), b(size_t(step.Read));
      ASSERT_EQ(f.Read(a.data(), step.Read), m.Read(b.data(), step.Read));
      ASSERT_EQ(a, b);
      ASSERT_EQ(f.Position(), m.Position());
    }
    EXPECT_EQ(f.Size(), size);
    // A byte at a time through the whole file.
    f.SetPosition(0);
    const int64_t before = readCalls();
    uint8_t b = 0;
    int64_t sum = 0, want = 0;
    for (int64_t i = 0; i < size; ++i) {
      ASSERT_EQ(f.Read(&b, 1), 1);
      sum += b;
      want += bytes[size_t(i)];
    }
    EXPECT_EQ(f.Read(&b, 1), 0);
    EXPECT_EQ(sum, want);
    if (before >= 0) {
      EXPECT_LT(readCalls() - before, 64);
    }
    f.SetPosition(1000);
    ASSERT_EQ(f.Read(&b, 1), 1);
    ahead.reset();
    if (callers) {
      EXPECT_EQ(plain.Position(), 1001);
    }
  }
}

// What reads ahead by itself, or lies in memory, is read as it is.
TEST(ReadAheadStream, MadeOnlyWhereNothingReadsAhead) {
  testing_support::TempDir dir;
  const std::string name = dir.File("a.bin");
  {
    TIEWideFileStream w(name, platform::fmCreate);
    w.WriteBuffer("abcdef", 6);
  }
  platform::TMemoryStream memory;
  platform::TStringStream text("abc");
  TIEMemStream block("abc", 3);
  TIEWideFileStream byName(name, platform::fmOpenRead);
  TIEWideFileStream readWrite(name, platform::fmOpenReadWrite);
  platform::TFileStream callers(name, platform::fmOpenRead);
  TIEBufferedReadStream buffered(callers, false, 16);
  struct TCase {
    const char* Name;
    platform::TStream* Stream;
    bool Made;
  };
  const TCase cases[] = {{"memory", &memory, false},      {"string", &text, false},
                         {"caller's block", &block, false}, {"by name", &byName, false},
                         {"buffered", &buffered, false},  {"read and write", &readWrite, true},
                         {"caller's file", &callers, true}};
  for (const TCase& c : cases) {
    std::unique_ptr<TIEReadAheadStream> holder;
    platform::TStream& view = IEReadAheadView(*c.Stream, holder);
    EXPECT_EQ(holder != nullptr, c.Made) << c.Name;
    EXPECT_EQ(&view == c.Stream, !c.Made) << c.Name;
  }
}

// A file cut by another program while it is open for reading: reads stop at its new end, and
// from the read that found it the size is where the file now ends. Bytes read ahead before the
// cut are the file as it was.
TEST(WideFileStream, FileCutWhileOpenEndsWhereAReadFindsItsEnd) {
  testing_support::TempDir dir;
  const std::string name = dir.File("a.bin");
  const std::vector<uint8_t> bytes(230000, 7);
  {
    TIEWideFileStream w(name, platform::fmCreate);
    w.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  }
  for (const int64_t count : {int64_t(1), int64_t(100000)}) {
    SCOPED_TRACE(count);
    TIEWideFileStream f(name, platform::fmOpenRead);
    uint8_t b = 0;
    ASSERT_EQ(f.Read(&b, 1), 1);
    ASSERT_EQ(::truncate(name.c_str(), 70000), 0);
    EXPECT_EQ(f.Size(), int64_t(bytes.size()));
    EXPECT_EQ(f.Seek(60000, soBeginning), 60000);
    EXPECT_EQ(f.Read(&b, 1), 1);  // read ahead before the cut
    std::vector<uint8_t> out(static_cast<size_t>(count));
    EXPECT_EQ(f.Seek(150000, soBeginning), 150000);
    EXPECT_EQ(f.Read(out.data(), count), 0);
    EXPECT_EQ(f.Size(), 70000);
    EXPECT_EQ(f.Seek(-10, soEnd), 69990);
    EXPECT_EQ(f.Read(out.data(), count), std::min<int64_t>(count, 10));
    EXPECT_EQ(f.Position(), 69990 + std::min<int64_t>(count, 10));
    {
      TIEWideFileStream w(name, platform::fmCreate);
      w.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    }
  }
}

TEST(MemStream, ReadsCallersBlockAndWritesNothing) {
  const char data[] = "hello";
  TIEMemStream s(data, 5);
  char out[5];
  EXPECT_EQ(s.Read(out, 5), 5);
  EXPECT_EQ(std::string(out, 5), "hello");
  EXPECT_EQ(s.Write("xx", 2), 0);
  s.SetSize(100);
  EXPECT_EQ(s.Size(), 5);
}

TEST(NulStream, CountsOnly) {
  TNulStream s;
  char buf[10] = {};
  EXPECT_EQ(s.Write(buf, 10), 10);
  EXPECT_EQ(s.Seek(3, soBeginning), 3);
  EXPECT_EQ(s.Write(buf, 2), 2);
  EXPECT_EQ(s.Position(), 5);
  EXPECT_EQ(s.Size(), 10);
  EXPECT_EQ(s.Seek(0, soEnd), 10);
  EXPECT_EQ(s.Seek(20, soBeginning), 20);
  EXPECT_EQ(s.Size(), 20);
}

TEST(StreamRoutines, CheckedWriteStringsAndLines) {
  TIEMemStream full("x", 1);
  std::atomic<bool> aborting{false};
  IEStreamWriteChecked(full, aborting, "abc", 3);
  EXPECT_TRUE(aborting);
  platform::TMemoryStream m;
  aborting = true;
  IEStreamWriteChecked(m, aborting, "abc", 3);
  EXPECT_TRUE(aborting);  // never cleared

  platform::TStringStream s;
  IEStreamWriteAnsiString(s, "hi");
  IEStreamWriteAnsiString(s, "");
  IEStreamWriteLine(s, "a");
  IEStreamWriteLineLF(s, "b");
  IEStreamWriteText(s, "c");
  EXPECT_EQ(s.DataString(), std::string("\x02\0\0\0hi\0\0\0\0a\r\nb\nc", 16));
  s.SetPosition(0);
  std::string r = "old";
  IEStreamReadAnsiString(s, r);
  EXPECT_EQ(r, "hi");
  IEStreamReadAnsiString(s, r);
  EXPECT_EQ(r, "");

  // A stored length beyond the end gets what the stream holds, never a huge block.
  platform::TStringStream bad(std::string("\xFF\xFF\xFF\x7Fxyz", 7));
  IEStreamReadAnsiString(bad, r);
  EXPECT_EQ(r, "xyz");
}

TEST(StreamRoutines, CopyStream) {
  platform::TStringStream src("0123456789");
  src.SetPosition(7);
  platform::TStringStream dst;
  EXPECT_EQ(IECopyStream(dst, src, 0), 10);  // whole source from its first byte
  EXPECT_EQ(dst.DataString(), "0123456789");
  src.SetPosition(6);
  platform::TStringStream d2;
  EXPECT_EQ(IECopyStream(d2, src, 100), 4);  // clipped to what remains
  EXPECT_EQ(d2.DataString(), "6789");
  // Counts above 32 bits are not cut (the copy is clipped by the source only).
  src.SetPosition(0);
  platform::TStringStream d3;
  EXPECT_EQ(IECopyStream(d3, src, int64_t(1) << 33), 10);
  // A pipe gives what it still holds: all of it for 0, at most the count otherwise.
  std::vector<uint8_t> big(200000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 13);
  testing_support::TPipeStream pipe(big);
  platform::TMemoryStream d4, d5;
  EXPECT_EQ(IECopyStream(d4, pipe, 70000), 70000);
  EXPECT_EQ(IECopyStream(d5, pipe, 0), 130000);
  ASSERT_EQ(d5.Size(), 130000);
  EXPECT_EQ(std::memcmp(d4.Memory(), big.data(), 70000), 0);
  EXPECT_EQ(std::memcmp(d5.Memory(), big.data() + 70000, 130000), 0);
}

namespace {
// Records the size of every Write it takes.
class WriteLog : public platform::TMemoryStream {
public:
  int64_t Write(const void* Buffer, int64_t Count) override {
    Sizes.push_back(Count);
    return TMemoryStream::Write(Buffer, Count);
  }
  std::vector<int64_t> Sizes;
};
}  // namespace

TEST(WriteGather, RowsLeftInPlaceReachAFileAsTheyWouldThroughCopies) {
  // Rows of a bottom-up picture handed over top row first, more than one flush takes, after
  // and between copied bytes.
  std::vector<uint8_t> pic(3 * 2000);
  for (size_t i = 0; i < pic.size(); ++i) pic[i] = uint8_t(i * 13 + (i >> 9));
  std::string expected = "hdr";
  testing_support::TempDir dir;
  {
    platform::TFileStream f(dir.File("g.bin"), platform::fmCreate);
    std::atomic<bool> aborting{false};
    TIEWriteGather g(f, &aborting, 64);
    g.Write("hdr", 3);
    for (int y = 1999; y >= 0; --y) {
      g.WriteInPlace(pic.data() + y * 3, 3);
      expected.append(reinterpret_cast<const char*>(pic.data() + y * 3), 3);
      if (y == 700) g.Write("mid", 3), expected += "mid";
    }
    g.Flush();
    EXPECT_EQ(f.Position(), int64_t(expected.size()));
    EXPECT_FALSE(aborting);
  }
  platform::TMemoryStream got;
  got.LoadFromFile(dir.File("g.bin"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.Memory()), size_t(got.Size())), expected);
}

TEST(WriteGather, KeepsTheOrderAndWritesInFewBlocks) {
  std::string block;
  for (int i = 0; i < 64; ++i) block.push_back(char('0' + i));
  WriteLog s;
  {
    TIEWriteGather g(s, nullptr, 16);
    g.Write("ab", 2);
    g.WriteInPlace(block.data(), 10);  // follows copied bytes: they go first
    g.WriteInPlace(block.data() + 10, 30);  // next to the last span: joined without a copy
    g.WriteInPlace(block.data() + 50, 4);  // elsewhere: a span of its own
    uint8_t* r = g.Reserve(5);
    std::memcpy(r, "xyzuv", 5);
    g.Commit(3);  // only what is committed is written
    g.Write(block.data(), 20);  // as large as the block: straight through
    g.Write("cd", 2);
  }  // the rest goes out here
  EXPECT_EQ(s.Sizes, (std::vector<int64_t>{2, 40, 4, 3, 20, 2}));
  const std::string got(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size()));
  EXPECT_EQ(got, "ab" + block.substr(0, 40) + block.substr(50, 4) + "xyz" + block.substr(0, 20) + "cd");

  // A write the stream refuses sets the abort flag.
  TIEMemStream full("x", 1);
  std::atomic<bool> aborting{false};
  TIEWriteGather g(full, &aborting);
  g.Write("abc", 3);
  EXPECT_FALSE(aborting);
  g.Flush();
  EXPECT_TRUE(aborting);
  // Rows left in place that the stream refuses do too.
  std::atomic<bool> refused{false};
  TIEWriteGather h(full, &refused);
  h.Write("abc", 3);
  h.WriteInPlace("defg", 2);
  h.WriteInPlace("hi", 1);
  h.Flush();
  EXPECT_TRUE(refused);
}

namespace {

std::vector<uint8_t> Ramp(size_t Count) {
  std::vector<uint8_t> bytes(Count);
  for (size_t i = 0; i < Count; ++i) bytes[i] = uint8_t(i * 7 + 3);
  return bytes;
}

}  // namespace

// A forward view takes from its pipe exactly what its reader reads or seeks to, keeps it for
// seeks back, and reads the pipe whole only for its size; the rest stays in the pipe.
TEST(ForwardReadStream, TakesFromThePipeOnlyWhatItsReaderAsks) {
  const std::vector<uint8_t> bytes = Ramp(100000);
  testing_support::TPipeStream pipe(bytes);
  ASSERT_FALSE(IEStreamSeeks(pipe));
  std::unique_ptr<TIEForwardReadStream> holder;
  platform::TStream& view = IESeekableView(pipe, holder);
  ASSERT_TRUE(holder);
  EXPECT_TRUE(IEStreamSeeks(view));
  uint8_t b[16] = {};
  EXPECT_EQ(view.Read(b, 10), 10);
  EXPECT_EQ(pipe.Delivered(), 10);
  EXPECT_EQ(view.Seek(3, soBeginning), 3);
  EXPECT_EQ(view.Read(b, 4), 4);
  EXPECT_EQ(b[0], bytes[3]);
  EXPECT_EQ(pipe.Delivered(), 10);
  // A seek forward and a read there take the pipe up to what was read.
  EXPECT_EQ(view.Seek(500, soCurrent), 507);
  EXPECT_EQ(pipe.Delivered(), 10);
  EXPECT_EQ(view.Read(b, 2), 2);
  EXPECT_EQ(b[1], bytes[508]);
  EXPECT_EQ(pipe.Delivered(), 509);
  // The end is not known before it is reached; the bytes left, at most a count, read that far.
  EXPECT_FALSE(IEStreamEndKnown(view));
  EXPECT_EQ(IEStreamLeft(view, 1000), 1000);
  EXPECT_EQ(pipe.Delivered(), 1509);
  EXPECT_EQ(view.Position(), 509);
  // A buffered stream over the view reads nothing ahead, and leaves the view where it stopped.
  {
    TIEBufferedReadStream buffered(view, true, 8192);
    EXPECT_EQ(buffered.Read(b, 16), 16);
    EXPECT_EQ(b[0], bytes[509]);
    EXPECT_EQ(IEStreamLeft(buffered, 2000), 2000);
    EXPECT_EQ(buffered.Seek(4000, soBeginning), 4000);
    EXPECT_FALSE(buffered.PastEnd());
    EXPECT_EQ(pipe.Delivered(), 509 + 4000);
  }
  EXPECT_EQ(view.Position(), 509 + 4000);
  // The size takes the rest.
  EXPECT_EQ(view.Size(), int64_t(bytes.size()));
  EXPECT_EQ(pipe.Delivered(), int64_t(bytes.size()));
  EXPECT_TRUE(IEStreamEndKnown(view));
  EXPECT_EQ(view.Seek(-2, soEnd), int64_t(bytes.size()) - 2);
  EXPECT_EQ(view.Read(b, 16), 2);
  EXPECT_EQ(b[1], bytes.back());
  EXPECT_EQ(view.Write(b, 1), 0);
}

namespace {

struct TPipeReadEnd : platform::TFileStream {
  explicit TPipeReadEnd(int Handle) : TFileStream(Handle, "pipe") {}
};

}  // namespace

// Over a file stream that reads a pipe through its buffer, a view reads a byte at a time at
// the cost of memory (a system call per 4 KB at most) and gives back, when it ends, what it took
// past its reader's position: the next view, or the caller's own read, goes on from there.
TEST(ForwardReadStream, OverAPipesFileStreamTakesBlocksAndGivesBackTheRest) {
  const std::vector<uint8_t> bytes = Ramp(600000);
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  std::thread writer([&] {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fds[1], bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    ::close(fds[1]);
  });
  TPipeReadEnd pipe(fds[0]);
  ASSERT_TRUE(pipe.ReadsBuffered());
  const int64_t before = testing_support::ThreadReadCalls();
  for (const int64_t part : {int64_t(200000), int64_t(150000)}) {
    const int64_t start = part == 200000 ? 0 : 200000;
    std::unique_ptr<TIEForwardReadStream> holder;
    platform::TStream& view = IESeekableView(pipe, holder);
    ASSERT_TRUE(holder);
    uint8_t b = 0;
    for (int64_t i = 0; i < part; ++i) {
      ASSERT_EQ(view.Read(&b, 1), 1);
      ASSERT_EQ(b, bytes[size_t(start + i)]) << start + i;
    }
    // A look further on and back, as a reader checks what follows.
    EXPECT_EQ(IEStreamLeft(view, 70000), 70000);
    EXPECT_EQ(view.Position(), part);
    EXPECT_GT(holder->Taken(), part);
  }
  if (before >= 0) EXPECT_LE(testing_support::ThreadReadCalls() - before, 350000 / 4096 + 4);
  std::vector<uint8_t> rest(bytes.size());
  EXPECT_EQ(pipe.Read(rest.data(), int64_t(rest.size())), 250000);
  EXPECT_EQ(std::memcmp(rest.data(), bytes.data() + 350000, 250000), 0);
  writer.join();
}

// The view holds at most its limit: the pipe ends there for it.
TEST(ForwardReadStream, EndsAtItsLimit) {
  testing_support::TPipeStream pipe(Ramp(5000));
  TIEForwardReadStream view(pipe, 1000);
  std::vector<uint8_t> b(3000);
  EXPECT_EQ(view.Read(b.data(), 3000), 1000);
  EXPECT_EQ(view.Size(), 1000);
  EXPECT_EQ(pipe.Delivered(), 1000);
  EXPECT_EQ(view.Read(b.data(), 1), 0);
  // An offset a file declares takes the position to the end of the range at most, never round
  // it; what lies there is past the view's end.
  EXPECT_EQ(view.Seek(10, soBeginning), 10);
  EXPECT_EQ(view.Seek(INT64_MAX, soCurrent), INT64_MAX);
  EXPECT_EQ(view.Seek(INT64_MAX, soEnd), INT64_MAX);
  EXPECT_EQ(view.Read(b.data(), 16), 0);
  EXPECT_EQ(view.Seek(INT64_MIN, soCurrent), 0);
  EXPECT_EQ(pipe.Delivered(), 1000);
}
