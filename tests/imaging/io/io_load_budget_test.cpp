#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/child_test.h"
#include "common/codec_run.h"
#include "common/pipe_stream.h"
#include "common/test_paths.h"
#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_routines.h"
#include "imaging/io/ie_format_registry.h"
#include "imaging/io/ie_io.h"
#include "imaging/processing/ie_proc.h"
#include "imaging/processing/ie_work_image.h"
#include "platform/rtl/binary_io.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/codecs/raw/raw_test_util.h"

using testing_support::TPipeStream;

namespace {

using namespace imaging;
using testing_support::FixturePath;

class BudgetGuard {
public:
  explicit BudgetGuard(int64_t Bytes) { IESetLoadBudget(Bytes); }
  ~BudgetGuard() { IESetLoadBudget(IEDefaultLoadBudget); }
};

struct ChildResult {
  bool Ran = false;
  bool Aborted = false;
  bool WarningNamesLimit = false;
  int64_t PeakGrowthKB = -1;
};

// What the child process loads, and where it writes what it saw.
constexpr const char* kChildLoad = "RAVELT_LOAD_BUDGET_CHILD";
constexpr const char* kChildOut = "RAVELT_LOAD_BUDGET_CHILD_OUT";

// Loads a file in a process of its own (so that a regression costs the child, not the suite)
// and measures how far the child's peak resident memory grew over what it had before the load.
// The child is this test program started again to run only the test below: a process forked
// from this one would inherit the locks its other threads (the thread pool, the sanitizers')
// held at that moment, and could wait on them forever. Kind is "component" (the I/O
// component's load, as the program does), "pipe" (the component's load, by the format its
// name gives, of the file's bytes from a stream that cannot seek) or "png" (the PNG reader
// alone).
ChildResult InChild(const std::string& Kind, const std::string& Path) {
  testing_support::TempDir dir;
  const std::string out = dir.File("result");
  if (!testing_support::RunTestInChild("LoadBudget.DISABLED_LoadInAProcessOfItsOwn",
                                       {std::string(kChildLoad) + "=" + Kind + ":" + Path,
                                        std::string(kChildOut) + "=" + out}))
    return {};
  ChildResult r;
  std::ifstream in(out);
  int ran = 0, aborted = 0, names = 0;
  if (!(in >> ran >> aborted >> names >> r.PeakGrowthKB)) return {};
  r.Ran = ran;
  r.Aborted = aborted;
  r.WarningNamesLimit = names;
  return r;
}

// Run by InChild in a process of its own: loads the file it is given and writes whether it
// aborted, whether the warning named the default limit, and how far the peak memory grew.
TEST(LoadBudget, DISABLED_LoadInAProcessOfItsOwn) {
  const char* load = getenv(kChildLoad);
  const char* out = getenv(kChildOut);
  if (!load || !out) GTEST_SKIP() << "run by the tests that measure a load's memory";
  const std::string what = load;
  const size_t colon = what.find(':');
  ASSERT_NE(colon, std::string::npos);
  const std::string kind = what.substr(0, colon), path = what.substr(colon + 1);
  ASSERT_TRUE(kind == "component" || kind == "pipe" || kind == "png") << kind;
  ChildResult r;
  ASSERT_TRUE(testing_support::ResetPeakMemory());
  const int64_t before = testing_support::ProcessStatusKB("VmRSS");
  if (kind == "component") {
    TIEBitmap image;
    std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(&image));
    io->LoadFromFile(path);
    r.Aborted = io->Aborting;
    r.WarningNamesLimit = io->LastWarning.find(std::to_string(IEDefaultLoadBudget)) != std::string::npos;
  } else if (kind == "pipe") {
    std::ifstream f(path, std::ios::binary);
    TPipeStream pipe(std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {}));
    const TIEFileFormatInfo* row = IEFileFormatGetFromExt(IEExtractFileExtLower(path, false));
    ASSERT_TRUE(row) << path;
    TIEBitmap image;
    std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(&image));
    io->LoadFromStreamFormat(pipe, row->FileType);
    r.Aborted = io->Aborting;
    r.WarningNamesLimit = io->LastWarning.find(std::to_string(IEDefaultLoadBudget)) != std::string::npos;
  } else {
    testing_support::TCodecRun<ReadPNGStream> run;
    run.LoadFile(path);
    r.Aborted = run.Aborting;
  }
  r.PeakGrowthKB = testing_support::ProcessStatusKB("VmHWM") - before;
  std::ofstream f(out);
  f << 1 << ' ' << int(r.Aborted) << ' ' << int(r.WarningNamesLimit) << ' ' << r.PeakGrowthKB << '\n';
  f.close();
  ASSERT_FALSE(f.fail());
}

