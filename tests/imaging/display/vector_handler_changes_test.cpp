// User code run in the middle of an operation of the vector control (draw events, the measure
// text event, a user object's drawing, mouse and cloning, the object and selection events)
// that removes every object or appends enough of them to move the records: the operation
// goes on or stops without touching what the handler took away, and every event it still
// sends names an object that exists.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "imaging/core/ie_bitmap.h"
#include "imaging/display/vector/ie_vect_user_objects.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "platform/graphics/bitmap.h"
#include "platform/gui/input_injection.h"
#include "tests/imaging/display/vector_draw_support.h"
#include "tests/imaging/display/view_fixture.h"

using namespace imaging;
using platform::TMouseButton;
using platform::TShiftState;
using platform::TShiftStateItem;

namespace {

// What a user object's code is doing when the test's hook runs.
std::function<void(const std::string&)> UserObjectHook;

// Its calls go on using the instance after the hook, as a user object's code may: an object
// whose records the hook removed must still be there until its call returns.
class THookObject : public TIEVUserObject {
public:
  void Draw(platform::TBitmap*, int32_t, int32_t, int32_t, int32_t, bool, double, double) override { Fire("Draw"); }
  void MouseEnter() override { Fire("MouseEnter"); }
  void MouseLeave() override { Fire("MouseLeave"); }
  std::unique_ptr<TIEVUserObject> Clone() const override {
    Fire("Clone");
    return std::make_unique<THookObject>();
  }

private:
  void Fire(const std::string& What) const {
    if (UserObjectHook) UserObjectHook(What);
    Calls = Calls + 1;
  }
  mutable int32_t Calls = 0;
};

enum class TAct { RemoveAll, AddPastGrowth };
constexpr int32_t Added = 600;  // more than one step of the table's room whatever it holds

class VectorHandlerChangesTest : public viewtest::ViewTest {
public:  // the cases below reach the fixture through a reference
  void SetUp() override {
    ViewTest::SetUp();
    Acted = false;
    Events = 0;
    Form = new platform::TForm(nullptr);
    Form->SetClientWidth(400);
    Form->SetClientHeight(400);
    V = new TVoradIrVect(Form);
    V->SetBounds(0, 0, 204, 204);
    V->SetParent(Form);
    V->HandleNeeded();
    V->SetCenter(false);
    LoadPattern(V, 200, 200);
    Form->Show();
    // A filled box, a ruler and two user objects side by side.
    Box = Add(ievkBOX, 10, 10, 50, 50);
    V->GetObjRecord(Box)->BrushStyle = platform::TBrushStyle::bsSolid;
    Ruler = Add(ievkRULER, 20, 80, 150, 80);
    TIEVObjectRec u;
    u.Kind = ievkUSER;
    u.UserObject = std::make_unique<THookObject>();
    u.X1 = 100, u.Y1 = 100, u.X2 = 139, u.Y2 = 139;
    User1 = V->AppendObject(u);
    u.X1 = 140, u.X2 = 179;
    User2 = V->AppendObject(u);
    Initial = V->ObjectsCount();
  }
  void TearDown() override {
    UserObjectHook = nullptr;
    ViewTest::TearDown();
  }

  int32_t Add(TIEVObjKind Kind, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    TIEVObjectRec r;
    r.Kind = Kind;
    r.X1 = X1, r.Y1 = Y1, r.X2 = X2, r.Y2 = Y2;
    return V->AppendObject(r);
  }

  // What the handler does, once.
  void Act(TAct What) {
    if (Acted) return;
    Acted = true;
    if (What == TAct::RemoveAll) {
      V->RemoveAllObjects();
    } else {
      for (int32_t i = 0; i < Added; ++i) Add(ievkELLIPSE, 1, 1, 5, 5);
    }
  }
  // An event that names an object: the object must exist when the event is sent.
  void Named(int32_t h) {
    ++Events;
    EXPECT_NE(V->GetObjRecord(h), nullptr) << "an event named handle " << h;
  }

