// Loads from a stream that cannot seek (a pipe) give what the same bytes give from memory, and
// leave the pipe at the file's end: files whose end is told by a field or a sub-directory, a
// run-length BMP, a GIF with no memory budget, the raw bitmap record, a DICOM data set that
// ends in nested sequences, a JPEG 2000 file whose last box runs past its data.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/pipe_stream.h"
#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_mask.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/core/view/ie_layer.h"
#include "imaging/formats/ie_formats_services.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"

using namespace imaging;
using testing_support::TPipeStream;

namespace {

std::vector<uint8_t> ReadAll(const std::string& Name) {
  platform::TFileStream f(Name, platform::fmOpenRead);
  std::vector<uint8_t> bytes(size_t(std::max<int64_t>(f.Size(), 0)));
  if (!bytes.empty()) f.ReadBuffer(bytes.data(), int64_t(bytes.size()));
  return bytes;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> A, const std::vector<uint8_t>& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

void Put32(std::vector<uint8_t>& B, size_t At, uint32_t V) {
  for (int i = 0; i < 4; ++i) B[At + size_t(i)] = uint8_t(V >> (8 * i));
}

// A 24-bit BMP of W x H whose rows are followed by Tail bytes inside the file's size.
std::vector<uint8_t> Bmp24(int32_t W, int32_t H, size_t Tail) {
  const size_t row = (size_t(W) * 3 + 3) / 4 * 4;
  std::vector<uint8_t> f(54 + row * size_t(H) + Tail, 0);
  f[0] = 'B', f[1] = 'M';
  Put32(f, 2, uint32_t(f.size()));
  Put32(f, 10, 54);
  Put32(f, 14, 40);
  Put32(f, 18, uint32_t(W));
  Put32(f, 22, uint32_t(H));
  f[26] = 1, f[28] = 24;
  for (size_t i = 54; i < 54 + row * size_t(H); ++i) f[i] = uint8_t(i * 7);
  for (size_t i = 54 + row * size_t(H); i < f.size(); ++i) f[i] = 0xEE;  // a profile, say
  return f;
}

// An 8-bit run-length BMP of 4 x 2 whose header gives no image size (0): its data end where
// the file's size says.
std::vector<uint8_t> BmpRLE8() {
  std::vector<uint8_t> f(54 + 4 * 256, 0);
  f[0] = 'B', f[1] = 'M';
  Put32(f, 10, uint32_t(f.size()));
  Put32(f, 14, 40);
  Put32(f, 18, 4);
  Put32(f, 22, 2);
  f[26] = 1, f[28] = 8;
  Put32(f, 30, 1);  // RLE8
  for (int i = 0; i < 256; ++i) f[54 + 4 * i] = f[55 + 4 * i] = f[56 + 4 * i] = uint8_t(i);
  const uint8_t data[] = {4, 10, 0, 0, 2, 20, 2, 30, 0, 0, 0, 1};
  f.insert(f.end(), data, data + sizeof data);
  Put32(f, 2, uint32_t(f.size()));
  return f;
}

struct TResult {
  bool Aborting = true;
  int32_t Width = 0, Height = 0;
  std::vector<uint8_t> Row0;
  std::vector<uint8_t> Rows;  // every row's bytes
  bool operator==(const TResult& o) const {
    return Aborting == o.Aborting && Width == o.Width && Height == o.Height && Row0 == o.Row0 && Rows == o.Rows;
  }
};

std::ostream& operator<<(std::ostream& Os, const TResult& R) {
  return Os << (R.Aborting ? "aborted " : "loaded ") << R.Width << "x" << R.Height;
}

TResult Load(TVoradIrIO& Io, platform::TStream& S, TIEFileType Type = ioUnknown) {
  try {
    if (Type == ioUnknown)
      Io.LoadFromStream(S);
    else
      Io.LoadFromStreamFormat(S, Type);
  } catch (const platform::Exception&) {
    return {};
  }
  TResult r;
  r.Aborting = Io.Aborting;
  TIEBitmap& b = *Io.IEBitmap();
  r.Width = b.Width(), r.Height = b.Height();
  if (!Io.Aborting && !b.IsEmpty()) {
    const auto* row = static_cast<const uint8_t*>(b.ScanLine(0));
    r.Row0.assign(row, row + b.RowLen());
    for (int32_t y = 0; y < b.Height(); ++y) {
      const auto* p = static_cast<const uint8_t*>(b.ScanLine(y));
      r.Rows.insert(r.Rows.end(), p, p + b.RowLen());
    }
  }
  return r;
}

// The files one after the other, from memory and from a pipe, each by content: every load
// gives its picture, and each leaves the stream at its file's end.
void ExpectInTurn(const std::vector<std::vector<uint8_t>>& Files, const std::vector<std::pair<int32_t, int32_t>>& Sizes,
                  TIEFileType Type = ioUnknown) {
  std::vector<uint8_t> all;
  for (const auto& f : Files) all = Concat(all, f);
  for (const bool pipe : {false, true}) {
    platform::TMemoryStream m;
    m.WriteBuffer(all.data(), int64_t(all.size()));
    m.SetPosition(0);
    TPipeStream p(all);
    platform::TStream& s = pipe ? static_cast<platform::TStream&>(p) : m;
    int64_t end = 0;
    for (size_t k = 0; k < Files.size(); ++k) {
      end += int64_t(Files[k].size());
      TVoradIrIO io(nullptr);
      const TResult r = Load(io, s, Type);
      const std::string what = std::string(pipe ? "from a pipe" : "from memory") + ", file " + std::to_string(k);
      EXPECT_FALSE(r.Aborting) << what;
      EXPECT_EQ(r.Width, Sizes[k].first) << what;
      EXPECT_EQ(r.Height, Sizes[k].second) << what;
      EXPECT_EQ(pipe ? p.Delivered() : m.Position(), end) << what;
    }
  }
}

}  // namespace

// The BMP reader takes the data's extent from the file's size: run-length data whose header
// gives no image size end there, and so does a file with bytes after its rows (an embedded
// profile); the picture after either loads.
TEST(PipeLoads, ABMPEndsWhereItsFileSizeSays) {
  ExpectInTurn({Bmp24(30, 20, 16), Bmp24(17, 11, 0)}, {{30, 20}, {17, 11}});
  ExpectInTurn({BmpRLE8(), Bmp24(17, 11, 0)}, {{4, 2}, {17, 11}});
  // A file size short of the rows, or past the stream's end, leaves the stream after the rows,
  // or at the end.
  std::vector<uint8_t> small = Bmp24(5, 3, 0), large = Bmp24(5, 3, 0);
  Put32(small, 2, 20);
  Put32(large, 2, 100000);
  ExpectInTurn({small, Bmp24(17, 11, 0)}, {{5, 3}, {17, 11}});
  ExpectInTurn({large}, {{5, 3}});
  // The run-length picture decodes as it did.
  const std::vector<uint8_t> rle = BmpRLE8();
  TIEMemStream s(rle.data(), int64_t(rle.size()));
  TVoradIrIO io(nullptr);
  io.LoadFromStream(s);
  ASSERT_FALSE(io.Aborting);
  const auto* bottom = static_cast<const uint8_t*>(io.IEBitmap()->ScanLine(1));
  const auto* top = static_cast<const uint8_t*>(io.IEBitmap()->ScanLine(0));
  EXPECT_EQ(bottom[0], 10);
  EXPECT_EQ(bottom[9], 10);
  EXPECT_EQ(top[0], 20);
  EXPECT_EQ(top[9], 30);
}

// A TIFF written by libtiff with a sub-directory, whose pointer has the type IFD (13): the
// load ends after the sub-directory and its strip, so that a BMP after it loads.
TEST(PipeLoads, ATIFFEndsAfterASubDirectoryOfTypeIFD) {
  const std::vector<uint8_t> tiff = ReadAll(testing_support::FixturePath("imaging/tiff/subifd/subifd.tif"));
  ASSERT_EQ(tiff.size(), 444u);
  ExpectInTurn({tiff, Bmp24(17, 11, 0)}, {{16, 8}, {17, 11}});
  // The page is the one ImageMagick decodes.
  TIEMemStream s(tiff.data(), int64_t(tiff.size()));
  TVoradIrIO io(nullptr);
  io.LoadFromStream(s);
  TVoradIrIO ref(nullptr);
  ref.LoadFromFile(testing_support::FixturePath("imaging/tiff/subifd/subifd.ppm"));
  ASSERT_FALSE(io.Aborting);
  ASSERT_FALSE(ref.Aborting);
  TIEBitmap got, want;
  ASSERT_TRUE(got.Assign(io.IEBitmap()));
  ASSERT_TRUE(want.Assign(ref.IEBitmap()));
  ASSERT_TRUE(got.ConvertToPixelFormat(ie24RGB) && want.ConvertToPixelFormat(ie24RGB));
  ASSERT_EQ(got.Width(), want.Width());
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 16; ++x) EXPECT_TRUE(got.GetPixel24(x, y) == want.GetPixel24(x, y)) << x << "," << y;
}