// Headers of a few bytes declaring gigapixels (or rows the data cannot inflate to) fail fast,
// without the reader committing memory for them, as the program loads them, and as a load from
// a stream that cannot seek (a pipe), whose size the reader cannot ask, does: the anymap, TGA
// and PNG files below declare pictures of 144 to 192 MB, within the budget, that their few
// bytes could never fill.
TEST(LoadBudget, ForgedSizesAbortWithinBoundedMemory) {
  if (!testing_support::PeakMemoryResettable()) GTEST_SKIP() << "the peak memory cannot be reset here";
  testing_support::TempDir dir;
  auto write = [&](const std::string& Name, const std::vector<uint8_t>& Bytes) {
    std::ofstream f(dir.File(Name), std::ios::binary);
    f.write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
    return dir.File(Name);
  };
  const std::string pgm = "P5\n12000 12000\n255\n";
  std::vector<uint8_t> pgmBytes(pgm.begin(), pgm.end());
  pgmBytes.resize(pgmBytes.size() + 64, 0x80);
  std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x1F, 0x40, 0x1F, 24, 0x20};
  tga.resize(tga.size() + 64, 0x80);
  struct Case {
    std::string Path;
    bool OverBudget;
  };
  const auto budget = [](const char* File) { return FixturePath(std::string("imaging/budget/") + File); };
  const Case cases[] = {{budget("huge-interlaced.png"), true}, {budget("huge-rgba16.png"), true},
                        {budget("huge-png.ico"), true},        {budget("big-grey.png"), false},
                        {write("forged.pgm", pgmBytes), false}, {write("forged.tga", tga), false}};
  for (const Case& c : cases) {
    for (const char* kind : {"component", "pipe"}) {
      const ChildResult r = InChild(kind, c.Path);
      const std::string what = c.Path + " (" + kind + ")";
      ASSERT_TRUE(r.Ran) << what << ": the load did not come back";
      EXPECT_TRUE(r.Aborted) << what;
      EXPECT_EQ(r.WarningNamesLimit, c.OverBudget) << what;
      EXPECT_LT(r.PeakGrowthKB, 100 * 1024) << what;
    }
  }
}

namespace {

// A CIFF heap (a camera's record directory) whose first byte lies at Origin from the start of
// the heap it is part of: the records' data, their directory and its offset. A record whose
// data is empty and whose Sub is given is a subdirectory.
struct TCiffRecord {
  uint16_t Tag;
  std::vector<uint8_t> Data;
  std::vector<TCiffRecord> Sub;
};

std::vector<uint8_t> CiffHeap(const std::vector<TCiffRecord>& Records, uint32_t Origin) {
  std::vector<uint8_t> body, entries;
  for (const TCiffRecord& r : Records) {
    const std::vector<uint8_t> data = r.Sub.empty() ? r.Data : CiffHeap(r.Sub, 0);
    const uint8_t e[10] = {uint8_t(r.Tag), uint8_t(r.Tag >> 8)};
    entries.insert(entries.end(), e, e + 2);
    for (uint32_t v : {uint32_t(data.size()), uint32_t(Origin + body.size())})
      for (int k = 0; k < 4; ++k) entries.push_back(uint8_t(v >> (8 * k)));
    body.insert(body.end(), data.begin(), data.end());
    if (body.size() & 1) body.push_back(0);
  }
  const uint32_t dirAt = uint32_t(Origin + body.size());
  body.push_back(uint8_t(Records.size()));
  body.push_back(0);
  body.insert(body.end(), entries.begin(), entries.end());
  for (int k = 0; k < 4; ++k) body.push_back(uint8_t(dirAt >> (8 * k)));
  return body;
}

}  // namespace

