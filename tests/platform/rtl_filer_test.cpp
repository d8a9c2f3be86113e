// Binary component streaming: forms written and read back through the runtime's reflection,
// the bytes of the format, and streams that must be refused without leaving anything built.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/binary_io.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/stream.h"

using namespace platform;

namespace {

enum class TFlavour { flPlain, flSweet, flSour };
enum class TTopping { tpNuts, tpCream, tpFruit };

}  // namespace

PLATFORM_ENUM_INFO(TFlavour, "flPlain", "flSweet", "flSour")
PLATFORM_ENUM_INFO(TTopping, "tpNuts", "tpCream", "tpFruit")

namespace {

// Names in the order Loaded ran. It is global, so SetUp empties it before each test; gadgets write
// to it, TBench does not.
std::vector<std::string> GLoadedLog;

// An owned persistent: values of every kind, defaults, stored rules and defined data.
class TRecipe : public TPersistent {
  PLATFORM_CLASS(TRecipe, TPersistent)
public:
  // Published without a default, so it is written whatever its value.
  int32_t Count = 0;
  int64_t Big = 0;
  bool Hot = true;
  TFlavour Flavour = TFlavour::flPlain;
  TSet<TTopping> Toppings;
  double Weight = 0;
  std::string Title;
  float Scale = 1;           // no default: 0 is written too
  int32_t Hidden = 7;        // never stored
  float Ratio = 1;           // stored only when not 1
  // Not published as a field; it travels through DefineProperties, as Steps does.
  std::vector<uint8_t> Blob;  // binary data
  std::vector<int32_t> Steps; // value data
  bool RatioStored() const { return Ratio != 1; }

  // Serves both directions: the filer gets a reading and a writing function for each name, plus a
  // flag saying whether there is data to write. With empty vectors neither name appears in the
  // stream.
  void DefineProperties(TFiler& Filer) override {
    Filer.DefineBinaryProperty(
        "Blob",
        [this](TStream& S) {
          // S holds just this property's bytes, so its size is the blob's size; with {1, 2, 3, 0,
          // 255} it is 5.
          Blob.resize(static_cast<size_t>(S.Size()));
          if (!Blob.empty()) S.ReadBuffer(Blob.data(), S.Size());
        },
        [this](TStream& S) { S.WriteBuffer(Blob.data(), static_cast<int64_t>(Blob.size())); }, !Blob.empty());
    Filer.DefineProperty(
        "Steps",
        [this](TReader& R) {
          // Reading replaces the old steps; without this a second read would append to them.
          Steps.clear();
          // The list carries no count, so reading goes on until the end marker, and the begin and
          // end calls must pair up with those of the writer.
          R.ReadListBegin();
          while (!R.EndOfList()) Steps.push_back(R.ReadInteger());
          R.ReadListEnd();
        },
        [this](TWriter& W) {
          W.WriteListBegin();
          for (int32_t s : Steps) W.WriteInteger(s);
          W.WriteListEnd();
        },
        !Steps.empty());
  }
};

class TPart : public TPersistent {
  PLATFORM_CLASS(TPart, TPersistent)
public:
  std::string Label;
  // Refers to a gadget without owning it. The class keyword declares TGadget here, ahead of its
  // definition.
  class TGadget* Link = nullptr;
};

// Owns its parts and exposes them through ICollectionItems, the interface by which the filer
// walks, adds and clears items without knowing their type.
class TPartList : public TPersistent, public ICollectionItems {
  PLATFORM_CLASS(TPartList, TPersistent)
public:
  std::vector<std::unique_ptr<TPart>> Items;
  int32_t CollectionCount() const override { return static_cast<int32_t>(Items.size()); }
  TPersistent* CollectionItem(int32_t I) const override { return Items[static_cast<size_t>(I)].get(); }
  // The list keeps ownership; the returned pointer is valid until the item is cleared. What it
  // adds is always a TPart, which is why the tests may cast the result statically.
  TPersistent* CollectionAdd() override { return Items.emplace_back(std::make_unique<TPart>()).get(); }
  void CollectionClear() override { Items.clear(); }
};

// A component with an owned persistent, a reference, a collection and children of its own:
// its children are owned by the root, and freeing a gadget frees its children.
class TGadget : public TComponent {
  PLATFORM_CLASS(TGadget, TComponent)
public:
  explicit TGadget(TComponent* AOwner) : TComponent(AOwner) {}
  // Each deleted kid takes itself out of FKids through its own FParentGadget, which is what ends
  // the loop. The gadget then leaves its parent's list in the same way, and finally drops its
  // interest in its buddy, so no list or notification keeps a pointer to it.
  ~TGadget() override {
    while (!FKids.empty()) delete FKids.back();
    if (FParentGadget) {
      auto& k = FParentGadget->FKids;
      k.erase(std::remove(k.begin(), k.end(), this), k.end());
    }
    SetBuddy(nullptr);
  }
  TRecipe* Recipe() const { return FRecipe.get(); }
  TPartList* Parts() const { return FParts.get(); }
  TGadget* Buddy() const { return FBuddy; }
  // The old buddy is released before the new one is registered, so a gadget listens to its current
  // buddy alone. Null is allowed and just clears the reference.
  void SetBuddy(TGadget* V) {
    if (FBuddy) FBuddy->RemoveFreeNotification(this);
    FBuddy = V;
    if (V) V->FreeNotification(this);
  }
  const std::vector<TGadget*>& Kids() const { return FKids; }
  TGadget* ParentGadget() const { return FParentGadget; }
  // Links both directions at once; the destructor relies on the two agreeing. K must not have a
  // parent yet, since it is not taken out of another list.
  void AddKid(TGadget* K) {
    K->FParentGadget = this;
    FKids.push_back(K);
  }

