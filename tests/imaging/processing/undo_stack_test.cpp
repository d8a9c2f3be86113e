// Undo and redo stacks of TVoradIrProc.
#include <gtest/gtest.h>

#include "imaging/processing/ie_proc.h"
#include "tests/imaging/ie_test_util.h"

namespace {

using namespace imaging;
using namespace imaging_test;

// The tests attach a bitmap to a TVoradIrProc, edit or save through it, and then read its undo and
// redo stacks by index, where 0 is the newest entry. Editing calls store the image before they
// change it, and the limit decides how many entries survive. Undo restores an entry without
// removing it, so emptying a stack takes a separate discard. Image bytes are copied out before and
// after an edit to prove a restore exact; this helper assumes three bytes a pixel and leaves out
// row padding.
std::vector<uint8_t> Pixels(TIEBitmap& b) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < b.Height(); ++y) {
    const uint8_t* p = static_cast<const uint8_t*>(b.ScanLine(y));
    out.insert(out.end(), p, p + b.Width() * 3);
  }
  return out;
}

struct UndoFixture : ::testing::Test {
  UndoFixture() : proc(new TVoradIrProc(&owner)), img(NewImage(Storage::Memory, 6, 5, ie24RGB)) {
    FillPattern(*img);
    proc->SetAttachedIEBitmap(img.get());
  }
  // Members are initialised in the order declared, so owner must stay ahead of proc, whose
  // constructor receives its address. The fixture never deletes proc itself.
  platform::TComponent owner{nullptr};
  TVoradIrProc* proc;
  std::unique_ptr<TIEBitmap> img;
};

TEST_F(UndoFixture, LimitThreeKeepsTheLastThreeCaptionsNewestFirst) {
  proc->SetUndoLimit(3);
  proc->Fill(IECreateRGB(1, 2, 3));
  proc->Resample(12, 10, rfTriangle);
  proc->ConvertToGray();
  proc->Flip(1);
  // Clear edits the image, not the stack, so it adds an entry of its own. Five edits under a limit
  // of three push out the oldest two, Fill and Resample.
  proc->Clear();
  ASSERT_EQ(proc->UndoCount(), 3);
  EXPECT_EQ(proc->GetUndoCaption(0), "Clear");
  EXPECT_EQ(proc->GetUndoCaption(1), "Flip");
  EXPECT_EQ(proc->GetUndoCaption(2), "ConvertToGray");
  // An index past the end or below zero gives an empty caption, and for the source ieuUnknown,
  // rather than an error.
  EXPECT_EQ(proc->GetUndoCaption(3), "");
  EXPECT_EQ(proc->GetUndoCaption(-1), "");
  EXPECT_EQ(proc->GetUndoSource(0), ieuImage);
  EXPECT_EQ(proc->GetUndoSource(3), ieuUnknown);
}

TEST_F(UndoFixture, DefaultLimitReplacesTheEntry) {
  proc->Fill(IECreateRGB(1, 2, 3));
  proc->ConvertToGray();
  // The default limit is a single entry, so the second edit pushes out the first.
  ASSERT_EQ(proc->UndoCount(), 1);
  EXPECT_EQ(proc->GetUndoCaption(0), "ConvertToGray");
}

TEST_F(UndoFixture, UndoThenRedoRestoresByteForByte) {
  TIEBitmap* alpha = img->GetAlphaChannel();
  // The alpha value is set before the Fill so that the stored entry includes it; restoring colours
  // alone would fail the check for 7 below.
  alpha->SetPixel8(2, 2, 7);
  const auto before = Pixels(*img);
  proc->Fill(IECreateRGB(200, 10, 20));
  const auto after = Pixels(*img);
  ASSERT_NE(before, after);
  // Passing true stores the current, filled image for redo before the old one is put back. Without
  // that entry Redo would have nothing to restore. It carries no caption.
  proc->Undo(true);
  EXPECT_EQ(Pixels(*img), before);
  ASSERT_TRUE(img->HasAlphaChannel());
  EXPECT_EQ(img->GetAlphaChannel()->GetPixel8(2, 2), 7);
  EXPECT_EQ(proc->UndoCount(), 1);  // restoring does not pop
  ASSERT_EQ(proc->RedoCount(), 1);
  EXPECT_EQ(proc->GetRedoCaption(0), "");
  proc->Redo();
  EXPECT_EQ(Pixels(*img), after);
  // One discard on each stack must leave both empty.
  proc->DiscardNewestUndo();
  proc->DiscardNewestRedo();
  EXPECT_FALSE(proc->CanUndo());
  EXPECT_FALSE(proc->CanRedo());
}

