// TVoradIrProc: construction, attachment, the format gate and the finish events.
#include <gtest/gtest.h>

#include "imaging/core/ie_mask.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "imaging/processing/ie_proc.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/picture.h"
#include "platform/gui/ext_controls.h"
#include "tests/imaging/ie_test_util.h"

namespace {

using namespace imaging;
using namespace imaging_test;

TEST(ProcComponent, DefaultsAndAutoUndoByOwner) {
  TVoradIrProc alone(nullptr);
  EXPECT_FALSE(alone.AutoUndo);
  EXPECT_EQ(alone.UndoLimit(), 1);
  EXPECT_TRUE(alone.AutoConvertFormat);
  EXPECT_EQ(alone.UndoLocation(), ieFile);
  EXPECT_EQ(alone.GetBackground(), TColor(0));
  EXPECT_EQ(alone.GetPreviewsParams(), (TPRPreviewsParams{prppShowResetButton, prppHardReset}));
  ASSERT_NE(alone.AttachedIEBitmap(), nullptr);
  platform::TComponent owner(nullptr);
  auto* owned = new TVoradIrProc(&owner);
  EXPECT_TRUE(owned->AutoUndo);
}

TEST(ProcComponent, OwnerlessOperationsSaveNoUndo) {
  auto img = NewImage(Storage::Memory, 4, 4, ie24RGB);
  TVoradIrProc proc(nullptr);
  proc.SetAttachedIEBitmap(img.get());
  proc.Fill(IECreateRGB(1, 2, 3));
  proc.ConvertToGray();
  proc.Clear();
  EXPECT_EQ(proc.UndoCount(), 0);
  EXPECT_EQ(proc.RedoCount(), 0);
  EXPECT_EQ(proc.AttachedIEBitmap(), img.get());
}

TEST(ProcComponent, DestroyedViewLeavesNoDanglingImage) {
  TVoradIrProc proc(nullptr);
  auto* view = new TVoradIrView(nullptr);
  EXPECT_TRUE(view->GetIEBitmap()->Allocate(5, 5, ie24RGB));
  proc.SetAttachedVoradIr(view);
  EXPECT_EQ(proc.AttachedIEBitmap(), view->GetIEBitmap());
  delete view;
  EXPECT_EQ(proc.AttachedVoradIr(), nullptr);
  // A new image of the component's own (the freed one was 5 x 5).
  ASSERT_NE(proc.AttachedIEBitmap(), nullptr);
  EXPECT_TRUE(proc.AttachedIEBitmap()->IsEmpty());
  // Operations keep working on the component's own (empty) image.
  proc.Fill(IECreateRGB(9, 9, 9));
  proc.ConvertToGray();
  EXPECT_TRUE(proc.AttachedIEBitmap()->IsEmpty());
}

TEST(ProcComponent, DetachingTheBitmapKeepsTheView) {
  TVoradIrProc proc(nullptr);
  TVoradIrView view(nullptr);
  proc.SetAttachedVoradIr(&view);
  proc.SetAttachedIEBitmap(nullptr);
  EXPECT_EQ(proc.AttachedVoradIr(), &view);
  view.SetBackground(0x123456);
  proc.SetBackground(0x654321);
  EXPECT_EQ(view.Background(), TColor(0x654321));
  EXPECT_EQ(proc.GetBackground(), TColor(0x654321));
  proc.SetAttachedVoradIr(nullptr);
  EXPECT_EQ(proc.GetBackground(), TColor(0));
}

// Detaching an image control that is not attached leaves the view attached: its picture stays
// whole, its changes are still followed (it freed the view's picture and stopped listening).
TEST(ProcComponent, DetachingAnImageControlKeepsTheViewAndItsPicture) {
  TVoradIrProc proc(nullptr);
  TVoradIrView view(nullptr);
  ASSERT_TRUE(view.GetIEBitmap()->Allocate(6, 4, ie24RGB));
  view.GetIEBitmap()->Fill(double(0x102030));
  proc.SetAttachedVoradIr(&view);
  proc.SetAttachedTImage(nullptr);
  EXPECT_EQ(proc.AttachedVoradIr(), &view);
  ASSERT_EQ(proc.AttachedIEBitmap(), view.GetIEBitmap());
  EXPECT_FALSE(view.GetIEBitmap()->IsEmpty());
  EXPECT_EQ(view.GetIEBitmap()->Width(), 6);
  EXPECT_EQ(view.GetIEBitmap()->GetPixel24(5, 3), IECreateRGB(0x30, 0x20, 0x10));
  // The view's image changes (a layer added and made current): the component follows it.
  ASSERT_GE(view.AddLayer(), 1);
  ASSERT_TRUE(view.GetIEBitmap()->Allocate(3, 2, ie24RGB));
  proc.Fill(IECreateRGB(1, 2, 3));
  EXPECT_EQ(proc.AttachedIEBitmap(), view.GetIEBitmap());
  EXPECT_EQ(view.GetIEBitmap()->GetPixel24(2, 1), IECreateRGB(1, 2, 3));
}

// The image control's picture is the working image while it is attached. Detached, or freed,
// its bitmap is never wrapped again: later operations find an empty image.
TEST(ProcComponent, AttachedImageControl) {
  const TRGB red{0, 0, 255};
  auto attach = [](TVoradIrProc& proc, platform::TImage* image) {
    platform::TBitmap pic;
    pic.SetPixelFormat(platform::TPixelFormat::pf24bit);
    pic.SetSize(8, 4);
    image->Picture()->SetBitmap(&pic);
    proc.SetAttachedTImage(image);
  };
  TVoradIrProc proc(nullptr);
  auto* image = new platform::TImage(nullptr);
  attach(proc, image);
  EXPECT_EQ(proc.AttachedTImage(), image);
  ASSERT_EQ(proc.AttachedIEBitmap()->Location(), ieTBitmap);
  proc.Fill(red);
  EXPECT_EQ(image->Picture()->Bitmap()->ScanLine(3)[2], 255);

  proc.SetAttachedTImage(nullptr);
  EXPECT_EQ(proc.AttachedTImage(), nullptr);
  proc.Fill(TRGB{});
  EXPECT_EQ(proc.AttachedIEBitmap()->Width(), 0);
  EXPECT_EQ(image->Picture()->Bitmap()->ScanLine(3)[2], 255);  // the control's picture is left alone
  delete image;
  proc.Fill(TRGB{});  // nothing reaches the freed control
  EXPECT_EQ(proc.AttachedIEBitmap()->Width(), 0);

  image = new platform::TImage(nullptr);
  attach(proc, image);
  delete image;  // removal
  EXPECT_EQ(proc.AttachedTImage(), nullptr);
  proc.Fill(red);
  EXPECT_EQ(proc.AttachedIEBitmap()->Width(), 0);
}

TEST(ProcComponent, FinishWorkReportsHundredThenFinish) {
  TVoradIrProc proc(nullptr);
  std::vector<std::string> events;
  proc.OnProgress = [&](platform::TObject* s, int32_t p) {
    EXPECT_EQ(s, &proc);
    events.push_back("progress " + std::to_string(p));
  };
  proc.OnFinishWork = [&](platform::TObject*) { events.push_back("finish"); };
  proc.DoFinishWork();
  EXPECT_EQ(events, (std::vector<std::string>{"progress 100", "finish"}));
}

TEST(ProcComponent, FormatGateConvertsByPreferenceOrFallsBack) {
  auto img = NewImage(Storage::Memory, 3, 3, ie8g);
  img->Fill(100);
  TVoradIrProc proc(nullptr);
  proc.SetAttachedIEBitmap(img.get());
  proc.ConvertToGray();  // ie24RGB only: ie8g's row prefers ie16g, ie32f, then ie24RGB
  EXPECT_EQ(img->PixelFormat(), ie24RGB);
  EXPECT_EQ(img->GetPixel24(1, 1), IECreateRGB(100, 100, 100));
  // An operation supporting only ie1g on ie24RGB: no row entry, the fallback scan picks ie1g.
  EXPECT_TRUE(proc.AcceptPixelFormat(TIEPixelFormatSet{ie1g}));
  EXPECT_EQ(img->PixelFormat(), ie1g);
}

TEST(ProcComponent, GateRefusesWithoutAutoConvertButUndoWasSaved) {
  platform::TComponent owner(nullptr);
  auto* proc = new TVoradIrProc(&owner);
  auto img = NewImage(Storage::Memory, 3, 3, ie8g);
  img->Fill(100);
  proc->SetAttachedIEBitmap(img.get());
  proc->AutoConvertFormat = false;
  proc->ConvertToGray();
  EXPECT_EQ(img->PixelFormat(), ie8g);
  EXPECT_EQ(proc->UndoCount(), 1);
  EXPECT_EQ(proc->GetUndoCaption(0), "ConvertToGray");
}

}  // namespace