  // Reports direct kids in list order; deeper levels come from calling it on the kids themselves.
  // The second argument is not used.
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent*) const override {
    for (TGadget* k : FKids) Proc(k);
  }
  bool HasParent() const override { return FParentGadget != nullptr; }
  TComponent* GetParentComponent() const override { return FParentGadget; }
  // A parent that is not a TGadget, such as the TBench root, is ignored, and the gadget stays at
  // the top level with no parent gadget.
  void SetParentComponent(TComponent* Value) override {
    if (auto* g = dynamic_cast<TGadget*>(Value)) g->AddKid(this);
  }
  // Moves an existing kid and ignores a component that is not in the list. The clamp uses the size
  // after the removal: with three kids, Order 9 becomes 2, which is the last place.
  void SetChildOrder(TComponent* Child, int32_t Order) override {
    auto it = std::find(FKids.begin(), FKids.end(), Child);
    if (it == FKids.end()) return;
    FKids.erase(it);
    FKids.insert(FKids.begin() + std::clamp<int32_t>(Order, 0, static_cast<int32_t>(FKids.size())),
                 static_cast<TGadget*>(Child));
  }
  void Loaded() override {
    TComponent::Loaded();
    GLoadedLog.push_back(Name());
  }

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    // Clears the pointer before the buddy is gone, so that neither SetBuddy nor the destructor
    // calls into a freed object.
    if (Operation == TOperation::opRemove && AComponent == FBuddy) FBuddy = nullptr;
  }

private:
  std::unique_ptr<TRecipe> FRecipe = std::make_unique<TRecipe>();
  std::unique_ptr<TPartList> FParts = std::make_unique<TPartList>();
  TGadget* FBuddy = nullptr;
  TGadget* FParentGadget = nullptr;
  // Not owning in the sense of TComponent: the root owns the gadgets, while this list gives their
  // visual order and drives the destructor.
  std::vector<TGadget*> FKids;
};

class TBench : public TComponent {
  PLATFORM_CLASS(TBench, TComponent)
public:
  using TComponent::TComponent;
  std::string Caption;
};

}  // namespace

// A value equal to its declared default is left out of the stream, so each default must match the
// member's initial value or a round trip would change it. Hot, for example, starts as true and
// declares true. Hidden is never written, and Ratio is written when RatioStored says so.
PLATFORM_CLASS_INFO(TRecipe, TPersistent, {
  b.Field("Count", &TRecipe::Count);
  b.Field("Big", &TRecipe::Big).Default(int64_t(0));
  b.Field("Hot", &TRecipe::Hot).Default(true);
  b.Field("Flavour", &TRecipe::Flavour).Default(TFlavour::flPlain);
  b.Field("Toppings", &TRecipe::Toppings);
  b.Field("Weight", &TRecipe::Weight).Default(0.0);
  b.Field("Title", &TRecipe::Title).Default("");
  b.Field("Scale", &TRecipe::Scale);
  b.Field("Hidden", &TRecipe::Hidden).NotStored();
  b.Field("Ratio", &TRecipe::Ratio).Stored(&TRecipe::RatioStored);
})
PLATFORM_CLASS_INFO(TPart, TPersistent, {
  b.Field("Label", &TPart::Label);
  b.Field("Link", &TPart::Link);
})
PLATFORM_CLASS_INFO(TPartList, TPersistent)
PLATFORM_CLASS_INFO(TGadget, TComponent, {
  b.Property("Recipe", &TGadget::Recipe);
  b.Property("Parts", &TGadget::Parts).Stored([](const TGadget& g) { return g.Parts()->CollectionCount() > 0; });
  b.Property("Buddy", &TGadget::Buddy, &TGadget::SetBuddy);
})
PLATFORM_CLASS_INFO(TBench, TComponent, { b.Field("Caption", &TBench::Caption); })