TEST_F(UndoFixture, LimitZeroStoresNothingAndRaisesNoEvent) {
  int32_t events = 0;
  proc->OnSaveUndo = [&](platform::TObject*, TIEUndoSource) { ++events; };
  // A limit of zero stops the save before the event, unlike an image that is too small, where the
  // event still comes.
  proc->SetUndoLimit(0);
  proc->Fill(IECreateRGB(1, 1, 1));
  EXPECT_EQ(proc->UndoCount(), 0);
  EXPECT_EQ(events, 0);
}

TEST_F(UndoFixture, TooSmallImageOrMissingViewStoresNothingButRaisesTheEvent) {
  std::vector<TIEUndoSource> events;
  proc->OnSaveUndo = [&](platform::TObject*, TIEUndoSource s) { events.push_back(s); };
  // One column is too narrow to store despite the 100 rows, and no view is attached to supply a
  // selection. Both saves are still announced, in call order.
  auto thin = NewImage(Storage::Memory, 1, 100, ie24RGB);
  proc->SetAttachedIEBitmap(thin.get());
  proc->SaveUndo(ieuImage);
  proc->SaveUndo(ieuSelection);
  EXPECT_EQ(proc->UndoCount(), 0);
  EXPECT_EQ(events, (std::vector<TIEUndoSource>{ieuImage, ieuSelection}));
}

TEST_F(UndoFixture, UndoAtAndDiscardUndoAtCountFromTheNewest) {
  // The default limit would keep only the last of the three saves.
  proc->SetUndoLimit(5);
  proc->SaveUndoCaptioned("Rotate");
  proc->SaveUndoCaptioned("Flip");
  proc->SaveUndoCaptioned("Resample");
  // Before this the order is Resample, Flip, Rotate. Removing index 1 takes Flip, and Rotate moves
  // up from 2 to 1.
  proc->DiscardUndoAt(1);
  ASSERT_EQ(proc->UndoCount(), 2);
  EXPECT_EQ(proc->GetUndoCaption(0), "Resample");
  EXPECT_EQ(proc->GetUndoCaption(1), "Rotate");
  proc->DiscardUndoAt(7);
  EXPECT_EQ(proc->UndoCount(), 2);
  proc->ClearAllUndo();
  EXPECT_EQ(proc->UndoCount(), 0);
  proc->Undo();  // empty stack: nothing
}

// An image given a size while it has no pixels (SetWidth/SetHeight after a refused Allocate) has
// nothing an undo entry could hold: it keeps none, and an undo leaves it as it was (an entry
// restored as the copy of such an image made it 0x0 and dropped its alpha channel).
TEST(UndoWithoutPixels, KeepsNoEntryAndUndoLeavesTheImage) {
  for (const TIELocation where : {ieMemory, ieFile}) {
    SCOPED_TRACE(int(where));
    TIEBitmap b;
    ASSERT_TRUE(b.SetLocation(where));
    b.FileThreshold = 0;
    ASSERT_TRUE(b.SetPixelFormat(ie1g));
    b.GetAlphaChannel();
    ASSERT_TRUE(b.SetWidth(56));
    ASSERT_TRUE(b.SetHeight(65536));
    // This is the state the test depends on: a width and height are set, yet there are no pixels
    // behind them.
    ASSERT_TRUE(b.IsEmpty());
    TVoradIrProc p(nullptr);
    p.SetAttachedIEBitmap(&b);
    p.AutoUndo = true;
    // The flip tries to save through AutoUndo and the next call saves explicitly; neither path may
    // leave an entry.
    p.Flip(1);
    p.SaveUndo(ieuImage);
    EXPECT_FALSE(p.CanUndo());
    p.Undo();
    EXPECT_EQ(b.Width(), 56);
    EXPECT_EQ(b.Height(), 65536);
    EXPECT_TRUE(b.HasAlphaChannel());
  }
}

}  // namespace
