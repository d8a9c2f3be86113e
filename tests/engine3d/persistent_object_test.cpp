#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine3d/base/base_list.h"
#include "engine3d/base/file_io.h"
#include "engine3d/base/persistent_object.h"
#include "engine3d/base/vector_lists.h"
#include "platform/rtl/classes.h"
#include "tests/common/test_paths.h"

using namespace engine3d;

namespace {

// An archivable class with a signature and a version-1 payload.
class TSignedThing : public TPersistentObject {
  PLATFORM_CLASS(TSignedThing, TPersistentObject)
public:
  std::string FileSignature() const override { return "SIG1"; }
  void WriteToArchive(TVirtualWriter& W) const override {
    TPersistentObject::WriteToArchive(W);
    W.WriteInteger(1);
    W.WriteString(Text);
  }
  void ReadFromArchive(TVirtualReader& R) override {
    TPersistentObject::ReadFromArchive(R);
    const int32_t v = R.ReadInteger();
    if (v != 1) RaiseArchiveVersionError(v);
    Text = R.ReadString();
  }
  std::string Text;
};

// Registered, persistent, but not archivable: an archive must not be able to build it.
class TNotArchivable : public platform::TPersistent {
  PLATFORM_CLASS(TNotArchivable, platform::TPersistent)
};

}  // namespace

PLATFORM_CLASS_INFO(TSignedThing, TPersistentObject)
PLATFORM_CLASS_INFO(TNotArchivable, platform::TPersistent)

namespace {

struct ListHolder {
  TPersistentObjectList List;
  ~ListHolder() { List.CleanFree(); }
};

}  // namespace

// Lists that own nothing, read inside each other: what was read is freed whole, at any depth,
// whether the read ends well or raises after a nested list was read (the sanitizer sees a leak).
TEST(ObjectList, NestedListsReadAreFreedWhole) {
  const auto nested = [](bool Broken) {
    platform::TStringStream s;
    {
      TBinaryWriter w(s);
      for (int32_t i = 0; i < 4; ++i) {
        if (i > 0) w.WriteString("TPersistentObjectList");
        w.WriteInteger(0);
        w.WriteListBegin();
      }
      w.WriteListEnd();
      w.WriteListEnd();
      if (Broken) w.WriteInteger(99);  // where the second level's next item should be
      w.WriteListEnd();
      w.WriteListEnd();
    }
    return s.DataString();
  };
  for (const bool broken : {false, true}) {
    SCOPED_TRACE(broken);
    TPersistentObjectList l;
    try {
      l.LoadFromString(nested(broken));
      EXPECT_FALSE(broken);
      EXPECT_EQ(l.SaveToString(), nested(false));
    } catch (const platform::Exception&) {
      EXPECT_TRUE(broken);
      EXPECT_EQ(l.Count(), 0);
    }
    // Each list read owns nothing: each is freed here, the deepest first.
    std::vector<TPersistentObjectList*> read{&l};
    while (read.back()->Count() == 1)
      read.push_back(static_cast<TPersistentObjectList*>(read.back()->GetItem(0)));
    for (size_t k = read.size(); k-- > 1;) read[k - 1]->CleanFree();
  }
}

TEST(ObjectList, EmptyListArchive) {
  TPersistentObjectList l;
  EXPECT_EQ(BytesToHex(l.SaveToString()), "02000100");
}

TEST(ObjectList, ClassNamesAreWrittenOnceThenByIndex) {
  ListHolder h;
  auto* a = new TSingleList;
  a->Add(5);
  h.List.Add(a);
  h.List.Add(nullptr);
  h.List.Add(new TSingleList);
  const std::string s = h.List.SaveToString();
  const std::string hex = BytesToHex(s);
  // 02 00 01, the name as a wide string, the first list, 08 02 00 for null, 02 00, the second list, 00.
  EXPECT_EQ(hex.substr(0, 6), "020001");
  EXPECT_EQ(hex.substr(6, 10), "120B000000");  // "TSingleList" is 11 units
  const std::string first = BytesToHex(a->SaveToString());
  const size_t after = 16 + 22 * 2 + first.size();
  EXPECT_EQ(hex.substr(16 + 44, first.size()), first);
  EXPECT_EQ(hex.substr(after, 6), "080200");
  EXPECT_EQ(hex.substr(after + 6, 4), "0200");
  EXPECT_EQ(hex.substr(hex.size() - 2), "00");

  ListHolder back;
  back.List.LoadFromString(s);
  ASSERT_EQ(back.List.Count(), 3);
  EXPECT_EQ(back.List.GetItem(1), nullptr);
  auto* b0 = dynamic_cast<TSingleList*>(back.List.GetItem(0));
  ASSERT_NE(b0, nullptr);
  EXPECT_EQ(b0->GetItem(0), 5);
  EXPECT_EQ(back.List.SaveToString(), s);
}

