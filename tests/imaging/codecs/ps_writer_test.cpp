// PostScript writer: the two text encoders, the document structure and pages rendered back
// by Ghostscript.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "common/test_paths.h"
#include "imaging/codecs/pdf/pdf_writer.h"
#include "imaging/codecs/ps_writer.h"
#include "imaging/metadata/ie_params.h"
#include "tests/imaging/codecs/ps_pdf_test_util.h"

using namespace imaging;
using namespace ps_pdf_test;
using testing_support::TempDir;

namespace {

// Checks PostScript output at three levels: exact bytes from the Ascii85 and run-length encoders,
// exact text of whole documents, and pixels after Ghostscript has drawn a page. The helpers below
// give an encoder a buffer of the size its own maximum-size function promises, then cut the result
// to the returned length. Document tests either call WritePSStream for a single page, or go
// through IEPSCreate, IEPSAddPage and IEPSClose in that order on one stream. A TWriter carries the
// parameters and the abort flag through these calls, and the flag is how a writer reports failure.
// Rendering tests need the gs program on the path.
std::string A85(const std::vector<uint8_t>& in, int64_t* groups = nullptr) {
  std::vector<char> out(static_cast<size_t>(IEAscii85MaxSize(static_cast<int64_t>(in.size()))));
  const uint8_t* s = in.data();
  char* d = out.data();
  int64_t g = 0;
  const int64_t n = IEAscii85Encode(s, static_cast<int64_t>(in.size()), d, g);
  EXPECT_EQ(d - out.data(), n);
  EXPECT_EQ(s, in.data() + in.size());
  if (groups) *groups = g;
  return std::string(out.data(), n);
}

// The buffer must have room even for empty input, because the end marker 128 is still written.
std::vector<uint8_t> RLE(const std::string& in) {
  std::vector<uint8_t> out(static_cast<size_t>(IERunLengthMaxSize(static_cast<int64_t>(in.size()))));
  const int64_t n = IERunLengthEncode(reinterpret_cast<const uint8_t*>(in.data()), static_cast<int64_t>(in.size()),
                                      out.data());
  out.resize(n);
  return out;
}

std::vector<uint8_t> Bytes(std::initializer_list<int> v) { return std::vector<uint8_t>(v.begin(), v.end()); }

}  // namespace

