// Persistent bases, maps, the sampler protocol, the resampler base and rectangles.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "toolkit/bt32_bitmap.h"
#include "toolkit/custom_map.h"
#include "toolkit/persistent_bases.h"
#include "toolkit/rects.h"
#include "toolkit/samplers.h"

namespace {

using namespace toolkit;

// Counts how often an event fires; the sender is ignored.
struct Counter {
  int32_t Calls = 0;
  void Hear(platform::TObject*) { ++Calls; }
};

TEST(NotifiablePersistent, ChangedIsSuspendedByNestedUpdates) {
  TNotifiablePersistent p;
  Counter c;
  p.OnChange = platform::TNotifyEvent(&c, &Counter::Hear);
  p.Changed();
  EXPECT_EQ(c.Calls, 1);
  p.BeginUpdate();
  p.BeginUpdate();
  // The update count is 2 here and still 1 at the next Changed, after the inner EndUpdate, so
  // neither call reaches the handler.
  p.Changed();
  p.EndUpdate();
  p.Changed();
  p.EndUpdate();  // does not replay the change
  EXPECT_EQ(c.Calls, 1);
  p.Changed();
  EXPECT_EQ(c.Calls, 2);
}

TEST(NotifiablePersistent, UnpairedEndUpdateFailsAnAssertion) {
  TThreadPersistent p;
  try {
    p.EndUpdate();
    // FAIL returns from the test, so the count below is checked only when the assertion was
    // raised.
    FAIL() << "no assertion";
  } catch (const platform::EAssertionFailed& e) {
    EXPECT_NE(std::string(e.what()).find("Unpaired TThreadPersistent.EndUpdate"), std::string::npos);
  }
  // The failed call must not leave the count at -1, which would unbalance later update pairs.
  EXPECT_EQ(p.UpdateCount(), 0);
}

TEST(PlainInterfacedPersistent, CountingIsDormantUnlessRequested) {
  TNotifiablePersistent p;
  p.AfterConstruction();
  // An object that does not count answers -1 to both calls, so neither can free this stack object.
  EXPECT_EQ(p.AddRef(), -1);
  EXPECT_EQ(p.Release(), -1);
  void* obj = nullptr;
  EXPECT_EQ(p.QueryInterface(IID_IInterface, obj), 0);
  EXPECT_EQ(obj, &p);
  EXPECT_EQ(p.QueryInterface(TGUID{1, 2, 3, {}}, obj), E_NOINTERFACE);
  // With counting off there is no outstanding reference to object to.
  EXPECT_NO_THROW(p.BeforeDestruction());
}

// Switches counting on in its constructor and reports its destruction through a flag, which must
// outlive the object.
class TCounted : public TPlainInterfacedPersistent {
public:
  explicit TCounted(bool* Freed) : FFreed(Freed) { FRefCounted = true; }
  ~TCounted() override { *FFreed = true; }

private:
  bool* FFreed;
};

TEST(PlainInterfacedPersistent, CountedObjectsFreeThemselves) {
  bool freed = false;
  auto* o = new TCounted(&freed);
  EXPECT_EQ(o->AddRef(), 2);  // inside construction the count starts at 1
  EXPECT_EQ(o->Release(), 1);
  // Gives up the reference held during construction, taking the count from 1 to 0 without freeing
  // the object. The next AddRef therefore returns 1.
  o->AfterConstruction();
  EXPECT_EQ(o->AddRef(), 1);
  // Destroying an object that is still referenced is refused. The check is called directly here,
  // so the object survives it.
  EXPECT_THROW(o->BeforeDestruction(), platform::Exception);
  // The last Release deletes the object, so o must not be used or deleted after this.
  EXPECT_EQ(o->Release(), 0);
  EXPECT_TRUE(freed);
}

TEST(CustomMap, SetSizeNotifiesOnlyOnChange) {
  TCustomMap m;
  Counter changed, resized;
  m.OnChange = platform::TNotifyEvent(&changed, &Counter::Hear);
  m.OnResize = platform::TNotifyEvent(&resized, &Counter::Hear);
  // A negative size is held to 0. The same call repeated below therefore finds 0 by 3 already set,
  // returns false and fires no event.
  EXPECT_TRUE(m.SetSize(-5, 3));
  EXPECT_EQ(m.Width(), 0);
  EXPECT_EQ(m.Height(), 3);
  EXPECT_TRUE(m.Empty());
  EXPECT_FALSE(m.SetSize(-5, 3));
  EXPECT_EQ(changed.Calls, 1);
  EXPECT_EQ(resized.Calls, 1);
  // Resized ignores the update count.
  m.BeginUpdate();
  // OnResize fires inside the update while OnChange is held back, and EndUpdate does not make up
  // for it.
  m.SetWidth(4);
  m.EndUpdate();
  EXPECT_EQ(changed.Calls, 1);
  EXPECT_EQ(resized.Calls, 2);
  EXPECT_FALSE(m.Empty());
  m.Clear();
  EXPECT_EQ(m.Width(), 0);
  EXPECT_EQ(m.Height(), 0);
}

TEST(IntegerMap, ResizeKeepsArrayPositions) {
  TIntegerMap m(2, 2);
  for (int32_t i = 0; i < 4; ++i) m.Bits[i] = i + 1;
  EXPECT_EQ(*m.ValuePtr(1, 1), 4);
  // Values keep their index, not their coordinates: the 3 at index 2 moves from column 0, row 1 to
  // column 2, row 0. The added tail is zero.
  m.SetSize(3, 2);
  EXPECT_EQ(m.Bits, (TArrayOfInteger{1, 2, 3, 4, 0, 0}));
  EXPECT_FALSE(m.Empty());
  m.SetSize(0, 7);
  EXPECT_TRUE(m.Empty());
}

// A sampler that answers with its position, to follow the base conversions.
class TPositionSampler : public TCustomSampler {
public:
  // The integer and float forms are left to the base class, which must convert their positions and
  // end up here.
  TColor32 GetSampleFixed(TFixed X, TFixed Y) override {
    LastX = X;
    LastY = Y;
    return 0;
  }
  TFixed LastX = 0, LastY = 0;
};

TEST(CustomSampler, BaseFormsConvertPositions) {
  TPositionSampler s;
  s.GetSampleInt(3, -2);
  EXPECT_EQ(s.LastX, 0x30000);
  EXPECT_EQ(s.LastY, -0x20000);
  s.GetSampleFloat(0.5f, 1.0f / 131072);  // half of 2^-16 rounds to even: 0
  EXPECT_EQ(s.LastX, 0x8000);
  EXPECT_EQ(s.LastY, 0);
  EXPECT_FALSE(s.HasBounds());
  // Without bounds of its own a sampler reports an infinite rectangle, so clipping against it
  // removes nothing.
  EXPECT_TRUE(std::isinf(s.GetSampleBounds().Left));
}

TEST(CustomResampler, BoundsAndAccessMode) {
  TBT32Bitmap bmp(10, 10);
  auto* r = MakeResampler<TCustomResampler>(&bmp);
  EXPECT_EQ(bmp.Resampler(), r);
  EXPECT_EQ(r->PixelAccessMode(), TPixelAccessMode::pamSafe);
  EXPECT_EQ(r->GetSampleBounds(), (TSingleRect{0, 0, 10, 10}));
  // This mode widens the bounds by one pixel on each side, from 0..10 to -1..11.
  r->SetPixelAccessMode(TPixelAccessMode::pamTransparentEdge);
  EXPECT_EQ(r->GetSampleBounds(), (TSingleRect{-1, -1, 11, 11}));
  EXPECT_TRUE(r->HasBounds());
  // Wrapping gives each position a pixel, so there is no limit to report.
  r->SetPixelAccessMode(TPixelAccessMode::pamWrap);
  EXPECT_FALSE(r->HasBounds());
  EXPECT_EQ(r->GetWidth(), 0);
  // The base class has no resampling of its own; a derived class must supply it.
  EXPECT_THROW(r->Resample(&bmp, {}, {}, &bmp, {}, TTransferOp::toOpaque, {}), platform::EAbstractError);
  bmp.SetClipRect(MakeRect(2, 3, 8, 9));
  // PrepareSampling comes after SetClipRect, so the resampler's ClipRect must show the new
  // rectangle.
  r->PrepareSampling();
  EXPECT_EQ(r->ClipRect, MakeRect(2, 3, 8, 9));
}

TEST(CustomResampler, ChangesGoToTheBitmap) {
  TBT32Bitmap bmp(4, 4);
  Counter bitmapChanged, ownChanged;
  bmp.OnChange = platform::TNotifyEvent(&bitmapChanged, &Counter::Hear);
  auto* r = MakeResampler<TCustomResampler>(&bmp);
  EXPECT_EQ(bitmapChanged.Calls, 1);  // the bitmap took a new resampler
  r->OnChange = platform::TNotifyEvent(&ownChanged, &Counter::Hear);
  r->SetPixelAccessMode(TPixelAccessMode::pamSafe);  // unchanged: no signal
  EXPECT_EQ(bitmapChanged.Calls, 1);
  r->SetPixelAccessMode(TPixelAccessMode::pamWrap);
  EXPECT_EQ(bitmapChanged.Calls, 2);
  // The change was signalled through the bitmap instead of the resampler's own OnChange.
  EXPECT_EQ(ownChanged.Calls, 0);
  // A null resampler is ignored: the bitmap keeps the one it has and signals nothing.
  BT32BitmapSetResampler(&bmp, nullptr);
  EXPECT_EQ(bitmapChanged.Calls, 2);
  EXPECT_EQ(bmp.Resampler(), r);
}

TEST(CustomResampler, AssignCopiesPublishedProperties) {
  TCustomResampler a, b;
  a.SetPixelAccessMode(TPixelAccessMode::pamTransparentEdge);
  b.Assign(&a);
  EXPECT_EQ(b.PixelAccessMode(), TPixelAccessMode::pamTransparentEdge);
  TIntegerMap m;
  // Assigning from an unrelated class raises an error instead of copying nothing silently.
  EXPECT_THROW(m.Assign(&a), platform::EConvertError);
}

TEST(Rects, IntersectTouchingAndDisjoint) {
  TRect d;
  // Rectangles that only touch count as intersecting: left is max(0, 10) = 10 and right is min(10,
  // 20) = 10. A true result can thus come with an empty rectangle, while a gap gives false and
  // clears d.
  EXPECT_TRUE(IntersectRects(d, MakeRect(0, 0, 10, 10), MakeRect(10, 0, 20, 10)));
  EXPECT_EQ(d, MakeRect(10, 0, 10, 10));
  EXPECT_TRUE(RectIsEmpty(d));
  EXPECT_FALSE(IntersectRects(d, MakeRect(0, 0, 10, 10), MakeRect(11, 0, 20, 10)));
  EXPECT_EQ(d, MakeRect(0, 0, 0, 0));
  EXPECT_FALSE(RectIsEmpty(MakeRect(0, 0, 1, 1)));
}

TEST(Rects, FromFixedByRounding) {
  const TRectFixed r = MakeFixedRect(0x18000, 0x18000, 0x18000, 0x18000);
  EXPECT_EQ(MakeRectFromFixed(r, TFixedRounding::frNearest), MakeRect(1, 1, 1, 1));
  EXPECT_EQ(MakeRectFromFixed(r, TFixedRounding::frOutward), MakeRect(1, 1, 2, 2));
  // Rounding 1.5 inward would put left at 2 and right at 1; the result is an empty rectangle at 2,
  // not a reversed one.
  EXPECT_EQ(MakeRectFromFixed(r, TFixedRounding::frInward), MakeRect(2, 2, 2, 2));
}

}  // namespace

