#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <fstream>
#include <utility>

#include "common/test_paths.h"
#include "imaging/core/ie_memory.h"
#include "platform/graphics/bitmap.h"
#include "tests/imaging/ie_test_util.h"

using namespace imaging;
using namespace imaging_test;

namespace {
// Points the library's temporary files at a private folder for one test.
class TempFolder {
public:
  TempFolder() : FOld(IETempDirectory) { IETempDirectory = FDir.Path() + "/"; }
  ~TempFolder() { IETempDirectory = FOld; }
  const std::string& Path() const { return FDir.Path(); }
  bool Empty() const { return std::filesystem::is_empty(FDir.Path()); }

private:
  testing_support::TempDir FDir;
  std::string FOld;
};

// Open descriptors of this process whose target names the given (unlinked) file.
int OpenHandlesTo(const std::string& name) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
    if (!ec && target.rfind(name, 0) == 0) ++n;
  }
  return n;
}

class AllocationLimit {
public:
  explicit AllocationLimit(int64_t limit) { IESetAllocationLimit(limit); }
  ~AllocationLimit() { IESetAllocationLimit(-1); }
};
}  // namespace

TEST(BitmapStorage, LocationFollowsTheThreshold) {
  TempFolder tmp;
  TIEBitmap def;  // default threshold: derived from physical memory
  EXPECT_GT(def.FileThreshold, 1000000);
  EXPECT_EQ(def.Location(), ieFile);
  ASSERT_TRUE(def.Allocate(100, 100, ie24RGB));
  EXPECT_EQ(def.Location(), ieMemory);

  TIEBitmap file;
  file.FileThreshold = 0;
  ASSERT_TRUE(file.Allocate(100, 100, ie24RGB));
  EXPECT_EQ(file.Location(), ieFile);
  EXPECT_THAT(file.TempFileName(), testing::MatchesRegex(tmp.Path() + "/IMG-[0-9A-F]{8}\\.tmp"));

  TIEBitmap equal;  // a size equal to the threshold keeps the requested location
  equal.FileThreshold = 30000;
  ASSERT_TRUE(equal.Allocate(100, 100, ie24RGB));
  EXPECT_EQ(equal.Location(), ieFile);
  EXPECT_EQ(equal.RowLen(), 300);
}

TEST(BitmapStorage, MemoryRowsLieBottomUp) {
  TIEBitmap b;
  ASSERT_TRUE(b.Allocate(100, 100, ie24RGB));
  ASSERT_EQ(b.Location(), ieMemory);
  uint8_t* r0 = static_cast<uint8_t*>(b.ScanLine(0));
  uint8_t* r99 = static_cast<uint8_t*>(b.ScanLine(99));
  EXPECT_EQ(r0 - r99, 99 * 300);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(r99) % 64, 0u);  // the block base is 64-byte aligned
}

TEST(BitmapStorage, FileRowsThroughTwoMappedViews) {
  TempFolder tmp;
  auto b = NewImage(Storage::File, 100, 100, ie24RGB);
  ASSERT_EQ(b->Location(), ieFile);
  for (int32_t y = 0; y < 100; y += 2) {
    // Two rows at once: both views stay valid until unmapped.
    uint8_t* a = static_cast<uint8_t*>(b->MapScanLine(y));
    uint8_t* c = static_cast<uint8_t*>(b->MapScanLine(y + 1));
    std::memset(a, y, 300);
    std::memset(c, y + 1, 300);
    b->UnmapScanLine(y);
    b->UnmapScanLine(y + 1);
  }
  for (int32_t y = 0; y < 100; ++y) {
    const uint8_t* r = static_cast<const uint8_t*>(b->ScanLine(y));
    ASSERT_EQ(r[0], y);
    ASSERT_EQ(r[299], y);
  }
  // Row 0 of a file image is offset 0 of the file: a memory copy shows the same pixels.
  b->FlushMappedRows();
  b->FileThreshold = INT64_MAX;  // the new location is revised by size too
  ASSERT_TRUE(b->SetLocation(ieMemory));
  EXPECT_EQ(b->Location(), ieMemory);
  EXPECT_EQ(static_cast<uint8_t*>(b->ScanLine(57))[10], 57);
}

