// Object undo of the vector control, the combined layers-and-objects block, the object events
// and copying objects between controls.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/pipe_stream.h"
#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/services/ie_display_services.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "imaging/io/ie_format_detect.h"
#include "imaging/io/ie_io.h"
#include "imaging/processing/ie_proc.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/font_engine.h"
#include "platform/graphics/picture.h"
#include "platform/rtl/binary_io.h"
#include "platform/rtl/stream.h"
#include "tests/common/pipe_stream.h"
#include "tests/imaging/display/vector_fixture.h"
#include "tests/imaging/display/view_fixture.h"

using namespace imaging;
using vectortest::AppendObject;
using viewtest::ViewTest;

namespace {

class VectorUndoFileTest : public ViewTest {
protected:
  void SetUp() override {
    ViewTest::SetUp();
    Form = new platform::TForm(nullptr);
    V = NewVect();
  }

  TVoradIrVect* NewVect() {
    auto* v = new TVoradIrVect(Form);
    LoadPattern(v, 6, 4);
    return v;
  }

  static std::vector<uint8_t> Bytes(platform::TMemoryStream& S) { return {S.Memory(), S.Memory() + S.Size()}; }

  static std::vector<uint8_t> SaveIEV(TVoradIrVect* From) {
    platform::TMemoryStream s;
    EXPECT_TRUE(From->SaveToStreamIEV(s));
    return Bytes(s);
  }

  static std::vector<uint8_t> SaveALL(TVoradIrVect* From, int32_t Format = -1) {
    platform::TMemoryStream s;
    EXPECT_TRUE(From->SaveToStreamALL(s, Format));
    return Bytes(s);
  }

  // Two layers (the second 3 x 2, named), a box and a line.
  void Populate(TVoradIrVect* To) {
    TIELayer* l = To->Layer(To->AddLayer());
    EXPECT_TRUE(l->Bitmap->Allocate(3, 2, ie24RGB));
    l->Bitmap->Fill(double(0x102030));
    l->Name = "top";
    AppendObject(To, ievkBOX, 1, 2, 30, 40);
    AppendObject(To, ievkLINE, 50, 60, 5, 6);
  }

  TVoradIrVect* V = nullptr;
};

}  // namespace

// --- undo -------------------------------------------------------------------------------------

// A limit of 1 keeps only the newest of three snapshots: the IEV block of the third state.
TEST_F(VectorUndoFileTest, UndoLimitKeepsTheNewestSnapshots) {
  struct Case {
    int32_t Limit;
    int32_t Kept;
  };
  for (const Case c : {Case{1, 1}, Case{2, 2}, Case{5, 3}, Case{0, 0}, Case{-1, 1}}) {
    TVoradIrVect* v = NewVect();
    v->ObjAutoUndo = true;
    v->ObjUndoLimit = c.Limit;
    std::vector<std::vector<uint8_t>> states;
    for (int i = 0; i < 3; ++i) {
      AppendObject(v, ievkBOX, i, i, 10 + i, 10 + i);
      states.push_back(SaveIEV(v));
      v->SaveObjUndo();
    }
    ASSERT_EQ(v->ObjUndoCount(), c.Kept) << c.Limit;
    for (int32_t k = 0; k < c.Kept; ++k) {
      auto* s = const_cast<platform::TMemoryStream*>(v->ObjUndoAt(k));
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(std::vector<uint8_t>(s->Memory(), s->Memory() + s->Size()), states[size_t(3 - c.Kept + k)])
          << c.Limit << " " << k;
    }
  }
}

// Recording fires the view's undo event with ieuObject; off or with limit 0 nothing is
// recorded and nothing fires. LastUndoAutomatic follows ObjAutoUndo either way.
TEST_F(VectorUndoFileTest, RecordingAndItsEvent) {
  std::vector<TIEUndoSource> fired;
  V->SetOnSaveUndo([&](platform::TObject*, TIEUndoSource S) { fired.push_back(S); });
  V->LastUndoAutomatic = true;
  V->SaveObjUndo();
  EXPECT_FALSE(V->LastUndoAutomatic);
  EXPECT_EQ(V->ObjUndoCount(), 0);
  V->ObjAutoUndo = true;
  V->ObjUndoLimit = 0;
  V->SaveObjUndo();
  EXPECT_TRUE(V->LastUndoAutomatic);
  EXPECT_EQ(V->ObjUndoCount(), 0);
  EXPECT_TRUE(fired.empty());
  V->ObjUndoLimit = 3;
  V->SaveObjUndo();
  EXPECT_EQ(V->ObjUndoCount(), 1);
  EXPECT_EQ(fired, std::vector<TIEUndoSource>{ieuObject});
}

// Dropping removes the newest; restoring reads the newest back and removes it; removing all
// objects records a snapshot first, so it can be undone.
TEST_F(VectorUndoFileTest, DropAndRestore) {
  V->ObjAutoUndo = true;
  V->ObjUndoLimit = 10;
  AppendObject(V, ievkBOX, 0, 0, 5, 5);
  V->SaveObjUndo();
  AppendObject(V, ievkLINE, 1, 1, 9, 9);
  V->SaveObjUndo();
  V->SaveObjUndo();
  V->DropLastObjUndo();
  ASSERT_EQ(V->ObjUndoCount(), 2);

  V->RemoveAllObjects();
  EXPECT_EQ(V->ObjectsCount(), 0);
  ASSERT_EQ(V->ObjUndoCount(), 3);
  int changes = 0;
  V->OnVectorialChanged = [&](platform::TObject*) { ++changes; };
  ASSERT_TRUE(V->RestoreObjUndo());
  EXPECT_EQ(V->ObjectsCount(), 2);
  EXPECT_EQ(V->ObjUndoCount(), 2);
  EXPECT_GE(changes, 1);
  ASSERT_TRUE(V->RestoreObjUndo());
  ASSERT_TRUE(V->RestoreObjUndo());
  ASSERT_EQ(V->ObjectsCount(), 1);
  EXPECT_EQ(V->GetObjRecord(0)->Kind, ievkBOX);
  EXPECT_FALSE(V->RestoreObjUndo());
  V->SaveObjUndo();
  V->ClearObjUndo();
  EXPECT_EQ(V->ObjUndoCount(), 0);
}