TEST(ObjectList, UnknownVersionAndBrokenArchives) {
  ListHolder h;
  try {
    h.List.LoadFromString(HexToBytes("020101"));
    FAIL();
  } catch (const EFilerException& e) {
    EXPECT_EQ(e.Message(), "TPersistentObjectList : unknown archive version 1");
  }
  try {
    h.List.LoadFromString(HexToBytes("0200010500"));
    FAIL();
  } catch (const platform::Exception& e) {
    EXPECT_EQ(e.Message(), "Broken ObjectList archive");
  }
  // A stored pointer value is refused; only null is accepted.
  EXPECT_THROW(h.List.LoadFromString(HexToBytes("020001080278" "00")), platform::Exception);
  // A class index outside the table.
  EXPECT_THROW(h.List.LoadFromString(HexToBytes("020001020300")), platform::EListError);
  // Truncated: no end of list.
  EXPECT_THROW(h.List.LoadFromString(HexToBytes("020001")), platform::EReadError);
}

TEST(ObjectList, OnlyRegisteredArchivableClassesAreBuilt) {
  platform::RegisterClass(TNotArchivable::StaticClass());
  platform::TStringStream s;
  {
    TBinaryWriter w(s);
    w.WriteInteger(0);
    w.WriteListBegin();
    w.WriteString("TNotArchivable");
    w.WriteListEnd();
  }
  ListHolder h;
  try {
    h.List.LoadFromString(s.DataString());
    FAIL();
  } catch (const EFilerException& e) {
    EXPECT_EQ(e.Message(), "Class TNotArchivable is not a valid item of TPersistentObjectList");
  }
  platform::UnRegisterClass(TNotArchivable::StaticClass());
  EXPECT_THROW(h.List.LoadFromString(s.DataString()), platform::EClassNotFound);
  EXPECT_EQ(h.List.Count(), 0);
}

// Object lists nest by recursion: the reader takes cMaxArchiveNesting levels, and the writer
// refuses a deeper archive as the reader would, so that what it writes reads back.
TEST(ObjectList, DeepNestingIsRefusedByTheReaderAndTheWriter) {
  // Each level is an object list holding one object list; each level has its own class table.
  const auto nested = [](int32_t Levels) {
    platform::TStringStream s;
    {
      TBinaryWriter w(s);
      for (int32_t i = 0; i < Levels; ++i) {
        if (i > 0) w.WriteString("TPersistentObjectList");
        w.WriteInteger(0);
        w.WriteListBegin();
      }
      for (int32_t i = 0; i < Levels; ++i) w.WriteListEnd();
    }
    return s.DataString();
  };
  for (const int32_t levels : {cMaxArchiveNesting, cMaxArchiveNesting + 1}) {
    SCOPED_TRACE(levels);
    // The same nesting built in code; the lists own nothing, so they are kept here.
    std::vector<std::unique_ptr<TPersistentObjectList>> chain;
    chain.push_back(std::make_unique<TPersistentObjectList>());
    for (int32_t i = 1; i < levels; ++i) {
      chain.push_back(std::make_unique<TPersistentObjectList>());
      chain[chain.size() - 2]->Add(chain.back().get());
    }
    ListHolder h;
    if (levels <= cMaxArchiveNesting) {
      EXPECT_EQ(chain[0]->SaveToString(), nested(levels));
      h.List.LoadFromString(nested(levels));
      EXPECT_EQ(h.List.SaveToString(), nested(levels));
      // The lists read own nothing either: each is freed here.
      std::vector<std::unique_ptr<TPersistentObjectList>> read;
      for (TPersistentObjectList* l = &h.List; l->Count() == 1;) {
        l = static_cast<TPersistentObjectList*>(l->GetItem(0));
        read.emplace_back(l);
      }
      h.List.Clear();
      continue;
    }
    try {
      chain[0]->SaveToString();
      ADD_FAILURE() << "written";
    } catch (const EFilerException& e) {
      EXPECT_EQ(e.Message(), "ObjectList archive nested too deeply");
    }
    try {
      h.List.LoadFromString(nested(levels));
      ADD_FAILURE() << "read";
    } catch (const EFilerException& e) {
      EXPECT_EQ(e.Message(), "ObjectList archive nested too deeply");
    }
  }
}