namespace {

// A component whose work area comes from a given mask, as a view with a selection gives it.
class MaskedProc : public TVoradIrProc {
public:
  MaskedProc() : TVoradIrProc(nullptr) {}
  bool GetWorkArea(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, const platform::TPoint*& Polygon,
                   int32_t& PointCount, TIEMask*& Mask) override {
    TVoradIrProc::GetWorkArea(x1, y1, x2, y2, Polygon, PointCount, Mask);
    Mask = &Selection;
    x1 = Selection.x1;
    y1 = Selection.y1;
    x2 = Selection.x2 + 1;
    y2 = Selection.y2 + 1;
    return true;
  }
  TIEMask Selection;
};

TEST(ProcComponent, SelectionWorksOnACopyAndWritesBackOnlySelectedPixels) {
  auto img = NewImage(Storage::Memory, 40, 40, ie24RGB);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 40; ++x) img->SetPixel24(x, y, IECreateRGB(10, 20, 30));
  MaskedProc proc;
  proc.SetAttachedIEBitmap(img.get());
  proc.Selection.AllocateBits(40, 40, 1);
  for (int32_t y = 20; y <= 29; ++y)
    for (int32_t x = 10; x <= 19; ++x)
      if (x != 15) proc.Selection.SetPixel(x, y, 1);
  int32_t x1, y1, x2, y2;
  TIEBitmap* work = nullptr;
  TIEMask* mask = nullptr;
  ASSERT_TRUE(proc.BeginOperation(TIEPixelFormatSet(), x1, y1, x2, y2, "Fill", work, mask));
  EXPECT_NE(work, img.get());
  EXPECT_EQ(work->Width(), 10);
  EXPECT_EQ(work->Height(), 10);
  EXPECT_EQ(x1, 0);
  EXPECT_EQ(y2, 10);
  proc.EndOperation(work, mask);
  proc.Fill(IECreateRGB(200, 100, 0));
  EXPECT_EQ(img->GetPixel24(10, 20), IECreateRGB(200, 100, 0));
  EXPECT_EQ(img->GetPixel24(19, 29), IECreateRGB(200, 100, 0));
  EXPECT_EQ(img->GetPixel24(15, 25), IECreateRGB(10, 20, 30));  // not selected
  EXPECT_EQ(img->GetPixel24(9, 20), IECreateRGB(10, 20, 30));
  EXPECT_EQ(img->GetPixel24(20, 30), IECreateRGB(10, 20, 30));
}

}  // namespace
