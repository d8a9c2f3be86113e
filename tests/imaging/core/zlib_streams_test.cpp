// zlib streams: output identical to python3's zlib at each level, trailing data left in the
// source, forward-only seeking, truncated and corrupt input, and the one-call inflate.
#include <gtest/gtest.h>

#include "common/test_paths.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "imaging/core/streams/ie_zlib_streams.h"
#include "platform/rtl/stream.h"

using namespace imaging;

namespace {

// 1 MiB of compressible, not trivially repetitive bytes.
std::vector<uint8_t> Sample(size_t n = 1 << 20) {
  std::vector<uint8_t> v(n);
  uint32_t s = 1;
  for (size_t i = 0; i < n; ++i) {
    // The unsigned product wraps modulo 2^32 and the seed is fixed, so a given n yields the same
    // bytes on each run.
    s = s * 1103515245u + 12345u;
    // Of every 679 bytes the first 97 are noise and the other 582 are letters. For i = 100, 100 /
    // 97 = 1 selects a letter: (100 >> 3) % 8 = 4 gives 'e', and 100 % 5 adds 0.
    v[i] = uint8_t((i / 97) % 7 == 0 ? (s >> 16) : ("abcdefgh"[(i >> 3) % 8] + (i % 5)));
  }
  return v;
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& data, TZCompressionLevel level) {
  platform::TMemoryStream out;
  {
    // The inner scope matters: the destructor writes the end of the stream, so out is complete
    // once z is gone and not before.
    TZCompressionStream z(out, level);
    // Uneven pieces: the result must not depend on how the data arrive.
    size_t pos = 0, piece = 1;
    while (pos < data.size()) {
      const size_t n = std::min(piece, data.size() - pos);
      z.Write(data.data() + pos, int64_t(n));
      pos += n;
      // Pieces grow 1, 10, 37, 118, 361 and so on; std::min cuts the last one to what is left.
      piece = piece * 3 + 7;
    }
    // Position counts the uncompressed bytes taken in, not the compressed bytes sent to out.
    EXPECT_EQ(z.Position(), int64_t(data.size()));
  }
  const uint8_t* p = static_cast<const uint8_t*>(out.Memory());
  return std::vector<uint8_t>(p, p + out.Size());
}

// Returns the reference stream, or an empty vector when the command fails. A real zlib stream has
// at least a header, so the caller can tell the two apart.
std::vector<uint8_t> Python(const std::vector<uint8_t>& data, int level) {
  // A private folder: several test runs may share the machine's temporary folder.
  testing_support::TempDir dir;
  const std::string in = dir.File("zlib_in.bin"), out = dir.File("zlib_out.bin");
  // The temporary ofstream closes at the end of this statement, so the file is complete before
  // python3 opens it.
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  const std::string cmd = "python3 -c \"import sys,zlib; open(sys.argv[2],'wb').write(zlib.compress(open(sys.argv[1],'rb').read(), " +
                          std::to_string(level) + "))\" " + in + " " + out;
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream f(out, std::ios::binary);
  std::vector<uint8_t> r((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return r;
}

}  // namespace

TEST(ZLibStreams, LevelsMatchPythonByteForByte) {
  const auto data = Sample();
  struct Case {
    TZCompressionLevel Level;
    int Python;
  };
  for (const Case c : {Case{zcDefault, -1}, Case{zcFastest, 1}, Case{zcMax, 9}}) {
    const auto ours = Compress(data, c.Level);
    const auto ref = Python(data, c.Python);
    ASSERT_FALSE(ref.empty()) << "python3 failed";
    EXPECT_EQ(ours, ref) << "level " << c.Python;
  }
}

TEST(ZLibStreams, LevelNoneStoresBlocks) {
  // Stored block lengths follow the pieces written, so only the kind of block is fixed.
  const auto data = Sample(300000);
  const auto z = Compress(data, zcNone);
  // Stored blocks shrink nothing and each adds a header, so the result must be longer than the
  // input.
  ASSERT_GT(z.size(), data.size());
  EXPECT_EQ(z[0], 0x78);
  EXPECT_EQ(z[1], 0x01);
  EXPECT_EQ(z[2] & 6, 0);  // BTYPE 00: stored
  std::vector<uint8_t> out;
  ZDecompressBuffer(z.data(), int64_t(z.size()), out, 0);
  EXPECT_EQ(out, data);
}

TEST(ZLibStreams, EmptyInputGivesACompleteStream) {
  const auto z = Compress({}, zcDefault);
  // Compress makes no Write call for empty data, so the stream supplies all of this itself: the 78
  // 9C header, a final block with nothing but its end code, and the Adler-32 of no data, which is
  // 1, high byte first.
  EXPECT_EQ(z, (std::vector<uint8_t>{0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
}

TEST(ZLibStreams, TrailingBytesStayInTheSource) {
  const auto data = Sample(200000);
  auto z = Compress(data, zcDefault);
  const size_t compressed = z.size();
  platform::TMemoryStream src;
  const uint8_t lead[3] = {9, 9, 9};
  src.WriteBuffer(lead, 3);
  src.WriteBuffer(z.data(), int64_t(z.size()));
  std::vector<uint8_t> trailer(100);
  for (size_t i = 0; i < 100; ++i) trailer[i] = uint8_t(200 + i % 50);
  src.WriteBuffer(trailer.data(), 100);
  src.SetPosition(3);
  // The buffer has 50 bytes to spare, so the read runs into the end of the compressed stream and
  // must stop there with a short count.
  std::vector<uint8_t> got(data.size() + 50);
  {
    TZDecompressionStream d(src);
    EXPECT_EQ(d.Read(got.data(), int64_t(got.size())), int64_t(data.size()));
    got.resize(data.size());
    EXPECT_EQ(got, data);
    EXPECT_EQ(d.Read(got.data(), 10), 0);
  }
  // Checked once d is gone: the source must stand just past the compressed bytes, however far
  // ahead the decompressor had read.
  EXPECT_EQ(src.Position(), int64_t(3 + compressed));
  uint8_t next = 0;
  src.ReadBuffer(&next, 1);
  EXPECT_EQ(next, 200);
}

TEST(ZLibStreams, SeekingIsForwardOnly) {
  const auto data = Sample(100000);
  const auto z = Compress(data, zcDefault);
  platform::TMemoryStream src;
  const uint8_t lead[5] = {1, 2, 3, 4, 5};
  src.WriteBuffer(lead, 5);
  src.WriteBuffer(z.data(), int64_t(z.size()));
  src.SetPosition(5);
  TZDecompressionStream d(src);
  uint8_t buf[16];
  EXPECT_EQ(d.Seek(30000, platform::soCurrent), 30000);
  d.ReadBuffer(buf, 16);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 16), std::vector<uint8_t>(data.begin() + 30000, data.begin() + 30016));
  EXPECT_EQ(d.Position(), 30016);
  EXPECT_EQ(d.Seek(40000, platform::soBeginning), 40000);
  try {
    // 100 lies behind the current 40000 and is not zero, so neither skipping ahead nor a rewind
    // can serve it.
    d.Seek(100, platform::soBeginning);
    FAIL() << "backward seek accepted";
  } catch (const EZDecompressionError& e) {
    EXPECT_EQ(e.Message(), "Invalid ZStream operation!");
  }
  // Rewinding restarts where the compressed data began, not at the source's first byte.
  EXPECT_EQ(d.Seek(0, platform::soBeginning), 0);
  d.ReadBuffer(buf, 16);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 16), std::vector<uint8_t>(data.begin(), data.begin() + 16));
  // The zlib format does not record the uncompressed size, so finding the end means decompressing
  // the rest.
  EXPECT_EQ(d.Seek(0, platform::soEnd), int64_t(data.size()));
  EXPECT_THROW(d.Write(buf, 1), EZDecompressionError);
}

TEST(ZLibStreams, CompressionStreamRefusesReads) {
  platform::TMemoryStream out;
  TZCompressionStream z(out);
  uint8_t b;
  try {
    z.Read(&b, 1);
    FAIL();
  } catch (const EZCompressionError& e) {
    EXPECT_EQ(e.Message(), "Invalid ZStream operation!");
  }
}

TEST(ZLibStreams, TruncatedAndCorruptInput) {
  const auto data = Sample(50000);
  auto z = Compress(data, zcDefault);
  {
    platform::TMemoryStream src;
    src.WriteBuffer(z.data(), int64_t(z.size() / 2));
    src.SetPosition(0);
    TZDecompressionStream d(src);
    std::vector<uint8_t> got(data.size());
    // Input that ends early is no exception here: Read returns the count it could decode, and the
    // caller must compare it with what it asked for.
    const int64_t n = d.Read(got.data(), int64_t(got.size()));
    EXPECT_LT(n, int64_t(data.size()));
    EXPECT_GT(n, 0);
  }
  // These bytes lie past the two-byte header, so the damage is in the deflate data.
  z[20] ^= 0xFF;
  z[21] ^= 0x55;
  platform::TMemoryStream src;
  src.WriteBuffer(z.data(), int64_t(z.size()));
  src.SetPosition(0);
  TZDecompressionStream d(src);
  std::vector<uint8_t> got(data.size());
  try {
    d.Read(got.data(), int64_t(got.size()));
    FAIL() << "corrupt data accepted";
  } catch (const EZDecompressionError& e) {
    EXPECT_EQ(e.Message(), "data error");
  }
}

TEST(ZLibStreams, DecompressBuffer) {
  const auto data = Sample(10000);
  auto z = Compress(data, zcDefault);
  std::vector<uint8_t> out;
  ZDecompressBuffer(z.data(), int64_t(z.size()), out, 0);
  EXPECT_EQ(out, data);
  // The last argument is no exact size: 20000 for 10000 bytes of data must still give a result of
  // the true length.
  ZDecompressBuffer(z.data(), int64_t(z.size()), out, 20000);
  EXPECT_EQ(out, data);
  z[10] ^= 0xFF;
  z[11] ^= 0xFF;
  try {
    ZDecompressBuffer(z.data(), int64_t(z.size()), out, 0);
    FAIL() << "corrupt data accepted";
  } catch (const EZDecompressionError& e) {
    EXPECT_EQ(e.Message(), "data error");
  }
  // out held 10000 bytes from the call before; a failed call must leave neither those nor a
  // partial result.
  EXPECT_TRUE(out.empty());
  // Cut short: an error, never a hang.
  EXPECT_THROW(ZDecompressBuffer(z.data(), 5, out, 0), EZDecompressionError);
}

TEST(ZLibStreams, StreamsThatNeedADictionaryFailInsteadOfSpinning) {
  // Header 0x78 0xBB: FDICT set, then a dictionary id and some data.
  const std::vector<uint8_t> z = {0x78, 0xBB, 0x00, 0x00, 0x00, 0x01, 0x4B, 0x4C, 0x04, 0x00};
  platform::TMemoryStream src;
  src.WriteBuffer(z.data(), int64_t(z.size()));
  src.SetPosition(0);
  TZDecompressionStream d(src);
  uint8_t buf[16];
  try {
    // zlib reports a needed dictionary with a positive code, so a loop that stops on negative
    // codes alone would go round without progress.
    d.Read(buf, 16);
    FAIL() << "no error";
  } catch (const EZDecompressionError& e) {
    EXPECT_EQ(e.Message(), "need dictionary");
  }
  std::vector<uint8_t> out;
  EXPECT_THROW(ZDecompressBuffer(z.data(), int64_t(z.size()), out, 0), EZDecompressionError);
}