// Shared mode records in the processing component, even from a control with no objects yet,
// and its undo brings that state back.
TEST_F(VectorUndoFileTest, SharedModeUsesTheProcessingUndo) {
  V->ObjAutoUndo = true;
  V->ObjUndoMode = ieumShared;
  TVoradIrProc* proc = V->GetProc();
  proc->SetUndoLimit(5);
  V->SaveObjUndo();
  ASSERT_EQ(proc->UndoCount(), 1);
  EXPECT_EQ(proc->GetUndoSource(0), ieuObject);
  EXPECT_EQ(V->ObjUndoCount(), 0);
  AppendObject(V, ievkBOX, 0, 0, 5, 5);
  V->SaveObjUndo();
  AppendObject(V, ievkLINE, 0, 0, 5, 5);
  ASSERT_EQ(proc->UndoCount(), 2);
  proc->Undo();
  EXPECT_EQ(V->ObjectsCount(), 1);
  proc->UndoAt(1);
  EXPECT_EQ(V->ObjectsCount(), 0);
}

// The processing component's layers-and-objects step stores the combined block and brings back
// both layers and objects.
TEST_F(VectorUndoFileTest, LayersAndObjectsUndoStep) {
  Populate(V);
  TVoradIrProc* proc = V->GetProc();
  proc->SaveUndo(ieuObjectsAndLayers);
  ASSERT_EQ(proc->UndoCount(), 1);
  V->RemoveAllObjects();
  V->RemoveExtraLayers();
  ASSERT_EQ(V->LayersCount(), 1);
  proc->Undo();
  EXPECT_EQ(V->LayersCount(), 2);
  EXPECT_EQ(V->ObjectsCount(), 2);
}

// The load budget bounds what a file's bytes can make; the control's own snapshots are not a
// file's bytes. Documents past a lowered budget (each image within it, or one image past it,
// or records enough to pass it) come back through every kind of undo: the control's own list,
// the processing component's object steps and its objects-and-layers steps.
TEST_F(VectorUndoFileTest, UndoBringsBackDocumentsPastTheLoadBudget) {
  constexpr int64_t Budget = 4000;  // bytes: a 20 x 20 24-bit image is within it, a 40 x 40 one past it
  struct TBudget {
    TBudget() { IESetLoadBudget(Budget); }
    ~TBudget() { IESetLoadBudget(IEDefaultLoadBudget); }
  };
  auto image = [](TVoradIrVect* V, int32_t Side, uint32_t Colour) {
    TIEBitmap img(Side, Side, ie24RGB);
    img.Fill(double(Colour));
    V->SetObjBitmap(AppendObject(V, ievkBITMAP, 0, 0, Side, Side), &img);
  };
  const struct {
    const char* Name;
    std::function<void(TVoradIrVect*)> Fill;
  } documents[] = {
      {"three images, each within the budget",
       [&](TVoradIrVect* V) {
         for (uint32_t c : {0x102030u, 0x405060u, 0x708090u}) image(V, 20, c);
       }},
      {"one image past the budget", [&](TVoradIrVect* V) { image(V, 40, 0x336699); }},
      {"records past the budget",
       [](TVoradIrVect* V) {
         for (int i = 0; i < 100; ++i) AppendObject(V, ievkBOX, i, i, i + 9, i + 9);
       }},
  };
  const struct {
    const char* Name;
    void (*Record)(TVoradIrVect*);
    bool (*Restore)(TVoradIrVect*);
  } ways[] = {
      {"own list",
       [](TVoradIrVect* V) {
         V->ObjAutoUndo = true;
         V->ObjUndoLimit = 5;
         V->SaveObjUndo();
       },
       [](TVoradIrVect* V) { return V->RestoreObjUndo(); }},
      {"object step",
       [](TVoradIrVect* V) {
         V->ObjAutoUndo = true;
         V->ObjUndoMode = ieumShared;
         V->GetProc()->SetUndoLimit(5);
         V->SaveObjUndo();
       },
       [](TVoradIrVect* V) {
         V->GetProc()->Undo();
         return true;
       }},
      {"objects-and-layers step",
       [](TVoradIrVect* V) {
         V->GetProc()->SetUndoLimit(5);
         V->GetProc()->SaveUndo(ieuObjectsAndLayers);
       },
       [](TVoradIrVect* V) {
         V->GetProc()->Undo();
         return true;
       }},
  };
  for (const auto& d : documents) {
    for (const auto& w : ways) {
      SCOPED_TRACE(std::string(d.Name) + ", " + w.Name);
      TVoradIrVect* v = NewVect();
      d.Fill(v);
      const std::vector<uint8_t> before = SaveIEV(v);
      const int32_t count = v->ObjectsCount();
      TBudget budget;
      w.Record(v);
      v->ObjAutoUndo = false;
      v->RemoveAllObjects();
      ASSERT_EQ(v->ObjectsCount(), 0);
      EXPECT_TRUE(w.Restore(v));
      EXPECT_EQ(v->ObjectsCount(), count);
      EXPECT_EQ(SaveIEV(v), before);
    }
  }
}

// Four layers that together pass a lowered budget (each within it) come back from an
// objects-and-layers step, in a vector control (combined block) and in a plain view (layers
// block).
TEST_F(VectorUndoFileTest, LayersUndoPastTheLoadBudget) {
  for (const bool vect : {true, false}) {
    SCOPED_TRACE(vect ? "vector control" : "plain view");
    TVoradIrView* v = vect ? NewVect() : new TVoradIrView(Form);
    EXPECT_TRUE(v->GetIEBitmap()->Allocate(20, 20, ie24RGB));
    for (int i = 1; i < 4; ++i) {
      TIELayer* l = v->Layer(v->AddLayer());
      EXPECT_TRUE(l->Bitmap->Allocate(20, 20, ie24RGB));
      l->Bitmap->Fill(double(0x101010 * i));
    }
    v->GetProc()->SetUndoLimit(5);
    IESetLoadBudget(4000);
    v->GetProc()->SaveUndo(ieuObjectsAndLayers);
    v->RemoveLayer(3);
    v->GetProc()->Undo();
    IESetLoadBudget(IEDefaultLoadBudget);
    ASSERT_EQ(v->GetLayerCount(), 4);
    EXPECT_EQ(v->Layer(3)->Bitmap->GetPixel24(5, 5).r, 0x30);
  }
}

