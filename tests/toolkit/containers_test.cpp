// Pointer map, its iterator, the class list, the rectangle list and copying
// published properties.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/class_list.h"
#include "toolkit/pointer_map.h"
#include "toolkit/published_copy.h"
#include "toolkit/rect_array_list.h"

namespace {

using namespace toolkit;

// Exercises the toolkit's small containers and its property copier with hand-made data. Keys and
// values are plain integers cast to pointers and are never dereferenced; since the map picks a
// bucket from bits 8 to 15, each test chooses its buckets through the key. A derived map overrides
// the deletion hook to record what Clear hands out and in what order. Three small persistent
// classes publish overlapping sets of properties, so that copying between them meets matching,
// filtered, nested and absent ones.
void* Key(uintptr_t v) { return reinterpret_cast<void*>(v); }
void* Val(uintptr_t v) { return reinterpret_cast<void*>(v); }

TEST(PointerMap, SameBucketKeysAreAllFound) {
  TPointerMap m;
  bool added = false;
  // Differ only outside bits 8..15: bucket 0x34 for all.
  const uintptr_t keys[] = {0x1003400, 0x2003400, 0x1003401, 0x5553488};
  for (uintptr_t k : keys) {
    m.Add(Key(k), Val(k + 1), added);
    EXPECT_TRUE(added);
  }
  EXPECT_EQ(m.Count(), 4);
  EXPECT_EQ(m.Buckets(0x34).Count, 4);
  for (uintptr_t k : keys) EXPECT_EQ(m.Data(Key(k)), Val(k + 1));
  int32_t b = -1, i = -1;
  EXPECT_FALSE(m.Exists(Key(0x1003402), b, i));
  // A failed lookup still reports the bucket where the key would belong, in place of the -1 set
  // above.
  EXPECT_EQ(b, 0x34);
}

TEST(PointerMap, AddingAnExistingKeyReturnsItsSlot) {
  TPointerMap m;
  bool added = false;
  void** slot = m.Add(Key(0x4200), Val(1), added);
  // The second value is dropped: an existing key keeps its data, and the returned pointer is the
  // way to replace it.
  void** again = m.Add(Key(0x4200), Val(2), added);
  EXPECT_FALSE(added);
  EXPECT_EQ(slot, again);
  EXPECT_EQ(*again, Val(1));
  EXPECT_EQ(m.Count(), 1);
  *again = Val(3);
  EXPECT_EQ(m.Data(Key(0x4200)), Val(3));
}

TEST(PointerMap, BucketCapacityGrowsInSmallThenQuarterSteps) {
  TPointerMap m;
  bool added = false;
  std::vector<size_t> capacities;
  for (uintptr_t n = 1; n <= 95; ++n) {
    // Shifting n above bit 15 makes the keys distinct while bits 8 to 15 stay 7, so all 95 share
    // one bucket.
    m.Add(Key((n << 16) | 0x0700), nullptr, added);
    const size_t cap = m.Buckets(7).Items.size();
    if (capacities.empty() || capacities.back() != cap) capacities.push_back(cap);
  }
  // The steps are 4 up to 12 entries, then 16 up to 76, then a quarter: 76 + 19 = 95, which the
  // last key fills exactly.
  EXPECT_EQ(capacities, (std::vector<size_t>{4, 8, 12, 28, 44, 60, 76, 95}));
}

TEST(PointerMap, RemoveKeepsOrderAndReleasesEmptyBuckets) {
  TPointerMap m;
  bool added = false;
  m.Add(Key(0x10100), Val(1), added);
  m.Add(Key(0x20100), Val(2), added);
  m.Add(Key(0x30100), Val(3), added);
  EXPECT_EQ(m.Remove(Key(0x20100)), Val(2));
  EXPECT_EQ(m.Buckets(1).Count, 2);
  EXPECT_EQ(m.Buckets(1).Items[0].Item, Key(0x10100));
  // The later entry moves down into the gap; filling the hole in some other way could break the
  // iteration order tested below.
  EXPECT_EQ(m.Buckets(1).Items[1].Item, Key(0x30100));
  // Removing an absent key answers nullptr, while Data raises for one.
  EXPECT_EQ(m.Remove(Key(0x20100)), nullptr);

  m.Add(Key(0x10200), Val(4), added);
  EXPECT_EQ(m.Remove(Key(0x10200)), Val(4));
  // The last removal gives up the bucket's storage and does not just set its count to zero.
  EXPECT_EQ(m.Buckets(2).Items.size(), 0u);
  EXPECT_EQ(m.Count(), 2);
}

TEST(PointerMap, DataOfAnAbsentKeyRaisesListError) {
  TPointerMap m;
  try {
    m.Data(Key(0xABC00));
    FAIL() << "no exception";
  } catch (const platform::EListError& e) {
    // The key is printed in hexadecimal, padded to at least six digits, hence the leading zero.
    EXPECT_STREQ(e.what(), "Item not found ($0ABC00)");
  }
}

// Hears every entry's Data when the map is cleared.
class TRecordingMap : public TPointerMap {
public:
  // Clear has to run here: once this destructor has finished, virtual calls reach only the base
  // Delete and the remaining entries would go unrecorded.
  ~TRecordingMap() override { Clear(); }
  std::vector<void*> Disposed;

protected:
  void* Delete(int32_t BucketIndex, int32_t ItemIndex) override {
    // The base call removes the entry and returns its data, which must be passed on as this
    // override's own result.
    void* d = TPointerMap::Delete(BucketIndex, ItemIndex);
    Disposed.push_back(d);
    return d;
  }
};

TEST(PointerMap, ClearHandsEveryDataToTheDescendant) {
  TRecordingMap m;
  bool added = false;
  m.Add(Key(0x100), Val(1), added);
  m.Add(Key(0x200), Val(2), added);
  m.Add(Key(0x10200), Val(3), added);
  m.Clear();
  EXPECT_EQ(m.Count(), 0);
  EXPECT_EQ(m.Disposed, (std::vector<void*>{Val(1), Val(3), Val(2)}));  // by bucket, last entry first
  bool dummy;
  int32_t b, i;
  EXPECT_FALSE(m.Exists(Key(0x100), b, i));
  // A cleared map accepts the same key again as a new entry.
  m.Add(Key(0x100), Val(9), dummy);
  EXPECT_EQ(m.Count(), 1);
}

TEST(PointerMapIterator, WalksBucketsUpAndEntriesDown) {
  TPointerMap m;
  bool added = false;
  m.Add(Key(0x1FF00), Val(1), added);
  m.Add(Key(0x2FF00), Val(2), added);
  m.Add(Key(0x10300), Val(3), added);
  TPointerMapIterator it(&m);
  std::vector<void*> seen;
  while (it.Next()) seen.push_back(it.Data());
  // Bucket 3 comes before bucket 0xFF although its key was added last; within 0xFF the later entry
  // comes first.
  EXPECT_EQ(seen, (std::vector<void*>{Val(3), Val(2), Val(1)}));
  EXPECT_FALSE(it.Next());

  // Bucket 255 is the last one, so this checks that the walk reaches it and then stays finished on
  // repeated calls.
  TPointerMap only255;
  only255.Add(Key(0xFF00), Val(7), added);
  TPointerMapIterator it2(&only255);
  ASSERT_TRUE(it2.Next());
  EXPECT_EQ(it2.Item(), Key(0xFF00));
  EXPECT_FALSE(it2.Next());
  EXPECT_FALSE(it2.Next());

  TPointerMap empty;
  TPointerMapIterator it3(&empty);
  EXPECT_FALSE(it3.Next());
}

// A small persistent class with properties of several kinds and a sub-object.
class TSub : public platform::TPersistent {
  PLATFORM_CLASS(TSub, platform::TPersistent)
public:
  int32_t Value = 0;
  void Assign(const platform::TPersistent* Source) override {
    // The cast gives null for a source of another class, which then goes to the base class.
    if (auto* s = dynamic_cast<const TSub*>(Source)) {
      Value = s->Value;
      return;
    }
    platform::TPersistent::Assign(Source);
  }
};

class TSample : public platform::TPersistent {
  PLATFORM_CLASS(TSample, platform::TPersistent)
public:
  int32_t Count = 0;
  double Ratio = 0;
  std::string Caption;
  bool Enabled = false;
  // The pointer is not owned: the tests point it at locals, and nothing here deletes it.
  TSub* Sub = nullptr;
  TSub* GetSub() const { return Sub; }
  void SetSub(TSub* S) { Sub = S; }
};

class TOther : public platform::TPersistent {
  PLATFORM_CLASS(TOther, platform::TPersistent)
public:
  // This is the only property shared with TSample, so a copy from TSample runs out of matches at
  // Ratio.
  int32_t Count = 0;
};

PLATFORM_CLASS_INFO(TSub, platform::TPersistent, { b.Field("Value", &TSub::Value); })
PLATFORM_CLASS_INFO(TSample, platform::TPersistent, {
  b.Field("Count", &TSample::Count);
  b.Field("Ratio", &TSample::Ratio);
  b.Field("Caption", &TSample::Caption);
  b.Field("Enabled", &TSample::Enabled);
  b.Property("Sub", &TSample::GetSub, &TSample::SetSub);
})
PLATFORM_CLASS_INFO(TOther, platform::TPersistent, { b.Field("Count", &TOther::Count); })

TEST(CopyPublishedProperties, CopiesRequestedKindsAndAssignsSubObjects) {
  TSub s1, s2;
  s1.Value = 42;
  TSample a, b;
  a.Count = 7, a.Ratio = 0.25, a.Caption = "x", a.Enabled = true, a.Sub = &s1;
  b.Sub = &s2;
  // Only integers and strings are requested, so the floating-point, boolean and object properties
  // must keep their old values.
  CopyPublishedProperties(a, b, TTypeKinds{platform::TTypeKind::tkInteger, platform::TTypeKind::tkString});
  EXPECT_EQ(b.Count, 7);
  EXPECT_EQ(b.Caption, "x");
  EXPECT_EQ(b.Ratio, 0);
  EXPECT_FALSE(b.Enabled);
  EXPECT_EQ(s2.Value, 0);

  CopyPublishedProperties(a, b, AllPropertyKinds());
  EXPECT_EQ(b.Ratio, 0.25);
  EXPECT_TRUE(b.Enabled);
  EXPECT_EQ(b.Sub, &s2);  // assigned into, not replaced
  EXPECT_EQ(s2.Value, 42);

  // A nil destination object is skipped.
  TSample c;
  CopyPublishedProperties(a, c, AllPropertyKinds());
  EXPECT_EQ(c.Sub, nullptr);
  EXPECT_EQ(c.Count, 7);
}

TEST(CopyPublishedProperties, MissingDestinationPropertyRaisesAfterEarlierCopies) {
  TSample a;
  a.Count = 5;
  a.Ratio = 1.5;
  TOther o;
  EXPECT_THROW(CopyPublishedProperties(a, o, AllPropertyKinds()), platform::EPropertyError);
  // Count comes before Ratio in TSample's registration, so it is already written when the missing
  // Ratio raises, and it is not rolled back.
  EXPECT_EQ(o.Count, 5);
}

TEST(ClassList, FindIsCaseSensitiveAndFirstWins) {
  TClassList l;
  EXPECT_EQ(l.Add(TSub::StaticClass()), 0);
  l.Add(TSample::StaticClass());
  l.Add(TSub::StaticClass());
  // Adding a class twice keeps both entries.
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l.Find("TSample"), TSample::StaticClass());
  EXPECT_EQ(l.Find("tsample"), nullptr);
  EXPECT_EQ(l.Find("TMissing"), nullptr);
}

TEST(RectArrayList, AddReturnsTheIndexAndGrows) {
  TRectArrayList l;
  for (int32_t i = 0; i < 40; ++i) EXPECT_EQ(l.Add(MakeRect(i, 0, i + 1, 1)), i);
  EXPECT_EQ(l.Count(), 40);
  // Capacity may run ahead of the count but not fall behind it, so only the lower bound is fixed.
  EXPECT_GE(l.Capacity(), 40);
  EXPECT_EQ(l.Items(39), MakeRect(39, 0, 40, 1));
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
}

}  // namespace