namespace {

// Puts the classes in the registry for the length of one test, because the reader builds
// components from the class names in the stream.
class Filer : public ::testing::Test {
protected:
  void SetUp() override {
    // TRecipe is registered though it is no component, so that a stream naming it as one can be
    // tested. TPart and TPartList need no entry: they are built by their owners.
    RegisterClasses({TGadget::StaticClass(), TBench::StaticClass(), TRecipe::StaticClass()});
    GLoadedLog.clear();
  }
  void TearDown() override {
    for (TClass c : {TGadget::StaticClass(), TBench::StaticClass(), TRecipe::StaticClass()}) UnRegisterClass(c);
  }

  static std::string Write(TComponent* Root) {
    TStringStream s;
    TWriter w(s);
    w.WriteRootComponent(Root);
    return s.DataString();
  }
  // With no root passed in, the reader creates one of the class named in the stream, and the
  // caller owns the result. If reading raises, there is no pointer to hand over.
  static std::unique_ptr<TComponent> Read(const std::string& Bytes) {
    TStringStream s(Bytes);
    TReader r(s);
    return std::unique_ptr<TComponent>(r.ReadRootComponent(nullptr));
  }
};

// A bench with a gadget tree: G1 (children G2, G3; G3 has G4), references forward and back.
void BuildBench(TBench& Bench) {
  Bench.SetName("Bench1");
  Bench.Caption = "Workshop \xC3\xA9t\xC3\xA9";  // not ASCII: a UTF-8 string value
  // The bench owns all four gadgets; the tree is made separately by AddKid. Ownership and
  // parenthood therefore differ for G2, G3 and G4.
  auto* g1 = new TGadget(&Bench);
  g1->SetName("G1");
  auto* g2 = new TGadget(&Bench);
  g2->SetName("G2");
  auto* g3 = new TGadget(&Bench);
  g3->SetName("G3");
  auto* g4 = new TGadget(&Bench);
  g4->SetName("G4");
  g1->AddKid(g2);
  g1->AddKid(g3);
  g3->AddKid(g4);
  // G1 comes first in the stream, so the name G4 can be resolved only after more components were
  // read; G4's buddy G1 is the opposite case.
  g1->SetBuddy(g4);  // read before G4 exists
  g4->SetBuddy(g1);
  TRecipe& r = *g2->Recipe();
  // 300 does not fit in one byte, 1 << 40 not in 32 bits, and a title of 300 characters exceeds a
  // one-byte length, so the longer encodings get used.
  r.Count = 300;
  r.Big = int64_t(1) << 40;
  r.Hot = false;
  r.Flavour = TFlavour::flSour;
  r.Toppings = {TTopping::tpNuts, TTopping::tpFruit};
  r.Weight = -2.5;
  r.Title = std::string(300, 'x');
  // Differs from the initial 7 on purpose: the copy read back must show 7, proving that the value
  // was not written.
  r.Hidden = 9;
  r.Ratio = 0.25f;
  r.Scale = 0;
  r.Blob = {1, 2, 3, 0, 255};
  r.Steps = {5, -70000};
  auto* p = static_cast<TPart*>(g3->Parts()->CollectionAdd());
  p->Label = "first";
  // A reference from inside a collection item, which the reader must resolve just like one held by
  // a component.
  p->Link = g2;
  static_cast<TPart*>(g3->Parts()->CollectionAdd())->Label = "second";
}

TEST_F(Filer, FormReadsBackEqualWithHierarchyReferencesAndDefinedData) {
  TBench bench(nullptr);
  BuildBench(bench);
  const std::string bytes = Write(&bench);
  ASSERT_EQ(bytes.substr(0, 4), "TPF0");

  std::unique_ptr<TComponent> root = Read(bytes);
  auto* back = dynamic_cast<TBench*>(root.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Name(), "Bench1");
  EXPECT_EQ(back->Caption, bench.Caption);
  // Four direct components: kids are owned by the root after reading too, as they were in the
  // original.
  ASSERT_EQ(back->ComponentCount(), 4);
  auto* g1 = static_cast<TGadget*>(back->FindComponent("G1"));
  auto* g2 = static_cast<TGadget*>(back->FindComponent("G2"));
  auto* g3 = static_cast<TGadget*>(back->FindComponent("G3"));
  auto* g4 = static_cast<TGadget*>(back->FindComponent("G4"));
  // The pointers are dereferenced from here on, so a missing gadget has to stop the test.
  ASSERT_TRUE(g1 && g2 && g3 && g4);
  // Order matters in this comparison: the kids must come back as they were added.
  EXPECT_EQ(g1->Kids(), (std::vector<TGadget*>{g2, g3}));
  EXPECT_EQ(g3->Kids(), std::vector<TGadget*>{g4});
  EXPECT_EQ(g1->Buddy(), g4);
  EXPECT_EQ(g4->Buddy(), g1);
  const TRecipe& r = *g2->Recipe();
  EXPECT_EQ(r.Count, 300);
  EXPECT_EQ(r.Big, int64_t(1) << 40);
  EXPECT_FALSE(r.Hot);
  EXPECT_EQ(r.Flavour, TFlavour::flSour);
  EXPECT_EQ(r.Toppings, (TSet<TTopping>{TTopping::tpNuts, TTopping::tpFruit}));
  EXPECT_EQ(r.Weight, -2.5);
  EXPECT_EQ(r.Title, std::string(300, 'x'));
  EXPECT_EQ(r.Hidden, 7);  // not stored
  EXPECT_EQ(r.Ratio, 0.25f);
  EXPECT_EQ(r.Scale, 0);  // not its start value
  EXPECT_EQ(r.Blob, (std::vector<uint8_t>{1, 2, 3, 0, 255}));
  EXPECT_EQ(r.Steps, (std::vector<int32_t>{5, -70000}));
  ASSERT_EQ(g3->Parts()->CollectionCount(), 2);
  EXPECT_EQ(static_cast<TPart*>(g3->Parts()->CollectionItem(0))->Link, g2);
  EXPECT_EQ(static_cast<TPart*>(g3->Parts()->CollectionItem(1))->Label, "second");
  // Loaded once each, the root first, then in reading order; nothing is left loading.
  EXPECT_EQ(GLoadedLog, (std::vector<std::string>{"G1", "G2", "G3", "G4"}));
  // The product is the intersection of two sets, so an empty one means that neither flag is left.
  const TComponentState busy{TComponentStateItem::csLoading, TComponentStateItem::csReading};
  for (int i = 0; i < back->ComponentCount(); ++i)
    EXPECT_TRUE((back->Components(i)->ComponentState() * busy).Empty()) << back->Components(i)->Name();
  EXPECT_TRUE((back->ComponentState() * busy).Empty());
  // What was read writes the same bytes again.
  EXPECT_EQ(Write(back), bytes);
}

// Makes a mismatch in binary data readable in the failure message.
std::string Hex(const std::string& S) {
  static const char* d = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : S) {
    // The high four bits come first: 0xAB gives "AB".
    r += d[c >> 4];
    r += d[c & 15];
  }
  return r;
}