// A snapshot that cannot be read leaves the objects as they were and stays in the list.
TEST_F(VectorUndoFileTest, ASnapshotThatCannotBeReadKeepsTheDocument) {
  Populate(V);
  V->SelectObject(1);
  const std::vector<uint8_t> before = SaveIEV(V);
  auto damaged = std::make_unique<platform::TMemoryStream>();
  damaged->WriteBuffer(before.data(), int64_t(before.size() / 2));
  V->ObjUndoLimit = 3;
  V->PushObjUndo(std::move(damaged));
  EXPECT_FALSE(V->RestoreObjUndo());
  EXPECT_EQ(V->ObjUndoCount(), 1);
  EXPECT_EQ(SaveIEV(V), before);
  EXPECT_TRUE(V->IsObjectSelected(1));
}

// --- handlers raising while the document is restored --------------------------------------------

// A change handler that raises as a restore tells of it: the restore was made, recording is on
// again (the next change takes a snapshot) and the snapshot read is gone from the list.
TEST_F(VectorUndoFileTest, AHandlerRaisingAfterARestoreLeavesRecordingOn) {
  V->ObjAutoUndo = true;
  V->ObjUndoLimit = 5;
  AppendObject(V, ievkBOX, 0, 0, 5, 5);
  V->SaveObjUndo();
  const std::vector<uint8_t> snapshot = SaveIEV(V);
  AppendObject(V, ievkLINE, 1, 1, 9, 9);
  bool raise = true;
  V->OnVectorialChanged = [&](platform::TObject*) {
    if (raise) throw platform::Exception("handler");
  };
  EXPECT_THROW(V->RestoreObjUndo(), platform::Exception);
  raise = false;
  EXPECT_TRUE(V->ObjAutoUndo);
  EXPECT_EQ(SaveIEV(V), snapshot);
  EXPECT_EQ(V->ObjUndoCount(), 0);
  V->SaveObjUndo();
  EXPECT_EQ(V->ObjUndoCount(), 1);
}

// A restore ends an open text edit first, which tells the change handlers: one that raises then
// stops the restore before anything was read, and the snapshot stays on the list for the next
// restore (it was taken off and lost, the objects not restored).
TEST_F(VectorUndoFileTest, AHandlerRaisingAsARestoreEndsATextEditKeepsTheSnapshot) {
  V->SetBounds(0, 0, 204, 204);
  V->SetParent(Form);
  V->HandleNeeded();
  V->ObjAutoUndo = true;
  V->ObjUndoLimit = 5;
  const int32_t text = AppendObject(V, ievkTEXT, 1, 1, 40, 20);
  V->GetObjRecord(text)->Text = std::string("before");
  platform::TLogFont font;
  font.lfHeight = -10;
  font.SetFaceName(platform::kTestFaceName);
  V->GetObjRecord(text)->Font = font;
  V->SaveObjUndo();
  const std::vector<uint8_t> snapshot = SaveIEV(V);
  AppendObject(V, ievkBOX, 2, 2, 8, 8);
  V->EditingObject = text;
  V->BeginTextEdit();
  ASSERT_TRUE(V->IsTextEditing());
  int raises = 1;
  V->OnVectorialChanged = [&](platform::TObject*) {
    if (raises > 0 && raises--) throw platform::Exception("handler");
  };
  EXPECT_THROW(V->RestoreObjUndo(), platform::Exception);
  EXPECT_FALSE(V->IsTextEditing());
  EXPECT_TRUE(V->ObjAutoUndo);
  EXPECT_EQ(V->ObjectsCount(), 2);
  ASSERT_EQ(V->ObjUndoCount(), 1);
  EXPECT_TRUE(V->RestoreObjUndo());
  EXPECT_EQ(SaveIEV(V), snapshot);
}

// Layers and objects read together (a combined block, an objects-and-layers step) are given to
// the control together: a handler that raises as the control tells of the change finds both
// there, and one that raises before anything was read (an open text edit ending) finds neither
// (the objects came in and the layers stayed as they were).
TEST_F(VectorUndoFileTest, AHandlerRaisingWhileLayersAndObjectsAreReadFindsBothOrNeither) {
  // Raise is the test's: the control keeps its handlers after the case.
  using TRaise = std::shared_ptr<bool>;
  const struct {
    const char* Name;
    bool Edit;
    void (*Handle)(TVoradIrVect*, TRaise);
  } handlers[] = {
      {"objects changed",
       false,
       [](TVoradIrVect* V, TRaise Raise) {
         V->OnVectorialChanged = [Raise](platform::TObject*) {
           if (*Raise) throw platform::Exception("handler");
         };
       }},
      {"image changed",
       false,
       [](TVoradIrVect* V, TRaise Raise) {
         V->AddBitmapChangeEvent([Raise](platform::TObject*, bool Destroying) {
           if (*Raise && !Destroying) throw platform::Exception("handler");
         });
       }},
      {"text edit ended",
       true,
       [](TVoradIrVect* V, TRaise Raise) {
         V->OnVectorialChanged = [Raise](platform::TObject*) {
           if (*Raise) throw platform::Exception("handler");
         };
       }},
  };
  for (const bool step : {false, true}) {
    for (const auto& h : handlers) {
      SCOPED_TRACE(std::string(step ? "objects-and-layers step, " : "combined block, ") + h.Name);
      TVoradIrVect* v = NewVect();
      v->SetBounds(0, 0, 204, 204);
      v->SetParent(Form);
      v->HandleNeeded();
      Populate(v);
      std::vector<uint8_t> block;
      if (step) {
        v->GetProc()->SetUndoLimit(5);
        v->GetProc()->SaveUndo(ieuObjectsAndLayers);
      } else {
        block = SaveALL(v);
      }
      v->RemoveAllObjects();
      v->RemoveExtraLayers();
      const int32_t text = AppendObject(v, ievkTEXT, 1, 1, 40, 20);
      v->GetObjRecord(text)->Text = std::string("text");
      platform::TLogFont font;
      font.lfHeight = -10;
      font.SetFaceName(platform::kTestFaceName);
      v->GetObjRecord(text)->Font = font;
      ASSERT_EQ(v->LayersCount(), 1);
      if (h.Edit) {
        v->EditingObject = text;
        v->BeginTextEdit();
        ASSERT_TRUE(v->IsTextEditing());
      }
      const TRaise raise = std::make_shared<bool>(true);
      h.Handle(v, raise);
      try {
        if (step) {
          v->GetProc()->Undo();
        } else {
          platform::TPointerStream s(block.data(), int64_t(block.size()));
          v->LoadFromStreamALL(s);
        }
        ADD_FAILURE() << "the handler did not raise";
      } catch (const platform::Exception&) {
      }
      *raise = false;
      const bool both = v->LayersCount() == 2 && v->ObjectsCount() == 2;
      const bool neither = v->LayersCount() == 1 && v->ObjectsCount() == 1;
      EXPECT_TRUE(both || neither) << v->LayersCount() << " layers, " << v->ObjectsCount() << " objects";
      if (h.Edit) {
        EXPECT_TRUE(neither);
      }
    }
  }
}