  void Paint() {
    auto target = vectortest::WhiteTBitmap(204, 204);
    V->DrawObjectsToBackBuffer(target.get());
  }

  TVoradIrVect* V = nullptr;
  int32_t Box = -1, Ruler = -1, User1 = -1, User2 = -1, Initial = 0;
  bool Acted = false;
  int32_t Events = 0;
};

const TShiftState Held{TShiftStateItem::ssLeft};

}  // namespace

TEST_F(VectorHandlerChangesTest, HandlersThatRemoveOrAddObjectsMidOperation) {
  using TFixture = VectorHandlerChangesTest;
  struct TCase {
    const char* Name;
    // Wires the event to call F.Act(What) and runs the operation that sends it.
    std::function<void(TFixture& F, TAct What)> Run;
  };
  const TCase cases[] = {
      {"before-draw event", [](TFixture& F, TAct What) {
         F.V->OnBeforeDrawObject = [&F, What](platform::TObject*, int32_t h, platform::TBitmap*, const platform::TRect&,
                                              bool, bool&) {
           F.Named(h);
           F.Act(What);
         };
         F.Paint();
       }},
      {"after-draw event", [](TFixture& F, TAct What) {
         F.V->OnAfterDrawObject = [&F, What](platform::TObject*, int32_t h, platform::TBitmap*, const platform::TRect&,
                                             bool, bool&) {
           F.Named(h);
           F.Act(What);
         };
         F.Paint();
       }},
      {"after-draw event on the alpha pass of a shadowed object", [](TFixture& F, TAct What) {
         F.V->GetObjRecord(F.Box)->SoftShadow.Enabled = true;
         F.V->OnAfterDrawObject = [&F, What](platform::TObject*, int32_t h, platform::TBitmap*, const platform::TRect&,
                                             bool DrawingAlpha, bool&) {
           F.Named(h);
           if (DrawingAlpha) F.Act(What);
         };
         F.Paint();
       }},
      {"measure text event of a ruler", [](TFixture& F, TAct What) {
         F.V->OnPresentMeasure = [&F, What](platform::TObject*, std::string&, double, TIEVValType) { F.Act(What); };
         F.Paint();
       }},
      {"user object drawing", [](TFixture& F, TAct What) {
         UserObjectHook = [&F, What](const std::string& Op) {
           if (Op == "Draw") F.Act(What);
         };
         F.Paint();
       }},
      {"double-click event", [](TFixture& F, TAct What) {
         F.V->VectorMouseModes = 1u << ievmSELECT;
         F.V->OnObjectDblClick = [&F, What](platform::TObject*, int32_t h) {
           F.Named(h);
           F.Act(What);
         };
         platform::InjectDoubleClick(F.V, 30, 30);
       }},
      {"move event of a dragged object", [](TFixture& F, TAct What) {
         F.V->VectorMouseModes = 1u << ievmSELECT;
         F.V->SelectObject(F.Box);
         F.V->SelectObject(F.Ruler);
         F.V->OnObjectMoveResize = [&F, What](platform::TObject*, int32_t h, int32_t, int32_t&, int32_t&) {
           F.Named(h);
           F.Act(What);
         };
         platform::InjectMouseDown(F.V, TMouseButton::mbLeft, 30, 30);
         platform::InjectMouseMove(F.V, 36, 37, Held);
         platform::InjectMouseMove(F.V, 40, 41, Held);
         platform::InjectMouseUp(F.V, TMouseButton::mbLeft, 40, 41);
       }},
      {"user object entered", [](TFixture& F, TAct What) {
         UserObjectHook = [&F, What](const std::string& Op) {
           if (Op == "MouseEnter") F.Act(What);
         };
         platform::InjectMouseMove(F.V, 120, 120);
         platform::InjectMouseMove(F.V, 125, 121);
       }},
      {"user object left for the next one", [](TFixture& F, TAct What) {
         platform::InjectMouseMove(F.V, 120, 120);
         UserObjectHook = [&F, What](const std::string& Op) {
           if (Op == "MouseLeave") F.Act(What);
         };
         platform::InjectMouseMove(F.V, 160, 120);
       }},
      {"selection events of a click", [](TFixture& F, TAct What) {
         F.V->VectorMouseModes = 1u << ievmSELECT;
         F.V->SelectObject(F.Ruler);
         F.V->OnUserDeselectObject = [&F, What](platform::TObject*, int32_t h) {
           F.Named(h);
           F.Act(What);
         };
         F.V->OnUserSelectObject = [&F](platform::TObject*, int32_t h) { F.Named(h); };
         F.V->SelectAtPoint({}, 30, 30, false);
       }},
      {"new-object event of a drawn box", [](TFixture& F, TAct What) {
         F.V->VectorMouseModes = 1u << ievmBOX;
         F.V->OnNewObject = [&F, What](platform::TObject*, int32_t h) {
           F.Named(h);
           F.Act(What);
         };
         platform::InjectMouseDown(F.V, TMouseButton::mbLeft, 60, 110);
         platform::InjectMouseMove(F.V, 80, 130, Held);
         platform::InjectMouseUp(F.V, TMouseButton::mbLeft, 80, 130);
       }},
      {"user object cloned from a record of the table", [](TFixture& F, TAct What) {
         UserObjectHook = [&F, What](const std::string& Op) {
           if (Op == "Clone") F.Act(What);
         };
         const int32_t h = F.V->AppendObject(*F.V->GetObjRecord(F.User1));
         if (What == TAct::RemoveAll) {
           EXPECT_EQ(h, IEV_NONE) << "the source went with the others";
         } else {
           ASSERT_NE(F.V->GetObjRecord(h), nullptr);
           EXPECT_EQ(F.V->GetObjRecord(h)->Kind, ievkUSER);
           EXPECT_EQ(F.V->GetObjRecord(h)->X1, 100);
           ASSERT_NE(F.V->GetObjRecord(h)->UserObject, nullptr);
           EXPECT_EQ(F.V->GetObjRecord(h)->UserObject->Handle(), h);
         }
       }},
      {"user object cloned while the objects are copied to another control", [](TFixture& F, TAct What) {
         std::unique_ptr<TVoradIrVect> other(new TVoradIrVect(nullptr));
         UserObjectHook = [&F, What](const std::string& Op) {
           if (Op == "Clone") F.Act(What);
         };
         F.V->CopyObjectsTo(other.get());
         UserObjectHook = nullptr;
         // The copy stops at the removal; otherwise every object from before is copied.
         EXPECT_EQ(other->ObjectsCount(), What == TAct::RemoveAll ? 2 : F.Initial);
         for (int32_t h : other->ObjectList()) {
           const TIEVObjectRec* r = other->GetObjRecord(h);
           ASSERT_NE(r, nullptr);
           if (r->Kind == ievkUSER) {
             ASSERT_NE(r->UserObject, nullptr);
             EXPECT_EQ(r->UserObject->Owner(), other.get());
             EXPECT_EQ(r->UserObject->Handle(), h);
           }
         }
       }},
  };
  for (const TAct what : {TAct::RemoveAll, TAct::AddPastGrowth}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (what == TAct::RemoveAll ? ", removing all" : ", adding past a growth"));
      TearDown();
      SetUp();
      c.Run(*this, what);
      UserObjectHook = nullptr;
      EXPECT_TRUE(Acted) << "the event never came";
      if (what == TAct::RemoveAll) {
        EXPECT_EQ(V->ObjectsCount(), 0);
      } else {
        // The objects from before are whole where they were (the box may have been dragged).
        EXPECT_GE(V->ObjectsCount(), Initial + Added);
        ASSERT_NE(V->GetObjRecord(Ruler), nullptr);
        EXPECT_EQ(V->GetObjRecord(Ruler)->Kind, ievkRULER);
        EXPECT_EQ(V->GetObjRecord(User2)->Kind, ievkUSER);
        EXPECT_EQ(V->GetObjRecord(User2)->X1, 140);
        ASSERT_NE(V->GetObjRecord(User2)->UserObject, nullptr);
        EXPECT_EQ(V->GetObjRecord(User2)->UserObject->Handle(), User2);
      }
      // The control goes on working: a paint after the change draws what is left.
      V->OnBeforeDrawObject = nullptr;
      V->OnAfterDrawObject = nullptr;
      V->OnPresentMeasure = nullptr;
      Paint();
    }
  }
}

