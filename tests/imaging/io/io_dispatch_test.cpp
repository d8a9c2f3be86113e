/*
 * Exercises how the component routes loads and saves: by stream content, by file extension, by
 * explicit format, from a buffer, and to text. Most tests put small fake codecs in a format's row
 * through RowCodecGuard, so that the bytes written and read are known exactly and only the routing
 * around them is tested. The fakes are plain functions and report what they saw through globals,
 * which the tests read after the load. EventLog counts the finish events, and Aborting tells
 * whether an operation was refused. The remaining tests use the real formats, for markers, cut
 * files and missing stream headers.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/io/ie_io.h"
#include "platform/system/thread.h"
#include "tests/imaging/io/io_fake_codecs.h"

namespace {

using namespace imaging;
using io_test::EventLog;
using io_test::RowCodecGuard;
using testing_support::FixturePath;
using testing_support::TempDir;

// Binary mode keeps the \r\n line ends, which the tests compare exactly. A missing file reads as
// an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// 300 bytes that look like a JPEG file: SOI, then a counting pattern.
std::vector<uint8_t> FakeJPEGBytes() {
  // The 4 marker bytes are followed by 296 of the pattern, whose values wrap at 256: i = 37 gives
  // 259, stored as 3.
  std::vector<uint8_t> d = {0xFF, 0xD8, 0xFF, 0xE0};
  for (int i = 0; d.size() < 300; ++i) d.push_back(static_cast<uint8_t>(i * 7));
  return d;
}

void FakeWriter(platform::TStream& S, TIEBitmap&, TIOParamsVals&, TIEProgressRec&) {
  std::vector<uint8_t> d = FakeJPEGBytes();
  S.WriteBuffer(d.data(), static_cast<int64_t>(d.size()));
}

std::vector<uint8_t> GReaderSaw;
void FakeReader(platform::TStream& S, TIEBitmap& B, TIOParamsVals&, bool, TIEProgressRec&) {
  GReaderSaw.assign(4, 0);
  S.Read(GReaderSaw.data(), 4);
  // Together with the 4 bytes read this consumes all 300 that FakeWriter produces, so the stream
  // ends up just behind the picture, as the position check after the load expects.
  S.Seek(296, platform::soCurrent);
  EXPECT_TRUE(B.Allocate(1, 1, ie24RGB));
}

// Leaves the stream at its end, so a caller that goes on to load from it must set the position
// first.
std::vector<uint8_t> Bytes(platform::TMemoryStream& ms) {
  std::vector<uint8_t> d(static_cast<size_t>(ms.Size()));
  ms.SetPosition(0);
  ms.ReadBuffer(d.data(), static_cast<int64_t>(d.size()));
  return d;
}

TEST(IODispatch, JPEGStreamHeaderWrittenAndSkipped) {
  RowCodecGuard fake(ioJPEG, FakeReader, FakeWriter);
  TVoradIrIO io(nullptr);
  EXPECT_TRUE(io.IEBitmap()->Allocate(2, 2, ie24RGB));
  io.StreamHeaders = true;
  platform::TMemoryStream ms;
  ms.WriteBuffer("xyz", 3);  // the header goes where the stream is, not at its start
  io.SaveToStream(ms, ioJPEG);
  ms.WriteBuffer("tail", 4);
  std::vector<uint8_t> d = Bytes(ms);
  ASSERT_EQ(d.size(), 3u + 12u + 300u + 4u);
  EXPECT_EQ(std::string(d.begin() + 3, d.begin() + 7), "JFIF");
  // Behind the 4 letters come 4 zero bytes and then the data length, low byte first: 44 + 1 * 256
  // = 300.
  EXPECT_EQ(std::vector<uint8_t>(d.begin() + 7, d.begin() + 15), (std::vector<uint8_t>{0, 0, 0, 0, 44, 1, 0, 0}));
  EXPECT_EQ(d[15], 0xFF);

  // Loading back with StreamHeaders off still skips the header, and leaves the stream
  // after the data.
  TVoradIrIO reader(nullptr);
  EventLog log;
  log.Attach(reader);
  ms.SetPosition(3);
  reader.LoadFromStream(ms);
  EXPECT_FALSE(reader.Aborting);
  EXPECT_EQ(GReaderSaw, (std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0}));
  // The load stops at 315, in front of "tail": a caller can keep further data behind the picture.
  EXPECT_EQ(ms.Position(), 3 + 12 + 300);
  EXPECT_EQ(reader.Params().FileType, ioJPEG);
  EXPECT_EQ(log.Finished, 1);
}

TEST(IODispatch, SaveToTextBase64MatchesTheBase64Tool) {
  RowCodecGuard fake(ioPNG, nullptr, FakeWriter);
  TempDir dir;
  TVoradIrIO io(nullptr);
  EXPECT_TRUE(io.IEBitmap()->Allocate(2, 2, ie24RGB));
  platform::TMemoryStream ms;
  io.SaveToStream(ms, ioPNG);
  std::vector<uint8_t> bytes = Bytes(ms);
  std::string bin = dir.File("image.bin");
  {
    // The inner scope closes the file, so its bytes are flushed before the base64 tool reads it.
    std::ofstream f(bin, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::string text = dir.File("image.txt");
  io.SaveToText(text, ioPNG, 2);
  std::string expected = dir.File("expected.txt");
  // The 300 bytes make 400 characters: five lines of 76 and one of 20, with no padding since 300
  // divides by 3.
  ASSERT_EQ(std::system(("base64 -w 76 '" + bin + "' > '" + expected + "'").c_str()), 0);
  EXPECT_EQ(ReadText(text), ReadText(expected));
  EXPECT_EQ(io.Params().FileName, text);
}

void ThreeBytes(platform::TStream& S, TIEBitmap&, TIOParamsVals&, TIEProgressRec&) {
  // 0x01 shows that a leading zero is kept in the hex output, and 0xAB that its letters are upper
  // case.
  const uint8_t d[3] = {0x01, 0xAB, 0xFF};
  S.WriteBuffer(d, 3);
}

TEST(IODispatch, SaveToTextSourceForms) {
  RowCodecGuard fake(ioPNG, nullptr, ThreeBytes);
  TempDir dir;
  TVoradIrIO io(nullptr);
  EXPECT_TRUE(io.IEBitmap()->Allocate(2, 2, ie24RGB));
  std::string name = dir.File("pic.inc");
  io.SaveToText(name, ioPNG, 0);
  std::string ident = name;
  // The identifier is the whole name as given, directories included, with its first dot turned
  // into an underscore.
  ident[ident.find('.')] = '_';
  EXPECT_EQ(ReadText(name), "const\r\n  " + ident + "_Size = 3;\r\n  " + ident + " : array [0.." + ident +
                                "_Size-1] of byte = (\r\n    $01,$AB,$FF);\r\n");
  io.SaveToText(name, ioPNG, 1);
  EXPECT_EQ(ReadText(name), "\\\\ Size=3\r\n0x01,0xAB,0xFF\r\n");
}

TEST(IODispatch, SaveToTextCharacterPicture) {
  TempDir dir;
  TVoradIrIO io(nullptr);
  TIEBitmap& b = *io.IEBitmap();
  EXPECT_TRUE(b.Allocate(3, 1, ie24RGB));
  auto* px = static_cast<uint8_t*>(b.ScanLine(0));
  // One character per pixel: black gives W, white a space and middle grey a plus sign. No codec is
  // involved, so the save takes ioUnknown as its format.
  const uint8_t row[9] = {0, 0, 0, 255, 255, 255, 128, 128, 128};
  std::copy(row, row + 9, px);
  std::string name = dir.File("pic.txt");
  io.SaveToText(name, ioUnknown, 3);
  EXPECT_EQ(ReadText(name), "W +\r\n");
}

TEST(IODispatch, UnknownFormatsAreReported) {
  TempDir dir;
  TVoradIrIO io(nullptr);
  EXPECT_TRUE(io.IEBitmap()->Allocate(2, 2, ie24RGB));
  EventLog log;
  log.Attach(io);

  io.SaveToFile("");
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(log.Finished, 1);

  // The flag is cleared by hand before each attempt; left over from the one before, it would make
  // the next check pass without proving anything.
  io.Aborting = false;
  io.SaveToFile(dir.File("a.xyz"));  // no row lists it
  EXPECT_TRUE(io.Aborting);
  EXPECT_FALSE(std::filesystem::exists(dir.File("a.xyz")));

  io.Aborting = false;
  io.SaveToFile(dir.File("a.iev"));  // a built-in format this component cannot write
  EXPECT_TRUE(io.Aborting);
  EXPECT_FALSE(std::filesystem::exists(dir.File("a.iev")));

  for (const char* name : {"noextension", "a.ps"}) {
    io.Aborting = false;
    int before = log.Finished;
    io.LoadFromFile(dir.File(name));
    EXPECT_TRUE(io.Aborting) << name;
    // A refused load still sends its finish event, once, so a handler waiting for the end is not
    // left hanging.
    EXPECT_EQ(log.Finished, before + 1) << name;
  }

  platform::TMemoryStream junk;
  junk.WriteBuffer("nothing known here at all", 25);
  junk.SetPosition(0);
  io.Aborting = false;
  int before = log.Finished;
  io.LoadFromStream(junk);
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(log.Finished, before + 1);

  io.Aborting = false;
  io.LoadFromStreamFormat(junk, 99);
  EXPECT_TRUE(io.Aborting);
  io.Aborting = false;
  io.LoadFromFileFormat(dir.File("x.png"), 99);
  EXPECT_TRUE(io.Aborting);

  before = log.Finished;
  io.Aborting = false;
  io.LoadFromBuffer(nullptr, 0, ioUnknown);
  EXPECT_TRUE(io.Aborting);
  // An empty buffer is the exception: it sets the abort flag but sends no finish event.
  EXPECT_EQ(log.Finished, before);
}

TEST(IODispatch, SaveToFileByOtherExtensionUsesTheFormatSaver) {
  RowCodecGuard fake(ioTGA, nullptr, FakeWriter);
  TempDir dir;
  TVoradIrIO io(nullptr);
  EXPECT_TRUE(io.IEBitmap()->Allocate(2, 2, ie24RGB));
  // The upper-case extension is matched regardless of case and leads to the TGA row, whose fake
  // writer makes the 300 bytes.
  io.SaveToFile(dir.File("a.PIX"));
  EXPECT_FALSE(io.Aborting);
  EXPECT_EQ(std::filesystem::file_size(dir.File("a.PIX")), 300u);
  EXPECT_EQ(io.Params().FileType, ioTGA);
}

platform::TThreadID GBufferReaderThread = 0;
void BufferReader(platform::TStream& S, TIEBitmap& B, TIOParamsVals&, bool, TIEProgressRec&) {
  GBufferReaderThread = platform::CurrentThreadID();
  uint8_t b[18];
  S.ReadBuffer(b, 18);
  EXPECT_TRUE(B.Allocate(1, 1, ie24RGB));
}

TEST(IODispatch, BufferLoadRunsSynchronouslyEvenInAsyncMode) {
  RowCodecGuard fake(ioTGA, BufferReader, nullptr);
  std::ifstream f(FixturePath("imaging/detect/sample.tga"), std::ios::binary);
  std::vector<uint8_t> data{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  TIEBitmap bmp;
  std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(&bmp));
  io->AsyncMode = true;
  EventLog log;
  log.Attach(*io);
  // Cleared first, so that a reader that never ran cannot pass for one that ran on this thread.
  GBufferReaderThread = 0;
  io->LoadFromBuffer(data.data(), static_cast<int64_t>(data.size()), ioUnknown);
  EXPECT_EQ(GBufferReaderThread, platform::CurrentThreadID());
  EXPECT_EQ(io->ThreadCount(), 0);
  EXPECT_EQ(log.Finished, 1);
  EXPECT_EQ(bmp.Width(), 1);
  EXPECT_FALSE(io->Aborting);
}

// Builds a marker with one resource: a 14-byte signature, 4 bytes of 8BIM, a 2-byte number, a
// 2-byte empty name and a 4-byte size, 26 bytes before the data. Size is what the resource claims
// and DataBytes what it holds; they are separate so that a test can make them disagree.
std::vector<uint8_t> APP13(uint32_t Size, size_t DataBytes) {
  static const uint8_t head[] = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0,
                                 '8', 'B', 'I', 'M', 0x03, 0xED, 0,   0};
  std::vector<uint8_t> d;
  d.reserve(sizeof head + 4 + DataBytes);
  d.assign(head, head + sizeof head);
  // The size goes high byte first: 16 becomes 0, 0, 0, 16.
  for (int i = 3; i >= 0; --i) d.push_back(static_cast<uint8_t>(Size >> (8 * i)));
  d.insert(d.end(), DataBytes, 0xAA);
  return d;
}

TEST(IODispatch, UpdateJPEGResolutionStaysInsideTheMarker) {
  TVoradIrIO io(nullptr);
  io.Params().SetDpiX(72);
  io.Params().SetDpiY(96);

  std::vector<uint8_t> good = APP13(16, 16);
  io.Params().JPEGMarkerList->AddMarker(0xED, good.data(), static_cast<int32_t>(good.size()));
  io.UpdateJPEGResolution();
  const std::vector<uint8_t>& d = io.Params().JPEGMarkerList->MarkerData(0);
  ASSERT_EQ(d.size(), good.size());
  const size_t p = good.size() - 16;
  // Each resolution is a 16.16 fixed-point number, high byte first, so 72 is 0, 72, 0, 0. None of
  // the 0xAA filler may remain in the 16 bytes.
  EXPECT_EQ(std::vector<uint8_t>(d.begin() + p, d.end()),
            (std::vector<uint8_t>{0, 72, 0, 0, 0, 1, 0, 1, 0, 96, 0, 0, 0, 1, 0, 1}));

  // A resource that claims 16 bytes but holds 5: nothing is written.
  io.Params().JPEGMarkerList->Clear();
  std::vector<uint8_t> cut = APP13(16, 5);
  io.Params().JPEGMarkerList->AddMarker(0xED, cut.data(), static_cast<int32_t>(cut.size()));
  io.UpdateJPEGResolution();
  EXPECT_EQ(io.Params().JPEGMarkerList->MarkerData(0), cut);

  // Cut inside the resource name and inside the size field.
  for (size_t keep : {size_t(21), size_t(23), size_t(25)}) {
    io.Params().JPEGMarkerList->Clear();
    std::vector<uint8_t> tiny(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(keep));
    io.Params().JPEGMarkerList->AddMarker(0xED, tiny.data(), static_cast<int32_t>(tiny.size()));
    io.UpdateJPEGResolution();
    EXPECT_EQ(io.Params().JPEGMarkerList->MarkerData(0), tiny) << keep;
  }
}

}  // namespace

namespace {

bool GPreviewSeen = false;
// Reports a size of 8 x 6 without touching the bitmap, so the test can tell the parameters from
// its own 3 x 3 image.
void ParamsReader(platform::TStream&, TIEBitmap&, TIOParamsVals& P, bool Preview, TIEProgressRec&) {
  GPreviewSeen = Preview;
  P.Width = 8;
  P.Height = 6;
}

TEST(IODispatch, ParamsOnlyReadsLeaveTheImageAlone) {
  RowCodecGuard fake(ioTGA, ParamsReader, nullptr);
  TempDir dir;
  TVoradIrIO io(nullptr);
  EXPECT_TRUE(io.IEBitmap()->Allocate(3, 3, ie24RGB));
  EventLog log;
  log.Attach(io);
  std::string tga = FixturePath("imaging/detect/sample.tga");
  io.ParamsFromFile(tga);
  EXPECT_TRUE(GPreviewSeen);
  EXPECT_EQ(io.Params().FileType, ioTGA);
  EXPECT_EQ(io.Params().Width, 8);
  EXPECT_EQ(io.Params().FileName, tga);
  EXPECT_EQ(io.IEBitmap()->Width(), 3);
  EXPECT_EQ(log.Finished, 1);

  // Content that disagrees with the extension gives no format.
  std::string png = dir.File("x.jpg");
  std::filesystem::copy_file(FixturePath("imaging/detect/sample.png"), png);
  io.ParamsFromFile(png);
  // The earlier read left ioTGA here, so this also shows that a failed read clears the old type.
  EXPECT_EQ(io.Params().FileType, ioUnknown);

  // A codec that fails leaves FileType 0: a PSD header whose sections are cut off.
  platform::TMemoryStream ms;
  std::ifstream f(FixturePath("imaging/detect/sample.psd"), std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  // The fixed PSD header takes 26 bytes, so 30 are enough to recognise the format but end within
  // the sections that follow.
  ms.WriteBuffer(bytes.data(), 30);
  ms.SetPosition(0);
  io.ParamsFromStream(ms);
  EXPECT_EQ(io.Params().FileType, ioUnknown);
}

TEST(IODispatch, PCXStreamWithoutItsHeaderAborts) {
  TVoradIrIO io(nullptr);
  io.StreamHeaders = true;
  EventLog log;
  log.Attach(io);
  platform::TMemoryStream ms;
  // 0x0A is the byte a PCX file begins with, but with StreamHeaders on the loader wants its own
  // stream header first, and aborts without it.
  std::vector<uint8_t> junk(200, 0x0A);
  ms.WriteBuffer(junk.data(), 200);
  ms.SetPosition(0);
  io.LoadFromStreamPCX(ms);
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(log.Finished, 1);
}

}  // namespace