// The budget is lifted for the control's own snapshot alone: a listener that loads a file while
// an undo tells of its change is held to the budget as any load (a 300 x 300 PNG a plain load
// refuses loaded in full), through the file component and through an objects reader, in every
// kind of undo.
TEST_F(VectorUndoFileTest, TheUndoLiftsTheBudgetForNoListener) {
  constexpr int64_t Budget = 4000;
  struct TBudget {
    TBudget() { IESetLoadBudget(Budget); }
    ~TBudget() { IESetLoadBudget(IEDefaultLoadBudget); }
  };
  std::vector<uint8_t> png;
  {
    TVoradIrIO io(nullptr);
    EXPECT_TRUE(io.IEBitmap()->Allocate(300, 300, ie24RGB));
    io.IEBitmap()->Fill(double(0x204060));
    platform::TMemoryStream s;
    io.SaveToStreamPNG(s);
    png = Bytes(s);
  }
  auto image = [](TVoradIrVect* To) {
    TIEBitmap img(40, 40, ie24RGB);  // past the budget
    img.Fill(double(0x336699));
    To->SetObjBitmap(AppendObject(To, ievkBITMAP, 0, 0, 40, 40), &img);
  };
  std::vector<uint8_t> objects;
  {
    TVoradIrVect* w = NewVect();
    image(w);
    objects = SaveIEV(w);
  }
  struct THeard {
    bool Heard = false, IORefused = false, ObjectsRefused = false;
  };
  auto listen = [&](TVoradIrVect* To, THeard& Out) {
    To->OnVectorialChanged = [&](platform::TObject*) {
      if (Out.Heard) return;
      Out.Heard = true;
      TVoradIrIO io(nullptr);
      platform::TPointerStream s(png.data(), int64_t(png.size()));
      io.LoadFromStreamPNG(s);
      Out.IORefused = io.Aborting && io.IEBitmap()->Width() != 300;
      TVoradIrVect* other = new TVoradIrVect(Form);
      platform::TPointerStream o(objects.data(), int64_t(objects.size()));
      Out.ObjectsRefused = !other->LoadFromStreamIEV(o) && other->ObjectsCount() == 0;
    };
  };
  {
    // The same loads outside an undo.
    THeard plain;
    TVoradIrVect* v = NewVect();
    listen(v, plain);
    TBudget budget;
    v->DoVectorialChanged();
    v->OnVectorialChanged = nullptr;
    EXPECT_TRUE(plain.IORefused);
    EXPECT_TRUE(plain.ObjectsRefused);
  }
  const struct {
    const char* Name;
    void (*Record)(TVoradIrVect*);
    void (*Restore)(TVoradIrVect*);
  } ways[] = {
      {"own list",
       [](TVoradIrVect* V) {
         V->ObjAutoUndo = true;
         V->ObjUndoLimit = 5;
         V->SaveObjUndo();
       },
       [](TVoradIrVect* V) { EXPECT_TRUE(V->RestoreObjUndo()); }},
      {"object step",
       [](TVoradIrVect* V) {
         V->ObjAutoUndo = true;
         V->ObjUndoMode = ieumShared;
         V->GetProc()->SetUndoLimit(5);
         V->SaveObjUndo();
       },
       [](TVoradIrVect* V) { V->GetProc()->Undo(); }},
      {"objects-and-layers step",
       [](TVoradIrVect* V) {
         V->GetProc()->SetUndoLimit(5);
         V->GetProc()->SaveUndo(ieuObjectsAndLayers);
       },
       [](TVoradIrVect* V) { V->GetProc()->Undo(); }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.Name);
    TVoradIrVect* v = NewVect();
    image(v);
    const std::vector<uint8_t> before = SaveIEV(v);
    TBudget budget;
    w.Record(v);
    v->ObjAutoUndo = false;
    v->RemoveAllObjects();
    THeard heard;
    listen(v, heard);
    w.Restore(v);
    v->OnVectorialChanged = nullptr;
    EXPECT_EQ(SaveIEV(v), before);
    EXPECT_TRUE(heard.Heard);
    EXPECT_TRUE(heard.IORefused);
    EXPECT_TRUE(heard.ObjectsRefused);
  }
}

// --- the combined block ---------------------------------------------------------------------

// Layout: the offset field names the position right after the layers block, where the IEV
// block stands; the layers block is the one the control writes alone.
TEST_F(VectorUndoFileTest, CombinedBlockLayout) {
  Populate(V);
  const std::vector<uint8_t> all = SaveALL(V);
  platform::TMemoryStream lyr;
  platform::WriteLE32(lyr, 0);
  ASSERT_TRUE(V->SaveToStreamLYR(lyr, -1));
  const std::vector<uint8_t> iev = SaveIEV(V);
  const uint32_t at = platform::GetLE32(all.data());
  ASSERT_EQ(int64_t(at), lyr.Size());
  EXPECT_EQ(std::vector<uint8_t>(all.begin() + 4, all.begin() + at),
            std::vector<uint8_t>(lyr.Memory() + 4, lyr.Memory() + lyr.Size()));
  EXPECT_EQ(std::vector<uint8_t>(all.begin() + at, all.end()), iev);
  EXPECT_EQ(std::memcmp(all.data() + 4, "VORADIRLAYERS", 13), 0);
}

