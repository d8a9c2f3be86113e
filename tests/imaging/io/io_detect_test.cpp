/*
 * Checks that the format of image data is recognised from its bytes, through FindStreamFormat for
 * streams and FindFileFormat for files, where the extension may also have a say. The stream tests
 * go through DetectAt, which lays the data into a memory stream, optionally behind junk, and
 * checks at each call that detection put the position back. Samples made by other tools cover the
 * usual formats, and handmade byte strings probe the smallest headers and the reach of the JPEG
 * scan. The prefix runs depend on a global switch for relative positions, which has to be off
 * again before the next plain run.
 */
#include <gtest/gtest.h>

#include "imaging/core/streams/ie_streams.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/test_paths.h"
#include "imaging/io/ie_format_detect.h"
#include "platform/rtl/stream.h"

namespace {

using namespace imaging;
using testing_support::FixturePath;
using testing_support::SharedFixturePath;

// A file that cannot be opened gives an empty vector rather than an error, so callers that need
// the data check for that.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Detects Data placed after Prefix bytes, starting at the data; checks the position.
TIEFileType DetectAt(const std::vector<uint8_t>& Data, size_t Prefix = 0) {
  platform::TMemoryStream ms;
  std::vector<uint8_t> junk(Prefix, 0x55);
  if (Prefix) ms.WriteBuffer(junk.data(), static_cast<int64_t>(Prefix));
  if (!Data.empty()) ms.WriteBuffer(Data.data(), static_cast<int64_t>(Data.size()));
  // Writing left the position at the end of the data; detection has to start at its first byte,
  // just behind the prefix.
  ms.SetPosition(static_cast<int64_t>(Prefix));
  TIEFileType id = FindStreamFormat(ms);
  EXPECT_EQ(ms.Position(), static_cast<int64_t>(Prefix)) << "position moved";
  return id;
}

struct Case {
  const char* Path;
  bool Shared;
  TIEFileType Expected;
};

// Each sample is detected twice, at the start of a stream and behind 7 bytes of junk, and must
// give the same format both times.
TEST(FormatDetection, FilesMadeByOtherTools) {
  const Case cases[] = {
      {"imaging/detect/sample.png", false, ioPNG},     {"imaging/detect/sample.bmp", false, ioBMP},
      {"imaging/detect/sample.tga", false, ioTGA},     {"imaging/detect/sample.gif", false, ioGIF},
      {"imaging/detect/sample.jpg", false, ioJPEG},    {"imaging/detect/sample.tif", false, ioTIFF},
      {"imaging/detect/sample.psd", false, ioPSD},     {"imaging/detect/sample.pcx", false, ioPCX},
      {"imaging/detect/sample.ico", false, ioICO},     {"imaging/detect/sample.jp2", false, ioJP2},
      {"imaging/detect/sample.pbm", false, ioPXM},     {"imaging/detect/sample.pgm", false, ioPXM},
      {"imaging/detect/sample.ppm", false, ioPXM},     {"imaging/detect/shared/basn2c08.png", false, ioPNG},
      {"imaging/detect/shared/bw-gopher_ccittGroup4.tiff", false, ioTIFF},
      {"imaging/detect/shared/no_compress.tiff", false, ioTIFF},
      {"imaging/detect/shared/MR_small.dcm", false, ioDICOM},
      {"jpeg/video-001.progressive.jpeg", true, ioJPEG}, {"gif/video-001.gif", true, ioGIF},
      {"tiff/video-001.tiff", true, ioTIFF},
      {"bmp/colormap.bmp", true, ioBMP},               {"dicom/CT_small.dcm", true, ioDICOM},
      {"jpeg2000/goodstuff.j2k", true, ioJ2K},
  };
  for (const Case& c : cases) {
    std::string path = c.Shared ? SharedFixturePath(c.Path) : FixturePath(c.Path);
    // The shared samples sit beside the main checkout; a worktree elsewhere has only the
    // copies under tests/fixtures.
    if (c.Shared && !std::filesystem::exists(path)) continue;
    std::vector<uint8_t> data = ReadAll(path);
    ASSERT_FALSE(data.empty()) << path;
    EXPECT_EQ(DetectAt(data), c.Expected) << c.Path;
    // The chain reads from the start position, not from the stream's beginning; a TIFF's
    // offsets count from there in the library's relative position mode.
    IEBufferedReadRelativePositions = true;
    EXPECT_EQ(DetectAt(data, 7), c.Expected) << c.Path << " after a prefix";
    IEBufferedReadRelativePositions = false;
  }
}

TEST(FormatDetection, JPEGScanLooksAtTheFirst150Positions) {
  std::vector<uint8_t> jpeg = ReadAll(FixturePath("imaging/detect/sample.jpg"));
  // Unlike DetectAt's Prefix, these zeros are part of the data: detection starts on them and has
  // to search forward for the JPEG.
  auto withJunk = [&](size_t n) {
    std::vector<uint8_t> d(n, 0);
    d.insert(d.end(), jpeg.begin(), jpeg.end());
    return d;
  };
  EXPECT_EQ(DetectAt(withJunk(100)), ioJPEG);
  // With n zeros the JPEG starts at position n, and the scan tries 0 to 149: 149 is the last place
  // it is found, 150 the first where it is missed.
  EXPECT_EQ(DetectAt(withJunk(149)), ioJPEG);
  EXPECT_EQ(DetectAt(withJunk(150)), ioUnknown);
}

// A header that fills the data exactly is not enough: 14 bytes of BMP header or 12 of JFIF header
// are unknown, and one byte more, whatever follows, makes them a match.
TEST(FormatDetection, HeadersNeedMoreBytesThanTheirSize) {
  std::vector<uint8_t> bm14 = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(DetectAt(bm14), ioUnknown);
  bm14.push_back(0);
  EXPECT_EQ(DetectAt(bm14), ioBMP);

  std::vector<uint8_t> jfif12 = {'J', 'F', 'I', 'F', 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(DetectAt(jfif12), ioUnknown);
  jfif12.push_back(0);
  EXPECT_EQ(DetectAt(jfif12), ioJPEG);

  EXPECT_EQ(DetectAt({}), ioUnknown);
  EXPECT_EQ(DetectAt({'P', '3', ' ', '0', ' ', '4'}), ioUnknown);  // anymap of width 0
  EXPECT_EQ(DetectAt({'P', '7', ' ', '4', ' ', '4'}), ioUnknown);
  // A comment line ahead of the magic number is skipped, and the 1 x 1 size behind it is accepted.
  EXPECT_EQ(DetectAt({'#', 'c', '\n', 'P', '2', ' ', '1', ' ', '1', ' ', '9'}), ioPXM);
  // The RIFF length of 1 does not fit the 6 bytes that follow it, yet the AVI tag still decides.
  EXPECT_EQ(DetectAt({'R', 'I', 'F', 'F', 1, 0, 0, 0, 'A', 'V', 'I', ' ', 0, 0}), ioAVI);
}

// A stream that fails after a few bytes: the chain ends quietly and the position returns.
class FailingStream : public platform::TMemoryStream {
public:
  int64_t Read(void* Buffer, int64_t Count) override {
    // Three reads succeed and the fourth throws, so the failure comes in the middle of the chain
    // rather than at its first test.
    if (++FReads > 3) throw std::runtime_error("device gone");
    return platform::TMemoryStream::Read(Buffer, Count);
  }

private:
  int FReads = 0;
};

TEST(FormatDetection, ReadFailureEndsTheChainAndRestoresThePosition) {
  FailingStream s;
  std::vector<uint8_t> zeros(400, 0);
  s.WriteBuffer(zeros.data(), 400);
  // A start other than 0 tells a restored position from one merely rewound to the beginning.
  s.SetPosition(3);
  EXPECT_EQ(FindStreamFormat(s), ioUnknown);
  EXPECT_EQ(s.Position(), 3);
}

class FindFileFormatTest : public ::testing::Test {
protected:
  // copy_file throws when the target exists, so each Name can be used once per test; the directory
  // belongs to the fixture, which GoogleTest makes anew for every test.
  std::string CopyAs(const std::string& From, const std::string& Name) {
    std::string to = dir.File(Name);
    std::filesystem::copy_file(From, to);
    return to;
  }
  testing_support::TempDir dir;
};

TEST_F(FindFileFormatTest, ContentAgainstExtension) {
  std::string png = FixturePath("imaging/detect/sample.png");
  std::string pngAsJpg = CopyAs(png, "picture.jpg");
  // With false the content alone decides. With true the extension must agree with it, so PNG data
  // named .jpg, or with no extension, is unknown.
  EXPECT_EQ(FindFileFormat(pngAsJpg, false), ioPNG);
  EXPECT_EQ(FindFileFormat(pngAsJpg, true), ioUnknown);
  EXPECT_EQ(FindFileFormat(png, true), ioPNG);
  EXPECT_EQ(FindFileFormat(CopyAs(png, "noext"), true), ioUnknown);
  // Icons and cursors share their layout: the extension decides.
  EXPECT_EQ(FindFileFormat(CopyAs(FixturePath("imaging/detect/sample.ico"), "x.cur"), true), ioCUR);
  // A TIFF-structured file named as a camera file is a camera file.
  EXPECT_EQ(FindFileFormat(CopyAs(FixturePath("imaging/detect/sample.tif"), "x.nef"), true), ioRAW);
  EXPECT_EQ(FindFileFormat(dir.File("missing.png"), false), ioUnknown);
  EXPECT_EQ(FindFileFormat("", false), ioUnknown);
}

}  // namespace
