// The I/O and processing components attached to a display control: they work on the
// control's image, follow it when it changes, push resolution into it, record undo steps for
// it, and reach it from I/O threads through its private messages.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "common/test_paths.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "imaging/io/ie_io.h"
#include "imaging/processing/ie_proc.h"
#include "platform/rtl/sysutils.h"
#include "platform/system/thread.h"
#include "view_fixture.h"

using namespace imaging;
using viewtest::ViewTest;

TEST_F(ViewTest, LoadsGoIntoTheViewsImageAndPushTheResolution) {
  TVoradIrView* v = MakeView();
  TVoradIrIO io(nullptr);
  io.SetAttachedVoradIr(v);
  EXPECT_EQ(io.IEBitmap(), v->GetIEBitmap());
  int changes = 0;
  v->OnImageChange = [&](platform::TObject*) { ++changes; };
  io.LoadFromFile(testing_support::FixturePath("imaging/view/dpi_150x72.png"));
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(v->GetIEBitmap()->Width(), 8);
  EXPECT_EQ(v->BitmapWidth, 8);  // the view updated
  EXPECT_EQ(v->GetIEBitmap()->GetPixel24(3, 3).b, 0xCC);
  EXPECT_EQ(v->DpiX(), 150);
  EXPECT_EQ(v->DpiY(), 72);
  EXPECT_GE(changes, 1);
  // The view hands out another image: the component follows and takes its resolution.
  v->SetDPI(96, 96);
  v->SetLegacyBitmap(false);
  EXPECT_EQ(io.IEBitmap(), v->GetIEBitmap());
  EXPECT_EQ(io.Params().DpiX, 96);
}

TEST_F(ViewTest, ComponentsForgetADestroyedView) {
  TVoradIrView* v = MakeView();
  LoadPattern(v, 6, 6);
  TVoradIrIO io(nullptr);
  TVoradIrProc proc(nullptr);
  io.SetAttachedVoradIr(v);
  proc.SetAttachedVoradIr(v);
  EXPECT_EQ(v->BitmapChangeEventCount(), 2);
  delete Form;  // frees the view
  Form = nullptr;
  EXPECT_EQ(io.AttachedVoradIr(), nullptr);
  EXPECT_EQ(proc.AttachedVoradIr(), nullptr);
  ASSERT_NE(io.IEBitmap(), nullptr);
  EXPECT_TRUE(io.IEBitmap()->IsEmpty());
  EXPECT_TRUE(proc.AttachedIEBitmap()->IsEmpty());
}

TEST_F(ViewTest, ProcessingEditsTheViewsImageWithUndo) {
  TVoradIrView* v = MakeView();
  LoadPattern(v, 10, 8);
  std::vector<int> undoKinds;
  v->SetOnSaveUndo([&](platform::TObject*, TIEUndoSource s) { undoKinds.push_back(int(s)); });
  TVoradIrProc* proc = v->GetProc();
  EXPECT_TRUE(proc->AutoUndo);
  const TRGB before = v->GetIEBitmap()->GetPixel24(5, 5);
  proc->ConvertToGray();
  const TRGB gray = v->GetIEBitmap()->GetPixel24(5, 5);
  EXPECT_EQ(gray.r, gray.g);
  EXPECT_EQ(gray.g, gray.b);
  EXPECT_EQ(undoKinds, std::vector<int>{ieuImage});
  EXPECT_EQ(proc->GetUndoCaption(0), "ConvertToGray");
  proc->Undo();
  EXPECT_EQ(v->GetIEBitmap()->GetPixel24(5, 5), before);
  // No selection: the operation covers the whole image.
  int32_t x1, y1, x2, y2, count;
  const platform::TPoint* poly;
  TIEMask* mask;
  EXPECT_FALSE(proc->GetWorkArea(x1, y1, x2, y2, poly, count, mask));
  EXPECT_EQ(mask, v->SelectionMask());
  EXPECT_EQ(x2, 10);
  EXPECT_EQ(y2, 8);
}