// The probes tell the combined block from its parts, restore the position, and format
// detection names it.
TEST_F(VectorUndoFileTest, ProbesAndDetection) {
  Populate(V);
  std::vector<uint8_t> all = SaveALL(V);
  platform::TMemoryStream lyr;
  ASSERT_TRUE(V->SaveToStreamLYR(lyr, -1));
  std::vector<uint8_t> iev = SaveIEV(V);
  struct Case {
    const char* Name;
    std::vector<uint8_t>* Data;
    bool All, Lyr, Iev;
  };
  std::vector<uint8_t> lyrBytes = Bytes(lyr);
  for (const Case& c : {Case{"all", &all, true, false, false}, Case{"lyr", &lyrBytes, false, true, false},
                        Case{"iev", &iev, false, false, true}}) {
    platform::TPointerStream s(c.Data->data(), int64_t(c.Data->size()));
    s.SetPosition(0);
    EXPECT_EQ(IsALL(s), c.All) << c.Name;
    EXPECT_EQ(s.Position(), 0) << c.Name;
    EXPECT_EQ(IsLYR(s), c.Lyr) << c.Name;
    EXPECT_EQ(IsIEV(s), c.Iev) << c.Name;
  }
  platform::TPointerStream s(all.data(), int64_t(all.size()));
  EXPECT_EQ(FindStreamFormat(s), ioALL);
}

// Round trip into another control: layers, objects and their geometry come back.
TEST_F(VectorUndoFileTest, RoundTrip) {
  Populate(V);
  V->SetMeasureScale(1.5);
  for (int32_t format : {-1, -2, int32_t(ioPNG)}) {
    const std::vector<uint8_t> all = SaveALL(V, format);
    TVoradIrVect* w = NewVect();
    platform::TPointerStream s(all.data(), int64_t(all.size()));
    ASSERT_TRUE(w->LoadFromStreamALL(s)) << format;
    ASSERT_EQ(w->LayersCount(), 2) << format;
    EXPECT_EQ(w->Layer(1)->Name, "top");
    EXPECT_EQ(w->Layer(1)->Bitmap->Width(), 3);
    EXPECT_EQ(w->Layer(0)->Bitmap->Width(), 6);
    ASSERT_EQ(w->ObjectsCount(), 2);
    const TIEVObjectRec* box = w->GetObjRecord(0);
    EXPECT_EQ(box->Kind, ievkBOX);
    EXPECT_EQ(box->X2, 30);
    EXPECT_EQ(box->Y2, 40);
    const TIEVObjectRec* line = w->GetObjRecord(1);
    EXPECT_EQ(line->Kind, ievkLINE);
    EXPECT_EQ(line->X1, 50);
    EXPECT_EQ(w->MeasureScale, 1.5);
    EXPECT_EQ(w->MeasureFactorX, 1.5);
  }
}

// A control with one layer and no objects reads back to an empty object list; objects that
// were there before are gone.
TEST_F(VectorUndoFileTest, EmptyControlRoundTrip) {
  const std::vector<uint8_t> all = SaveALL(V);
  TVoradIrVect* w = NewVect();
  AppendObject(w, ievkBOX, 0, 0, 3, 3);
  platform::TPointerStream s(all.data(), int64_t(all.size()));
  ASSERT_TRUE(w->LoadFromStreamALL(s));
  EXPECT_EQ(w->ObjectsCount(), 0);
  EXPECT_EQ(w->LayersCount(), 1);
}

// A stream written from elsewhere than its start would hold wrong offsets: refused.
TEST_F(VectorUndoFileTest, SavingNeedsANewStream) {
  platform::TMemoryStream s;
  platform::WriteLE32(s, 7);
  EXPECT_FALSE(V->SaveToStreamALL(s, -1));
}

// Offsets outside the stream, negative ones included, and damaged parts: the loader fails and
// leaves the control's layers and objects as they were, and the probe (which reads only the
// headers) says no to every bad offset.
TEST_F(VectorUndoFileTest, DamagedBlocksAreRefused) {
  Populate(V);
  const std::vector<uint8_t> good = SaveALL(V);
  const uint32_t at = platform::GetLE32(good.data());
  struct Case {
    const char* Name;
    int64_t Offset;  // written at 0 when not -1 << 40
    size_t Truncate;  // bytes kept, 0 all
    bool BadOffset;  // also refused by the probe
  };
  const int64_t same = int64_t(-1) << 40;
  for (const Case& c : {Case{"negative", -8, 0, true}, Case{"minimum", INT32_MIN, 0, true},
                        Case{"at the end", int64_t(good.size()), 0, true}, Case{"beyond", 1 << 30, 0, true},
                        Case{"inside its own field", 2, 0, true}, Case{"not at the vector block", at + 1, 0, false},
                        Case{"truncated vector block", same, at + 10, false}}) {
    std::vector<uint8_t> b = good;
    if (c.Offset != same) platform::PutLE32(b.data(), uint32_t(int32_t(c.Offset)));
    if (c.Truncate) b.resize(c.Truncate);
    platform::TPointerStream probe(b.data(), int64_t(b.size()));
    EXPECT_EQ(IsALL(probe), !c.BadOffset && c.Truncate) << c.Name;
    EXPECT_EQ(probe.Position(), 0) << c.Name;
    TVoradIrVect* w = NewVect();
    AppendObject(w, ievkELLIPSE, 0, 0, 3, 3);
    platform::TPointerStream s(b.data(), int64_t(b.size()));
    EXPECT_FALSE(w->LoadFromStreamALL(s)) << c.Name;
    EXPECT_EQ(w->LayersCount(), 1) << c.Name;
    EXPECT_EQ(w->ObjectsCount(), 1) << c.Name;
  }
  // A damaged layers block fails before the objects are read.
  std::vector<uint8_t> b = good;
  b[5] = 'X';
  TVoradIrVect* w = NewVect();
  AppendObject(w, ievkELLIPSE, 0, 0, 3, 3);
  platform::TPointerStream s(b.data(), int64_t(b.size()));
  EXPECT_FALSE(w->LoadFromStreamALL(s));
  EXPECT_EQ(w->ObjectsCount(), 1);
}