// A Canon file of 3.2 MB declaring a sensor of 20000 x 20000 (compressed data that size could
// code that many pixels): the sensor image (3.2 GB) is weighed before it is made and filled, not
// after (the load took 3 GB and seconds before its developed picture was refused).
TEST(LoadBudget, CameraFileIsWeighedBeforeItsSensorImage) {
  if (!testing_support::PeakMemoryResettable()) GTEST_SKIP() << "the peak memory cannot be reset here";
  std::vector<uint8_t> file = {'I', 'I', 26, 0, 0, 0, 'H', 'E', 'A', 'P', 'C', 'C', 'D', 'R', 1, 0, 2, 0};
  file.resize(3200000, 0);
  const char names[] = "Canon\0Canon PowerShot Test";
  const std::vector<TCiffRecord> records = {
      {0x300A,
       {},
       {{0x080A, std::vector<uint8_t>(names, names + sizeof(names)), {}},
        {0x1031, {0, 0, 0x20, 0x4E, 0x20, 0x4E}, {}},  // raw width and height 20000
        {0x1835, {1, 0, 0, 0}, {}}}}};
  const std::vector<uint8_t> heap = CiffHeap(records, uint32_t(file.size() - 26));
  file.insert(file.end(), heap.begin(), heap.end());
  testing_support::TempDir dir;
  const std::string path = dir.File("declared.crw");
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }
  const ChildResult r = InChild("component", path);
  ASSERT_TRUE(r.Ran);
  EXPECT_TRUE(r.Aborted);
  EXPECT_TRUE(r.WarningNamesLimit);
  EXPECT_LT(r.PeakGrowthKB, 100 * 1024);
}

// The sensor image is refused before the loader runs: no event of it reaches the handler.
TEST(LoadBudget, CameraFileOverTheBudgetIsNotLoaded) {
  const std::vector<uint8_t> file = rawtest::ReadRAWFixture("leaf_3000x2000.bin");
  ASSERT_FALSE(file.empty());
  BudgetGuard budget(20000000);  // the picture (18 MB) fits, the sensor image (48 MB) not
  TIEBitmap image;
  std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(&image));
  int32_t loaderEvents = 0;
  io->OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t Percent) { loaderEvents += Percent < 100; });
  io->LoadFromBuffer(file.data(), int64_t(file.size()), ioRAW);
  EXPECT_TRUE(io->Aborting);
  EXPECT_EQ(io->LastWarning,
            "Image of 3000 x 2000 pixels not loaded: its 48000000 bytes are over the limit of 20000000 bytes");
  EXPECT_EQ(loaderEvents, 0);
  EXPECT_TRUE(image.IsEmpty());
}

// Also without the component's frame, the reader refuses rows that its data cannot hold.
TEST(LoadBudget, PngReaderRefusesRowsItsDataCannotFill) {
  if (!testing_support::PeakMemoryResettable()) GTEST_SKIP() << "the peak memory cannot be reset here";
  const ChildResult r = InChild("png", FixturePath("imaging/budget/big-grey.png"));
  ASSERT_TRUE(r.Ran);
  EXPECT_TRUE(r.Aborted);
  EXPECT_LT(r.PeakGrowthKB, 100 * 1024);
}

