#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/classes.h"

using namespace platform;

namespace {

enum class TShape { shCircle, shSquare, shTriangle };
enum class TStyleBit { sbBold, sbItalic, sbUnder };

}  // namespace

PLATFORM_ENUM_INFO(TShape, "shCircle", "shSquare", "shTriangle")
PLATFORM_ENUM_INFO(TStyleBit, "sbBold", "sbItalic", "sbUnder")

namespace {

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

class TRecorder : public TComponent {
  PLATFORM_CLASS(TRecorder, TComponent)
public:
  using TComponent::TComponent;
  std::vector<TComponent*> Removed;
  static int Destroyed;
  ~TRecorder() override { ++Destroyed; }

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove) Removed.push_back(AComponent);
  }
};
int TRecorder::Destroyed = 0;

}  // namespace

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
  EXPECT_EQ(b.Log, (std::vector<std::string>{"Width", "Shape"}));
}

TEST(Reflection, ValuesTravelAsTextForEnumsAndSets) {
  TShapeProps a;
  SetPropValue(a, "shape", std::string("shSquare"));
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
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TPersistent to a TShapeProps");
  }
}

TEST(Component, FreeingOwnerFreesComponentsAndNotifiesOnce) {
  TRecorder::Destroyed = 0;
  auto* owner = new TRecorder(nullptr);
  auto* a = new TRecorder(owner);
  auto* b = new TRecorder(owner);
  TRecorder watcher(nullptr);
  a->FreeNotification(&watcher);
  b->FreeNotification(&watcher);
  b->FreeNotification(&watcher);  // asking twice still notifies once
  EXPECT_EQ(owner->ComponentCount(), 2);
  delete owner;
  EXPECT_EQ(TRecorder::Destroyed, 3);
  ASSERT_EQ(watcher.Removed.size(), 2u);
  EXPECT_EQ(watcher.Removed[0], b);  // owned components go newest first
  EXPECT_EQ(watcher.Removed[1], a);
}

TEST(Component, NamesAreValidatedAndUniqueWithinOwner) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  a->SetName("Button1");
  auto* b = new TComponent(&owner);
  EXPECT_THROW(b->SetName("button1"), EComponentError);
  EXPECT_THROW(b->SetName("1abc"), EComponentError);
  EXPECT_EQ(owner.FindComponent("BUTTON1"), a);
}

TEST(ClassRegistry, ConstructsByName) {
  RegisterClass(TRecorder::StaticClass());
  TComponent owner(nullptr);
  TObject* o = CreateInstance(FindClass("trecorder"), &owner);
  EXPECT_TRUE(o->Is<TRecorder>());
  EXPECT_EQ(owner.ComponentCount(), 1);
  UnRegisterClass(TRecorder::StaticClass());
  EXPECT_EQ(GetClass("TRecorder"), nullptr);
  EXPECT_THROW(FindClass("TRecorder"), EClassNotFound);
}

TEST(Events, CompareByObjectAndMethod) {
  struct Handler {
    int n = 0;
    void A(TObject*) { ++n; }
    void B(TObject*) { n += 10; }
  } h1, h2;
  TNotifyEvent e1(&h1, &Handler::A), e2(&h1, &Handler::A), e3(&h1, &Handler::B), e4(&h2, &Handler::A), none;
  EXPECT_TRUE(e1 == e2);
  EXPECT_FALSE(e1 == e3);
  EXPECT_FALSE(e1 == e4);
  EXPECT_FALSE(none.Assigned());
  e3(nullptr);
  none(nullptr);
  EXPECT_EQ(h1.n, 10);
}