// A block put together by a Python script from the layers and vector seeds of the fuzz
// targets (fuzz/tools/make_all_seed.py) reads: two layers and the seed's objects.
TEST_F(VectorUndoFileTest, ReadsABlockMadeElsewhere) {
  platform::TMemoryStream s;
  s.LoadFromFile(std::string(RAVELT_SOURCE_DIR) + "/fuzz/corpus/imaging_all_file_fuzz/seed_all");
  ASSERT_TRUE(IsALL(s));
  ASSERT_TRUE(V->LoadFromStreamALL(s));
  EXPECT_EQ(V->LayersCount(), 2);
  EXPECT_GT(V->ObjectsCount(), 0);
}

// A combined block followed by a PNG loads from a stream that cannot seek as from memory, by the
// control's own reader and through its file component (by format and by content), and leaves the
// PNG to the next load (the control's reader gave False, the component read the whole pipe); one
// written to such a stream is the one a file gets (the writer refused it).
TEST_F(VectorUndoFileTest, ACombinedBlockThroughAPipe) {
  Populate(V);
  TIEBitmap square(4, 3, ie24RGB);
  square.Fill(double(0x405060));
  platform::TMemoryStream png;
  std::unique_ptr<TVoradIrIO>(TVoradIrIO::CreateFromBitmap(&square))->SaveToStreamPNG(png);
  for (const int32_t format : {-1, int32_t(ioPNG)}) {
    const std::vector<uint8_t> block = SaveALL(V, format);
    testing_support::TPipeSink sink;
    ASSERT_TRUE(V->SaveToStreamALL(sink, format));
    EXPECT_EQ(sink.Written(), block);
    std::vector<uint8_t> both = block;
    both.insert(both.end(), png.Memory(), png.Memory() + png.Size());
    for (const int32_t route : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << "format " << format << (route == 0 ? ", the control's reader" : route == 1 ? ", by format" : ", by content"));
      testing_support::TPipeStream pipe(both);
      TVoradIrVect* w = NewVect();
      bool loaded;
      if (route == 0) {
        loaded = w->LoadFromStreamALL(pipe);
      } else {
        if (route == 1)
          w->GetIO()->LoadFromStreamFormat(pipe, ioALL);
        else
          w->GetIO()->LoadFromStream(pipe);
        loaded = !w->GetIO()->Aborting;
      }
      EXPECT_TRUE(loaded);
      EXPECT_EQ(w->LayersCount(), 2);
      EXPECT_EQ(SaveIEV(w), SaveIEV(V));
      EXPECT_EQ(pipe.Delivered(), int64_t(block.size()));
      TVoradIrIO next(nullptr);
      next.LoadFromStream(pipe);
      EXPECT_FALSE(next.Aborting);
      EXPECT_EQ(next.IEBitmap()->Width(), 4);
    }
  }
}

// Through the file component: a file read into the attached control; no name reads nothing.
TEST_F(VectorUndoFileTest, LoadingThroughTheFileComponent) {
  Populate(V);
  const std::vector<uint8_t> all = SaveALL(V);
  const std::string path = ::testing::TempDir() + "vector_undo_file_test.all";
  {
    platform::TMemoryStream s;
    s.WriteBuffer(all.data(), int64_t(all.size()));
    s.SaveToFile(path);
  }
  TVoradIrVect* w = NewVect();
  w->GetIO()->LoadFromFile(path);
  EXPECT_FALSE(w->GetIO()->Aborting);
  EXPECT_EQ(w->GetIO()->Params().FileType, ioALL);
  EXPECT_EQ(w->ObjectsCount(), 2);
  EXPECT_EQ(w->LayersCount(), 2);
  TVoradIrVect* x = NewVect();
  EXPECT_FALSE(x->LoadFromFileALL(""));
  EXPECT_TRUE(x->LoadFromFileALL(path));
  EXPECT_EQ(x->ObjectsCount(), 2);
}

// A load through the file component is held to its budget for what it makes, never for what the
// control already holds: with layers of 400 x 50 and 50 x 400 that grow to the largest, an
// objects file of one box and a 100 x 100 PNG whose progress handler updates the control load
// (both were refused for a picture of 400 x 400 that no file held, the objects applied).
TEST_F(VectorUndoFileTest, ALoadIsNotHeldToTheBudgetForTheUsersOwnLayers) {
  testing_support::TempDir dir;
  const std::string objects = dir.File("box.iev"), picture = dir.File("square.png");
  {
    TVoradIrVect* src = NewVect();
    AppendObject(src, ievkBOX, 1, 2, 30, 40);
    platform::TMemoryStream s;
    ASSERT_TRUE(src->SaveToStreamIEV(s));
    s.SaveToFile(objects);
    TIEBitmap square(100, 100, ie24RGB);
    square.Fill(double(0x204060));
    std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(&square));
    io->SaveToFile(picture);
    ASSERT_FALSE(io->Aborting);
  }
  for (const bool png : {false, true}) {
    SCOPED_TRACE(png ? "a PNG updating the control as it loads" : "an objects file");
    TVoradIrVect* w = new TVoradIrVect(Form);
    LoadPattern(w, 400, 50);
    TIELayer* top = w->Layer(w->AddLayer());
    EXPECT_TRUE(top->Bitmap->Allocate(50, 400, ie24RGB));
    w->LayersFitToLargest = true;
    if (png) {
      w->GetIO()->OnProgress = [w](platform::TObject*, int32_t) { w->Update(); };
    }
    IESetLoadBudget(200000);
    w->GetIO()->LoadFromFile(png ? picture : objects);
    IESetLoadBudget(IEDefaultLoadBudget);
    EXPECT_FALSE(w->GetIO()->Aborting) << w->GetIO()->LastWarning;
    EXPECT_EQ(w->GetIO()->LastWarning, "");
    EXPECT_EQ(w->ObjectsCount(), png ? 0 : 1);
    if (png) {
      EXPECT_EQ(w->GetIEBitmap()->GetPixel24(5, 5).r, 0x60);
    }
    delete w;
  }
}