// Every format the component reads is held to the one budget; the limit is the caller's. The
// widest picture a load makes is the one in the file's own format (a 16-bit document is decoded
// so before it is shown in 24-bit colour): that is what the limit must hold.
TEST(LoadBudget, EveryReaderKeepsTheCallersLimit) {
  for (const char* name : {"sample.png", "sample.bmp", "sample.tga", "sample.jpg", "sample.ppm", "sample.ico",
                           "sample.psd"}) {
    const std::string path = FixturePath(std::string("imaging/detect/") + name);
    TIEBitmap image;
    std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(&image));
    io->SetNativePixelFormat(true);
    io->LoadFromFile(path);
    ASSERT_FALSE(io->Aborting) << name;
    const int64_t bytes = IEPictureBytes(image.Width(), image.Height(), image.BitCount());
    const int64_t pixels = int64_t(image.Width()) * image.Height();
    io->SetNativePixelFormat(false);
    {
      BudgetGuard budget(bytes - 1);
      const std::string limit = "over the limit of " + std::to_string(bytes - 1) + " bytes";
      io->LoadFromFile(path);
      EXPECT_TRUE(io->Aborting) << name;
      EXPECT_NE(io->LastWarning.find(limit), std::string::npos) << name << ": " << io->LastWarning;
      platform::TMemoryStream ms;
      ms.LoadFromFile(path);
      io->LoadFromStream(ms);
      EXPECT_TRUE(io->Aborting) << name << " (stream)";
      EXPECT_NE(io->LastWarning.find(limit), std::string::npos) << name << " (stream)";
    }
    BudgetGuard budget(bytes);
    io->LoadFromFile(path);
    EXPECT_FALSE(io->Aborting) << name;
    EXPECT_EQ(io->LastWarning, "") << name;
    EXPECT_EQ(int64_t(image.Width()) * image.Height(), pixels) << name;
  }
}

// A 1-bit picture of more pixels than any camera gives takes a few tens of megabytes: what the
// component writes of it, it reads back whole.
TEST(LoadBudget, OneBitPicturesPastAGigapixelBudgetRoundTrip) {
  constexpr int32_t W = 13504, H = 13504;  // 182 megapixels, 22.8 MB in memory
  TIEBitmap image(W, H, ie1g);
  image.Fill(0);
  for (int32_t y = 0; y < H; y += 97) {
    auto* row = static_cast<uint8_t*>(image.ScanLine(y));
    for (int32_t x = y % 8; x < W / 8; x += 13) row[x] = 0xA5;
  }
  for (const TIEFileType format : {ioPNG, ioGIF, ioPSD}) {
    SCOPED_TRACE(format);
    platform::TMemoryStream ms;
    {
      std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(&image));
      io->Params().BitsPerSample = 1;  // the PNG writer's depth
      io->Params().SamplesPerPixel = 1;
      io->SaveToStream(ms, format);
      ASSERT_FALSE(io->Aborting);
    }
    TIEBitmap back;
    std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(&back));
    ms.SetPosition(0);
    io->LoadFromStream(ms);
    EXPECT_FALSE(io->Aborting) << io->LastWarning;
    ASSERT_EQ(back.Width(), W);
    ASSERT_EQ(back.Height(), H);
    ASSERT_EQ(int(back.PixelFormat()), int(ie1g));
    int32_t differing = 0;
    for (int32_t y = 0; y < H; ++y)
      differing += std::memcmp(back.ScanLine(y), image.ScanLine(y), W / 8) != 0;
    EXPECT_EQ(differing, 0);
  }
}