// Blanks are removed first, so literals can be grouped by field. Digits are taken in pairs, and a
// single one left at the end is dropped.
std::string Unhex(std::string H) {
  H.erase(std::remove(H.begin(), H.end(), ' '), H.end());
  std::string r;
  for (size_t i = 0; i + 1 < H.size(); i += 2) r += static_cast<char>(std::stoi(H.substr(i, 2), nullptr, 16));
  return r;
}

// A length byte followed by the characters, which suits strings of up to 255 bytes.
std::string Str(const std::string& S) { return std::string(1, static_cast<char>(S.size())) + S; }

TEST_F(Filer, WritesTheBinaryFormLayout) {
  TGadget g(nullptr);
  g.SetName("G");
  // -129 lies just below the range of a signed byte, so it takes two: FF7F, low byte first, is the
  // 7FFF expected below. Count at 127 is the largest value that still fits in one.
  g.SetTag(-129);
  TRecipe& r = *g.Recipe();
  r.Count = 127;
  r.Flavour = TFlavour::flSweet;
  r.Toppings = {TTopping::tpCream};
  // Floats are expected as 80-bit extended values, low byte first: 1 has the top mantissa bit set
  // and the exponent 3FFF, giving 0000000000000080 FF3F.
  r.Weight = 1;
  r.Scale = 0;
  // Expected as a four-byte length, low byte first, and then the data: 01000000 AB.
  r.Blob = {0xAB};
  const std::string bytes = Write(&g);
  // Defaults (Hot, Big, an empty title), the never-stored Hidden and Ratio at 1 are left out,
  // a float without a default is written even at 0; Name travels in the header only.
  const std::string expected = "TPF0" + Str("TGadget") + Str("G") + Str("Tag") + Unhex("03 7FFF") +
                               Str("Recipe.Count") + Unhex("02 7F") + Str("Recipe.Flavour") + Unhex("07") +
                               Str("flSweet") + Str("Recipe.Toppings") + Unhex("0B") + Str("tpCream") + Unhex("00") +
                               Str("Recipe.Weight") + Unhex("05 0000000000000080 FF3F") + Str("Recipe.Scale") +
                               Unhex("05 0000000000000000 0000") + Str("Recipe.Blob") +
                               Unhex("0A 01000000 AB") + Unhex("00") + Unhex("00");
  EXPECT_EQ(Hex(bytes), Hex(expected));
}