TEST(ObjectList, ListOperations) {
  TPersistentObjectList l;
  TIntegerList a, b, c;
  l.Add(&a);
  l.Add(&c);
  l.Insert(1, &b);
  EXPECT_EQ(l.IndexOf(&b), 1);
  EXPECT_EQ(l.Remove(&a), 0);
  EXPECT_EQ(l.Remove(&a), -1);
  EXPECT_EQ(l.Pop(), &c);
  EXPECT_EQ(l.Count(), 1);
  l.SetCount(4);
  EXPECT_EQ(l.GetItem(3), nullptr);
  l.SetCapacity(2);
  EXPECT_EQ(l.Count(), 2);
  EXPECT_THROW(l.Delete(5), platform::EListError);
  l.Clear();
  EXPECT_EQ(l.Pop(), nullptr);
}

// The public growth delta may be set to 0 or below: appends and inserts still grow the list
// one place at least, and the capacity reported is what the delta asked for.
TEST(ObjectList, NonPositiveGrowthDeltaStillGrows) {
  for (int32_t delta : {0, -3}) {
    SCOPED_TRACE(delta);
    TPersistentObjectList l;
    l.GrowthDelta = delta;
    TIntegerList items[40];
    for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(l.Add(&items[i]), i);
    l.Insert(0, &items[20]);
    ASSERT_EQ(l.Count(), 21);
    EXPECT_GE(l.Capacity(), l.Count());
    EXPECT_EQ(l.GetItem(0), &items[20]);
    EXPECT_EQ(l.GetItem(20), &items[19]);
  }
  TPersistentObjectList l;
  TIntegerList a;
  for (int32_t i = 0; i < 17; ++i) l.Add(&a);
  EXPECT_EQ(l.Capacity(), 32);
}

TEST(PersistentObject, SignatureStringAndFileRoundTrips) {
  TSignedThing t;
  t.Text = "sculpt \xE2\x82\xAC";
  const std::string s = t.SaveToString();
  EXPECT_EQ(s.substr(0, 4), "SIG1");
  TSignedThing u;
  u.LoadFromString(s);
  EXPECT_EQ(u.Text, t.Text);
  try {
    u.LoadFromString("SIG2" + s.substr(4));
    FAIL();
  } catch (const EInvalidFileSignature& e) {
    EXPECT_EQ(e.Message(), "Invalid file signature");
  }
  testing_support::TempDir dir;
  t.SaveToFile(dir.File("thing.bin"));
  TSignedThing v;
  v.LoadFromFile(dir.File("thing.bin"));
  EXPECT_EQ(v.Text, t.Text);
  try {
    v.LoadFromFile(dir.File("missing.bin"));
    FAIL();
  } catch (const platform::Exception& e) {
    EXPECT_EQ(e.Message(), "File not found: \"" + dir.File("missing.bin") + "\"");
  }
  TSignedThing w;
  w.Assign(&t);
  EXPECT_EQ(w.Text, t.Text);
  TIntegerList other;
  EXPECT_THROW(w.Assign(&other), platform::EConvertError);
}

TEST(PersistentObject, EveryRegisteredArchivableClassRoundTripsThroughAString) {
  for (const char* name : {"TPersistentObjectList", "TAffineVectorList", "TVectorList", "TTexPointList", "TSingleList",
                           "TDoubleList", "T4ByteList", "TLongWordList"}) {
    SCOPED_TRACE(name);
    platform::TClass cls = platform::GetClass(name);
    ASSERT_NE(cls, nullptr);
    std::unique_ptr<platform::TObject> obj(platform::CreateInstance(cls));
    auto* p = dynamic_cast<TPersistentObject*>(obj.get());
    ASSERT_NE(p, nullptr);
    if (auto* l = dynamic_cast<TBaseList*>(p)) {
      l->SetCount(3);
      for (int i = 0; i < 3 * l->ItemSize(); ++i) l->BaseList()[i] = static_cast<uint8_t>(i * 37 + 1);
    } else if (auto* ol = dynamic_cast<TPersistentObjectList*>(p)) {
      auto* item = new TAffineVectorList;
      item->Add({1, 2, 3});
      ol->Add(item);
      ol->Add(nullptr);
    }
    const std::string s = p->SaveToString();
    std::unique_ptr<platform::TObject> obj2(platform::CreateInstance(cls));
    auto* q = dynamic_cast<TPersistentObject*>(obj2.get());
    q->LoadFromString(s);
    EXPECT_EQ(q->SaveToString(), s);
    if (auto* ol = dynamic_cast<TPersistentObjectList*>(p)) ol->CleanFree();
    if (auto* ol = dynamic_cast<TPersistentObjectList*>(q)) ol->CleanFree();
  }
  EXPECT_EQ(platform::GetClass("TIntegerList"), nullptr);
  EXPECT_EQ(platform::GetClass("TQuaternionList"), nullptr);
}