// What the component writes as GIF and PSD loads back equal at the budget's edge, and one row
// more is refused with the budget's warning, before anything is decoded (no event of the
// decode reaches the handler). The edge is the widest form the load holds the
// picture in: a 1-bit picture's own bits in a PSD (eight times the budget's bytes in pixels),
// a GIF frame's byte a pixel while it is decoded, and 24-bit colour for what is shown in colour.
TEST(LoadBudget, OwnGIFAndPSDLoadBackAtTheBudgetsEdge) {
  constexpr int64_t kBudget = 300000;
  struct TCase {
    TIEFileType Format;
    TIEPixelFormat Pixels;
    int32_t W, H;  // the largest height whose widest form fits the budget
  };
  const TCase cases[] = {
      {ioPSD, ie1g, 1600, 1500},  // 200 bytes a row
      {ioPSD, ie8g, 400, 250},    // shown in 24-bit colour: 1200 bytes a row
      {ioPSD, ie24RGB, 400, 250},
      {ioPSD, ieRGB48, 200, 250},  // decoded at 16 bits a channel: 1200 bytes a row
      {ioGIF, ie1g, 600, 500},     // decoded at a byte a pixel
      {ioGIF, ie24RGB, 400, 250},
      {ioGIF, ie24RGB, 65001, 1},  // wider than 65000: the file ends soon after its data
  };
  for (const TCase& c : cases) {
    for (const int32_t h : {c.H, c.H + 1}) {
      SCOPED_TRACE(std::to_string(c.Format) + " " + std::to_string(int(c.Pixels)) + " " + std::to_string(c.W) + " x " +
                   std::to_string(h));
      TIEBitmap image(c.W, h, c.Pixels);
      for (int32_t y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(image.ScanLine(y));
        for (int32_t i = 0; i < image.RowLen(); ++i) row[i] = c.Pixels == ie1g ? uint8_t(y * 7 + i) : uint8_t((y / 9 + i / 16) % 4 * 85);
      }
      platform::TMemoryStream ms;
      {
        std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(&image));
        if (c.Pixels == ie1g) {  // the depth the writers are asked for
          io->Params().BitsPerSample = 1;
          io->Params().SamplesPerPixel = 1;
        }
        io->SaveToStream(ms, c.Format);
        ASSERT_FALSE(io->Aborting);
      }
      BudgetGuard budget(kBudget);
      TIEBitmap back;
      std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(&back));
      io->SetNativePixelFormat(c.Pixels == ieRGB48);
      int32_t decoding = 0;  // events past the header's (0 and 30 %) and before the end's
      io->OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t P) { decoding += P > 30 && P < 100; });
      ms.SetPosition(0);
      io->LoadFromStream(ms);
      if (h > c.H) {
        EXPECT_TRUE(io->Aborting);
        EXPECT_EQ(decoding, 0);
        EXPECT_NE(io->LastWarning.find("are over the limit of 300000 bytes"), std::string::npos) << io->LastWarning;
        continue;
      }
      ASSERT_FALSE(io->Aborting) << io->LastWarning;
      ASSERT_EQ(back.Width(), c.W);
      ASSERT_EQ(back.Height(), h);
      TIEBitmap expected;
      EXPECT_TRUE(expected.Assign(&image));
      if (back.PixelFormat() != expected.PixelFormat()) {
        EXPECT_TRUE(expected.SetPixelFormat(back.PixelFormat()));
      }
      int32_t differing = 0;
      for (int32_t y = 0; y < h; ++y)
        differing += std::memcmp(back.ScanLine(y), expected.ScanLine(y), size_t((c.W * back.BitCount() + 7) / 8)) != 0;
      EXPECT_EQ(differing, 0);
    }
  }
}

// The budget counts the bytes a picture takes, rows padded as the container keeps them: a
// picture of 1 bit a pixel takes a 24th of a 24-bit one of its size.
TEST(LoadBudget, OnlyLoadsAreHeldToItInBytes) {
  BudgetGuard budget(1000);
  TIEBitmap made(20, 20, ie24RGB);  // made by the program, not read from a file
  EXPECT_EQ(made.Width(), 20);
  {
    TIELoadBudgetScope load;
    TIEBitmap read;
    EXPECT_FALSE(read.Allocate(20, 20, ie24RGB));
    EXPECT_TRUE(read.Allocate(10, 10, ie24RGB));
    EXPECT_TRUE(read.Allocate(80, 80, ie1g));  // 6400 pixels, 960 bytes
    EXPECT_FALSE(read.Allocate(80, 84, ie1g));
    EXPECT_TRUE(read.Allocate(10, 16, ieRGB48));  // 960 bytes
    EXPECT_FALSE(read.Allocate(10, 17, ieRGB48));
    EXPECT_TRUE(load.Refused());
    EXPECT_EQ(load.Warning(), "Image of 20 x 20 pixels not loaded: its 1200 bytes are over the limit of 1000 bytes");
  }
  BudgetGuard off(0);
  TIELoadBudgetScope load;
  TIEBitmap read;
  EXPECT_TRUE(read.Allocate(200, 200, ie24RGB));
}

