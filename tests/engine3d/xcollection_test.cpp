/*
 * Checks how a collection of named items is streamed, rebuilt, guarded and copied. Two small item
 * classes are written to a memory stream, compared byte for byte with a hand-written sequence, and
 * read back through a registry that maps class names to classes. That registry and the destroy
 * hook are shared by the whole process, so a test that changes either one puts it back before it
 * ends. Failed checks are recognised by the start of their message alone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine3d/base/base_list.h"
#include "engine3d/base/xcollection.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/stream.h"

using namespace engine3d;

namespace {

class TItemA : public TXCollectionItem {
  PLATFORM_CLASS(TItemA, TXCollectionItem)
  XCOLLECTION_ITEM_CLASS(TItemA)
public:
  explicit TItemA(TXCollection* AOwner) : TXCollectionItem(AOwner) {}
  static std::string FriendlyName() { return "Item A"; }
  // The base part goes first and ReadFromFiler must take the same order, since the stream carries
  // no field names.
  void WriteToFiler(platform::TWriter& W) const override {
    TXCollectionItem::WriteToFiler(W);
    W.WriteInteger(Value);
  }
  void ReadFromFiler(platform::TReader& R) override {
    TXCollectionItem::ReadFromFiler(R);
    Value = R.ReadInteger();
  }
  int32_t Value = 0;
};

class TItemB : public TXCollectionItem {
  PLATFORM_CLASS(TItemB, TXCollectionItem)
  XCOLLECTION_ITEM_CLASS(TItemB)
public:
  explicit TItemB(TXCollection* AOwner) : TXCollectionItem(AOwner) {}
  static std::string FriendlyName() { return "Item B"; }
  // This makes a collection refuse a second TItemB; the items test relies on it.
  static bool UniqueItem() { return true; }
};

class TOwnerThing : public platform::TPersistent {
public:
  std::string GetNamePath() const override { return "Cube1"; }
};

}  // namespace

PLATFORM_CLASS_INFO(TItemA, TXCollectionItem)
PLATFORM_CLASS_INFO(TItemB, TXCollectionItem)

TEST(XCollection, WritesClassNamesOnceAndReadsThemBack) {
  TXCollection c;
  CreateXCollectionItem<TItemA>(&c)->Value = 7;
  CreateXCollectionItem<TItemB>(&c);
  CreateXCollectionItem<TItemA>(&c)->Value = 300;
  platform::TStringStream s;
  {
    platform::TWriter w(s);
    c.WriteToFiler(w);
  }
  platform::TStringStream expected;
  {
    platform::TWriter w(expected);
    w.WriteInteger(3);
    w.WriteString("TItemA");
    w.WriteInteger(0);
    w.WriteString("Item A");
    w.WriteInteger(7);
    w.WriteString("TItemB");
    w.WriteInteger(0);
    w.WriteString("Item B");
    w.WriteInteger(0);  // table position of TItemA
    w.WriteInteger(0);
    w.WriteString("Item A");
    w.WriteInteger(300);
  }
  EXPECT_EQ(BytesToHex(s.DataString()), BytesToHex(expected.DataString()));

  TXCollection back;
  // Writing left the position at the end, so the stream is rewound before each read.
  s.SetPosition(0);
  platform::TReader r(s);
  try {
    back.ReadFromFiler(r);
    FAIL();
  } catch (const platform::EAssertionFailed& e) {
    // rfind with position 0 matches only at the start, so whatever follows this text is free to
    // vary.
    EXPECT_EQ(e.Message().rfind("Class TItemA unknown. Add the relevant unit to your \"uses\".", 0), 0u);
  }
  RegisterXCollectionItemClass(XCollectionItemClassOf<TItemA>());
  RegisterXCollectionItemClass(XCollectionItemClassOf<TItemB>());
  s.SetPosition(0);
  back.ReadFromFiler(r);
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(static_cast<TItemA*>(back[2])->Value, 300);
  EXPECT_EQ(back[1]->Name(), "Item B");
  // The first read above expects TItemA to be unknown, so a repeated run needs the registry
  // cleared again.
  UnregisterXCollectionItemClass(XCollectionItemClassOf<TItemA>());
  UnregisterXCollectionItemClass(XCollectionItemClassOf<TItemB>());
}

TEST(XCollection, EmptyCollectionNeedsNoRegistryAndBadIndexesAssert) {
  platform::TStringStream s(HexToBytes("0200"));
  platform::TReader r(s);
  TXCollection c;
  c.ReadFromFiler(r);
  EXPECT_EQ(c.Count(), 0);
  // A count of 1, then the integer 5 where a class name could stand. It is taken as a position in
  // the table of names read so far, which is still empty.
  platform::TStringStream bad(HexToBytes("02010205"));
  platform::TReader r2(bad);
  try {
    c.ReadFromFiler(r2);
    FAIL();
  } catch (const platform::EAssertionFailed& e) {
    EXPECT_EQ(e.Message().rfind("Inavlid classlistIndex: 5", 0), 0u);
  }
}

TEST(XCollection, UniqueItemsAndNamePaths) {
  TOwnerThing owner;
  TXCollection c(&owner);
  CreateXCollectionItem<TItemB>(&c);
  try {
    CreateXCollectionItem<TItemB>(&c);
    FAIL();
  } catch (const platform::EAssertionFailed& e) {
    EXPECT_EQ(e.Message().rfind("Addition of TItemB to TXCollection rejected.", 0), 0u);
  }
  EXPECT_EQ(c.Count(), 1);
  TItemA* a = CreateXCollectionItem<TItemA>(&c);
  // The rejected TItemB took no place, so the new item follows the one at index 0.
  EXPECT_EQ(a->Index(), 1);
  EXPECT_EQ(a->GetNamePath(), "Cube1.XCollection[1]");
  TXCollection lone;
  EXPECT_EQ(lone.GetNamePath(), "TXCollection");
  delete a;  // leaves its collection
  EXPECT_EQ(c.Count(), 1);
}

TEST(XCollection, AssignCopiesItemsAndDestroyHookRuns) {
  TXCollection src;
  CreateXCollectionItem<TItemA>(&src)->SetName("first");
  CreateXCollectionItem<TItemB>(&src);
  int destroyed = 0;
  SetXCollectionDestroyEvent([&destroyed](TXCollection* c) { destroyed += c->Count(); });
  {
    TXCollection dst;
    dst.Assign(&src);
    ASSERT_EQ(dst.Count(), 2);
    EXPECT_EQ(dst[0]->Name(), "first");
    EXPECT_NE(dynamic_cast<TItemB*>(dst[1]), nullptr);
    EXPECT_THROW(dst.GetItem(2), platform::EListError);
  }
  // The hook ran while dst still held its items, so it added 2.
  EXPECT_EQ(destroyed, 2);
  // The hook refers to a local that dies before src does, so it must be gone when src is
  // destroyed.
  SetXCollectionDestroyEvent(nullptr);
}