// A full group of four bytes gives five characters, and a final group of n bytes gives n + 1, so
// one zero byte becomes "!!". The "z" shorthand stands for a full group of four zeros and not for
// a short one.
TEST(PSEncoders, Ascii85) {
  struct Case {
    std::vector<uint8_t> In;
    std::string Out;
  } cases[] = {
      {{0, 0, 0, 0}, "z~>\r\n"},
      {{0}, "!!~>\r\n"},
      {{'M', 'a', 'n', ' '}, "9jqo^~>\r\n"},
      {{'M', 'a'}, "9jn~>\r\n"},
      {{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, "zs8W-!~>\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(A85(c.In), c.Out);

  // 16 groups of five characters: the break comes after the group that reaches 75.
  std::vector<uint8_t> data(64, 0xAB);
  int64_t groups = 0;
  const std::string text = A85(data, &groups);
  // The counter holds characters, not groups: 16 groups of 5 make 80, without the line break or
  // the end marker.
  EXPECT_EQ(groups, 80);
  ASSERT_EQ(text.substr(75, 2), "\r\n");
  // 80 characters, 2 for the line break inside the data, and 4 for the closing "~>" with its own
  // line break.
  EXPECT_EQ(text.size(), 80u + 2 + 4);
}

TEST(PSEncoders, RunLength) {
  std::vector<uint8_t> run200 = RLE(std::string(200, 'x'));
  // A length byte L above 128 repeats the next byte 257 - L times. The run of 200 is split at the
  // limit of 128: 257 - 129 = 128, then 257 - 185 = 72. The final 128 is the end marker.
  EXPECT_EQ(run200, Bytes({129, 'x', 185, 'x', 128}));
  // A length byte L below 128 copies the next L + 1 bytes. The first C of the pair closes the
  // literal block, and the second is left as a block of one.
  EXPECT_EQ(RLE("ABCC"), Bytes({2, 'A', 'B', 'C', 0, 'C', 128}));
  EXPECT_EQ(RLE(""), Bytes({128}));
  EXPECT_EQ(RLE("A"), Bytes({0, 'A', 128}));
  // Pairs right after single bytes give the longest output: it must fit its buffer.
  EXPECT_EQ(RLE("ABBCCDD").size(), 12u);
  // A literal block stops at 128 bytes.
  std::string ramp;
  for (int i = 0; i < 130; ++i) ramp += char(i);
  std::vector<uint8_t> r = RLE(ramp);
  // The 130 distinct bytes split into 128 and 2, each block behind a length byte, plus the end
  // marker: 133 bytes. The second length byte is therefore at index 129.
  ASSERT_EQ(r.size(), 1u + 128 + 1 + 2 + 1);
  EXPECT_EQ(r[0], 127);
  EXPECT_EQ(r[129], 1);
}

TEST(PSDocument, PageCountIsRewrittenInPlace) {
  TWriter w;
  w.Params.PSCompression = 0;
  TIEBitmap bmp;
  FillPattern(bmp, 20, 10);
  platform::TMemoryStream s;
  std::unique_ptr<TIEPSDocumentRec> doc = IEPSCreate(s, w.Params);
  IEPSAddPage(*doc, s, bmp, w.Rec, w.Params);
  ASSERT_FALSE(w.Aborting);
  // This snapshot is taken while the document is still open, so the count must already be right
  // after each added page, not just after closing.
  const std::string one = Text(s);
  EXPECT_NE(one.find("\r\n%%Pages: 1     \r\n"), std::string::npos);
  IEPSAddPage(*doc, s, bmp, w.Rec, w.Params);
  IEPSClose(doc, s);
  EXPECT_EQ(doc, nullptr);
  const std::string two = Text(s);
  const size_t at = one.find("%%Pages: 1");
  // The count is padded with spaces to six characters. A new number can then overwrite the old one
  // without moving the bytes behind it, which the next two comparisons check.
  EXPECT_EQ(two.substr(at, 15), "%%Pages: 2     ");
  EXPECT_EQ(two.substr(0, at), one.substr(0, at));
  EXPECT_EQ(two.substr(at + 15, one.size() - at - 15), one.substr(at + 15));
  EXPECT_NE(two.find("%%Page: 2 2\r\n"), std::string::npos);
  EXPECT_EQ(two.substr(two.size() - 18), "%%Trailer\r\n%%EOF\r\n");
  // Ghostscript draws both pages.
  TempDir dir;
  s.SaveToFile(dir.File("two.ps"));
  // The %d makes Ghostscript write one file per page, so the number of files shows the number of
  // pages. ReadFileText gives an empty string for a file that does not exist, which is what p3.ppm
  // must be.
  const std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=ppmraw -r10 -sOutputFile=" + dir.File("p%d.ppm") +
                          " " + dir.File("two.ps") + " > " + dir.File("log") + " 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(ReadFileText(dir.File("log")), "");
  EXPECT_FALSE(ReadFileText(dir.File("p2.ppm")).empty());
  EXPECT_TRUE(ReadFileText(dir.File("p3.ppm")).empty());
}

// A document whose stream positions are past 2 GiB (they once wrapped in 32 bits): the page
// count is rewritten in its line and each page follows the one before.
TEST(PSDocument, PositionsPastTwoGiB) {
  TWriter w;
  w.Params.PSCompression = 0;
  TIEBitmap bmp;
  FillPattern(bmp, 20, 10);
  // 5 GiB is past both the signed and the unsigned 32-bit range. Cut to 32 bits it would become 1
  // GiB, a position before the stream's base.
  TFarStream far(int64_t(5) << 30);
  std::unique_ptr<TIEPSDocumentRec> doc = IEPSCreate(far, w.Params);
  IEPSAddPage(*doc, far, bmp, w.Rec, w.Params);
  IEPSAddPage(*doc, far, bmp, w.Rec, w.Params);
  IEPSClose(doc, far);
  ASSERT_FALSE(w.Aborting);
  const std::string t = Text(far.Inner);
  EXPECT_EQ(t.substr(0, 16), "%!PS-Adobe-3.0\r\n");
  EXPECT_NE(t.find("\r\n%%Pages: 2     \r\n"), std::string::npos);
  const size_t first = t.find("%%Page: 1 1\r\n"), second = t.find("%%Page: 2 2\r\n");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_EQ(t.substr(t.size() - 18), "%%Trailer\r\n%%EOF\r\n");
}

TEST(PSDocument, PageTextAndDataCount) {
  TWriter w;
  w.Params.PSCompression = 0;
  TIEBitmap bmp;
  FillPattern(bmp, 100, 50);
  platform::TMemoryStream s;
  WritePSStream(s, bmp, w.Params, w.Rec);
  const std::string t = Text(s);
  EXPECT_EQ(t.find("%!PS-Adobe-3.0\r\n"), 0u);
  EXPECT_NE(t.find("%%BoundingBox: 0 0 594 841\r\n"), std::string::npos);
  // The image fills the 595 point width, and its height keeps the proportions: 595 * 50 / 100 =
  // 297.5, cut to 297. The origin moves to the top of the page and the negative scale makes rows
  // run downwards.
  EXPECT_NE(t.find("0 842 translate\r\n595 -297 scale\r\n100 50 8\r\n[ 100 0 0 50 0 0 ]\r\n/rstr 100 string def"),
            std::string::npos);
  EXPECT_EQ(w.Params.BitsPerSample, 8);
  EXPECT_EQ(w.Params.SamplesPerPixel, 3);
  // The %%BeginData count is the number of bytes between the operator line and %%EndData.
  const std::string tag = "%%BeginData:      ";
  const size_t b = t.find(tag);
  ASSERT_NE(b, std::string::npos);
  const size_t countEnd = t.find(" ASCII Bytes\r\n", b);
  const long count = std::stol(t.substr(b + tag.size(), countEnd - b - tag.size()));
  const size_t dataStart = t.find("colorimage\r\n", countEnd) + std::strlen("colorimage\r\n");
  const size_t dataEnd = t.find("%%EndData\r\n", dataStart);
  EXPECT_EQ(count, long(dataEnd - dataStart));
  // Three blocks per row, each with its own end marker.
  size_t markers = 0;
  // The character "~" is outside the Ascii85 alphabet, so "~>" cannot occur within encoded data.
  // When nothing more is found, npos is larger than dataEnd and ends the loop.
  for (size_t p = t.find("~>", dataStart); p < dataEnd; p = t.find("~>", p + 2)) ++markers;
  EXPECT_EQ(markers, 150u);
}

TEST(PSDocument, TitleLineBreaksStayInTheComment) {
  TWriter w;
  w.Params.PSTitle = "a\r\nerasepage\nb";
  platform::TMemoryStream s;
  std::unique_ptr<TIEPSDocumentRec> doc = IEPSCreate(s, w.Params);
  IEPSClose(doc, s);
  const std::string t = Text(s);
  // CR and LF each become one space, hence two after "a". Left as a line break, it would end the
  // comment and "erasepage" would run as an operator.
  EXPECT_NE(t.find("\r\n%%Title: a  erasepage b\r\n"), std::string::npos);
}

// An empty image aborts, writing nothing; added to an open document, it leaves the document
// without a page.
TEST(PSDocument, EmptyImageAbortsWithoutAPage) {
  TWriter w;
  w.Params.PSCompression = 0;
  TIEBitmap bmp;
  platform::TMemoryStream s;
  WritePSStream(s, bmp, w.Params, w.Rec);
  EXPECT_TRUE(w.Aborting);
  EXPECT_EQ(s.Size(), 0);
  // The flag is cleared by hand so that the second check proves IEPSAddPage raised it, not the
  // earlier call.
  w.Aborting = false;
  std::unique_ptr<TIEPSDocumentRec> doc = IEPSCreate(s, w.Params);
  IEPSAddPage(*doc, s, bmp, w.Rec, w.Params);
  EXPECT_TRUE(w.Aborting);
  IEPSClose(doc, s);
  const std::string t = Text(s);
  // The colon matters: "%%Page:" does not match the "%%Pages:" line, which is present even without
  // pages.
  EXPECT_EQ(t.find("%%Page:"), std::string::npos);
  EXPECT_NE(t.find("%%Pages: 0     \r\n"), std::string::npos);
}

// Pages drawn by Ghostscript on a page the size of the image, so that one point is one
// pixel: lossless pages must come back exactly.
struct PSRenderCase {
  // Becomes the suffix of the test name, so it must be unique and made of letters, digits or
  // underscores.
  const char* Name;
  bool OneBit;
  uint8_t Compression;
  // Largest difference allowed in any colour channel; 0 demands identical pixels.
  int32_t Tolerance;
};

class PSInterop : public ::testing::TestWithParam<PSRenderCase> {};

TEST_P(PSInterop, GhostscriptDrawsTheSourcePixels) {
  const PSRenderCase& c = GetParam();
  TempDir dir;
  TWriter w;
  w.Params.PSCompression = c.Compression;
  w.Params.JPEGQuality = 95;
  // 37 is not a multiple of 8, so one-bit rows end in a partly used byte: 5 bytes with 3 spare
  // bits.
  const int32_t W = 37, H = 23;
  w.Params.PSWidth = W;
  w.Params.PSHeight = H;
  TIEBitmap bmp;
  // Compression 3 is lossy for colour, so it gets smooth ramps, since noise would not survive
  // within the tolerance. FillPage looks at OneBit first, so a one-bit case keeps its bit pattern.
  FillPage(bmp, W, H, c.OneBit, c.Compression == 3);
  platform::TMemoryStream s;
  WritePSStream(s, bmp, w.Params, w.Rec);
  ASSERT_FALSE(w.Aborting);
  ExpectRendersSource(s, dir.File("page.ps"), dir.Path(), bmp, W, H, true, c.Tolerance);
}

// One-bit pages with compression 3 have tolerance 0: they must come out lossless although JPEG was
// asked for.
INSTANTIATE_TEST_SUITE_P(Pages, PSInterop,
                         ::testing::Values(PSRenderCase{"RunLengthColour", false, 0, 0},
                                           PSRenderCase{"RunLengthBits", true, 0, 0},
                                           PSRenderCase{"Group4Bits", true, 1, 0},
                                           PSRenderCase{"Group3Bits", true, 2, 0},
                                           PSRenderCase{"BitsWithoutJPEGForm", true, 3, 0},
                                           PSRenderCase{"DCT", false, 3, 16}),
                         [](const auto& i) { return std::string(i.param.Name); });

TEST(PSJPEGPage, GreyDeclaresOneComponent) {
  TempDir dir;
  TWriter w;
  w.Params.PSCompression = 3;
  w.Params.JPEGColorSpace = 1;
  w.Params.PSWidth = 16;
  w.Params.PSHeight = 16;
  TIEBitmap bmp;
  EXPECT_TRUE(bmp.Allocate(16, 16, ie24RGB));
  // Equal channels mean that reducing the page to one component loses no colour, so the tolerance
  // has to cover just the JPEG error.
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) bmp.SetPixel24(x, y, TRGB{uint8_t(x * 16), uint8_t(x * 16), uint8_t(x * 16)});
  platform::TMemoryStream s;
  WritePSStream(s, bmp, w.Params, w.Rec);
  const std::string t = Text(s);
  // These are the last operands of colorimage: a single data source and one component.
  EXPECT_NE(t.find("/DCTDecode filter\r\nfalse 1\r\n"), std::string::npos);
  s.SaveToFile(dir.File("g.ps"));
  TRendered r = RenderWithGhostscript(dir.File("g.ps"), dir.Path(), 16, 16, true);
  ASSERT_TRUE(r.Ok) << r.Errors;
  EXPECT_LE(MaxDifference(r, bmp), 12);
}

// The paper size comes from the caller as it is: the lowest one a 32-bit field holds still
// gives its bounding box and placement, one below it, without wrapping to the other end.
TEST(PSDocument, PaperSizesAtTheEndsOfTheirRange) {
  TIEBitmap bmp;
  FillPattern(bmp, 4, 3);
  TWriter ps;
  ps.Params.PSWidth = INT32_MIN;
  ps.Params.PSHeight = INT32_MIN;
  platform::TMemoryStream s;
  WritePSStream(s, bmp, ps.Params, ps.Rec);
  // The box is the paper size less one, so the subtraction needs more than 32 bits: wrapped, it
  // would print 2147483647.
  EXPECT_NE(Text(s).find("%%BoundingBox: 0 0 -2147483649 -2147483649\r\n"), std::string::npos);
  TWriter pdf;
  pdf.Params.PDFHeight = INT32_MIN;
  platform::TMemoryStream d;
  WritePDFStream(d, bmp, pdf.Params, pdf.Rec);
  // The last two operands of cm are the horizontal and vertical offsets, so this checks the
  // vertical placement.
  EXPECT_NE(Text(d).find(" 0 -2147483649 cm\n"), std::string::npos);
}