// What a load's progress handler makes is its own work, not the file's: under a budget of 1 MB
// a file of 200 x 200 loads whole, by every reader that fires events, while its handler makes
// pictures past the budget (1000 x 400 at 24 bits, 1.2 MB) by every route a program has. Each
// was weighed against the load's budget: the handler's work was refused (the sized bitmap and
// the copy silently 0 x 0, the work image and Resample raising) and the good load failed with
// the handler's size in LastWarning. A file the handler loads has a budget of its own: refused
// past it, with the load it runs in untouched.
TEST(LoadBudget, AProgressHandlersOwnWorkIsNotTheFiles) {
  BudgetGuard budget(1000000);
  constexpr int32_t W = 1000, H = 400;
  TIEBitmap picture(200, 200, ie24RGB);
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 200; ++x) picture.SetPixel24(x, y, TRGB{uint8_t(x), uint8_t(y), uint8_t(x ^ y)});
  const TIEBitmap before(W, H, ie24RGB);  // made by the program before the load
  ASSERT_EQ(const_cast<TIEBitmap&>(before).Width(), W);
  std::vector<uint8_t> ownFile;  // a file past the budget, which the handler loads
  {
    TVoradIrIO io(nullptr);
    EXPECT_TRUE(io.IEBitmap()->Allocate(W, H, ie24RGB));
    io.IEBitmap()->Fill(0x123456);
    platform::TMemoryStream s;
    io.SaveToStream(s, ioBMP);
    ownFile.assign(s.Memory(), s.Memory() + s.Size());
  }
  struct TAction {
    const char* What;
    std::function<bool()> Act;  // true when the handler's work was done
  };
  const TAction actions[] = {
      {"Allocate", [&] { TIEBitmap b; return b.Allocate(W, H, ie24RGB) && b.Width() == W; }},
      {"a sized bitmap", [&] { TIEBitmap b(W, H, ie24RGB); return b.Width() == W && !b.IsEmpty(); }},
      {"Assign", [&] { TIEBitmap b; return b.Assign(const_cast<TIEBitmap*>(&before)) && b.Width() == W; }},
      {"IEAllocateWorkImage", [&] { TIEBitmap b; IEAllocateWorkImage(b, W, H, ie24RGB); return b.Width() == W; }},
      {"Resample", [&] {
         TIEBitmap b(20, 8, ie24RGB);
         TVoradIrProc proc(nullptr);
         proc.SetAttachedIEBitmap(&b);
         proc.Resample(W, H, rfNone);
         return b.Width() == W && b.Height() == H;
       }},
      {"a load of its own", [&] {
         TVoradIrIO own(nullptr);
         platform::TPointerStream s(ownFile.data(), int64_t(ownFile.size()));
         own.LoadFromStream(s);
         // Its file is over the budget: refused, and it says so.
         return own.Aborting && own.LastWarning.find("1000 x 400") != std::string::npos;
       }},
  };
  for (const TIEFileType type : {ioBMP, ioPNG, ioTIFF, ioJPEG, ioGIF, ioPSD, ioTGA, ioPXM, ioPCX}) {
    std::vector<uint8_t> file;
    {
      TVoradIrIO io(nullptr);
      ASSERT_TRUE(io.IEBitmap()->Assign(&picture));
      platform::TMemoryStream s;
      io.SaveToStream(s, type);
      ASSERT_FALSE(io.Aborting) << type;
      file.assign(s.Memory(), s.Memory() + s.Size());
    }
    TVoradIrIO plain(nullptr);
    plain.LoadFromBuffer(file.data(), int64_t(file.size()), type);
    ASSERT_FALSE(plain.Aborting) << type;
    for (const TAction& a : actions) {
      SCOPED_TRACE(std::string(a.What) + ", file type " + std::to_string(type));
      TVoradIrIO io(nullptr);
      int32_t events = 0;
      bool done = false;
      io.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t) {
        if (++events == 1) done = a.Act();
      });
      io.LoadFromBuffer(file.data(), int64_t(file.size()), type);
      EXPECT_GT(events, 0);
      EXPECT_TRUE(done);
      EXPECT_FALSE(io.Aborting);
      EXPECT_EQ(io.LastWarning, "");
      ASSERT_EQ(io.IEBitmap()->Width(), 200);
      ASSERT_EQ(io.IEBitmap()->Height(), 200);
      int32_t differing = 0;
      for (int32_t y = 0; y < 200; ++y)
        differing += std::memcmp(io.IEBitmap()->ScanLine(y), plain.IEBitmap()->ScanLine(y),
                                 size_t(io.IEBitmap()->RowLen())) != 0;
      EXPECT_EQ(differing, 0);
    }
  }
}

}  // namespace
