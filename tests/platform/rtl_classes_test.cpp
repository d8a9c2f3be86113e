/*
 * Tests reflection, component ownership, the class registry and events bound to methods, using
 * small fixture classes. TShapeProps and TPanelProps publish members through info tables that
 * stand after the classes; the tests then reach those members by name and check values, setter
 * order and error texts. TRecorder logs the removal notices it receives and counts destructions in
 * a static counter, which has to be reset before a test counts with it. The registry test
 * unregisters the class it registered, so later tests start without that entry.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/rtl/classes.h"
#include "platform/rtl/lists.h"

using namespace platform;

namespace {

enum class TShape { shCircle, shSquare, shTriangle };
enum class TStyleBit { sbBold, sbItalic, sbUnder };

}  // namespace

// The names must stand in enumerator order, because text and ordinals are matched by position:
// later tests expect ordinal 2 to be shTriangle and "shSquare" to give shSquare.
PLATFORM_ENUM_INFO(TShape, "shCircle", "shSquare", "shTriangle")
PLATFORM_ENUM_INFO(TStyleBit, "sbBold", "sbItalic", "sbUnder")

namespace {

// Mixes properties behind setters with plain fields. Only the setters write to Log, so Log shows
// which properties were set through a method and in what order.
class TShapeProps : public TPersistent {
  PLATFORM_CLASS(TShapeProps, TPersistent)
public:
  int32_t Width() const { return FWidth; }
  void SetWidth(int32_t v) {
    FWidth = v;
    Log.push_back("Width");
  }
  TShape Shape() const { return FShape; }
  void SetShape(TShape v) {
    FShape = v;
    Log.push_back("Shape");
  }
  double Scale = 1.0;
  std::string Caption;
  TSet<TStyleBit> Style;
  std::vector<std::string> Log;
  // A source of the same class, or one derived from it, is copied property by property. A null or
  // unrelated source makes the cast yield null and goes to the base class, which raises
  // EConvertError for an unrelated one.
  void Assign(const TPersistent* Source) override {
    if (auto* s = dynamic_cast<const TShapeProps*>(Source)) {
      CopyPublishedProperties(*s, *this);
      return;
    }
    TPersistent::Assign(Source);
  }

private:
  int32_t FWidth = 0;
  TShape FShape = TShape::shCircle;
};

// Makes the end of components observable: notices received go to Removed, destructions to the
// shared counter.
class TRecorder : public TComponent {
  PLATFORM_CLASS(TRecorder, TComponent)
public:
  using TComponent::TComponent;
  std::vector<TComponent*> Removed;
  static int Destroyed;
  ~TRecorder() override { ++Destroyed; }

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    // The base class handles the notice first, so its own bookkeeping is done before the pointer
    // is logged.
    TComponent::Notification(AComponent, Operation);
    // The pointer is kept for comparing identity and must not be dereferenced later, since the
    // component is being destroyed.
    if (Operation == TOperation::opRemove) Removed.push_back(AComponent);
  }
};
int TRecorder::Destroyed = 0;

}  // namespace

// The order of the entries is the order of copying: Width before Shape here is what makes the log
// read "Width", "Shape" after an Assign. Log itself is not published and so is not copied.
PLATFORM_CLASS_INFO(TShapeProps, TPersistent, {
  b.Property("Width", &TShapeProps::Width, &TShapeProps::SetWidth);
  b.Property("Shape", &TShapeProps::Shape, &TShapeProps::SetShape);
  b.Field("Scale", &TShapeProps::Scale);
  b.Field("Caption", &TShapeProps::Caption);
  b.Field("Style", &TShapeProps::Style);
})
PLATFORM_CLASS_INFO(TRecorder, TComponent)

TEST(Reflection, AssignCopiesEveryPublishedPropertyInOrder) {
  TShapeProps a, b;
  a.SetWidth(7);
  a.SetShape(TShape::shTriangle);
  a.Scale = 2.5;
  a.Caption = "hi";
  a.Style = {TStyleBit::sbBold, TStyleBit::sbUnder};
  b.Assign(&a);
  EXPECT_EQ(b.Width(), 7);
  EXPECT_EQ(b.Shape(), TShape::shTriangle);
  EXPECT_EQ(b.Scale, 2.5);
  EXPECT_EQ(b.Caption, "hi");
  EXPECT_EQ(b.Style, a.Style);
  // These entries come from b's own setters, which proves that the copy went through them and did
  // not write FWidth and FShape directly.
  EXPECT_EQ(b.Log, (std::vector<std::string>{"Width", "Shape"}));
}

TEST(Reflection, ValuesTravelAsTextForEnumsAndSets) {
  TShapeProps a;
  // The lower-case "shape" finds the property "Shape": lookup by name ignores case.
  SetPropValue(a, "shape", std::string("shSquare"));
  // A blank after the comma is accepted on input, while the text read back has none.
  SetPropValue(a, "Style", std::string("[sbItalic, sbUnder]"));
  EXPECT_EQ(std::get<std::string>(GetPropValue(a, "Shape")), "shSquare");
  EXPECT_EQ(std::get<std::string>(GetPropValue(a, "Style")), "[sbItalic,sbUnder]");
  EXPECT_THROW(GetPropValue(a, "Nope"), EPropertyError);
  EXPECT_THROW(SetPropValue(a, "Shape", std::string("shHexagon")), EPropertyError);
}

TEST(Reflection, AssignBetweenUnrelatedClassesRaises) {
  TShapeProps a;
  TPersistent p;
  try {
    a.Assign(&p);
    // Reached only if Assign did not raise; FAIL also leaves the test at once.
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TPersistent to a TShapeProps");
  }
}

TEST(Component, FreeingOwnerFreesComponentsAndNotifiesOnce) {
  // The counter is static and keeps its value from earlier tests, so the expected 3 holds only
  // after this reset.
  TRecorder::Destroyed = 0;
  auto* owner = new TRecorder(nullptr);
  auto* a = new TRecorder(owner);
  auto* b = new TRecorder(owner);
  // Lives on the stack with no owner, so it outlasts the deletion and is not among the three
  // destructions counted: owner, a and b.
  TRecorder watcher(nullptr);
  a->FreeNotification(&watcher);
  b->FreeNotification(&watcher);
  b->FreeNotification(&watcher);  // asking twice still notifies once
  EXPECT_EQ(owner->ComponentCount(), 2);
  delete owner;
  EXPECT_EQ(TRecorder::Destroyed, 3);
  // Stops the test on a wrong size, so that the indexing below stays in range.
  ASSERT_EQ(watcher.Removed.size(), 2u);
  EXPECT_EQ(watcher.Removed[0], b);  // owned components go newest first
  EXPECT_EQ(watcher.Removed[1], a);
}

// Two components that each asked to hear about the other's end: one letting go of its interest
// leaves the other's, so the other is still told (two proxy objects each the other's master
// freed in turn read a freed master when the first let go of both).
TEST(Component, OneSideLettingGoKeepsTheOthersNotification) {
  struct TCase {
    bool XLetsGo, YLetsGo;
    size_t XHears, YHears;  // notifications asked for of the other's end
  };
  for (const TCase& c : {TCase{true, false, 0, 1}, TCase{false, true, 1, 0}, TCase{true, true, 0, 0},
                         TCase{false, false, 1, 1}}) {
    for (const bool freeX : {false, true}) {
      // Three digits name the failing combination: "100" means x let go, y did not, and y is the
      // one freed.
      SCOPED_TRACE(std::to_string(c.XLetsGo) + std::to_string(c.YLetsGo) + std::to_string(freeX));
      auto* x = new TRecorder(nullptr);
      auto* y = new TRecorder(nullptr);
      y->FreeNotification(x);  // x hears about y's end
      x->FreeNotification(y);  // y hears about x's end
      // The interest is withdrawn on the component that was being watched: x stops listening by a
      // call on y.
      if (c.XLetsGo) y->RemoveFreeNotification(x);
      if (c.YLetsGo) x->RemoveFreeNotification(y);
      // The side that still asked hears once; one that let go may hear too (the link is
      // shared), unless both let go.
      TRecorder* freed = freeX ? x : y;
      TRecorder* other = freeX ? y : x;
      // The survivor is the one that listens, so its expectation counts: with x freed, that is
      // YHears.
      const size_t wanted = freeX ? c.YHears : c.XHears;
      delete freed;
      // For {true, false, 0, 1} with y freed, wanted is 0 but y still listens to x, so x may be
      // told through the shared link and nothing is checked. With x freed, wanted is 1 and is
      // checked.
      if (wanted == 1 || (c.XLetsGo && c.YLetsGo)) { EXPECT_EQ(other->Removed.size(), wanted); }
      delete other;
    }
  }
}

TEST(Component, NamesAreValidatedAndUniqueWithinOwner) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  a->SetName("Button1");
  auto* b = new TComponent(&owner);
  // Differs from "Button1" in case only, and still counts as a duplicate within the owner.
  EXPECT_THROW(b->SetName("button1"), EComponentError);
  EXPECT_THROW(b->SetName("1abc"), EComponentError);
  EXPECT_EQ(owner.FindComponent("BUTTON1"), a);
}

TEST(ClassRegistry, ConstructsByName) {
  RegisterClass(TRecorder::StaticClass());
  TComponent owner(nullptr);
  // The new instance belongs to owner, which frees it at the end of the test; o must not be
  // deleted here.
  TObject* o = CreateInstance(FindClass("trecorder"), &owner);
  EXPECT_TRUE(o->Is<TRecorder>());
  EXPECT_EQ(owner.ComponentCount(), 1);
  UnRegisterClass(TRecorder::StaticClass());
  // For a class that is not registered GetClass returns null, whereas FindClass raises.
  EXPECT_EQ(GetClass("TRecorder"), nullptr);
  EXPECT_THROW(FindClass("TRecorder"), EClassNotFound);
}

TEST(Events, CompareByObjectAndMethod) {
  // Handlers need no common base class: an event takes a plain struct's object and method.
  struct Handler {
    int n = 0;
    void A(TObject*) { ++n; }
    void B(TObject*) { n += 10; }
  } h1, h2;
  // e1 and e2 share object and method, e3 differs in the method, e4 in the object, and none is
  // left unassigned.
  TNotifyEvent e1(&h1, &Handler::A), e2(&h1, &Handler::A), e3(&h1, &Handler::B), e4(&h2, &Handler::A), none;
  EXPECT_TRUE(e1 == e2);
  EXPECT_FALSE(e1 == e3);
  EXPECT_FALSE(e1 == e4);
  EXPECT_FALSE(none.Assigned());
  e3(nullptr);
  // Calling an unassigned event does nothing, so n stays at the 10 that B added.
  none(nullptr);
  EXPECT_EQ(h1.n, 10);
}

// ---------------------------------------------------------------------------
// Object properties, read-only properties and errors

namespace {

// Covers the property kinds TShapeProps lacks: an owned object, a reference to a foreign object
// and a value without a setter.
class TPanelProps : public TPersistent {
  PLATFORM_CLASS(TPanelProps, TPersistent)
public:
  TPanelProps() : FLines(std::make_unique<TStringList>()) {}
  // An owned sub-object: the setter copies into it, as the class library's do.
  TStringList* Lines() const { return FLines.get(); }
  // Copying keeps the pointer from Lines() valid for the panel's lifetime and leaves v with its
  // caller.
  void SetLines(TStringList* v) { FLines->Assign(v); }
  TComponent* Buddy = nullptr;  // a reference to another object
  int32_t Count() const { return FLines->Count(); }  // read-only
  TSet<TStyleBit> Style;

private:
  std::unique_ptr<TStringList> FLines;
};

// Turns a raise into its text, so that one EXPECT_EQ checks both that f raised and what it said.
// Exceptions of other types pass through and fail the test.
template <class F>
std::string PropertyErrorOf(F f) {
  try {
    f();
  } catch (const EPropertyError& e) {
    return e.Message();
  }
  return "<no exception>";
}

}  // namespace

PLATFORM_CLASS_INFO(TPanelProps, TPersistent, {
  b.Property("Lines", &TPanelProps::Lines, &TPanelProps::SetLines);
  b.Field("Buddy", &TPanelProps::Buddy);
  b.Property("Count", &TPanelProps::Count);
  b.Field("Style", &TPanelProps::Style);
})

TEST(Reflection, ObjectPropertiesRoundTrip) {
  TPanelProps p;
  const TPropInfo* lines = TPanelProps::StaticClass()->FindProperty("lines");
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines->Kind, TTypeKind::tkClass);
  EXPECT_EQ(lines->PropClass(), TStringList::StaticClass());

  TStringList src;
  src.SetCommaText("a,b");
  SetPropValue(p, "Lines", &src);
  EXPECT_EQ(p.Lines()->CommaText(), "a,b");
  EXPECT_NE(p.Lines(), &src);  // copied into the owned list, not replaced
  EXPECT_EQ(std::get<TObject*>(GetPropValue(p, "Lines")), p.Lines());

  TComponent c(nullptr);
  SetPropValue(p, "Buddy", &c);
  EXPECT_EQ(std::get<TObject*>(GetPropValue(p, "Buddy")), &c);
  // An empty variant stands for nil when the property holds an object.
  SetPropValue(p, "Buddy", TVariant());  // nil clears a reference
  EXPECT_EQ(p.Buddy, nullptr);
  // A TPersistent that is no TComponent, so it does not fit Buddy's declared type.
  TPersistent wrongClass;
  EXPECT_EQ(PropertyErrorOf([&] { SetPropValue(p, "Buddy", &wrongClass); }), "Invalid property value");
  EXPECT_EQ(PropertyErrorOf([&] { SetPropValue(p, "Buddy", std::string("x")); }), "Invalid property value");
}

TEST(Reflection, CopyPublishedPropertiesAssignsOwnedObjectsAndSkipsReadOnly) {
  TPanelProps a, b;
  TComponent c(nullptr);
  a.Lines()->SetCommaText("x,y,z");
  a.Buddy = &c;
  a.Style = {TStyleBit::sbItalic};
  // Kept to show that the copy fills b's own list and does not swap in a's.
  TStringList* ownLines = b.Lines();
  CopyPublishedProperties(a, b);  // "Count" has no setter: left alone, no error
  EXPECT_EQ(b.Lines(), ownLines);
  EXPECT_EQ(b.Lines()->CommaText(), "x,y,z");
  EXPECT_EQ(b.Buddy, &c);
  EXPECT_EQ(b.Style, a.Style);
  // Not copied: Count is computed from the three lines that b's list now holds.
  EXPECT_EQ(b.Count(), 3);
}

TEST(Reflection, ErrorsCarryTheRuntimeTexts) {
  TPanelProps p;
  EXPECT_EQ(PropertyErrorOf([&] { GetPropValue(p, "Nope"); }), "Property Nope does not exist");
  EXPECT_EQ(PropertyErrorOf([&] { SetPropValue(p, "Nope", int64_t(1)); }), "Property Nope does not exist");
  EXPECT_EQ(PropertyErrorOf([&] { SetPropValue(p, "Count", int64_t(1)); }), "Property is read-only");
  EXPECT_EQ(std::get<int64_t>(GetPropValue(p, "Count")), 0);
  // One unknown element refuses the whole text, although sbBold is valid.
  EXPECT_EQ(PropertyErrorOf([&] { SetPropValue(p, "Style", std::string("[sbBold,sbWide]")); }),
            "Invalid property value");
  SetPropValue(p, "Style", std::string("[]"));
  EXPECT_EQ(std::get<std::string>(GetPropValue(p, "Style")), "[]");
  EXPECT_FALSE(IsPublishedProp(p, "Nope"));
  EXPECT_TRUE(IsPublishedProp(p, "STYLE"));
}

TEST(Reflection, EnumerationsAcceptNamesOrOrdinalsAndNumbersText) {
  TShapeProps s;
  SetPropValue(s, "Scale", std::string("0.25"));
  EXPECT_EQ(s.Scale, 0.25);
  // The decimal separator is a point; a comma is refused and not read as 0 or 25.
  EXPECT_THROW(SetPropValue(s, "Scale", std::string("0,25")), EPropertyError);
  SetPropValue(s, "Width", std::string("12"));
  EXPECT_EQ(s.Width(), 12);
  SetPropValue(s, "Shape", int64_t(2));
  EXPECT_EQ(s.Shape(), TShape::shTriangle);
  // Blanks around the name and its case do not matter.
  SetPropValue(s, "Shape", std::string(" SHSQUARE "));
  EXPECT_EQ(s.Shape(), TShape::shSquare);
  // The ordinals run from 0 to 2, so 3 is the first value past the end.
  EXPECT_THROW(SetPropValue(s, "Shape", int64_t(3)), EPropertyError);
}
