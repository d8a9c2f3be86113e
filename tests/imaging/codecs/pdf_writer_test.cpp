// PDF objects and the PDF writer: object texts, the file layout with its cross-reference
// table, and pages rendered back by Ghostscript.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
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

std::string Text(TIEPDFObject& o) {
  platform::TMemoryStream s;
  o.Write(s);
  return ps_pdf_test::Text(s);
}

// Checks every xref entry against the file: 20 bytes each, each offset at "N 0 obj". The
// file's first byte is at position Base of its stream.
void ExpectConsistentXRef(const std::string& t, int32_t Objects, int64_t Base = 0) {
  const size_t sx = t.rfind("startxref\n");
  ASSERT_NE(sx, std::string::npos);
  const size_t x = std::stoull(t.substr(sx + 10)) - Base;
  ASSERT_EQ(t.compare(x, 5, "xref\n"), 0);
  const std::string head = "xref\n0 " + std::to_string(Objects + 1) + "\n0000000000 65535 f \n";
  ASSERT_EQ(t.compare(x, head.size(), head), 0);
  size_t entry = x + head.size();
  for (int32_t n = 1; n <= Objects; ++n, entry += 20) {
    const std::string e = t.substr(entry, 20);
    ASSERT_EQ(e.substr(10), " 00000 n \n") << "entry " << n;
    const size_t off = std::stoull(e.substr(0, 10)) - Base;
    const std::string opener = std::to_string(n) + " 0 obj\n";
    EXPECT_EQ(t.compare(off, opener.size(), opener), 0) << "object " << n << " at " << off;
  }
  EXPECT_EQ(t.compare(entry, 8, "trailer\n"), 0);
  EXPECT_EQ(t.substr(t.size() - 6), "%%EOF\n");
}

}  // namespace

TEST(PDFObjects, Texts) {
  TIEPDFNameObject spaced("a b");
  EXPECT_EQ(Text(spaced), "/a#20b");
  TIEPDFNameObject hash("x#1");
  EXPECT_EQ(Text(hash), "/x#231");
  TIEPDFStringObject paren("a(b)\\\n");
  EXPECT_EQ(Text(paren), "(a\\(b\\)\\\\\\n)");
  TIEPDFNumericObject whole(595), half(0.5), negative(-1);
  EXPECT_EQ(Text(whole), "595");
  EXPECT_EQ(Text(half), "0.5");
  EXPECT_EQ(Text(negative), "-1");
  TIEPDFArrayObject arr;
  arr.Add(new TIEPDFNameObject("PDF"));
  arr.Add(new TIEPDFNameObject("ImageB"));
  EXPECT_EQ(Text(arr), "[/PDF /ImageB ]");
  TIEPDFDictionaryObject dict;
  dict.Add("K", new TIEPDFBooleanObject(true));
  dict.Add("P", new TIEPDFRefObject(6, 0));
  EXPECT_EQ(Text(dict), "<< /K true\n/P 6 0 R\n>>");
  EXPECT_EQ(dict.IndexOf("p"), 1);
  TIEPDFStreamObject stream("abc", 3);
  EXPECT_EQ(Text(stream), "<< /Length 3\n>>\nstream\nabc\nendstream");
}

// A stream object of more than 2 GiB (an uncompressed page of 26800 x 26800 pixels is one)
// declares its whole length: the data block is never touched here, and the target keeps only
// the text around it.
TEST(PDFObjects, StreamLengthPastTwoGiB) {
  struct TTextAround : platform::TStream {
    std::string Text;
    int64_t Bulk = 0, Position = 0;
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* Buffer, int64_t Count) override {
      if (Count > 4096)
        Bulk += Count;
      else
        Text.append(static_cast<const char*>(Buffer), size_t(Count));
      Position += Count;
      return Count;
    }
    int64_t Seek(int64_t, platform::TSeekOrigin) override { return Position; }
  } out;
  const int64_t size = (int64_t(1) << 31) + 5;
  TIEPDFStreamObject stream;
  stream.Data.resize(size_t(size));
  stream.Write(out);
  EXPECT_EQ(out.Text, "<< /Length 2147483653\n>>\nstream\n\nendstream");
  EXPECT_EQ(out.Bulk, size);
}