// An objects file whose image (the objects' extent) a load's budget refuses fails the load and
// leaves the document as it was: its objects and its image (the new objects stayed).
TEST_F(VectorUndoFileTest, AnObjectsFileWhoseImageIsRefusedLeavesTheDocument) {
  testing_support::TempDir dir;
  const std::string objects = dir.File("far.iev");
  {
    TVoradIrVect* src = NewVect();
    AppendObject(src, ievkBOX, 0, 0, 599, 599);  // an image of 600 x 600: 1,080,000 bytes
    AppendObject(src, ievkLINE, 3, 3, 9, 9);
    platform::TMemoryStream s;
    ASSERT_TRUE(src->SaveToStreamIEV(s));
    s.SaveToFile(objects);
  }
  AppendObject(V, ievkELLIPSE, 1, 1, 4, 3);
  IESetLoadBudget(200000);
  V->GetIO()->LoadFromFile(objects);
  IESetLoadBudget(IEDefaultLoadBudget);
  EXPECT_TRUE(V->GetIO()->Aborting);
  ASSERT_EQ(V->ObjectsCount(), 1);
  EXPECT_EQ(V->GetObjRecord(V->ObjectList()[0])->Kind, ievkELLIPSE);
  EXPECT_EQ(V->GetIEBitmap()->Width(), 6);
  EXPECT_EQ(V->GetIEBitmap()->Height(), 4);
  EXPECT_FALSE(V->GetIEBitmap()->HasAlphaChannel());
  // Within the budget it loads, the image sized to the objects.
  V->GetIO()->LoadFromFile(objects);
  EXPECT_FALSE(V->GetIO()->Aborting);
  EXPECT_EQ(V->ObjectsCount(), 2);
  EXPECT_EQ(V->GetIEBitmap()->Width(), 600);
}

// --- events ----------------------------------------------------------------------------------

// The before-change event fires once per run of changes.
TEST_F(VectorUndoFileTest, BeforeChangeFiresOncePerChange) {
  int before = 0, after = 0;
  V->OnBeforeVectorialChanged = [&](platform::TObject*) { ++before; };
  V->OnVectorialChanged = [&](platform::TObject*) { ++after; };
  V->DoBeforeVectorialChanged();
  V->DoBeforeVectorialChanged();
  V->DoBeforeVectorialChanged();
  EXPECT_EQ(before, 1);
  V->GestureChanged = false;
  V->DoVectorialChanged();
  EXPECT_EQ(after, 1);
  EXPECT_TRUE(V->GestureChanged);
  V->DoBeforeVectorialChanged();
  V->DoBeforeVectorialChanged();
  EXPECT_EQ(before, 2);
}

// Each dispatcher passes its arguments to its own event; the move-resize handler may change
// the offsets.
TEST_F(VectorUndoFileTest, Dispatchers) {
  std::vector<std::string> got;
  auto log = [&](const char* Name) {
    return [&got, Name](platform::TObject* S, int32_t h) {
      got.push_back(std::string(Name) + " " + std::to_string(h) + (S ? "" : " nil"));
    };
  };
  V->OnObjectClick = log("click");
  V->OnObjectDblClick = log("dblclick");
  V->OnObjectOver = log("over");
  V->OnNewObject = log("new");
  V->OnUserSelectObject = log("select");
  V->OnUserDeselectObject = log("deselect");
  V->OnObjectMoveResize = [&](platform::TObject*, int32_t h, int32_t Grip, int32_t& DX, int32_t& DY) {
    got.push_back("move " + std::to_string(h) + " " + std::to_string(Grip) + " " + std::to_string(DX) + " " +
                  std::to_string(DY));
    DX = 0;
    DY *= 2;
  };
  V->DoObjectClick(1);
  V->DoObjectDblClick(2);
  V->DoObjectOver(3);
  V->DoNewObject(4);
  V->DoUserSelectObject(5);
  V->DoUserDeselectObject(6);
  int32_t dx = 7, dy = 8;
  V->DoObjectMoveResize(9, 2, dx, dy);
  EXPECT_EQ(got, (std::vector<std::string>{"click 1", "dblclick 2", "over 3", "new 4", "select 5", "deselect 6",
                                           "move 9 2 7 8"}));
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 16);
}

// --- copying ---------------------------------------------------------------------------------

// A copied bitmap object gets an image of its own in the other control, which outlives the
// source control.
TEST_F(VectorUndoFileTest, CopiedBitmapObjectsOwnTheirImage) {
  TIEBitmap img(5, 3, ie24RGB);
  img.Fill(double(0x3366CC));
  const int32_t a = AppendObject(V, ievkBITMAP, 0, 0, 10, 10);
  V->SetObjBitmap(a, &img);
  const int32_t b = AppendObject(V, ievkBITMAP, 0, 0, 10, 10);
  V->SetObjBitmap(b, &img);
  ASSERT_EQ(V->SharedBitmapUseCount(V->GetObjRecord(a)->BitmapIndex), 2);
  AppendObject(V, ievkBOX, 2, 2, 4, 4);

  auto* dest = new TVoradIrVect(Form);
  TIEBitmap other(2, 2, ie24RGB);
  other.Fill(0);
  const int32_t existing = AppendObject(dest, ievkBITMAP, 0, 0, 1, 1);
  dest->SetObjBitmap(existing, &other);
  V->CopyObjectsTo(dest);
  ASSERT_EQ(dest->ObjectsCount(), 4);
  delete V;
  V = nullptr;
  for (int32_t h : {1, 2}) {
    const TIEVObjectRec* r = dest->GetObjRecord(h);
    ASSERT_EQ(r->Kind, ievkBITMAP);
    EXPECT_EQ(dest->SharedBitmapUseCount(r->BitmapIndex), 1) << h;
    TIEBitmap* copy = dest->GetSharedBitmap(r->BitmapIndex);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Width(), 5);
    EXPECT_EQ(copy->GetPixel24(4, 2).b, img.GetPixel24(4, 2).b);
    EXPECT_EQ(copy->GetPixel24(4, 2).r, img.GetPixel24(4, 2).r);
  }
  EXPECT_NE(dest->GetObjRecord(1)->BitmapIndex, dest->GetObjRecord(2)->BitmapIndex);
  EXPECT_EQ(dest->GetObjRecord(3)->Kind, ievkBOX);
  EXPECT_EQ(dest->GetSharedBitmap(dest->GetObjRecord(existing)->BitmapIndex)->Width(), 2);
}