// A component as the stream holds it: header, properties, children.
std::string Comp(const std::string& Class, const std::string& Name, const std::string& Props = {},
                 const std::string& Kids = {}) {
  // One zero byte ends the properties and another ends the children, and both are present even
  // when the lists are empty.
  return Str(Class) + Str(Name) + Props + std::string(1, '\0') + Kids + std::string(1, '\0');
}
// HexValue must include the byte that states the value's type, since only the name is added here.
std::string Prop(const std::string& Name, const std::string& HexValue) { return Str(Name) + Unhex(HexValue); }
std::string Ident(const std::string& S) { return "\x07" + Str(S); }
// Wraps the given components in a valid TBench root, so that a refusal comes from the part under
// test.
std::string Form(const std::string& Kids) { return "TPF0" + Comp("TBench", "Bench", {}, Kids); }

struct THostileCase {
  const char* What;
  std::string Bytes;
  std::string Message;  // a part of the exception's message
};

TEST_F(Filer, HostileStreamsAreRefusedAndLeaveNothingBuilt) {
  std::string deep;
  // Built from the inside out: each pass wraps the previous text, which leaves N299 outermost and
  // N0 innermost. The names differ, so the refusal cannot come from a duplicate.
  for (int i = 0; i < 300; ++i) deep = Comp("TGadget", "N" + std::to_string(i), {}, deep);
  // Each row is well formed up to its one defect. In the rows about lengths, the declared size is
  // far larger than the few bytes that follow, so the reader has to fail on the stream's end.
  const THostileCase cases[] = {
      {"signature", "TPF1" + Comp("TBench", "Bench"), "Invalid stream format"},
      {"unknown class", Form(Comp("TNope", "X")), "Class TNope not found"},
      {"not a component class", Form(Comp("TRecipe", "X")), "Class TRecipe not found"},
      {"unknown property", Form(Comp("TGadget", "G1", Prop("Nope", "02 01"))),
       "Error reading G1.Nope: Property Nope does not exist"},
      {"unknown data of an owned persistent", Form(Comp("TGadget", "G1", Prop("Recipe.Nope", "02 01"))),
       "Error reading G1.Recipe.Nope: Property Nope does not exist"},
      {"value of another type", Form(Comp("TGadget", "G1", Prop("Recipe.Count", "06 01 41"))),
       "Invalid property value"},
      {"unknown enumeration value", Form(Comp("TGadget", "G1", Str("Recipe.Flavour") + Ident("flBitter"))),
       "Invalid property value"},
      {"unknown set element", Form(Comp("TGadget", "G1", Prop("Recipe.Toppings", "0B 06 7470476C7565 00"))),
       "Invalid property value"},
      {"string longer than the stream", Form(Comp("TGadget", "G1", Prop("Recipe.Title", "0C FFFFFF7F 41"))),
       "Stream read error"},
      {"wide string longer than the stream", Form(Comp("TGadget", "G1", Prop("Recipe.Title", "12 00000080 4100"))),
       "Stream read error"},
      {"binary longer than the stream", Form(Comp("TGadget", "G1", Prop("Recipe.Blob", "0A FFFFFFFF 00"))),
       "Stream read error"},
      {"path through a reference", Form(Comp("TGadget", "G1", Prop("Buddy.Tag", "02 01"))), "Invalid property path"},
      {"path through a plain value", Form(Comp("TGadget", "G1", Prop("Recipe.Count.X", "02 01"))),
       "Invalid property path"},
      {"owned persistent replaced", Form(Comp("TGadget", "G1", Prop("Recipe", "0D"))), "Invalid property value"},
      {"reference to nothing", Form(Comp("TGadget", "G1", Str("Buddy") + Ident("Ghost"))),
       "Error reading G1.Buddy: Component Ghost not found"},
      {"reference of another class", Form(Comp("TGadget", "G1", Str("Buddy") + Ident("Bench"))),
       "Invalid property value"},
      {"duplicate names", Form(Comp("TGadget", "G1") + Comp("TGadget", "G1")), "A component named G1 already exists"},
      {"invalid name", Form(Comp("TGadget", "1x")), "'1x' is not a valid component name"},
      {"inherited component", Form(Unhex("F1") + Comp("TGadget", "G1")), "Invalid stream format"},
      {"nesting too deep", Form(deep), "Invalid stream format"},
      {"list left open", Form(Comp("TGadget", "G1", Prop("Recipe.Steps", "01 02 05"))), "Stream read error"},
      {"collection item without its list", Form(Comp("TGadget", "G1", Prop("Parts", "0E 02 00 06 00"))),
       "Invalid property value"},
  };
  // Both ways of reading are tried: first into an existing root, whose state can be inspected
  // after the failure, then through Read, where the reader creates the root.
  for (const THostileCase& c : cases) {
    SCOPED_TRACE(c.What);
    {
      TBench root(nullptr);
      TStringStream s(c.Bytes);
      TReader r(s);
      try {
        r.ReadRootComponent(&root);
        ADD_FAILURE() << "accepted";
      } catch (const Exception& e) {
        // A partial match, because the reader may put the path of the property before the text.
        EXPECT_NE(e.Message().find(c.Message), std::string::npos) << e.Message();
      }
      // Components built before the defect was met must be gone again, and the surviving root must
      // not stay marked as loading.
      EXPECT_EQ(root.ComponentCount(), 0);
      EXPECT_TRUE(root.ComponentState().Empty());
    }
    // Into a root of the stream's class: the root goes too (a leak would show under ASan).
    EXPECT_THROW(Read(c.Bytes), Exception);
  }
  // The log is not cleared between the rows, so this one check shows that Loaded ran for no gadget
  // in the whole table.
  EXPECT_TRUE(GLoadedLog.empty());
}