// With the memory budget off, a GIF from a stream that cannot seek loads by every route.
TEST(PipeLoads, AGIFLoadsFromAPipeWithTheBudgetOff) {
  struct TBudgetOff {
    TBudgetOff() { IESetLoadBudget(0); }
    ~TBudgetOff() { IESetLoadBudget(IEDefaultLoadBudget); }
  } off;
  TIEBitmap picture(40, 30, ie24RGB);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) picture.SetPixel24(x, y, TRGB{uint8_t(x * 6), uint8_t(y * 8), 0});
  platform::TMemoryStream gif;
  {
    TVoradIrIO io(nullptr);
    ASSERT_TRUE(io.IEBitmap()->Assign(&picture));
    io.SaveToStream(gif, ioGIF);
    ASSERT_FALSE(io.Aborting);
  }
  const std::vector<uint8_t> bytes(gif.Memory(), gif.Memory() + gif.Size());
  for (const TIEFileType type : {ioUnknown, ioGIF}) {
    TPipeStream pipe(bytes);
    TVoradIrIO io(nullptr);
    const TResult r = Load(io, pipe, type);
    EXPECT_FALSE(r.Aborting) << type;
    EXPECT_EQ(r.Width, 40) << type;
  }
  TPipeStream pipe(bytes);
  TIEBitmap b;
  TIOParamsVals params(nullptr);
  std::atomic<bool> aborting{false};
  TIEProgressRec rec;
  rec.Aborting = &aborting;
  int32_t frames = 0;
  TIEMask* mask = nullptr;
  ReadGIFStream(pipe, b, frames, params, rec, false, mask, true);
  EXPECT_FALSE(aborting);
  EXPECT_EQ(b.Width(), 40);
  EXPECT_EQ(b.Height(), 30);
  EXPECT_EQ(pipe.Delivered(), int64_t(bytes.size()));
  delete mask;
}

