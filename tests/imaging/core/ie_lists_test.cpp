#include <gtest/gtest.h>

#include <cstring>

#include "imaging/core/ie_lists.h"

using namespace imaging;

TEST(IEList, RecordListHoldsWhatWasAdded) {
  auto l = TIEList::Create<TIERecordList>(16);
  EXPECT_EQ(l->ItemSize(), 16);
  uint8_t rec[16];
  for (int i = 0; i < 10000; ++i) {
    std::memset(rec, i & 0xFF, 16);
    std::memcpy(rec, &i, 4);
    EXPECT_EQ(l->Add(rec), i);
  }
  EXPECT_EQ(l->Count(), 10000);
  for (int i = 0; i < 10000; i += 97) {
    const uint8_t* p = static_cast<const uint8_t*>(l->GetItem(i));
    int v;
    std::memcpy(&v, p, 4);
    EXPECT_EQ(v, i);
    EXPECT_EQ(p[15], uint8_t(i));
  }
  EXPECT_TRUE(l->Changed());
  l->Clear();
  EXPECT_FALSE(l->Changed());
  EXPECT_EQ(l->Count(), 0);
}

TEST(IEList, TypedListsSetTheirItemSizeWhenCreated) {
  auto d = TIEList::Create<TIEDoubleList>();
  auto n = TIEList::Create<TIEIntegerList>();
  EXPECT_EQ(d->ItemSize(), 8);
  EXPECT_EQ(n->ItemSize(), 4);
  d->AddValue(1.5);
  d->Values[2] = 7;
  auto d2 = TIEList::Create<TIEDoubleList>();
  d2->Assign(d.get());
  EXPECT_EQ(d2->Get(0), 1.5);
  EXPECT_EQ(d2->Values[2], 7);
  n->AddValue(3);
  n->Values[0] = 9;
  n->Clear();
  EXPECT_EQ(n->Values[0], 0);
  EXPECT_EQ(n->ItemSize(), 4);
}

TEST(IEList, CountDeleteAndAssign) {
  auto l = TIEList::Create<TIEIntegerList>();
  for (int i = 0; i < 5; ++i) l->AddValue(i * 10);
  const int32_t cap = l->Capacity();
  l->SetCount(2);
  l->SetCount(5);  // the block stayed: the items in between are kept
  EXPECT_EQ(l->Capacity(), cap);
  EXPECT_EQ(l->Get(4), 40);

  auto three = TIEList::Create<TIEIntegerList>();
  for (int i = 1; i <= 3; ++i) three->AddValue(i);
  three->Delete(0);
  EXPECT_EQ(three->Count(), 2);
  EXPECT_EQ(three->Capacity(), 2);
  EXPECT_EQ(three->Get(0), 2);
  EXPECT_EQ(three->Get(1), 3);
  three->Delete(5);
  EXPECT_EQ(three->Count(), 2);

  // Assign from a list of another item size takes that size; Add then grows correctly.
  auto recs = TIEList::Create<TIERecordList>(12);
  const char r12[12] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'};
  recs->Add(r12);
  three->Assign(recs.get());
  EXPECT_EQ(three->ItemSize(), 12);
  three->Add(r12);
  three->Add(r12);
  EXPECT_EQ(three->Count(), 3);
  EXPECT_EQ(std::memcmp(three->GetItem(2), r12, 12), 0);
  EXPECT_EQ(std::memcmp(three->GetItem(0), r12, 12), 0);
}

TEST(IEByteArray, GrowsOncePerBlock) {
  TIEByteArray a(8192);
  for (int i = 0; i < 8192; ++i) a.AppendByte(uint8_t(i));
  EXPECT_EQ(a.Capacity(), 8192);
  a.AppendByte(1);
  EXPECT_EQ(a.Capacity(), 8193 + 8192);
  EXPECT_EQ(a.Count(), 8193);
  EXPECT_EQ(a.Data()[8191], uint8_t(8191));
  a.SetSize(10);  // far below: shrinks to count + block
  EXPECT_EQ(a.Capacity(), 10 + 8192);
  EXPECT_EQ(a.Data()[9], 9);

  TIEByteArray b(16);
  b.AppendByte(7);
  platform::TStringStream s(std::string(40, 'x'));
  EXPECT_EQ(b.AppendFromStream(s, 100), 40);
  EXPECT_EQ(b.Count(), 41);
  EXPECT_EQ(b.Data()[40], 'x');
}

TEST(ViewSettings, Defaults) {
  TIEScrollBarParams sb;
  EXPECT_EQ(sb.SmallStep, -1);
  EXPECT_EQ(sb.LargeStep, -1);
  EXPECT_TRUE(sb.TrackThumb);
  TIEMouseWheelParams mw;
  EXPECT_FALSE(mw.Reversed);
  EXPECT_EQ(mw.WheelAction, 2);
  EXPECT_EQ(mw.StepKind, 1);
  EXPECT_EQ(mw.StepValue, 8);
  EXPECT_FALSE(mw.ZoomAtCursor);
}