namespace {

// A change handler may free the map being resized: nothing of it is used afterwards (its
// resize event was read from the freed map).
TEST(CustomMap, AChangeHandlerMayFreeTheMapItResizes) {
  int32_t resized = 0;
  for (int32_t kind = 0; kind < 2; ++kind) {
    TCustomMap* m = kind == 0 ? static_cast<TCustomMap*>(new TIntegerMap(2, 2)) : new TBT32Bitmap(2, 2);
    // The handler deletes the map in the middle of SetSize, so m dangles afterwards and the test
    // does not delete it.
    m->OnChange = [&](platform::TObject* Sender) { delete static_cast<TCustomMap*>(Sender); };
    m->OnResize = [&](platform::TObject*) { ++resized; };
    EXPECT_TRUE(m->SetSize(5, 3));
  }
  // OnResize would come after OnChange, when the map is already gone, so it must not fire.
  EXPECT_EQ(resized, 0);
}

// A change or resize handler that frees its map frees its own delegate with it: the event's call
// holds the closure, so what it holds lives until it returns.
TEST(CustomMap, AHandlerThatFreesItsMapLivesUntilItReturns) {
  for (bool onResize : {false, true}) {
    SCOPED_TRACE(onResize ? "resize" : "change");
    int32_t after = 0;
    auto* m = new TBT32Bitmap(2, 2);
    // The delete also destroys the map's copy of this closure, yet the next line still reads its
    // captures. The local copy keeps the integer itself alive, so what is tested is the lifetime
    // of the running closure.
    auto frees = [&after, held = std::make_shared<int32_t>(3)](platform::TObject* Sender) {
      delete static_cast<TCustomMap*>(Sender);
      after += *held;
    };
    if (onResize)
      m->OnResize = frees;
    else
      m->OnChange = frees;
    EXPECT_TRUE(m->SetSize(4, 4));
    // 3 shows that the handler ran once and reached its last statement.
    EXPECT_EQ(after, 3);
  }
}

}  // namespace