// A record SaveRawToStream wrote loads from a pipe as from memory (with its alpha channel), and
// the pipe is left after it, also inside a layer's record; a record whose rows the pipe does not
// hold is refused.
TEST(PipeLoads, TheRawBitmapRecordLoadsFromAPipe) {
  TIEBitmap picture(13, 7, ie24RGB);
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 13; ++x) picture.SetPixel24(x, y, TRGB{uint8_t(x * 9), uint8_t(y * 30), 7});
  TIEBitmap* alpha = picture.GetAlphaChannel();
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 13; ++x) static_cast<uint8_t*>(alpha->ScanLine(y))[x] = uint8_t(x * 19);
  platform::TMemoryStream m;
  picture.SaveRawToStream(nullptr, &m);
  std::vector<uint8_t> record(m.Memory(), m.Memory() + m.Size());
  const std::vector<uint8_t> after = {1, 2, 3};
  TPipeStream pipe(Concat(record, after));
  TIEBitmap got;
  ASSERT_TRUE(got.LoadRawFromStream(nullptr, &pipe));
  EXPECT_EQ(pipe.Delivered(), int64_t(record.size()));
  ASSERT_EQ(got.Width(), 13);
  ASSERT_EQ(got.Height(), 7);
  for (int32_t y = 0; y < 7; ++y) EXPECT_EQ(std::memcmp(got.ScanLine(y), picture.ScanLine(y), 39), 0) << y;
  ASSERT_TRUE(got.HasAlphaChannel());
  EXPECT_EQ(static_cast<const uint8_t*>(got.GetAlphaChannel()->ScanLine(6))[12], 12 * 19);
  // Written to a pipe (a file stream over one, which cannot be sized ahead), the record with its
  // alpha channel reads back.
  {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    struct TPipeEnd : platform::TFileStream {
      explicit TPipeEnd(int Handle) : TFileStream(Handle, "pipe") {}
    };
    std::vector<uint8_t> written;
    std::thread reader([&] {
      TPipeEnd in(fds[0]);
      uint8_t block[4096];
      for (int64_t n; (n = in.Read(block, sizeof block)) > 0;) written.insert(written.end(), block, block + n);
    });
    {
      TPipeEnd out(fds[1]);
      EXPECT_NO_THROW(picture.SaveRawToStream(nullptr, &out));
    }
    reader.join();
    EXPECT_EQ(written, std::vector<uint8_t>(m.Memory(), m.Memory() + m.Size()));
  }
  // A layer's record, which holds a raw record after its settings and name (the view's
  // LoadLayerFromStream reads it), loads from a pipe too.
  {
    TIELayer layer(nullptr, &picture, false);
    layer.Name = "a layer";
    ASSERT_TRUE(layer.Bitmap->Assign(&picture));
    platform::TMemoryStream saved;
    layer.SaveToStream(saved, true);
    TPipeStream layerPipe(std::vector<uint8_t>(saved.Memory(), saved.Memory() + saved.Size()));
    TIELayer loaded(nullptr, nullptr, false);
    ASSERT_TRUE(loaded.LoadFromStream(layerPipe));
    EXPECT_EQ(loaded.Name, "a layer");
    EXPECT_EQ(loaded.Bitmap->Width(), 13);
    EXPECT_EQ(layerPipe.Delivered(), saved.Size());
  }
  // Cut inside its rows: refused from memory and from a pipe alike.
  record.resize(record.size() - 200);
  TIEMemStream cutMemory(record.data(), int64_t(record.size()));
  TPipeStream cutPipe(record);
  TIEBitmap a, b;
  EXPECT_FALSE(a.LoadRawFromStream(nullptr, &cutMemory));
  EXPECT_FALSE(b.LoadRawFromStream(nullptr, &cutPipe));
}