TEST(BitmapStorage, ScanLineWritesBackThePreviousRow) {
  TempFolder tmp;
  auto b = NewImage(Storage::File, 10, 3, ie8g);
  static_cast<uint8_t*>(b->ScanLine(0))[0] = 42;
  b->ScanLine(1);  // releases row 0, writing it back
  EXPECT_EQ(static_cast<uint8_t*>(b->ScanLine(0))[0], 42);
  // Without the write bit a row is not written back.
  b->Access = ieaRead;
  static_cast<uint8_t*>(b->ScanLine(2))[0] = 7;
  b->ScanLine(0);
  b->Access = ieaRead | ieaWrite;
  EXPECT_NE(static_cast<uint8_t*>(b->ScanLine(2))[0], 7);
}

// Rows of a file image are read and written through a window of the temporary file: a
// pass over a tall narrow picture costs a few file calls per window, not a few per row.
TEST(BitmapStorage, FileRowsCostFileCallsPerWindowNotPerRow) {
  TempFolder tmp;
  constexpr int32_t kHeight = 524288;
  auto b = NewImage(Storage::File, 1, kHeight, ie1g);
  ASSERT_EQ(b->Location(), ieFile);
  const int64_t bytes = int64_t(b->RowLen()) * kHeight;
  auto pixel = [](int32_t y) { return (y % 3 == 0) != (y % 7 == 0); };
  const int64_t before = TIETemporaryFileStream::FileCalls();

  for (int32_t y = 0; y < kHeight; ++y) static_cast<uint8_t*>(b->ScanLine(y))[0] = pixel(y) ? 0x80 : 0;
  platform::TMemoryStream raw;
  b->SaveRawToStream(nullptr, &raw);
  raw.SetPosition(0);
  auto back = NewImage(Storage::File);
  ASSERT_TRUE(back->LoadRawFromStream(nullptr, &raw));
  ASSERT_EQ(back->Location(), ieFile);
  ASSERT_EQ(back->Height(), kHeight);
  for (int32_t y = 0; y < kHeight; ++y)
    ASSERT_EQ((static_cast<const uint8_t*>(back->ScanLine(y))[0] & 0x80) != 0, pixel(y)) << "row " << y;

  // Four passes over the rows (write, save, load, check), each window read and written back once.
  const int64_t windows = 4 * (bytes / TIETemporaryFileStream::WindowSize + 1);
  EXPECT_LE(TIETemporaryFileStream::FileCalls() - before, 4 * windows + 32);
}

// Small and large reads and writes, seeks past the end and size changes, in a random mix
// that crosses window boundaries: every read shows every byte written before it, and the
// file itself (read in one large transfer, which goes past the window) holds them too.
TEST(BitmapStorage, TemporaryFileStreamReadsWhatWasWritten) {
  TempFolder tmp;
  constexpr int64_t W = TIETemporaryFileStream::WindowSize;
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    TIETemporaryFileStream s("IMG", IETempDirectory);
    std::vector<uint8_t> model;
    int64_t pos = 0;
    std::mt19937 rng(seed);
    auto pick = [&](int64_t n) { return int64_t(rng() % uint64_t(n)); };
    for (int step = 0; step < 400; ++step) {
      const int64_t count = pick(8) == 0 ? W + pick(W) : 1 + pick(pick(2) ? 64 : 3000);
      switch (pick(5)) {
        case 0:
        case 1: {
          std::vector<uint8_t> data(static_cast<size_t>(count));
          for (auto& b : data) b = uint8_t(rng());
          ASSERT_EQ(s.Write(data.data(), count), count);
          if (int64_t(model.size()) < pos + count) model.resize(size_t(pos + count), 0);
          std::copy(data.begin(), data.end(), model.begin() + pos);
          pos += count;
          break;
        }
        case 2: {
          std::vector<uint8_t> got(size_t(count), 0xEE);
          const int64_t want = std::clamp<int64_t>(int64_t(model.size()) - pos, 0, count);
          ASSERT_EQ(s.Read(got.data(), count), want) << "step " << step;
          ASSERT_TRUE(std::equal(got.begin(), got.begin() + want, model.begin() + pos)) << "step " << step;
          pos += want;
          break;
        }
        case 3:
          pos = pick(int64_t(model.size()) + 2 * W);
          ASSERT_EQ(s.Seek(pos, platform::soBeginning), pos);
          break;
        default:
          if (pick(4) == 0) {
            const int64_t size = pick(6 * W);
            s.SetSize(size);
            model.resize(size_t(size), 0);
            pos = std::min(pos, size);
          }
          ASSERT_EQ(s.Size(), int64_t(model.size()));
          ASSERT_EQ(s.Position(), pos);
          break;
      }
    }
    std::vector<uint8_t> all(model.size() + W);
    s.SetPosition(0);
    ASSERT_EQ(s.Read(all.data(), int64_t(all.size())), int64_t(model.size()));
    EXPECT_TRUE(std::equal(model.begin(), model.end(), all.begin()));
  }
}

