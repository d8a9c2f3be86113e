/*
 * Follows a change from a nested property up through its owners, and checks how coordinates,
 * colours and components report, convert and stream their values. The notification tests build a
 * chain of owners, call NotifyChange at its lower end and compare the senders recorded further up.
 * The recording scene keeps plain notices and coordinate changes in separate lists, so a test can
 * tell by which route a value object reached it. Owners are declared before what they own, so on
 * the stack the owned object is destroyed first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/base/color.h"
#include "engine3d/base/coordinates.h"
#include "engine3d/base/file_utils.h"
#include "engine3d/base/notification_bases.h"
#include "engine3d/base/vector_geometry.h"
#include "platform/rtl/stream.h"

using namespace engine3d;

namespace {

// Stands in for a scene object: records every notice and coordinate change it hears.
class TRecordingComponent : public TGLCoordinatesUpdateAbleComponent {
public:
  using TGLCoordinatesUpdateAbleComponent::TGLCoordinatesUpdateAbleComponent;
  // Does not call the base class, so the chain ends here and the list gains one entry per call.
  void NotifyChange(platform::TObject* Sender) override { Notices.push_back(Sender); }
  void CoordinateChanged(TGLCustomCoordinates* Sender) override { Coordinates.push_back(Sender); }
  std::vector<platform::TObject*> Notices;
  std::vector<TGLCustomCoordinates*> Coordinates;
};

// A middle property object that records what it hears before passing it on.
class TRecordingProperty : public TGLUpdateAbleObject {
public:
  using TGLUpdateAbleObject::TGLUpdateAbleObject;
  // The call to the base class is what carries the notice further up; without it the scene would
  // hear nothing.
  void NotifyChange(platform::TObject* Sender) override {
    Heard.push_back(Sender);
    TGLUpdateAbleObject::NotifyChange(Sender);
  }
  std::vector<platform::TObject*> Heard;
};

}  // namespace

// The sender is replaced at each step: inner is called with nullptr, middle hears inner, and the
// scene hears middle, not the object where the change began.
TEST(ChangeNotification, NestedPropertyReachesTheSceneObjectOnce) {
  TRecordingComponent scene(nullptr);
  TRecordingProperty middle(&scene);
  TGLUpdateAbleObject inner(&middle);
  int fired = 0;
  inner.OnNotifyChange = [&fired](platform::TObject*) { ++fired; };
  inner.NotifyChange(nullptr);
  // A fatal check, because the next line indexes the first element.
  ASSERT_EQ(middle.Heard.size(), 1u);
  EXPECT_EQ(middle.Heard[0], &inner);
  ASSERT_EQ(scene.Notices.size(), 1u);
  EXPECT_EQ(scene.Notices[0], &middle);
  EXPECT_EQ(fired, 1);
}

TEST(ChangeNotification, NoOwnerOrUpdatingStopsEverything) {
  TGLUpdateAbleObject lone(nullptr);
  int fired = 0;
  lone.OnNotifyChange = [&fired](platform::TObject*) { ++fired; };
  // Without an owner even the object's own callback stays silent.
  lone.NotifyChange(&lone);
  EXPECT_EQ(fired, 0);
  TRecordingComponent scene(nullptr);
  TGLUpdateAbleObject owned(&scene);
  owned.OnNotifyChange = [&fired](platform::TObject*) { ++fired; };
  owned.BeginUpdate();
  owned.NotifyChange(&owned);
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(scene.Notices.empty());
  // The notice sent during the update is dropped, not queued: the total after EndUpdate and one
  // more NotifyChange is 1, not 2.
  owned.EndUpdate();
  owned.NotifyChange(&owned);
  EXPECT_EQ(fired, 1);
}

TEST(ChangeNotification, ComponentChainEndsAtAForeignOwner) {
  platform::TComponent form(nullptr);
  auto* child = new TGLUpdateAbleComponent(&form);  // freed by the form
  // The form is a plain component with no part in the notification chain, so this call passes by
  // simply returning.
  child->NotifyChange(child);
  TRecordingComponent parent(nullptr);
  auto* sub = new TGLUpdateAbleComponent(&parent);
  // As with property objects, the owner receives sub as the sender although nullptr was passed in.
  sub->NotifyChange(nullptr);
  ASSERT_EQ(parent.Notices.size(), 1u);
  EXPECT_EQ(parent.Notices[0], sub);
}

TEST(ChangeNotification, SubComponentFlagAndProgressInterface) {
  platform::TComponent plain(nullptr);
  EXPECT_FALSE(IsSubComponent(&plain));
  plain.SetSubComponent(true);
  EXPECT_TRUE(IsSubComponent(&plain));
  plain.SetSubComponent(false);
  EXPECT_FALSE(IsSubComponent(&plain));
  EXPECT_FALSE(IsSubComponent(nullptr));

  // The progress interface of a cadence-able component reaches its subclass's override.
  class TTimed : public TGLCadenceAbleComponent {
  public:
    using TGLCadenceAbleComponent::TGLCadenceAbleComponent;
    void DoProgress(const TProgressTimes& T) override { Seen.push_back(T.newTime); }
    std::vector<double> Seen;
  };
  TTimed timed(nullptr);
  platform::TObject* asObject = &timed;
  // The static type TObject says nothing about the interface, so the cast has to find it at run
  // time from the real class.
  IGLProgressable* progress = dynamic_cast<IGLProgressable*>(asObject);
  ASSERT_NE(progress, nullptr);
  // The second value is newTime, which is why 2.5 and not 0.5 ends up in Seen.
  progress->DoProgress({0.5, 2.5});
  EXPECT_EQ(timed.Seen, std::vector<double>{2.5});
  EXPECT_EQ(dynamic_cast<IGLProgressable*>(static_cast<platform::TObject*>(&plain)), nullptr);
}

TEST(Coordinates, OwnerHearsCoordinateChangesOnly) {
  TRecordingComponent scene(nullptr);
  // Creating the object with a start value sends no notice; the two counted below come from SetX
  // and SetPoint.
  TGLCoordinates3 pos(&scene, {0, 0, 0, 1}, coordPoint);
  pos.SetX(0);  // unchanged value still notifies
  pos.SetPoint(1, 2, 3);
  EXPECT_EQ(scene.Coordinates.size(), 2u);
  EXPECT_TRUE(scene.Notices.empty());
  // The coordPoint style accepts SetPoint but asserts on SetVector.
  EXPECT_THROW(pos.SetVector(1, 2, 3), platform::EAssertionFailed);
  TGLCoordinates3 other(&scene);
  other.Assign(&pos);  // no notice
  EXPECT_EQ(scene.Coordinates.size(), 2u);
  EXPECT_TRUE(other.Equals({1, 2, 3, 1}));
}

TEST(Coordinates, StylesAndNormalize) {
  TGLCoordinates4 c(nullptr);
  // The 2D style keeps X and Y and clears the rest, so 3 and 4 are lost.
  c.SetAsVector({1, 2, 3, 4});  // coord2D by default
  EXPECT_TRUE(c.Equals({1, 2, 0, 0}));
  TGLCoordinates4 p(nullptr, {0, 0, 0, 1}, coordPoint);
  // The point lies at the origin and has no length to divide by, so X turns into NaN, and W drops
  // from 1 to 0.
  p.Normalize();
  EXPECT_TRUE(std::isnan(p.X()));
  EXPECT_EQ(p.W(), 0);
  TGLCoordinates4 v(nullptr, {3, 0, 4, 0}, coordVector);
  EXPECT_EQ(v.VectorLength(), 5);
  // SetVector4 stores W as given, even for the coordVector style.
  v.SetVector4(1, 1, 1, 7);
  EXPECT_EQ(v.W(), 7);
}

TEST(Coordinates, BinaryPropertyIsFourLittleEndianSingles) {
  // The explicit length is needed because the data contains zero bytes; without it the string
  // would end at the first one.
  const std::string bytes("\x00\x00\x80\x3F" "\x00\x00\x00\x40" "\x00\x00\x40\x40" "\x00\x00\x80\x3F", 16);
  platform::TStringStream in(bytes);
  TGLCoordinates3 c(nullptr);
  c.ReadData(in);
  EXPECT_TRUE(c.Equals({1, 2, 3, 1}));
  platform::TStringStream out;
  c.WriteData(out);
  EXPECT_EQ(out.DataString(), bytes);
  EXPECT_EQ(platform::GetClass("TGLCoordinates4"), TGLCoordinates4::StaticClass());
  // The caller owns the created instance, so it goes straight into a unique_ptr.
  std::unique_ptr<platform::TObject> made(platform::CreateInstance(platform::FindClass("TGLCoordinates3")));
  platform::SetPropValue(*made, "Z", 2.5);
  EXPECT_EQ(static_cast<TGLCoordinates3*>(made.get())->Z(), 2.5f);
}

TEST(Colors, IntegerColoursAndSetByIndex) {
  // Red sits in the lowest byte of the integer, and the second argument becomes alpha unchanged.
  EXPECT_TRUE(Vec4SameBits(IntegerColorToVector(0x0000FF, 1), {1, 0, 0, 1}));
  const TColorVector g = IntegerColorToVector(0x808080, 0.5f);
  // 0x80 is 128. The expected value is divided in long double and rounded to float once, since the
  // comparison is exact.
  EXPECT_EQ(g.X, static_cast<float>(128.0L / 255));
  EXPECT_EQ(g.W, 0.5f);
  EXPECT_EQ(ColorGreenByte(0x123456), 0x34);

  int fired = 0;
  TGLColor c(nullptr, ColorWhite, [&fired](platform::TObject*) { ++fired; });
  TRecordingComponent scene(nullptr);
  TGLColor owned(&scene);
  // Unlike SetX on coordinates, a colour setter compares first and stays quiet when nothing
  // changes.
  owned.SetRed(0);  // already 0: no notice
  EXPECT_TRUE(scene.Notices.empty());
  // Setting NaN sends no notice either.
  owned.SetRed(std::nanf(""));
  EXPECT_TRUE(scene.Notices.empty());
  owned.SetRed(0.5f);
  // The owner takes notices directly and through the update-able chain.
  EXPECT_EQ(scene.Notices.size(), 2u);
  TGLColor other(&scene);
  // Adds two notices, one per route, taking the total from 2 to 4.
  other.Assign(&owned);  // a colour assignment notifies
  EXPECT_EQ(scene.Notices.size(), 4u);
  EXPECT_EQ(other.Red(), 0.5f);
  platform::TStringStream out;
  other.WriteData(out);
  // Four components of four bytes each.
  EXPECT_EQ(out.DataString().size(), 16u);
}