// Assigning a vector control replaces the objects and takes the measurement scale; nil
// removes the objects; assigning a control to itself changes nothing.
TEST_F(VectorUndoFileTest, Assign) {
  AppendObject(V, ievkBOX, 1, 1, 5, 5);
  AppendObject(V, ievkLINE, 9, 9, 2, 2);
  V->SetMeasureScale(4);
  TVoradIrVect* w = NewVect();
  AppendObject(w, ievkELLIPSE, 0, 0, 3, 3);
  int changes = 0;
  w->OnVectorialChanged = [&](platform::TObject*) { ++changes; };
  w->Assign(V);
  ASSERT_EQ(w->ObjectsCount(), 2);
  EXPECT_EQ(w->GetObjRecord(1)->Kind, ievkLINE);
  EXPECT_EQ(w->MeasureScale, 4);
  EXPECT_EQ(w->MeasureFactorX, 4);
  EXPECT_GE(changes, 1);
  w->Assign(w);
  EXPECT_EQ(w->ObjectsCount(), 2);
  w->Assign(nullptr);
  EXPECT_EQ(w->ObjectsCount(), 0);
  platform::TBitmap bmp;
  bmp.SetSize(2, 2);
  V->Assign(&bmp);
  EXPECT_EQ(V->ObjectsCount(), 2);
}

// --- queries and settings ---------------------------------------------------------------------

TEST_F(VectorUndoFileTest, ObjectsExtent) {
  EXPECT_EQ(V->GetObjectsExtent(), (platform::TRect{0, 0, 0, 0}));
  AppendObject(V, ievkBOX, 3, 4, 20, 8);
  AppendObject(V, ievkLINE, 40, 2, 1, 30);
  EXPECT_EQ(V->GetObjectsExtent(), (platform::TRect{0, 0, 41, 31}));
}

TEST_F(VectorUndoFileTest, AnglePointCount) {
  const int32_t u = IEV_UNSET;
  struct Case {
    platform::TPoint P[3];
    int32_t Count;
  };
  for (const Case& c : {Case{{{0, 0}, {5, 5}, {9, 1}}, 3}, Case{{{0, 0}, {5, 5}, {u, 0}}, 2},
                        Case{{{0, 0}, {u, 0}, {9, 1}}, 1}, Case{{{u, 0}, {5, 5}, {9, 1}}, 0}})
    EXPECT_EQ(TVoradIrVect::AnglePointCount(c.P), c.Count);
}

// A grip picture sets the grip size to half its larger side; an empty one keeps the size.
TEST_F(VectorUndoFileTest, GripImageSetsTheGripSize) {
  platform::TPicture empty;
  V->SetObjGripImage(&empty);
  EXPECT_EQ(V->ObjGripSize, 5);
  platform::TPicture pic;
  platform::TBitmap bmp;
  bmp.SetSize(9, 15);
  pic.SetBitmap(&bmp);
  V->SetObjGripImage(&pic);
  EXPECT_EQ(V->ObjGripSize, 7);
  EXPECT_EQ(V->ObjGripImage().Width(), 9);
}

// An object held where the objects reader refuses it (beyond any image: appended or moved there
// by code) makes a block nobody can read: the writers refuse it with nothing written, and an
// undo snapshot is not taken, the document left as it is (the snapshot was taken, and its
// restore failed). Within the limit the block reads back.
TEST_F(VectorUndoFileTest, ObjectsBeyondWhatTheReaderTakesAreNotWritten) {
  constexpr int32_t Far = (1 << 24) + 1;
  const struct {
    const char* Name;
    std::function<void(TIEVObjectRec&)> Place;
  } cases[] = {
      {"box corner", [](TIEVObjectRec& r) { r.Y1 = INT32_MIN; }},
      {"box corner past 2^24", [](TIEVObjectRec& r) { r.X2 = Far; }},
      {"polyline point",
       [](TIEVObjectRec& r) {
         r.Kind = ievkPOLYLINE;
         r.PolyPoints = {{0, 0}, {Far, 3}};
       }},
      {"angle point",
       [](TIEVObjectRec& r) {
         r.Kind = ievkANGLE;
         r.AnglePoints[2] = {5, -Far};
       }},
      {"text curve point",
       [](TIEVObjectRec& r) {
         r.Kind = ievkTEXT;
         r.CurvePoints = {{0, 0}, {100, 0}};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* v = NewVect();
    AppendObject(v, ievkBOX, 1, 2, 30, 40);
    c.Place(*v->GetObjRecord(AppendObject(v, ievkBOX, -20, 5, 10, 25)));
    platform::TMemoryStream s;
    EXPECT_FALSE(v->SaveToStreamIEV(s));
    EXPECT_EQ(s.Size(), 0);
    EXPECT_FALSE(v->SaveToStreamALL(s, -1));
    EXPECT_EQ(s.Size(), 0);
    v->ObjAutoUndo = true;
    v->ObjUndoLimit = 5;
    v->SaveObjUndo();
    EXPECT_EQ(v->ObjUndoCount(), 0);
    EXPECT_EQ(v->ObjectsCount(), 2);
  }
  auto* v = NewVect();
  AppendObject(v, ievkBOX, -(1 << 24), 5, 1 << 24, 25);
  platform::TMemoryStream s;
  ASSERT_TRUE(v->SaveToStreamIEV(s));
  s.SetPosition(0);
  auto* back = NewVect();
  ASSERT_TRUE(back->LoadFromStreamIEV(s));
  EXPECT_EQ(back->ObjectsCount(), 1);
}
