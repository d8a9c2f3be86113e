/*
 * Exercises the typed lists from storage up to archives: growth and failed growth, count and
 * capacity rules, whole-list geometry, then the byte format and keyed sorting. The storage tests
 * check that a refused append leaves count, capacity and items intact, and that a list may be
 * appended to itself. The archive tests feed both saved lists and handmade bytes to the loaders,
 * and expect an EFilerException naming the class when the data does not fit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "engine3d/base/base_list.h"
#include "engine3d/base/vector_geometry.h"
#include "engine3d/base/vector_lists.h"
#include "platform/rtl/sysutils.h"

using namespace engine3d;

TEST(TypedLists, GrowthIsByTheDeltaNotAFactor) {
  TIntegerList l;
  for (int i = 0; i < 17; ++i) EXPECT_EQ(l.Add(i), i);
  // The default step is 16, so the 17th item takes the capacity from 16 to 32.
  EXPECT_EQ(l.Capacity(), 32);
  TIntegerList full;
  for (int i = 0; i < 16; ++i) full.Add(i);
  // The list is exactly full here, so all three values need the new block: 16 + 3 = 19 items in a
  // capacity of 32.
  full.AddThree(100, 101, 102);
  EXPECT_EQ(full.Capacity(), 32);
  EXPECT_EQ(full.Count(), 19);
  EXPECT_EQ(full.GetItem(18), 102);
  TAffineVectorList a;
  a.Add({1, 2, 3});
  for (int i = 0; i < 20; ++i) a.Add(a.List()[0]);  // an item of the list itself survives growth
  EXPECT_TRUE(Vec3SameBits(a.GetItem(20), {1, 2, 3}));
}

// A growth delta of 0 or less still lets every append grow the list.
TEST(TypedLists, NonPositiveGrowthDeltaStillGrows) {
  for (int32_t delta : {0, -5}) {
    SCOPED_TRACE(delta);
    TIntegerList l;
    l.SetGrowthDelta(delta);
    // The setter raises 0 and -5 to at least 1; a step of zero would leave a full list with no
    // room for the next item.
    EXPECT_GE(l.GrowthDelta(), 1);
    for (int32_t i = 0; i < 20; ++i) l.Add(i);
    l.AddTwo(20, 21);
    l.AddThree(22, 23, 24);
    ASSERT_EQ(l.Count(), 25);
    EXPECT_LE(l.Count(), l.Capacity());
    for (int32_t i = 0; i < 25; ++i) EXPECT_EQ(l.GetItem(i), i);
  }
}

// A multi-item append whose allocation fails leaves the list as it was.
TEST(TypedLists, FailedGrowthKeepsTheCount) {
  // Growth goes through the virtual SetCapacity, so overriding it is enough to simulate an
  // allocation failure. The limit of 16 matches the first growth step.
  class TLimitedList : public TIntegerList {
  public:
    void SetCapacity(int32_t NewCapacity) override {
      if (NewCapacity > 16) throw platform::EOutOfMemory("Out of memory");
      TIntegerList::SetCapacity(NewCapacity);
    }
  };
  TLimitedList l;
  for (int32_t i = 0; i < 15; ++i) l.Add(i);
  // 15 + 2 = 17 items need more than 16 slots, so growth throws. The count must be raised only
  // after growth succeeds, or it would cover items that were never written.
  EXPECT_THROW(l.AddTwo(15, 16), platform::EOutOfMemory);
  EXPECT_EQ(l.Count(), 15);
  EXPECT_THROW(l.AddThree(15, 16, 17), platform::EOutOfMemory);
  EXPECT_EQ(l.Count(), 15);
  EXPECT_EQ(l.Capacity(), 16);
  // One slot is still free, so a single append needs no growth and must work after the two
  // failures.
  l.Add(15);
  EXPECT_EQ(l.GetItem(15), 15);
}

// Appends whose new count passes the 32-bit range fail with the out-of-memory error before
// anything is written; the list keeps its buffer and items.
TEST(TypedLists, CountsPastTheRangeAreRefusedAndKeepTheList) {
  TIntegerList l;
  for (int32_t i = 0; i < 10; ++i) l.Add(i);
  const int32_t* before = l.List();
  // With 10 items present, INT32_MAX - 5 more makes 2147483652, just past the 32-bit maximum. A
  // wrapped sum would turn negative and look as if it fitted the existing buffer.
  for (int32_t n : {INT32_MAX - 5, INT32_MAX}) {
    SCOPED_TRACE(n);
    EXPECT_THROW(l.AddNulls(n), platform::EOutOfMemory);
    EXPECT_EQ(l.Count(), 10);
    EXPECT_EQ(l.Capacity(), 16);
    EXPECT_EQ(l.List(), before);
  }
  EXPECT_EQ(l.GetItem(9), 9);
  // A small request still succeeds after the refusals, and the added items read as zero.
  l.AddNulls(3);
  EXPECT_EQ(l.Count(), 13);
  EXPECT_EQ(l.GetItem(12), 0);
}

// A capacity set below the count takes the count with it: the items past it are gone with
// the buffer, and appends go on from the new end inside the buffer.
TEST(TypedLists, CapacityBelowTheCountCutsTheCount) {
  TIntegerList l;
  for (int32_t i = 0; i < 40; ++i) l.Add(i);
  l.SetCapacity(2);
  ASSERT_EQ(l.Count(), 2);
  // Add returns the index of the new item, so numbering resumes at 2, straight after the two
  // survivors.
  for (int32_t i = 0; i < 40; ++i) EXPECT_EQ(l.Add(100 + i), 2 + i);
  l.AddThree(1, 2, 3);
  ASSERT_EQ(l.Count(), 45);
  EXPECT_LE(l.Count(), l.Capacity());
  EXPECT_EQ(l.GetItem(1), 1);
  // Index 41 holds the last value of the loop above: 2 + 39 = 41 and 100 + 39 = 139.
  EXPECT_EQ(l.GetItem(41), 139);
  EXPECT_EQ(l.GetItem(44), 3);
  // A vector list appending another never gives up capacity it had.
  TAffineVectorList a, b;
  a.SetCapacity(100);
  a.Add({1, 2, 3});
  b.Add({4, 5, 6});
  a.AddList(&b);
  EXPECT_EQ(a.Capacity(), 100);
  EXPECT_EQ(a.Count(), 2);
  EXPECT_TRUE(Vec3SameBits(a.GetItem(1), {4, 5, 6}));
  // Source and destination are the same list, so the number of items to copy must be fixed before
  // the count changes: 2 items become 4, and item 3 is a copy of item 1.
  a.AddList(&a);
  EXPECT_EQ(a.Count(), 4);
  EXPECT_TRUE(Vec3SameBits(a.GetItem(3), {4, 5, 6}));
}

TEST(TypedLists, SetCountZeroFillsAndFlushKeepsCapacity) {
  TAffineVectorList l;
  l.SetCount(5);
  // SetCount allocates exactly what is asked for and does not round up to the growth step of 16.
  EXPECT_EQ(l.Capacity(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(Vec3SameBits(l.GetItem(i), NullVector));
  // Flush drops the items but keeps the buffer for reuse; Clear below also gives up the capacity.
  l.Flush();
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(l.Capacity(), 5);
  l.Clear();
  EXPECT_EQ(l.Capacity(), 0);
  EXPECT_THROW(l.SetCount(-1), platform::EAssertionFailed);
}

TEST(TypedLists, ExchangeReverseIndexOf) {
  TAffineVectorList l;
  for (float f : {1.0f, 2.0f, 3.0f}) l.Add({f, f, f});
  l.Reverse();
  EXPECT_EQ(l.GetItem(0).X, 3);
  EXPECT_EQ(l.IndexOf({1, 1, 1}), 2);
  EXPECT_EQ(l.IndexOf({-0.0f, 0, 0}), -1);
  // An existing value returns its index, here 1 in the reversed order 3, 2, 1. A value not found
  // is appended, so {9, 9, 9} gets index 3.
  EXPECT_EQ(l.FindOrAdd({2, 2, 2}), 1);
  EXPECT_EQ(l.FindOrAdd({9, 9, 9}), 3);
  l.AddList(&l);
  EXPECT_EQ(l.Count(), 8);
  EXPECT_EQ(l.GetItem(7).X, 9);
}

TEST(TypedLists, WholeListGeometry) {
  TAffineVectorList l;
  TAffineVector mn, mx;
  l.GetExtents(mn, mx);
  // For an empty list the minimum is +infinity and the maximum -infinity, so the first real item
  // replaces both. Callers must check for an empty list before using the box.
  EXPECT_EQ(mn.X, std::numeric_limits<float>::infinity());
  EXPECT_EQ(mx.Z, -std::numeric_limits<float>::infinity());
  l.Add({1, -2, 3});
  l.Add({-1, 5, 0});
  l.GetExtents(mn, mx);
  EXPECT_TRUE(Vec3SameBits(mn, {-1, -2, 0}));
  EXPECT_TRUE(Vec3SameBits(mx, {1, 5, 3}));
  EXPECT_TRUE(Vec3SameBits(l.Sum(), {0, 3, 3}));
  const std::string before = l.SaveToString();
  // A factor of 1 must leave the stored bytes exactly as they were.
  l.Scale(1);
  EXPECT_EQ(l.SaveToString(), before);
  l.Translate({1, 1, 1});
  EXPECT_TRUE(Vec3SameBits(l.GetItem(0), {2, -1, 4}));
  l.Scale(0);
  EXPECT_EQ(l.GetItem(1).Y, 0);
  TVectorList v;
  v.AddPointXYZ(3, 0, 4);
  v.Normalize();
  EXPECT_FLOAT_EQ(v.GetItem(0).X, 0.6f);
  EXPECT_EQ(v.GetItem(0).W, 1);  // only X, Y, Z are touched
}

TEST(TypedLists, LerpAndAngleLerp) {
  TAffineVectorList a, b, r;
  a.Add({0, 0, 0});
  b.Add({2, 4, 6});
  r.Lerp(&a, &b, 0.5f);
  EXPECT_TRUE(Vec3SameBits(r.GetItem(0), {1, 2, 3}));
  TAffineVectorList c;
  c.Add({0.1f, 0.2f, 0.3f});
  c.Add({0.4f, 0.5f, 0.6f});
  TAffineVectorList d;
  d.Add({1, 1, 1});
  d.Add({1, 1, 1});
  TAffineVectorList out;
  out.AngleLerp(&c, &d, 0);
  // Factor 0 must return the first operand byte for byte. Values such as 0.1f have no exact binary
  // form, so a needless conversion of the angles could show up in the last bits.
  EXPECT_EQ(out.SaveToString(), c.SaveToString());
  TAffineVectorList e;
  e.Add({1, 1, 1});
  // The operands hold 2 items and 1 item; lists of different length are refused instead of being
  // cut to the shorter one.
  EXPECT_THROW(out.AngleLerp(&c, &e, 0.5f), platform::EAssertionFailed);
  TQuaternionList q1, q2, q3;
  q1.Add(IdentityQuaternion);
  q2.Add({0, 0, 1, 0});
  q3.Lerp(&q1, &q2, 0.5f);
  // Halfway from the identity to a half turn about Z is a quarter turn, whose Z is sin 45 degrees
  // = sqrt(0.5). A blend without normalising would give 0.5.
  EXPECT_NEAR(q3.GetItem(0).Z, std::sqrt(0.5f), 1e-6);
}

TEST(ListArchive, AffineVectorItemsPropertyIsByteExact) {
  TAffineVectorList l;
  l.Add({1, 2, 3});
  l.Add({4, 5, 6});
  // Each small integer is a 02 tag and one byte: version 0, count 2, item size 0x0C = 12. The six
  // floats follow as little-endian bytes, 1.0f being 0000803F, and a second version number closes
  // the archive.
  EXPECT_EQ(l.WriteItemsProperty(),
            "02000202020C"
            "0000803F0000004000004040"
            "000080400000A0400000C040"
            "0200");
  TAffineVectorList back;
  back.ReadItemsProperty(l.WriteItemsProperty() + "ZZ");  // decoding stops at the first non-hex pair
  EXPECT_EQ(back.Count(), 2);
  EXPECT_TRUE(Vec3SameBits(back.GetItem(1), {4, 5, 6}));
}

TEST(ListArchive, ForeignItemSizeAndImpossibleCountsAreRefused) {
  TVectorList v;
  v.AddPointXYZ(1, 2, 3);
  TAffineVectorList a;
  try {
    a.LoadFromString(v.SaveToString());
    // Reached only if the load did not throw; without it, a wrongly accepted archive would pass
    // unnoticed.
    FAIL();
  } catch (const EFilerException& e) {
    EXPECT_EQ(e.Message(), "TAffineVectorList : archive item size 16 does not match 12");
  }
  // The size read from the foreign archive must not replace the list's own item size.
  EXPECT_EQ(a.ItemSize(), 12);
  // Count 1000 with only 12 bytes behind it, and a negative count.
  EXPECT_THROW(a.LoadFromString(HexToBytes("020003E803020C0000803F0000004000004040")), EFilerException);
  // The count byte FF is signed and reads as -1. It has to be rejected before it is used to size a
  // buffer.
  EXPECT_THROW(a.LoadFromString(HexToBytes("020002FF020C0200")), EFilerException);
  EXPECT_EQ(a.Count(), 0);
}

TEST(ListArchive, UnknownVersionsNameTheClass) {
  try {
    TIntegerList l;
    l.LoadFromString(HexToBytes("0207"));
    FAIL();
  } catch (const EFilerException& e) {
    EXPECT_EQ(e.Message(), "TIntegerList : unknown archive version 7");
  }
  try {
    TAffineVectorList l;
    // Byte 5 is the item size; changing it from 4 to 12 satisfies the size check, so loading gets
    // as far as the closing version, which is 1 here.
    l.LoadFromString(HexToBytes("020002000204" "0201").replace(5, 1, "\x0C"));
    FAIL();
  } catch (const EFilerException& e) {
    EXPECT_EQ(e.Message(), "TAffineVectorList : unknown archive version 1");
  }
}

TEST(ListArchive, AssignCopiesSameClassItemsOnly) {
  TAffineVectorList a, b;
  a.Add({1, 2, 3});
  a.SetGrowthDelta(8);
  b.Assign(&a);
  EXPECT_EQ(b.Count(), 1);
  // Assign carries over the growth step as well as the items.
  EXPECT_EQ(b.GrowthDelta(), 8);
  EXPECT_TRUE(Vec3SameBits(b.GetItem(0), {1, 2, 3}));
  // Assigning null is allowed and empties the list, including its buffer.
  b.Assign(nullptr);
  EXPECT_EQ(b.Capacity(), 0);
  std::unique_ptr<TPersistentObject> c = a.CreateClone();
  EXPECT_EQ(c->SaveToString(), a.SaveToString());
}

TEST(ListArchive, KeyedSortOrdersKeysAndItems) {
  TSingleList keys;
  TPersistentObjectList items;
  TIntegerList objs[5];
  const float k[5] = {3, 0.5f, 7, 0, 2};
  for (int i = 0; i < 5; ++i) {
    keys.Add(k[i]);
    items.Add(&objs[i]);
  }
  // Both bounds are inclusive, so 4 is the last index, not the count. Each swap of keys must also
  // swap the pointers.
  QuickSortKeyedPointers(0, 4, keys, items);
  const float sorted[5] = {0, 0.5f, 2, 3, 7};
  // Original index of each sorted key: the smallest key, 0, was at index 3, so items must now
  // start with &objs[3].
  const int from[5] = {3, 1, 4, 0, 2};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(keys.GetItem(i), sorted[i]);
    EXPECT_EQ(items.GetItem(i), &objs[from[i]]);
  }
}
