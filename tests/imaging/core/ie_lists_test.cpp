#include <gtest/gtest.h>

#include <cstring>

#include "imaging/core/ie_lists.h"
#include "imaging/core/ie_memory.h"
#include "platform/rtl/sysutils.h"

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

namespace {
// Allocations above 1 MB fail for the life of the object, as on a machine without the memory.
struct SmallMemory {
  SmallMemory() { IESetAllocationLimit(int64_t(1) << 20); }
  ~SmallMemory() { IESetAllocationLimit(-1); }
};
}  // namespace

// Sizes whose block cannot be had, or whose count passes what a 32-bit count holds, raise
// out of memory and leave the array as it was: still usable, its bytes kept.
TEST(IEByteArray, SizesBeyondMemoryOrCountRaiseAndLeaveItUnchanged) {
  SmallMemory limit;
  struct Case {
    int32_t Block;
    int64_t Size;  // SetSize's argument, or (Append) the count AppendFromStream asks for
    bool Append;
  };
  const Case cases[] = {{8192, 2147483547, false}, {8192, INT32_MAX, false}, {0, INT32_MAX, false},
                        {100, 2147483547, false},  {16, 2000000, false},    {8192, INT32_MAX, true},
                        {0, 2147483600, true},     {16, 2000000, true}};
  for (const Case& c : cases) {
    TIEByteArray a(c.Block);
    for (int i = 0; i < 5; ++i) a.AppendByte(uint8_t(i + 1));
    const int32_t capacity = a.Capacity();
    platform::TStringStream s(std::string(40, 'x'));
    if (c.Append)
      EXPECT_THROW(a.AppendFromStream(s, int32_t(c.Size)), platform::EOutOfMemory) << c.Block << " " << c.Size;
    else
      EXPECT_THROW(a.SetSize(int32_t(c.Size)), platform::EOutOfMemory) << c.Block << " " << c.Size;
    EXPECT_EQ(a.Count(), 5) << c.Block << " " << c.Size;
    EXPECT_EQ(a.Capacity(), capacity);
    a.AppendByte(9);
    ASSERT_EQ(a.Count(), 6);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.Data()), 6), std::string("\1\2\3\4\5\x09"));
  }
  // A count that would pass 2^31 - 1 is refused even where no memory is needed.
  TIEByteArray full(0);
  EXPECT_THROW(full.SetSize(INT32_MAX), platform::EOutOfMemory);
  EXPECT_THROW({ TIEByteArray big(INT32_MAX); }, platform::EOutOfMemory);
}

TEST(IEByteArray, NegativeCountsAndBlockSizesTakeNothing) {
  TIEByteArray a(-16);  // no slack
  EXPECT_EQ(a.BlockSize(), 0);
  a.SetSize(3);
  EXPECT_EQ(a.Capacity(), 3);
  a.Data()[2] = 7;
  platform::TStringStream s(std::string(40, 'x'));
  EXPECT_EQ(a.AppendFromStream(s, -5), 0);
  EXPECT_EQ(a.Count(), 3);
  EXPECT_EQ(a.Data()[2], 7);
  EXPECT_EQ(s.Position(), 0);
}

// A stream that fails while the bytes are read leaves the count as it was.
TEST(IEByteArray, ReadFailureKeepsTheCount) {
  struct Failing : platform::TStream {
    int64_t Read(void*, int64_t) override { throw platform::EReadError("Stream read error"); }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t, platform::TSeekOrigin) override { return 0; }
  } f;
  TIEByteArray a(8);
  a.AppendByte(1);
  EXPECT_THROW(a.AppendFromStream(f, 20), platform::EReadError);
  EXPECT_EQ(a.Count(), 1);
}

TEST(IEList, CountsAndItemSizesBeyondTheirRange) {
  SmallMemory limit;
  // A negative count is an empty list: adding starts at item 0.
  auto l = TIEList::Create<TIEIntegerList>();
  l->SetCount(-1);
  EXPECT_EQ(l->Count(), 0);
  EXPECT_EQ(l->AddValue(42), 0);
  EXPECT_EQ(l->Get(0), 42);
  // More items than memory allows: out of memory, the list unchanged.
  const int32_t cap = l->Capacity();
  for (int32_t n : {INT32_MAX, 300000, 1 << 30}) {
    EXPECT_THROW(l->SetCount(n), platform::EOutOfMemory) << n;
    EXPECT_EQ(l->Count(), 1);
    EXPECT_EQ(l->Capacity(), cap);
    EXPECT_EQ(l->Get(0), 42);
  }
  // Records of no bytes: any count fits, but none past 2^31 - 1.
  auto none = TIEList::Create<TIERecordList>(-4);
  EXPECT_EQ(none->ItemSize(), 0);
  none->SetCount(INT32_MAX);
  EXPECT_THROW(none->Add(nullptr), platform::EOutOfMemory);
  EXPECT_EQ(none->Count(), INT32_MAX);
  // Records of a gigabyte: four of them are refused.
  auto big = TIEList::Create<TIERecordList>(1 << 30);
  EXPECT_THROW(big->SetCount(4), platform::EOutOfMemory);
  EXPECT_EQ(big->Count(), 0);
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