TEST(PDFObjects, SharedElementsOutliveTheirContainer) {
  auto shared = std::make_unique<TIEPDFNameObject>("S");
  shared->Shared = true;
  {
    TIEPDFArrayObject arr;
    arr.Add(shared.get());
    TIEPDFDictionaryObject dict;
    dict.Add("A", shared.get());
  }
  EXPECT_EQ(Text(*shared), "/S");
}

TEST(PDFDocument, OnePageLayout) {
  TWriter w;
  w.Params.PDFCompression = 0;
  TIEBitmap bmp;
  FillPattern(bmp, 100, 50);
  platform::TMemoryStream s;
  WritePDFStream(s, bmp, w.Params, w.Rec);
  ASSERT_FALSE(w.Aborting);
  const std::string t = Text(s);
  EXPECT_EQ(t.substr(0, 15), "%PDF-1.4\n%\xC8\xD2\xF0\xFE\n");
  ExpectConsistentXRef(t, 7);
  EXPECT_NE(t.find("4 0 obj\n<< /Length 32\n>>\nstream\nq\n595 0 0 297 0 545 cm\n/lm1 Do\nQ\nendstream\nendobj\n"),
            std::string::npos);
  EXPECT_NE(t.find("3 0 obj\n<< /Type /XObject\n/Subtype /Image\n/Length 15000\n/ColorSpace /DeviceRGB\n"
                   "/BitsPerComponent 8\n/Width 100\n/Height 50\n>>\nstream\n"),
            std::string::npos);
  // The image data is in R, G, B order, rows top first.
  const size_t data = t.find("stream\n", t.find("3 0 obj")) + 7;
  for (int32_t y : {0, 49})
    for (int32_t x : {0, 60, 99}) {
      TRGB c = bmp.GetPixel24(x, y);
      const size_t at = data + (size_t(y) * 100 + x) * 3;
      EXPECT_EQ(uint8_t(t[at]), c.r);
      EXPECT_EQ(uint8_t(t[at + 1]), c.g);
      EXPECT_EQ(uint8_t(t[at + 2]), c.b);
    }
  EXPECT_NE(t.find("2 0 obj\n<< /ProcSet [/PDF /ImageB ]\n/XObject << /lm1 3 0 R\n>>\n>>\nendobj"), std::string::npos);
  EXPECT_NE(t.find("5 0 obj\n<< /Type /Page\n/Resources 2 0 R\n/MediaBox [0 0 595 842 ]\n/Contents 4 0 R\n"
                   "/Parent 6 0 R\n>>"),
            std::string::npos);
  EXPECT_NE(t.find("6 0 obj\n<< /Type /Pages\n/Kids [5 0 R ]\n/Count 1\n>>"), std::string::npos);
  EXPECT_NE(t.find("1 0 obj\n<< /Type /Catalog\n/Pages 6 0 R\n>>"), std::string::npos);
  // With every information text empty only the date is there.
  const size_t info = t.find("7 0 obj\n<< /CreationDate (D:");
  ASSERT_NE(info, std::string::npos);
  EXPECT_EQ(t.compare(info + 28 + 14, 5, ")\n>>\n"), 0);
  EXPECT_NE(t.find("trailer\n<< /Size 8\n/Root 1 0 R\n/Info 7 0 R\n>>\nstartxref\n"), std::string::npos);
}