// The selection's box is public: boxes at the ends of the range give a work area held to the
// image, and an operation inside them changes selected pixels only.
TEST_F(ViewTest, WorkAreaOfAnExtremeSelectionBoxIsHeldToTheImage) {
  struct Case {
    int32_t x1, y1, x2, y2;  // the box as a caller set it
    int32_t ax1, ay1, ax2, ay2;  // the work area
  };
  const Case cases[] = {
      {2, 1, INT32_MAX, INT32_MAX, 2, 1, 10, 8},
      {INT32_MIN, INT32_MIN, 3, 2, 0, 0, 4, 3},
      {INT32_MIN, INT32_MIN + 1, INT32_MAX, INT32_MAX - 1, 0, 0, 10, 8},
      {20, 30, INT32_MAX, 40, 10, 8, 10, 8},
      {6, 5, 2, 1, 6, 5, 6, 5},
  };
  TVoradIrView* v = MakeView();
  v->SelectionBase = iesbBitmap;
  TVoradIrProc* proc = v->GetProc();
  proc->AutoUndo = false;
  for (const Case& c : cases) {
    LoadPattern(v, 10, 8);
    v->SelectRect(1, 1, 7, 6, 0);
    TIEMask* sel = v->SelectionMask();
    ASSERT_TRUE(v->Selected());
    std::vector<TRGB> before;
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 10; ++x) before.push_back(v->GetIEBitmap()->GetPixel24(x, y));
    sel->x1 = c.x1;
    sel->y1 = c.y1;
    sel->x2 = c.x2;
    sel->y2 = c.y2;
    int32_t x1, y1, x2, y2, count;
    const platform::TPoint* poly;
    TIEMask* mask;
    EXPECT_TRUE(proc->GetWorkArea(x1, y1, x2, y2, poly, count, mask));
    EXPECT_EQ((std::vector<int32_t>{x1, y1, x2, y2}), (std::vector<int32_t>{c.ax1, c.ay1, c.ax2, c.ay2}))
        << c.x1 << " " << c.y1 << " " << c.x2 << " " << c.y2;
    proc->Fill(TRGB{1, 2, 3});
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 10; ++x)
        if (!sel->IsPixelSet(x, y)) {
          EXPECT_EQ(v->GetIEBitmap()->GetPixel24(x, y), before[size_t(y * 10 + x)]);
        }
  }
}

// An image undo entry goes back into the layer that was current when it was saved, whatever
// layer is current now; when fewer layers remain, into the last one.
TEST_F(ViewTest, ImageUndoGoesIntoItsSavedLayer) {
  const TRGB red{0, 0, 255}, blue{255, 0, 0}, green{0, 255, 0};
  auto fill = [](TIEBitmap* b, const TRGB& c) {
    for (int32_t y = 0; y < b->Height(); ++y)
      for (int32_t x = 0; x < b->Width(); ++x) b->SetPixel24(x, y, c);
  };
  for (bool removeLayers : {false, true}) {
    TVoradIrView* v = MakeView();
    LoadPattern(v, 6, 4);
    ASSERT_EQ(v->AddLayer(), 1);
    ASSERT_EQ(v->AddLayer(), 2);
    ASSERT_EQ(v->LayersCount(), 3);
    v->SetLayersCurrent(2);
    TVoradIrProc* proc = v->GetProc();
    fill(v->LayerBitmap(2), red);
    proc->SaveUndo(ieuImage);
    fill(v->LayerBitmap(2), blue);
    fill(v->LayerBitmap(0), green);
    if (removeLayers) {
      v->RemoveLayer(2);
      v->RemoveLayer(1);
      ASSERT_EQ(v->LayersCount(), 1);
    } else {
      v->SetLayersCurrent(0);
    }
    proc->Undo();
    if (removeLayers) {
      EXPECT_EQ(v->LayerBitmap(0)->GetPixel24(5, 3), red);
    } else {
      EXPECT_EQ(v->LayerBitmap(2)->GetPixel24(5, 3), red);
      EXPECT_EQ(v->LayerBitmap(0)->GetPixel24(5, 3), green);
    }
    delete Form;
    Form = nullptr;
  }
}