namespace {

// Explicit VR little-endian elements.
void Element(std::vector<uint8_t>& B, uint16_t Group, uint16_t Elem, const char* VR, const std::vector<uint8_t>& Value,
             bool Undefined = false) {
  auto u16 = [&](uint16_t v) { B.push_back(uint8_t(v)), B.push_back(uint8_t(v >> 8)); };
  auto u32 = [&](uint32_t v) { u16(uint16_t(v)), u16(uint16_t(v >> 16)); };
  u16(Group), u16(Elem);
  B.push_back(uint8_t(VR[0])), B.push_back(uint8_t(VR[1]));
  const bool longForm = std::strcmp(VR, "OB") == 0 || std::strcmp(VR, "OW") == 0 || std::strcmp(VR, "SQ") == 0 ||
                        std::strcmp(VR, "UN") == 0;
  if (longForm) {
    u16(0);
    u32(Undefined ? 0xFFFFFFFFu : uint32_t(Value.size()));
  } else {
    u16(uint16_t(Value.size()));
  }
  B.insert(B.end(), Value.begin(), Value.end());
}

void Item(std::vector<uint8_t>& B, uint16_t Elem, uint32_t Length) {
  const uint8_t h[8] = {0xFE, 0xFF, uint8_t(Elem), uint8_t(Elem >> 8),
                        uint8_t(Length), uint8_t(Length >> 8), uint8_t(Length >> 16), uint8_t(Length >> 24)};
  B.insert(B.end(), h, h + 8);
}

std::vector<uint8_t> Text(const std::string& S) { return std::vector<uint8_t>(S.begin(), S.end()); }
std::vector<uint8_t> U16(uint16_t V) { return {uint8_t(V), uint8_t(V >> 8)}; }

// A 4 x 3 grey DICOM file whose data set ends, after its pixel data (which end at PixelsEnd),
// in a sequence of undefined length whose items have undefined lengths too, one of them
// holding another such sequence.
std::vector<uint8_t> DicomEndingInSequences(int64_t& PixelsEnd) {
  std::vector<uint8_t> b(128, 0);
  b.insert(b.end(), {'D', 'I', 'C', 'M'});
  Element(b, 0x0002, 0x0010, "UI", Text(std::string("1.2.840.10008.1.2.1") + '\0'));
  Element(b, 0x0028, 0x0002, "US", U16(1));
  Element(b, 0x0028, 0x0004, "CS", Text("MONOCHROME2 "));
  Element(b, 0x0028, 0x0010, "US", U16(3));
  Element(b, 0x0028, 0x0011, "US", U16(4));
  Element(b, 0x0028, 0x0100, "US", U16(8));
  Element(b, 0x0028, 0x0101, "US", U16(8));
  Element(b, 0x0028, 0x0102, "US", U16(7));
  Element(b, 0x0028, 0x0103, "US", U16(0));
  Element(b, 0x7FE0, 0x0010, "OB", {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120});
  PixelsEnd = int64_t(b.size());
  Element(b, 0xFFFA, 0xFFFA, "SQ", {}, true);  // digital signatures: a sequence of undefined length
  Item(b, 0xE000, 0xFFFFFFFFu);
  Element(b, 0x0400, 0x0005, "US", U16(1));
  Element(b, 0x0400, 0x0561, "SQ", {}, true);
  Item(b, 0xE000, 0xFFFFFFFFu);
  Element(b, 0x0400, 0x0020, "AT", {0x10, 0x00, 0x20, 0x00});
  Item(b, 0xE00D, 0);
  Item(b, 0xE000, 8);
  Element(b, 0x0400, 0x0015, "CS", Text(""));
  Item(b, 0xE0DD, 0);
  Item(b, 0xE00D, 0);
  Item(b, 0xE000, 0xFFFFFFFFu);
  Item(b, 0xE00D, 0);
  Item(b, 0xE0DD, 0);
  return b;
}

}  // namespace