TEST(PDFDocument, TwoPagesAndInformation) {
  TWriter w;
  w.Params.PDFCompression = 1;
  w.Params.PDFTitle = "T(1)";
  w.Params.PDFProducer = "P";
  TIEBitmap colour, bits;
  FillPattern(colour, 30, 20);
  FillBits(bits, 30, 20);
  std::unique_ptr<TIEPDFDocumentRec> doc = IEPDFCreate();
  IEPDFAddPage(*doc, colour, w.Params, w.Rec);
  IEPDFAddPage(*doc, bits, w.Params, w.Rec);
  platform::TMemoryStream s;
  IEPDFClose(doc, s, w.Params);
  EXPECT_EQ(doc, nullptr);
  const std::string t = Text(s);
  ExpectConsistentXRef(t, 10);
  EXPECT_NE(t.find("/XObject << /lm1 3 0 R\n/lm2 6 0 R\n>>"), std::string::npos);
  EXPECT_NE(t.find("/Kids [5 0 R 8 0 R ]\n/Count 2"), std::string::npos);
  EXPECT_NE(t.find("/Filter [/RunLengthDecode ]\n/ColorSpace /DeviceGray\n/BitsPerComponent 1\n/Width 30"),
            std::string::npos);
  EXPECT_NE(t.find("10 0 obj\n<< /Title (T\\(1\\))\n/Producer (P)\n/CreationDate (D:"), std::string::npos);
  EXPECT_EQ(w.Params.BitsPerSample, 1);
}

// Positions past 2 GiB go into the cross-reference table as they are (they once wrapped in 32
// bits); an object past what its ten digits hold refuses the document with the abort flag.
TEST(PDFDocument, OffsetsPastTwoGiB) {
  TIEBitmap bmp;
  FillPattern(bmp, 30, 20);
  {
    TWriter w;
    TFarStream far(int64_t(3) << 30);
    WritePDFStream(far, bmp, w.Params, w.Rec);
    ASSERT_FALSE(w.Aborting);
    ExpectConsistentXRef(Text(far.Inner), 7, far.Base);
  }
  TWriter w;
  TFarStream far(IEPDFMaxOffset - 1000);
  WritePDFStream(far, bmp, w.Params, w.Rec);
  EXPECT_TRUE(w.Aborting);
  EXPECT_EQ(Text(far.Inner).find("startxref"), std::string::npos);
}

TEST(PDFDocument, MissingLZWEncoderAndEmptyImagesAbortWithoutAFile) {
  struct Case {
    bool OneBit;
    uint8_t Compression;
    bool Empty;
  } cases[] = {{true, 5, false}, {false, 5, false}, {false, 0, true}};
  for (const Case& c : cases) {
    TWriter w;
    w.Params.PDFCompression = c.Compression;
    w.Params.TIFFLZWCompress = nullptr;
    TIEBitmap bmp;
    if (c.OneBit)
      FillBits(bmp, 9, 3);
    else if (!c.Empty)
      FillPattern(bmp, 9, 3);
    platform::TMemoryStream s;
    WritePDFStream(s, bmp, w.Params, w.Rec);
    EXPECT_TRUE(w.Aborting) << int(c.Compression);
    EXPECT_EQ(s.Size(), 0) << int(c.Compression);
  }
}

struct PDFRenderCase {
  const char* Name;
  bool OneBit;
  uint8_t Compression;
  uint8_t JPEGColorSpace;
  int32_t Tolerance;
};

class PDFInterop : public ::testing::TestWithParam<PDFRenderCase> {};

TEST_P(PDFInterop, GhostscriptDrawsTheSourcePixels) {
  const PDFRenderCase& c = GetParam();
  TempDir dir;
  TWriter w;
  w.Params.PDFCompression = c.Compression;
  w.Params.JPEGColorSpace = c.JPEGColorSpace;
  w.Params.JPEGQuality = 95;
  const int32_t W = 41, H = 27;
  w.Params.PDFWidth = W;
  w.Params.PDFHeight = H;
  TIEBitmap bmp;
  FillPage(bmp, W, H, c.OneBit, c.Compression == 4);
  if (c.JPEGColorSpace == 1)
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const uint8_t v = uint8_t(x * 6);
        bmp.SetPixel24(x, y, TRGB{v, v, v});
      }
  platform::TMemoryStream s;
  WritePDFStream(s, bmp, w.Params, w.Rec);
  ASSERT_FALSE(w.Aborting);
  ExpectRendersSource(s, dir.File("page.pdf"), dir.Path(), bmp, W, H, false, c.Tolerance);
}

