/*
 * Checks what TVoradIrIO does around a codec call: the events it fires, the Aborting flag, the
 * parameters it fills in afterwards, and how loads run in threads of their own. Many tests put a
 * fake reader in the TGA row through RowCodecGuard and then load a real TGA fixture, so the normal
 * file path leads to the fake. The gated tests share one Gate through GGate, which must be set
 * before the load starts and must outlive the reader. The last tests cover turning a mask into an
 * alpha channel and attaching the component's own image.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/test_paths.h"
#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_mask.h"
#include "imaging/io/ie_io.h"
#include "platform/rtl/sysutils.h"
#include "platform/system/thread.h"
#include "tests/imaging/io/io_fake_codecs.h"

namespace {

using namespace imaging;
using io_test::EventLog;
using io_test::RowCodecGuard;
using testing_support::FixturePath;

TEST(IOFrame, MissingFileRaisesAfterFinishWork) {
  testing_support::TempDir dir;
  for (const char* name : {"missing.png", "missing.tga", "missing.jpg"}) {
    TVoradIrIO io(nullptr);
    EventLog log;
    log.Attach(io);
    EXPECT_THROW(io.LoadFromFile(dir.File(name)), platform::EFOpenError) << name;
    // The exception does not cut the usual ending short: by the time it reaches the caller, the
    // flag is set, OnFinishWork has fired once and 100 percent was reported.
    EXPECT_TRUE(io.Aborting) << name;
    EXPECT_EQ(log.Finished, 1) << name;
    EXPECT_TRUE(log.Saw100()) << name;
  }
  // BMP opens its file before the frame: the open failure comes before any event.
  TVoradIrIO io(nullptr);
  EventLog log;
  log.Attach(io);
  EXPECT_THROW(io.LoadFromFile(dir.File("missing.bmp")), platform::EFOpenError);
  EXPECT_EQ(log.Finished, 0);
}

// Leaves known values behind, so that whatever else the test sees was added by the frame: DpiX 0
// is there to be replaced, DpiY 150 to be kept, and the one progress call reports 50.
void FillReader(platform::TStream&, TIEBitmap& Bitmap, TIOParamsVals& Params, bool, TIEProgressRec& Progress) {
  EXPECT_TRUE(Bitmap.Allocate(4, 3, ie24RGB));
  Params.Width = 4;
  Params.DpiX = 0;
  Params.DpiY = 150;
  Progress.fOnProgress(Progress.Sender, 50);
}

TEST(IOFrame, LoadRunsThePostProcessing) {
  RowCodecGuard fake(ioTGA, FillReader, nullptr);
  TVoradIrIO io(nullptr);
  EventLog log;
  log.Attach(io);
  std::string file = FixturePath("imaging/detect/sample.tga");
  io.LoadFromFile(file);
  EXPECT_FALSE(io.Aborting);
  EXPECT_EQ(io.IEBitmap()->Width(), 4);
  EXPECT_EQ(io.Params().DpiX, 300);  // below 2: the library default
  EXPECT_EQ(io.Params().DpiY, 150);
  EXPECT_EQ(io.Params().FileName, file);
  EXPECT_EQ(io.Params().FileType, ioTGA);
  EXPECT_EQ(log.Finished, 1);
  // The 50 comes from the fake and the 100 from the frame. Comparing the whole list also rules out
  // a second 100.
  EXPECT_EQ(log.Progress, (std::vector<int32_t>{50, 100}));
}

TEST(IOFrame, FailingCodecReportsAbort) {
  // A PSD header whose sections are cut off.
  testing_support::TempDir dir;
  const std::string cut = dir.File("cut.psd");
  {
    std::ifstream in(FixturePath("imaging/detect/sample.psd"), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The fixed PSD header takes 26 bytes, so 30 keep it and the length field after it. The
    // temporary stream closes at the end of this statement, which puts the bytes on disk before
    // the load.
    std::ofstream(cut, std::ios::binary).write(bytes.data(), 30);
  }
  TVoradIrIO io(nullptr);
  EventLog log;
  log.Attach(io);
  // Unlike a file that cannot be opened, a failing codec raises nothing here; the caller learns of
  // it from Aborting.
  io.LoadFromFile(cut);
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(log.Finished, 1);
  // Post-processing still happens after a failed read.
  EXPECT_EQ(io.Params().FileType, ioPSD);
}

// A reader that waits until the test lets it go, so the test can see the call return first.
struct Gate {
  // M guards Open. Done and ReaderThread are atomic because the tests read them without taking the
  // lock.
  std::mutex M;
  std::condition_variable C;
  bool Open = false;
  std::atomic<bool> Done{false};
  std::atomic<platform::TThreadID> ReaderThread{0};
};
// The reader's signature has no room for a context, so it finds the current test's Gate here.
Gate* GGate = nullptr;

// Done is set last, so once it is true the bitmap already has its 2 x 2 size. The wait tests Open
// first, so a gate opened beforehand does not block.
void GatedReader(platform::TStream&, TIEBitmap& Bitmap, TIOParamsVals&, bool, TIEProgressRec&) {
  GGate->ReaderThread = platform::CurrentThreadID();
  std::unique_lock<std::mutex> l(GGate->M);
  GGate->C.wait(l, [] { return GGate->Open; });
  EXPECT_TRUE(Bitmap.Allocate(2, 2, ie24RGB));
  GGate->Done = true;
}

TEST(IOThreads, AsyncLoadReturnsAtOnceAndWaitThreadsWaits) {
  Gate gate;
  GGate = &gate;
  // Declared after the gate and before the component, so destruction runs the other way: the
  // component goes first, then the row gets its own reader back, then the gate goes.
  RowCodecGuard fake(ioTGA, GatedReader, nullptr);
  TIEBitmap bmp;
  std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(&bmp));
  io->AsyncMode = true;
  EventLog log;
  log.Attach(*io);
  io->LoadFromFile(FixturePath("imaging/detect/sample.tga"));
  EXPECT_FALSE(gate.Done);  // the reader is held: the call did not wait for it
  EXPECT_EQ(io->ThreadCount(), 1);
  EXPECT_FALSE(io->IsInsideAsyncThreads());
  {
    // Open changes under the lock; otherwise a reader that had just tested it and was about to
    // sleep could miss the notification.
    std::lock_guard<std::mutex> l(gate.M);
    gate.Open = true;
  }
  gate.C.notify_all();
  io->WaitThreads();
  EXPECT_TRUE(gate.Done);
  EXPECT_EQ(io->ThreadCount(), 0);
  EXPECT_NE(gate.ReaderThread.load(), platform::CurrentThreadID());
  EXPECT_EQ(bmp.Width(), 2);
  EXPECT_EQ(log.Finished, 1);
  EXPECT_FALSE(io->Aborting);
}

TEST(IOThreads, OwnBitmapStaysSynchronous) {
  Gate gate;
  // Opened in advance: the load runs in this very thread, and a closed gate would block it for
  // good.
  gate.Open = true;
  GGate = &gate;
  RowCodecGuard fake(ioTGA, GatedReader, nullptr);
  TVoradIrIO io(nullptr);
  io.AsyncMode = true;
  io.LoadFromFile(FixturePath("imaging/detect/sample.tga"));
  EXPECT_TRUE(gate.Done);
  EXPECT_EQ(gate.ReaderThread.load(), platform::CurrentThreadID());
}

void ThrowingReader(platform::TStream&, TIEBitmap&, TIOParamsVals&, bool, TIEProgressRec&) {
  throw std::runtime_error("decoder exploded");
}

TEST(IOThreads, ExceptionInThreadBecomesAborting) {
  RowCodecGuard fake(ioTGA, ThrowingReader, nullptr);
  TIEBitmap bmp;
  std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(&bmp));
  io->AsyncMode = true;
  EventLog log;
  log.Attach(*io);
  // The throw happens in the worker, so this call returns normally and the failure shows only in
  // Aborting after the wait.
  io->LoadFromFile(FixturePath("imaging/detect/sample.tga"));
  io->WaitThreads();
  EXPECT_TRUE(io->Aborting);
  EXPECT_EQ(io->ThreadCount(), 0);
  EXPECT_EQ(log.Finished, 1);  // the frame fired it before the exception left
}

std::atomic<bool> GSynchronised{false};

// Synchronize holds the worker until the main thread has run the method, so a main thread that
// merely blocked on the worker would never get free.
void SynchronisingReader(platform::TStream&, TIEBitmap&, TIOParamsVals&, bool, TIEProgressRec&) {
  platform::TThread::Synchronize(nullptr, platform::TThreadMethod([] { GSynchronised = true; }));
}

TEST(IOThreads, DestroyWhileThreadWaitsForMainThreadDoesNotDeadlock) {
  platform::InitMainThread();
  GSynchronised = false;
  RowCodecGuard fake(ioTGA, SynchronisingReader, nullptr);
  TIEBitmap bmp;
  // A raw pointer, so that the test decides when destruction happens and can check the flag after
  // it.
  auto* io = TVoradIrIO::CreateFromBitmap(&bmp);
  io->AsyncMode = true;
  io->LoadFromFile(FixturePath("imaging/detect/sample.tga"));
  delete io;  // waits for the thread, running its synchronise call meanwhile
  EXPECT_TRUE(GSynchronised);
}

// Both work on the one bitmap and Params: the second starts when the first has finished.
TEST(IOThreads, TwoOperationsBothFinishBeforeWaitReturns) {
  Gate gate;
  GGate = &gate;
  RowCodecGuard fake(ioTGA, GatedReader, nullptr);
  TIEBitmap bmp;
  std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(&bmp));
  io->AsyncMode = true;
  std::vector<std::pair<std::string, int32_t>> finished;  // file name and width at each end
  io->OnFinishWork = platform::TNotifyEvent(
      [&](platform::TObject*) { finished.emplace_back(io->Params().FileName, bmp.Width()); });
  const std::string tga = FixturePath("imaging/detect/sample.tga");
  const std::string png = FixturePath("imaging/detect/sample.png");
  io->LoadFromFile(tga);  // held at the gate
  io->LoadFromFile(png);
  // The PNG load counts as a thread although it is still waiting for its turn.
  EXPECT_EQ(io->ThreadCount(), 2);
  {
    std::lock_guard<std::mutex> l(gate.M);
    gate.Open = true;
  }
  gate.C.notify_all();
  io->WaitThreads();
  EXPECT_EQ(io->ThreadCount(), 0);
  EXPECT_FALSE(io->Aborting);
  using Finish = std::pair<std::string, int32_t>;
  // Had the second load touched the shared state early, the first entry would show the PNG's name
  // or width instead of the TGA's name and the fake's 2.
  EXPECT_EQ(finished, (std::vector<Finish>{{tga, 2}, {png, 8}}));
  EXPECT_EQ(bmp.Width(), 8);
  EXPECT_EQ(bmp.Height(), 6);
  EXPECT_EQ(io->Params().FileName, png);
}

TEST(IOThreads, ComponentsDoNotWaitForEachOther) {
  Gate gate;
  GGate = &gate;
  RowCodecGuard fake(ioTGA, GatedReader, nullptr);
  TIEBitmap held, free;
  std::unique_ptr<TVoradIrIO> first(TVoradIrIO::CreateFromBitmap(&held));
  std::unique_ptr<TVoradIrIO> second(TVoradIrIO::CreateFromBitmap(&free));
  first->AsyncMode = second->AsyncMode = true;
  first->LoadFromFile(FixturePath("imaging/detect/sample.tga"));
  second->LoadFromFile(FixturePath("imaging/detect/sample.png"));
  // Would hang if the components shared one queue, because the gate opens only further down.
  second->WaitThreads();  // while the first is still held
  EXPECT_FALSE(gate.Done);
  EXPECT_FALSE(second->Aborting);
  EXPECT_EQ(free.Width(), 8);
  {
    std::lock_guard<std::mutex> l(gate.M);
    gate.Open = true;
  }
  gate.C.notify_all();
  first->WaitThreads();
  EXPECT_EQ(held.Width(), 2);
}

}  // namespace


namespace {

TEST(IOFrame, TransparencyMaskBecomesTheAlphaChannel) {
  for (int32_t bpp : {1, 8}) {
    TIEBitmap b(3, 2, ie24RGB);
    auto* mask = new TIEMask();
    mask->AllocateBits(3, 2, bpp);
    // A set 1-bit pixel must widen to full opacity, 255, while an 8-bit value such as 77 passes
    // through unchanged.
    mask->SetPixel(1, 0, bpp == 1 ? 1 : 77);
    TIEMask* m = mask;
    IEAdoptTransparencyMask(b, m);
    // The call takes the mask over and clears the caller's pointer, so the test does not delete
    // it.
    EXPECT_EQ(m, nullptr);
    ASSERT_TRUE(b.HasAlphaChannel());
    auto* row0 = static_cast<uint8_t*>(b.GetAlphaChannel()->ScanLine(0));
    EXPECT_EQ(row0[0], 0) << bpp;
    EXPECT_EQ(row0[1], bpp == 1 ? 255 : 77) << bpp;
    EXPECT_EQ(static_cast<uint8_t*>(b.GetAlphaChannel()->ScanLine(1))[1], 0) << bpp;
  }
}

}  // namespace

// The component's own image attached to it stays its own, at once or from a progress handler
// during a load: the component neither frees it under the caller nor keeps a freed pointer.
TEST(IOFrame, ItsOwnImageAttachedStaysItsOwn) {
  const std::string file = testing_support::FixturePath("imaging/detect/sample.png");
  for (const bool duringLoad : {false, true}) {
    SCOPED_TRACE(duringLoad ? "from a progress handler" : "before the load");
    TVoradIrIO io(nullptr);
    TIEBitmap* own = io.IEBitmap();
    if (duringLoad)
      io.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t) { io.SetAttachedIEBitmap(io.IEBitmap()); });
    else
      io.SetAttachedIEBitmap(own);
    // In the progress handler case nothing has been attached yet; the checks after the loads are
    // the ones that count there.
    EXPECT_EQ(io.IEBitmap(), own);
    io.LoadFromFile(file);
    // The second load works on whatever pointer the first one left, so a freed or replaced image
    // would show up here.
    io.LoadFromFile(file);
    EXPECT_FALSE(io.Aborting);
    EXPECT_EQ(io.IEBitmap(), own);
    EXPECT_EQ(io.IEBitmap()->Width(), 8);
  }
}