// A DICOM data set that ends in sequences of undefined length is read to its end, so that the
// file after it loads.
TEST(PipeLoads, ADICOMDataSetEndingInNestedSequencesIsReadToItsEnd) {
  int64_t pixelsEnd = 0;
  const std::vector<uint8_t> dcm = DicomEndingInSequences(pixelsEnd);
  const std::vector<uint8_t> both = Concat(dcm, Bmp24(17, 11, 0));
  platform::TMemoryStream m;
  m.WriteBuffer(both.data(), int64_t(both.size()));
  m.SetPosition(0);
  TVoradIrIO io(nullptr);
  const TResult first = Load(io, m);
  EXPECT_FALSE(first.Aborting);
  EXPECT_EQ(first.Width, 4);
  EXPECT_EQ(first.Height, 3);
  EXPECT_EQ(m.Position(), int64_t(dcm.size()));
  const TResult second = Load(io, m);
  EXPECT_FALSE(second.Aborting);
  EXPECT_EQ(second.Width, 17);
  // A sequence that the stream cuts short leaves the load after the pixel data.
  std::vector<uint8_t> cut = dcm;
  cut.resize(cut.size() - 9);
  TIEMemStream c(cut.data(), int64_t(cut.size()));
  const TResult alone = Load(io, c);
  EXPECT_FALSE(alone.Aborting);
  EXPECT_EQ(c.Position(), pixelsEnd);
}