INSTANTIATE_TEST_SUITE_P(Pages, PDFInterop,
                         ::testing::Values(PDFRenderCase{"RawColour", false, 0, 2, 0},
                                           PDFRenderCase{"RawBits", true, 0, 2, 0},
                                           PDFRenderCase{"RunLengthBits", true, 1, 2, 0},
                                           PDFRenderCase{"Group4Bits", true, 2, 2, 0},
                                           PDFRenderCase{"Group3Bits", true, 3, 2, 0},
                                           PDFRenderCase{"JPEGAskedForBitsGivesGroup3", true, 4, 2, 0},
                                           PDFRenderCase{"LZWBits", true, 5, 2, 0},
                                           PDFRenderCase{"LZWColour", false, 5, 2, 0},
                                           PDFRenderCase{"DCT", false, 4, 2, 16},
                                           PDFRenderCase{"GreyDCT", false, 4, 1, 12},
                                           PDFRenderCase{"CMYKSettingDCT", false, 4, 3, 16}),
                         [](const auto& i) { return std::string(i.param.Name); });

// Writers called directly with another pixel format draw it as colour.
TEST(PDFDocument, GreyImageGivenToTheWriters) {
  TIEBitmap grey;
  EXPECT_TRUE(grey.Allocate(9, 5, ie8g));
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 9; ++x) grey.SetPixel8(x, y, uint8_t(25 * x + y));
  for (bool pdf : {true, false}) {
    TempDir dir;
    TWriter w;
    w.Params.PDFCompression = w.Params.PSCompression = 0;
    w.Params.PDFWidth = w.Params.PSWidth = 9;
    w.Params.PDFHeight = w.Params.PSHeight = 5;
    platform::TMemoryStream s;
    if (pdf)
      WritePDFStream(s, grey, w.Params, w.Rec);
    else
      WritePSStream(s, grey, w.Params, w.Rec);
    ASSERT_FALSE(w.Aborting);
    EXPECT_EQ(grey.PixelFormat(), ie8g);
    s.SaveToFile(dir.File("g"));
    TRendered r = RenderWithGhostscript(dir.File("g"), dir.Path(), 9, 5, true);
    ASSERT_TRUE(r.Ok) << r.Errors;
    EXPECT_EQ(MaxDifference(r, grey), 0) << pdf;
  }
}

// The LZW hook gets every row (R, G, B order for colour) with one shared state, then its
// end call; what it writes is the image data.
namespace {
std::vector<std::string> GHookCalls;
void RecordingLZW(const uint8_t* Data, int32_t Count, platform::TStream& Target, void*& State) {
  if (!State) State = &GHookCalls;
  EXPECT_EQ(State, &GHookCalls);
  if (!Data) {
    GHookCalls.push_back("end");
    Target.WriteBuffer("E", 1);
    return;
  }
  GHookCalls.emplace_back(reinterpret_cast<const char*>(Data), size_t(Count));
  Target.WriteBuffer(Data, Count);
}
}  // namespace

TEST(PDFDocument, LZWHookReceivesRowsThenTheEnd) {
  TWriter w;
  w.Params.PDFCompression = 5;
  w.Params.TIFFLZWCompress = RecordingLZW;
  TIEBitmap bmp;
  FillPattern(bmp, 4, 3);
  GHookCalls.clear();
  platform::TMemoryStream s;
  WritePDFStream(s, bmp, w.Params, w.Rec);
  ASSERT_FALSE(w.Aborting);
  ASSERT_EQ(GHookCalls.size(), 4u);
  EXPECT_EQ(GHookCalls[3], "end");
  TRGB c = bmp.GetPixel24(1, 2);
  EXPECT_EQ(GHookCalls[2].substr(3, 3), std::string({char(c.r), char(c.g), char(c.b)}));
  const std::string t = Text(s);
  EXPECT_NE(t.find("/Length 37\n/Filter /LZWDecode\n/ColorSpace /DeviceRGB\n"), std::string::npos);
  ExpectConsistentXRef(t, 7);
}