// A draw event or a user object's drawing that clears, frees or replaces the image the objects
// are being burnt into: the burn stops without writing to it, and the image is what the
// handler left.
TEST_F(VectorHandlerChangesTest, HandlersThatFreeOrReallocateTheImageBeingBurnt) {
  using TFixture = VectorHandlerChangesTest;
  enum class TChange { Clear, RemoveLayer, ReplaceImage };
  struct TEvent {
    const char* Name;
    // Wires the event to call Act once.
    std::function<void(TFixture& F, const std::function<void()>& Act)> Wire;
  };
  const TEvent events[] = {
      {"before-draw event", [](TFixture& F, const std::function<void()>& Act) {
         F.V->OnBeforeDrawObject = [Act](platform::TObject*, int32_t, platform::TBitmap*, const platform::TRect&, bool,
                                         bool&) { Act(); };
       }},
      {"after-draw event", [](TFixture& F, const std::function<void()>& Act) {
         F.V->OnAfterDrawObject = [Act](platform::TObject*, int32_t, platform::TBitmap*, const platform::TRect&, bool,
                                        bool&) { Act(); };
       }},
      {"after-draw event on the alpha pass of a shadowed object", [](TFixture& F, const std::function<void()>& Act) {
         F.V->GetObjRecord(F.Box)->SoftShadow.Enabled = true;
         F.V->OnAfterDrawObject = [Act](platform::TObject*, int32_t, platform::TBitmap*, const platform::TRect&,
                                        bool DrawingAlpha, bool&) {
           if (DrawingAlpha) Act();
         };
       }},
      {"user object drawing", [](TFixture&, const std::function<void()>& Act) {
         UserObjectHook = [Act](const std::string& Op) {
           if (Op == "Draw") Act();
         };
       }},
  };
  TIEBitmap external;
  for (const TIELocation location : {ieTBitmap, ieMemory}) {
    for (const TChange change : {TChange::Clear, TChange::RemoveLayer, TChange::ReplaceImage}) {
      for (const TEvent& e : events) {
        SCOPED_TRACE(std::string(e.Name) + (location == ieTBitmap ? ", GUI bitmap" : ", memory") +
                     (change == TChange::Clear         ? ", cleared"
                      : change == TChange::RemoveLayer ? ", layer removed"
                                                       : ", replaced"));
        TearDown();
        SetUp();
        // The objects are burnt into a second layer, in a red image of the view's size.
        ASSERT_EQ(V->AddLayer(), 1);
        TIEBitmap* image = V->GetIEBitmap();
        EXPECT_TRUE(image->SetLocation(location));
        EXPECT_TRUE(image->Allocate(200, 200, ie24RGB));
        image->Fill(double(0x0000FF));
        EXPECT_TRUE(external.Allocate(30, 20, ie24RGB));
        external.Fill(double(0x00FF00));
        e.Wire(*this, [this, change, &external] {
          if (Acted) return;
          Acted = true;
          if (change == TChange::Clear)
            V->ClearImage();
          else if (change == TChange::RemoveLayer)
            V->RemoveLayer(1);
          else
            V->UseExternalBitmap(&external);
        });
        V->DrawObjectsOnImage(true);
        UserObjectHook = nullptr;
        EXPECT_TRUE(Acted) << "the event never came";
        TIEBitmap* now = V->GetIEBitmap();
        switch (change) {
          case TChange::Clear:
            EXPECT_EQ(now->Width(), 1);
            EXPECT_EQ(now->Height(), 1);
            break;
          case TChange::RemoveLayer:
            EXPECT_EQ(V->GetLayerCount(), 1);
            // Layer 0's pattern, without objects.
            EXPECT_EQ(now->Width(), 200);
            EXPECT_EQ(now->GetPixel24(30, 30), (TRGB{uint8_t(30 * 7), uint8_t(30 * 13), 60}));
            break;
          case TChange::ReplaceImage:
            EXPECT_EQ(now, &external);
            EXPECT_EQ(external.Width(), 30);
            for (int32_t y = 0; y < 20; ++y)
              for (int32_t x = 0; x < 30; ++x) ASSERT_EQ(external.GetPixel24(x, y).g, 255) << x << "," << y;
            break;
        }
        V->OnBeforeDrawObject = nullptr;
        V->OnAfterDrawObject = nullptr;
        if (change == TChange::ReplaceImage) V->UseExternalBitmap(nullptr);
        // The control goes on working.
        Paint();
      }
    }
  }
}