// An HD Photo picture followed by bytes of no image (found by the pipe-against-memory
// comparison of the general load) decodes from a pipe as from memory: the decoder is given
// the bytes the structure reaches, never what follows them.
TEST(PipeLoads, AnHDPhotoPictureDecodesFromItsStructureAlone) {
  const std::vector<uint8_t> bytes = ReadAll(testing_support::FixturePath("imaging/hdphoto/decoded_past_structure.bin"));
  ASSERT_EQ(bytes.size(), 4439u);
  for (const TIEFileType by : {ioUnknown, ioHDP}) {
    TIEMemStream memory(bytes.data(), int64_t(bytes.size()));
    TPipeStream pipe(bytes);
    TVoradIrIO a(nullptr), b(nullptr);
    const TResult fromMemory = Load(a, memory, by), fromPipe = Load(b, pipe, by);
    EXPECT_FALSE(fromMemory.Aborting) << by;
    EXPECT_EQ(fromPipe, fromMemory) << by << ": from memory " << fromMemory << ", from a pipe " << fromPipe;
    EXPECT_EQ(memory.Position(), pipe.Delivered()) << by;
  }
}

// A JP2 file whose last box declares more bytes than the data hold (found by the pipe-against-
// memory comparison of the general load) loads from a pipe as from memory, also for its
// parameters alone.
TEST(PipeLoads, AJP2WhoseLastBoxRunsPastItsDataLoadsAsFromMemory) {
  const char* text =
      "AAAADGpQICANCocKAAAAFGZ0eXBqcDIgAAAAAGpwMiAAAAAtanAyaAAAABZpaGRyAAAABgAAAAgAAw8HAAAAAAAPY29scgEAAAAA"
      "ABAAAADganAyY/9P/1EALwAAAAAACAAAAAYAAAAAAAAAAAAAAAgAAAAGAAAAAAAAAAAAAw8BAQ8BAQ8BAf9SAAwAAAABAQIEBAAB"
      "/1wACkCAiIiQiIiQ/2QAJQABQ3JlYXRlZCBieSBPcGVuSlBFRyB2ZXJzaW9uIDIuNS4w/5AACgAAAAAAYgAB/5PP/DAUCJDemEff"
      "+JBICzmVERYxQaoB/1AAAA9jb2xyAQAAAAAAEAAAAOBqcDJj/0//UQAvAAAAAAAIAAAABgAAAAAAAAAAAAAACAAAAAYAAAAAAAAA"
      "AAADDwEBDwEBDwEB/1IADAAAAAEBAgQEAAH/XAAKQICIiJCIiJD/ZAAlAAFDcmVhdGVkIGJ5IE9wZW5KUEVHIHZlcnNpb24gMi41"
      "LjD/kAAKAAAAAABiAAH/k8/8MBQIkN5FTlRBWDAnOZZsc3eAoD+QQAh/U0+gP5BAAcc/X4Ch/0GCgAy9sx31HPwlqF+h/0GCgA4+"
      "Xo76jn4S1C//2Q==";
  std::vector<uint8_t> bytes;
  uint32_t acc = 0;
  int32_t bits = 0;
  for (const char* p = text; *p && *p != '='; ++p) {
    const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    acc = acc << 6 | uint32_t(std::strchr(table, *p) - table);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(uint8_t(acc >> bits));
    }
  }
  ASSERT_EQ(bytes.size(), 460u);
  for (const bool paramsOnly : {false, true}) {
    TIEMemStream memory(bytes.data(), int64_t(bytes.size()));
    TPipeStream pipe(bytes);
    TVoradIrIO a(nullptr), b(nullptr);
    TResult fromMemory, fromPipe;
    if (paramsOnly) {
      a.ParamsFromStream(memory);
      b.ParamsFromStream(pipe);
      fromMemory = {a.Aborting, a.Params().Width, a.Params().Height, {}, {}};
      fromPipe = {b.Aborting, b.Params().Width, b.Params().Height, {}, {}};
    } else {
      fromMemory = Load(a, memory);
      fromPipe = Load(b, pipe);
    }
    EXPECT_EQ(fromPipe, fromMemory) << (paramsOnly ? "parameters" : "picture") << ": from memory " << fromMemory
                                    << ", from a pipe " << fromPipe;
  }
}