TEST_F(Filer, EveryTruncationOfAFormIsRefused) {
  TBench bench(nullptr);
  BuildBench(bench);
  const std::string bytes = Write(&bench);
  // Starts with the empty stream and stops one byte short of the full form, so cuts fall inside
  // headers, values and end markers alike.
  for (size_t n = 0; n < bytes.size(); ++n) {
    TBench root(nullptr);
    TStringStream s(bytes.substr(0, n));
    TReader r(s);
    EXPECT_THROW(r.ReadRootComponent(&root), Exception) << n;
    // However many gadgets were read before the cut, the root must end up with none.
    EXPECT_EQ(root.ComponentCount(), 0) << n;
  }
  EXPECT_TRUE(GLoadedLog.empty());
}

TEST_F(Filer, ACollectionReadTwiceDropsTheReferencesOfTheItemsItCleared) {
  // Parts holds an item linking to G2 (read later), then Parts comes again with one item.
  const std::string item1 = Unhex("01") + Str("Link") + Ident("G2") + Unhex("00");
  // The second item sets no Link, so a link found on it later could only stem from the item that
  // was cleared.
  const std::string item2 = Unhex("01") + Str("Label") + Unhex("06") + Str("kept") + Unhex("00");
  const std::string parts = Prop("Parts", "0E") + item1 + Unhex("00") + Prop("Parts", "0E") + item2 + Unhex("00");
  // G2 follows G1, so the first item's link is still waiting for its target when the second Parts
  // clears that item. Resolving it later would write into a freed part.
  const std::string bytes = Form(Comp("TGadget", "G1", parts) + Comp("TGadget", "G2"));
  std::unique_ptr<TComponent> root = Read(bytes);
  auto* g1 = static_cast<TGadget*>(root->FindComponent("G1"));
  ASSERT_EQ(g1->Parts()->CollectionCount(), 1);
  auto* part = static_cast<TPart*>(g1->Parts()->CollectionItem(0));
  EXPECT_EQ(part->Label, "kept");
  // The name G2 does exist by now, yet it must not be assigned to the new item in place of the old
  // one.
  EXPECT_EQ(part->Link, nullptr);
}

}  // namespace