// A seek far past the end stops at the largest position instead of wrapping round to a
// negative one; nothing is read or written there, and a seek before the start fails.
TEST(BitmapStorage, TemporaryFileStreamSeeksFarPastTheEnd) {
  TempFolder tmp;
  TIETemporaryFileStream s("IMG", IETempDirectory);
  const uint8_t data[4] = {1, 2, 3, 4};
  ASSERT_EQ(s.Write(data, 4), 4);
  EXPECT_EQ(s.Seek(INT64_MAX, platform::soCurrent), INT64_MAX);
  EXPECT_EQ(s.Seek(INT64_MAX - 2, platform::soEnd), INT64_MAX);
  uint8_t got[4] = {};
  EXPECT_EQ(s.Read(got, 4), 0);
  EXPECT_EQ(s.Write(data, 4), 0);
  EXPECT_EQ(s.Size(), 4);
  EXPECT_EQ(s.Seek(-5, platform::soEnd), -1);
  EXPECT_EQ(s.Position(), INT64_MAX);
  EXPECT_EQ(s.Seek(1, platform::soBeginning), 1);
  EXPECT_EQ(s.Read(got, 4), 3);
  EXPECT_EQ(got[0], 2);
}

// A row that cannot be written back raises from the call that needed the file, as the
// direct write did: here the file may not grow past 64 KiB.
TEST(BitmapStorage, FailedWriteBackRaisesWriteError) {
  TempFolder tmp;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    auto b = NewImage(Storage::File, 1024, 1024, ie8g);  // 1 MiB of rows
    rlimit lim{65536, 65536};
    setrlimit(RLIMIT_FSIZE, &lim);
    int code = 1;
    try {
      for (int32_t y = 0; y < 1024; ++y) std::memset(b->ScanLine(y), y, 1024);
    } catch (const platform::EWriteError&) {
      code = 0;
    } catch (...) {
      code = 2;
    }
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(BitmapStorage, TemporaryFileIsUnlinkedAndClosedWithTheImage) {
  TempFolder tmp;
  std::string name;
  {
    auto b = NewImage(Storage::File, 64, 64, ie24RGB);
    name = b->TempFileName();
    ASSERT_FALSE(name.empty());
    EXPECT_TRUE(tmp.Empty());  // unlinked at once
    EXPECT_EQ(OpenHandlesTo(name), 1);
  }
  EXPECT_EQ(OpenHandlesTo(name), 0);
  EXPECT_TRUE(tmp.Empty());
}

TEST(BitmapStorage, TemporaryFileVanishesWhenTheProcessIsKilled) {
  TempFolder tmp;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TIEBitmap b;
    b.FileThreshold = 0;
    const char ok = b.Allocate(200, 200, ie24RGB) && b.Location() == ieFile ? 'y' : 'n';
    if (write(fds[1], &ok, 1) != 1) _exit(2);
    for (;;) pause();
  }
  char c = 0;
  ASSERT_EQ(read(fds[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  close(fds[0]);
  close(fds[1]);
  EXPECT_TRUE(tmp.Empty());
}

TEST(BitmapStorage, AllocationFailuresAndFallbacks) {
  TempFolder tmp;
  TIEBitmap b;
  EXPECT_FALSE(b.Allocate(0, 10, ie24RGB));
  EXPECT_EQ(b.Width(), 0);
  EXPECT_EQ(b.Height(), 0);
  EXPECT_FALSE(b.Allocate(10, 10, ieNull));
  EXPECT_FALSE(b.Allocate(0x7FFFFFFF, 2, ieRGB48));  // the row length would overflow
  EXPECT_TRUE(b.IsEmpty());

  {
    // No single block: four segments, rows top-down inside each.
    AllocationLimit limit(10000);
    auto s = NewImage(Storage::Memory, 100, 100, ie24RGB);
    ASSERT_EQ(s->Location(), ieMemory);
    uint8_t* r0 = static_cast<uint8_t*>(s->ScanLine(0));
    EXPECT_EQ(static_cast<uint8_t*>(s->ScanLine(1)) - r0, 300);
    FillPattern(*s);
    for (int32_t y = 0; y < 100; y += 9) EXPECT_EQ(GetBytes(*s, 3, y), Pattern(ie24RGB, 3, y));
  }
  {
    // Neither a block nor large-enough segments: a temporary file, when allowed.
    AllocationLimit limit(5000);
    auto f = NewImage(Storage::Memory, 100, 100, ie24RGB);
    EXPECT_EQ(f->Location(), ieFile);
    EXPECT_EQ(f->Width(), 100);
    IEFileFallback = false;
    auto none = NewImage(Storage::Memory);
    EXPECT_FALSE(none->Allocate(100, 100, ie24RGB));
    EXPECT_EQ(none->Width(), 0);
    IEFileFallback = true;
  }
  {
    AllocationLimit limit(10000);
    IEFragmentedAlloc = false;
    IEFileFallback = false;
    auto none = NewImage(Storage::Memory);
    EXPECT_FALSE(none->Allocate(100, 100, ie24RGB));
    IEFragmentedAlloc = true;
    IEFileFallback = true;
  }
}

TEST(BitmapStorage, ASizeBeyondMemoryAndDiskIsRefusedByEveryFallback) {
  // A 60-byte header may ask for 3 TB: no fragments past physical memory, no temporary file
  // past the free disk space, and nothing left behind.
  TempFolder tmp;
  AllocationLimit limit(int64_t(64) << 20);
  TIEBitmap b;
  b.FileThreshold = INT64_MAX;
  EXPECT_FALSE(b.Allocate(1 << 20, 1 << 20, ie24RGB));
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_TRUE(tmp.Empty());
  TIEBitmap f;
  f.FileThreshold = 0;
  EXPECT_FALSE(f.Allocate(1 << 20, 1 << 20, ie24RGB));
  EXPECT_TRUE(f.Allocate(1000, 1000, ie24RGB));
  EXPECT_EQ(f.Location(), ieFile);
}

TEST(BitmapStorage, AllocateKeepsOrRebuilds) {
  auto b = NewImage(Storage::Memory, 10, 10, ie8g);
  static_cast<uint8_t*>(b->ScanLine(3))[3] = 99;
  EXPECT_TRUE(b->Allocate(10, 10, ie8g));  // unchanged size and format: nothing touched
  EXPECT_EQ(static_cast<uint8_t*>(b->ScanLine(3))[3], 99);
  // A fresh alpha channel is full; allocating it again, to write its bytes, clears the flag,
  // or the writers that skip a full alpha channel would drop what is written next.
  TIEBitmap* alpha = b->GetAlphaChannel();
  ASSERT_TRUE(alpha->Full);
  EXPECT_TRUE(alpha->Allocate(10, 10, ie8g));
  EXPECT_FALSE(alpha->Full);
  b->GetAlphaChannel();
  ASSERT_TRUE(b->HasAlphaChannel());
  EXPECT_TRUE(b->SetLocation(ieFile));  // sets reallocate
  EXPECT_TRUE(b->Allocate(10, 10, ie8g));
  EXPECT_FALSE(b->HasAlphaChannel());  // a rebuild drops the alpha channel
  EXPECT_TRUE(b->Allocate(5, 5, ie8p));
  EXPECT_EQ(b->PaletteLength(), 256);
}

// A new picture is black, padding included, whatever the heap held before: blocks under
// 1 MB come from the heap, which hands back freed memory as it was.
TEST(BitmapStorage, NewPicturesAreClearedWhateverTheHeapHeld) {
  static void* (*volatile Fill)(void*, int, size_t) = std::memset;
  for (const uint8_t kind : {uint8_t(0), uint8_t(2)})
    for (const int32_t width : {7, 30, 101}) {
      TIEBitmap b;
      b.AllocatorKind = kind;
      // The block asked for: the rows, 128 bytes to align them, and the hybrid allocator's tag.
      const size_t rowLen = size_t((width * 24 + 31) / 32 * 4), bytes = rowLen * 40 + 128 + (kind == 2 ? 4 : 0);
      for (size_t n = bytes - 64; n <= bytes + 64; n += 8) {
        void* p = std::malloc(n);
        ASSERT_NE(p, nullptr);
        Fill(p, 0xA5, n);
        std::free(p);
      }
      ASSERT_TRUE(b.Allocate(width, 40, ie24RGB));
      ASSERT_EQ(b.Location(), ieMemory);
      int32_t dirty = 0;
      for (int32_t y = 0; y < 40; ++y) {
        const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
        for (int32_t i = 0; i < b.RowLen(); ++i) dirty += row[i] != 0;
      }
      EXPECT_EQ(dirty, 0) << "allocator " << int(kind) << ", width " << width;
    }
}

TEST(BitmapStorage, MoveStorageToLeavesTheSourceEmpty) {
  TempFolder tmp;
  for (Storage s : {Storage::Memory, Storage::File}) {
    auto a = NewImage(s, 7, 5, ie24RGB);
    FillPattern(*a);
    a->GetAlphaChannel()->Fill(9);
    TIEBitmap d;
    a->MoveStorageTo(d);
    EXPECT_TRUE(a->IsEmpty());
    EXPECT_EQ(a->PixelFormat(), ieNull);
    EXPECT_FALSE(a->HasAlphaChannel());
    EXPECT_EQ(d.Width(), 7);
    EXPECT_EQ(GetBytes(d, 6, 4), Pattern(ie24RGB, 6, 4)) << StorageName(s);
    EXPECT_EQ(d.GetAlphaValue(1, 1), 9);
    // The source can be allocated again.
    EXPECT_TRUE(a->Allocate(3, 3, ie8g));
  }
}

TEST(BitmapStorage, FailedLocationChangeKeepsThePixels) {
  // A GUI bitmap cannot take this image: the move fails and the pixels stay.
  auto b = NewImage(Storage::Memory, 4, 4, ie32f);
  FillPattern(*b);
  EXPECT_FALSE(b->SetLocation(ieTBitmap));
  EXPECT_EQ(b->Location(), ieMemory);
  EXPECT_EQ(b->Width(), 4);
  EXPECT_EQ(GetBytes(*b, 2, 3), Pattern(ie32f, 2, 3));
  EXPECT_EQ(b->GetTBitmap(), nullptr);
  EXPECT_EQ(b->Width(), 4);
}

TEST(BitmapStorage, GUIBitmapTakesOnlyItsFormats) {
  for (TIEPixelFormat pf : AllFormats()) {
    auto b = NewImage(Storage::GUIBitmap);
    const bool ok = b->Allocate(5, 3, pf);  // refusals are caught inside: no exception escapes
    EXPECT_EQ(ok, GUIBitmapFormat(pf) || pf == ie16g) << IEPixelFormatName(pf);
    if (!ok) {
      EXPECT_EQ(b->Width(), 0);
      continue;
    }
    EXPECT_EQ(b->Location(), ieTBitmap);
    EXPECT_EQ(b->PixelFormat(), pf == ie16g ? ie8g : pf) << IEPixelFormatName(pf);
    ASSERT_NE(b->GetTBitmap(), nullptr);
    // The image's rows are the bitmap's rows.
    EXPECT_EQ(b->ScanLine(2), b->GetTBitmap()->ScanLine(2));
  }
}

// A view draws on its image's GUI bitmap through pointers it got before (GetTBitmap,
// GetCanvas): loading, assigning or converting into that image keeps the bitmap object,
// with its change handler, and gives it the new pixels.
TEST(BitmapStorage, GUIBitmapStaysTheSameObjectAcrossNewContent) {
  struct Counter {
    int32_t Changes = 0;
    void Changed(platform::TObject*) { ++Changes; }
  };
  // Copies a 7 x 5 pattern into the image with Copy and checks that it arrived.
  const auto copied = [](TIEBitmap& b, void (*Copy)(TIEBitmap&, TIEBitmap*)) {
    auto src = NewImage(Storage::Memory, 7, 5, ie24RGB);
    FillPattern(*src);
    Copy(b, src.get());
    EXPECT_EQ(GetBytes(b, 6, 4), Pattern(ie24RGB, 6, 4));
  };
  const std::vector<std::pair<const char*, std::function<void(TIEBitmap&)>>> cases = {
      {"Allocate", [](TIEBitmap& b) { ASSERT_TRUE(b.Allocate(7, 5, ie8g)); }},
      {"Assign", [&](TIEBitmap& b) { copied(b, [](TIEBitmap& d, TIEBitmap* s) { EXPECT_TRUE(d.Assign(s)); }); }},
      {"AssignImage", [&](TIEBitmap& b) { copied(b, [](TIEBitmap& d, TIEBitmap* s) { EXPECT_TRUE(d.AssignImage(s)); }); }},
      {"to ie8g", [](TIEBitmap& b) { ASSERT_TRUE(b.ConvertToPixelFormat(ie8g)); }},
      {"to ie1g", [](TIEBitmap& b) { ASSERT_TRUE(b.ConvertToPixelFormat(ie1g)); }},
  };
  for (const auto& [name, change] : cases) {
    auto b = NewImage(Storage::GUIBitmap, 4, 3, ie24RGB);
    Counter counter;
    platform::TBitmap* bmp = b->GetTBitmap();
    ASSERT_NE(bmp, nullptr);
    platform::TCanvas* canvas = b->GetCanvas();
    bmp->OnChange = platform::TNotifyEvent(&counter, &Counter::Changed);
    change(*b);
    EXPECT_EQ(b->Location(), ieTBitmap) << name;
    EXPECT_EQ(b->GetTBitmap(), bmp) << name;
    EXPECT_EQ(b->GetCanvas(), canvas) << name;
    // A new object at the old address would have no handler.
    EXPECT_TRUE(b->GetTBitmap()->OnChange.Assigned()) << name;
    EXPECT_EQ(bmp->Width(), b->Width()) << name;
    EXPECT_EQ(b->ScanLine(1), bmp->ScanLine(1)) << name;
  }
}

// A refused allocation leaves the image empty, also when it keeps its GUI bitmap.
TEST(BitmapStorage, RefusedAllocationEmptiesAKeptGUIBitmap) {
  auto b = NewImage(Storage::GUIBitmap, 4, 3, ie24RGB);
  platform::TBitmap* bmp = b->GetTBitmap();
  EXPECT_FALSE(b->Allocate(4, 3, ie32f));
  EXPECT_TRUE(b->IsEmpty());
  EXPECT_EQ(b->GetTBitmap(), bmp);
  IESetAllocationLimit(0);
  EXPECT_FALSE(b->Allocate(INT32_MAX, INT32_MAX, ie24RGB));
  IESetAllocationLimit(-1);
  EXPECT_TRUE(b->IsEmpty());
}

TEST(BitmapStorage, WrappedBitmapStaysTheCallers) {
  platform::TBitmap bmp;
  bmp.SetPixelFormat(platform::TPixelFormat::pf24bit);
  bmp.SetSize(6, 4);
  {
    TIEBitmap b;
    b.WrapTBitmap(&bmp, false);
    EXPECT_EQ(b.PixelFormat(), ie24RGB);
    EXPECT_EQ(b.Location(), ieTBitmap);
    EXPECT_EQ(b.Width(), 6);
    b.SetPixel24(5, 3, IECreateRGB(1, 2, 3));
    EXPECT_EQ(bmp.ScanLine(3)[15], 3);  // blue first
    EXPECT_EQ(bmp.ScanLine(3)[17], 1);
    // The bitmap changed size behind the image's back: the fields follow.
    bmp.SetSize(8, 4);
    EXPECT_EQ(b.Width(), 8);
    EXPECT_EQ(b.GetPixel24(5, 3), IECreateRGB(1, 2, 3));
  }
  EXPECT_EQ(bmp.Width(), 8);  // freeing the image left the bitmap alive
  EXPECT_EQ(bmp.ScanLine(3)[17], 1);
}

// A view that leaves its GUI bitmap moves its still empty image to memory and frees that
// bitmap. The image lets go of it: a move back makes a bitmap of its own instead of resizing
// the caller's, and its memory blocks are its own to free (each allocation once lost the one
// before it, which LeakSanitizer reports in scripts/test-sanitize.sh).
TEST(BitmapStorage, EmptyWrapperMovedAwayLetsGoOfTheCallersBitmap) {
  platform::TBitmap bmp;
  TIEBitmap b;
  b.WrapTBitmap(&bmp, false);
  ASSERT_TRUE(b.SetLocation(ieMemory));
  ASSERT_TRUE(b.SetLocation(ieTBitmap));
  ASSERT_TRUE(b.Allocate(5, 3, ie24RGB));
  EXPECT_EQ(bmp.Width(), 0);
  EXPECT_NE(b.GetTBitmap(), &bmp);

  TIEBitmap m;
  m.WrapTBitmap(&bmp, false);
  ASSERT_TRUE(m.SetLocation(ieMemory));
  for (int32_t w : {24, 30}) {
    ASSERT_TRUE(m.Allocate(w, 16, ie24RGB));
    EXPECT_EQ(m.Location(), ieMemory);
    m.SetPixel24(w - 1, 15, IECreateRGB(7, 8, 9));
    EXPECT_EQ(m.GetPixel24(w - 1, 15), IECreateRGB(7, 8, 9));
  }
  EXPECT_EQ(bmp.Width(), 0);
}

// A refused size leaves the wrapper showing the caller's bitmap: the same size asked again is
// refused again, not taken for the size the image already has.
TEST(BitmapStorage, RefusedSizeIntoAWrappedBitmapIsRefusedAgain) {
  for (auto [w, h] : {std::pair{0, 0}, {4, 0}, {-3, 5}}) {
    platform::TBitmap bmp;
    bmp.SetPixelFormat(platform::TPixelFormat::pf24bit);
    bmp.SetSize(9, 7);
    TIEBitmap b;
    b.WrapTBitmap(&bmp, false);
    EXPECT_FALSE(b.Allocate(w, h, ie1g)) << w << " x " << h;
    EXPECT_FALSE(b.Allocate(w, h, ie1g)) << w << " x " << h;
    EXPECT_EQ(b.Width(), 9);
    EXPECT_EQ(b.Height(), 7);
    EXPECT_EQ(bmp.Width(), 9);
  }
}

TEST(BitmapStorage, LocationRoundTripThroughAGUIBitmap) {
  TempFolder tmp;
  for (TIEPixelFormat pf : {ie1g, ie8p, ie8g, ie24RGB, ie32RGB}) {
    auto b = NewImage(Storage::File, 9, 5, pf);
    FillPattern(*b);
    if (pf == ie8p) b->SetPaletteColor(4, IECreateRGB(4, 5, 6));
    ASSERT_TRUE(b->SetLocation(ieTBitmap)) << IEPixelFormatName(pf);
    EXPECT_EQ(b->PixelFormat(), pf);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 9; ++x) ASSERT_EQ(GetBytes(*b, x, y), Pattern(pf, x, y)) << IEPixelFormatName(pf);
    ASSERT_TRUE(b->SetLocation(ieFile));
    EXPECT_EQ(b->Location(), ieFile);
    EXPECT_EQ(GetBytes(*b, 8, 4), Pattern(pf, 8, 4));
    if (pf == ie8p) {
      EXPECT_EQ(b->GetPaletteColor(4), IECreateRGB(4, 5, 6));
    }
  }
}

TEST(BitmapStorage, WrappedBitmapIsResizedInPlace) {
  platform::TBitmap bmp;
  bmp.SetPixelFormat(platform::TPixelFormat::pf24bit);
  bmp.SetSize(4, 4);
  TIEBitmap b;
  b.WrapTBitmap(&bmp, false);
  FillPattern(b);
  ASSERT_TRUE(b.ResizeCanvas(8, 6, 0x0000FF, 255, 1, 2));
  EXPECT_EQ(bmp.Width(), 8);  // the caller's bitmap, not a new one
  EXPECT_EQ(bmp.Height(), 6);
  EXPECT_EQ(b.ScanLine(0), bmp.ScanLine(0));
  EXPECT_EQ(GetBytes(b, 2, 2), Pattern(ie24RGB, 0, 0));
  EXPECT_EQ(GetBytes(b, 5, 5), Pattern(ie24RGB, 3, 3));
  EXPECT_EQ(GetBytes(b, 0, 0), (std::vector<uint8_t>{0, 0, 255}));
  ASSERT_TRUE(b.SetWidth(3));
  EXPECT_EQ(bmp.Width(), 3);
  EXPECT_EQ(GetBytes(b, 2, 2), Pattern(ie24RGB, 0, 0));
}

TEST(BitmapStorage, WrappedBitmapsOfUnaddressableDepthsBecome24Bit) {
  for (platform::TPixelFormat pf : {platform::TPixelFormat::pf4bit, platform::TPixelFormat::pf16bit}) {
    platform::TBitmap bmp;
    bmp.SetPixelFormat(pf);
    bmp.SetSize(10, 2);
    TIEBitmap b;
    b.WrapTBitmap(&bmp, false);
    // Rows of 4 or 16 bits would be overrun as 24-bit rows: the bitmap was converted.
    EXPECT_EQ(b.PixelFormat(), ie24RGB);
    EXPECT_EQ(bmp.PixelFormat(), platform::TPixelFormat::pf24bit);
    EXPECT_EQ(b.RowLen(), 32);
    b.SetPixel24(9, 1, IECreateRGB(1, 2, 3));
    EXPECT_EQ(bmp.ScanLine(1)[27], 3);
  }
  platform::TBitmap device;  // a new bitmap is device format: 32-bit rows
  device.SetSize(3, 3);
  TIEBitmap d;
  d.WrapTBitmap(&device, false);
  EXPECT_EQ(d.PixelFormat(), ie32RGB);
  EXPECT_EQ(d.RowLen(), 12);
}

TEST(BitmapStorage, UnusableTempFolderFallsBackToMemory) {
  const std::string old = IETempDirectory;
  IETempDirectory = "/nonexistent-ravelt-folder/";
  try {
    TIETemporaryFileStream s("IMG", IETempDirectory);
    ADD_FAILURE() << "created a file in a missing folder";
  } catch (const platform::EInOutError& e) {
    EXPECT_EQ(e.Message(), "Unable to create /nonexistent-ravelt-folder/IMG-XXXXXXXX.tmp");
  }
  auto b = NewImage(Storage::File);
  const bool ok = b->Allocate(10, 10, ie24RGB);
  IETempDirectory = old;
  EXPECT_TRUE(ok);
  EXPECT_EQ(b->Location(), ieMemory);
}