// A compressed strip without a byte count runs to the next strip or to the end of the stream.
// From a pipe that end is where the bytes stop: reaching it is no damage (the page aborted from
// a pipe while it loaded from memory).
TEST(PipeLoads, ACompressedStripWithoutAByteCountRunsToTheEndOfThePipe) {
  // A 64 x 32 1-bit page of PackBits rows (a literal of 8 bytes a row) right after the header,
  // in one strip or two, its directory after them: fewer bytes than the most such strips could
  // take, so that reading a strip asks for more than the pipe holds.
  constexpr int32_t W = 64, H = 32;
  auto Byte = [](int32_t x, int32_t y) { return uint8_t(x * 37 + y * 11); };
  auto page = [&](bool twoStrips) {
    std::vector<uint8_t> f = {'I', 'I', 42, 0, 0, 0, 0, 0};
    for (int32_t y = 0; y < H; ++y) {
      f.push_back(W / 8 - 1);
      for (int32_t x = 0; x < W / 8; ++x) f.push_back(Byte(x, y));
    }
    const uint32_t second = 8 + uint32_t(H / 2) * (W / 8 + 1);
    Put32(f, 4, uint32_t(f.size()));
    const std::vector<std::array<uint32_t, 3>> tags = {
        {256, 3, uint32_t(W)}, {257, 3, uint32_t(H)}, {258, 3, 1}, {259, 3, 32773},
        {262, 3, 1},           {273, 4, 8},           {277, 3, 1}, {278, 3, twoStrips ? uint32_t(H / 2) : 64u}};
    const size_t dir = f.size();
    f.resize(dir + 2 + 12 * tags.size() + 4 + 8, 0);
    f[dir] = uint8_t(tags.size());
    for (size_t i = 0; i < tags.size(); ++i) {
      const size_t at = dir + 2 + 12 * i;
      f[at] = uint8_t(tags[i][0]), f[at + 1] = uint8_t(tags[i][0] >> 8), f[at + 2] = uint8_t(tags[i][1]);
      Put32(f, at + 4, 1);
      Put32(f, at + 8, tags[i][2]);
    }
    if (twoStrips) {
      // The two offsets, after the directory.
      const size_t list = f.size() - 8;
      Put32(f, dir + 2 + 12 * 5 + 4, 2);
      Put32(f, dir + 2 + 12 * 5 + 8, uint32_t(list));
      Put32(f, list, 8);
      Put32(f, list + 4, second);
    }
    return f;
  };
  for (const bool twoStrips : {false, true}) {
    SCOPED_TRACE(twoStrips ? "two strips" : "one strip");
    const std::vector<uint8_t> bytes = page(twoStrips);
    TIEMemStream memory(bytes.data(), int64_t(bytes.size()));
    TPipeStream pipe(bytes);
    TVoradIrIO a(nullptr), b(nullptr);
    const TResult fromMemory = Load(a, memory), fromPipe = Load(b, pipe);
    EXPECT_FALSE(fromMemory.Aborting);
    EXPECT_EQ(fromPipe, fromMemory) << "from memory " << fromMemory << ", from a pipe " << fromPipe;
    ASSERT_EQ(fromMemory.Width, W);
    ASSERT_EQ(fromMemory.Height, H);
    for (int32_t y = 0; y < H; ++y) {
      const auto* row = static_cast<const uint8_t*>(a.IEBitmap()->ScanLine(y));
      for (int32_t x = 0; x < W / 8; ++x) ASSERT_EQ(row[x], Byte(x, y)) << x << "," << y;
    }
  }
}