// Dragging a polyline's vertex past the edge of the shown image scrolls the view, which paints
// and tells the view-change handler: one that removes every object, or appends enough of them
// to move the records, leaves the drag nothing stale to write into.
TEST_F(VectorHandlerChangesTest, ViewChangeHandlerDuringAVertexDragPastTheEdge) {
  for (const TAct what : {TAct::RemoveAll, TAct::AddPastGrowth}) {
    SCOPED_TRACE(what == TAct::RemoveAll ? "removing all" : "adding past a growth");
    TearDown();
    SetUp();
    LoadPattern(V, 400, 400);  // larger than the view: it can scroll
    TIEVObjectRec p;
    p.Kind = ievkPOLYLINE;
    p.PolyPoints = {{150, 150}, {170, 120}, {120, 170}};
    p.X1 = p.PolyBaseX1 = 120, p.Y1 = p.PolyBaseY1 = 120, p.X2 = p.PolyBaseX2 = 170, p.Y2 = p.PolyBaseY2 = 170;
    const int32_t poly = V->AppendObject(p);
    V->SelectObject(poly);
    V->VectorMouseModes = 1u << ievmEDITPOINTS;
    V->Paint();  // the vertices' drawn places, which the press picks by
    ASSERT_EQ(V->ViewX, 0);
    V->OnViewChange = [this, what](platform::TObject*, int32_t) { Act(what); };
    platform::InjectMouseDown(V, TMouseButton::mbLeft, 150, 150);
    ASSERT_EQ(V->DraggedVertex, 0);
    platform::InjectMouseMove(V, 300, 150, Held);  // past the right edge: the view scrolls
    EXPECT_TRUE(Acted) << "the view did not scroll";
    EXPECT_GT(V->ViewX, 0);
    platform::InjectMouseMove(V, 310, 152, Held);
    platform::InjectMouseUp(V, TMouseButton::mbLeft, 310, 152);
    V->OnViewChange = nullptr;
    if (what == TAct::RemoveAll) {
      EXPECT_EQ(V->ObjectsCount(), 0);
    } else {
      const TIEVObjectRec* r = V->GetObjRecord(poly);
      ASSERT_NE(r, nullptr);
      ASSERT_EQ(r->PolyPoints.size(), 3u);
      EXPECT_GT(r->PolyPoints[0].X, 150) << "the drag went into records that had moved";
      EXPECT_EQ(r->PolyPoints[1], (platform::TPoint{170, 120}));
    }
    V->Paint();
  }
}