// An asynchronous load runs on an I/O thread; its progress, its end, the view's update and
// its image-change event come to the control as posted messages and run on the GUI thread.
TEST_F(ViewTest, AsynchronousLoadReportsOnTheGUIThread) {
  TVoradIrView* v = MakeView();
  const std::thread::id gui = std::this_thread::get_id();
  std::vector<int32_t> percents;
  bool finished = false;
  bool offThread = false;
  v->SetOnProgress([&](platform::TObject* s, int32_t p) {
    EXPECT_EQ(s, v);
    offThread |= std::this_thread::get_id() != gui;
    percents.push_back(p);
  });
  v->SetOnFinishWork([&](platform::TObject* s) {
    EXPECT_EQ(s, v);
    offThread |= std::this_thread::get_id() != gui;
    finished = true;
  });
  int32_t changes = 0;
  v->OnImageChange = [&](platform::TObject*) {
    offThread |= std::this_thread::get_id() != gui;
    ++changes;
  };
  TVoradIrIO* io = v->GetIO();
  io->AsyncMode = true;
  io->LoadFromFile(testing_support::FixturePath("imaging/view/gradient_1000x10.png"));
  for (int i = 0; i < 10000 && !finished; ++i) {
    platform::CheckSynchronize(1);
    platform::Application->ProcessMessages();
  }
  io->WaitThreads();
  platform::Application->ProcessMessages();
  ASSERT_TRUE(finished);
  EXPECT_FALSE(offThread);
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  EXPECT_EQ(v->BitmapWidth, 1000);  // the posted update ran
  EXPECT_GE(changes, 1);
  EXPECT_EQ(v->GetIEBitmap()->Width(), 1000);
}


namespace {
// A BMP in memory whose reads, once the reader has had its first block, wait for the reading
// component to be told to stop (a few seconds at most): the load is under way, in its rows,
// for as long as the test needs.
class TGatedBMP : public platform::TMemoryStream {
public:
  std::atomic<TVoradIrIO*> IO{nullptr};
  std::atomic<bool> AtGate{false};
  std::atomic<bool> Stopped{false};
  int64_t Read(void* Buffer, int64_t Count) override {
    if (Position() > 0 && !AtGate.exchange(true)) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (std::chrono::steady_clock::now() < until)
        if (TVoradIrIO* io = IO.load(); io && io->Aborting) {
          Stopped = true;
          break;
        }
        else
          std::this_thread::yield();
    }
    return platform::TMemoryStream::Read(Buffer, Count);
  }
};
}  // namespace

// Closing a window while its view or vector control loads a picture on its own I/O component's
// thread stops that load before anything of the control goes: its end's handlers (a navigator's
// listener that raises) run with no load under way. The load went on while the destructor ran
// them, and the thread then reached the half-freed control (a crash in the I/O thread).
TEST_F(ViewTest, ClosingAWindowStopsItsControlsLoadFirst) {
  TGatedBMP bmp;
  {
    TVoradIrIO w(nullptr);
    EXPECT_TRUE(w.IEBitmap()->Allocate(600, 400, ie24RGB));
    w.IEBitmap()->Fill(double(0x336699));
    w.SaveToStreamBMP(bmp);
  }
  for (const bool vector : {false, true}) {
    SCOPED_TRACE(vector ? "vector control" : "view");
    bmp.AtGate = false;
    bmp.Stopped = false;
    bmp.SetPosition(0);
    Form = new platform::TForm(nullptr);
    // The form frees its controls newest first: the control goes before its navigator.
    auto* nav = new TVoradIrView(Form);
    nav->SetBounds(110, 0, 60, 60);
    nav->SetParent(Form);
    nav->HandleNeeded();
    TVoradIrView* v = vector ? new TVoradIrVect(Form) : new TVoradIrView(Form);
    v->SetBounds(0, 0, 104, 104);
    v->SetParent(Form);
    v->HandleNeeded();
    v->SetNavigator(nav, 0);
    bool told = false, loading = false;
    nav->AddBitmapChangeEvent([&](platform::TObject*, bool Destroying) {
      if (Destroying || !bmp.AtGate) return;
      told = true;
      loading |= !bmp.Stopped;
      throw platform::Exception("raised as the navigator is let go");
    });
    TVoradIrIO* io = v->GetIO();
    io->AsyncMode = true;
    bmp.IO = io;
    io->LoadFromStreamFormat(bmp, ioBMP);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!bmp.AtGate && std::chrono::steady_clock::now() < until) platform::CheckSynchronize(1);
    ASSERT_TRUE(bmp.AtGate);
    delete Form;
    Form = nullptr;
    bmp.IO = nullptr;
    EXPECT_TRUE(bmp.Stopped) << "the load was told to stop";
    EXPECT_TRUE(told);
    EXPECT_FALSE(loading) << "no load under way while the control ends";
  }
}
