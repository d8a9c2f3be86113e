// Handlers that change a display control while a component attached to it works on its current
// layer: the layer being loaded, saved or processed may be removed (its image freed by the
// view), and a component may be handed another control. The running operation keeps the image
// it started with until it ends and stops with the abort flag; the view keeps what it has.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "common/test_paths.h"
#include "imaging/codecs/psd_codec.h"
#include "imaging/core/view/ie_layer.h"
#include "imaging/io/ie_io.h"
#include "imaging/processing/ie_proc.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/picture.h"
#include "platform/gui/picture_controls.h"
#include "platform/rtl/stream.h"
#include "view_fixture.h"

using namespace imaging;
using viewtest::ViewTest;

namespace {

// A 64 x 48 colour ramp written by our own writer for the format.
std::vector<uint8_t> Written(TIEFileType Type) {
  TVoradIrIO io(nullptr);
  TIEBitmap* b = io.IEBitmap();
  EXPECT_TRUE(b->Allocate(64, 48, ie24RGB));
  for (int32_t y = 0; y < 48; ++y) {
    auto* p = static_cast<uint8_t*>(b->ScanLine(y));
    for (int32_t x = 0; x < 64 * 3; ++x) p[x] = uint8_t(x * 3 + y * 5);
  }
  platform::TMemoryStream s;
  io.SaveToStream(s, Type);
  return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
}

// Each pixel (x, y) of a 10 x 8 picture a colour of its own.
void Pattern(TIEBitmap* B) {
  EXPECT_TRUE(B->Allocate(10, 8, ie24RGB));
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 10; ++x) B->SetPixel24(x, y, TRGB{uint8_t(x * 7), uint8_t(y * 13), uint8_t(x + y)});
}

// Layer 0 holds the pattern; layer 1, current, a grey picture.
void TwoLayers(TVoradIrView* V) {
  Pattern(V->GetIEBitmap());
  ASSERT_EQ(V->AddLayer(), 1);
  EXPECT_TRUE(V->GetIEBitmap()->Allocate(64, 48, ie24RGB));
  V->GetIEBitmap()->Fill(50);
}

void ExpectLayerZeroIntact(TVoradIrView* V, const std::string& What) {
  ASSERT_EQ(V->LayersCount(), 1) << What;
  TIEBitmap* b = V->LayerBitmap(0);
  ASSERT_EQ(b->Width(), 10) << What;
  ASSERT_EQ(b->Height(), 8) << What;
  EXPECT_EQ(b->GetPixel24(7, 5), (TRGB{49, 65, 12})) << What;
}

}  // namespace

TEST_F(ViewTest, HandlerRemovingTheLayerBeingLoadedOrSavedStopsTheOperation) {
  for (TIEFileType type : {ioBMP, ioPNG, ioJPEG, ioTIFF, ioGIF, ioPCX, ioTGA, ioPXM, ioWBMP, ioPSD, ioJP2}) {
    const std::vector<uint8_t> bytes = Written(type);
    for (bool load : {true, false}) {
      const std::string what = std::to_string(type) + (load ? ", load" : ", save");
      TVoradIrView* v = MakeView();
      TwoLayers(v);
      TVoradIrIO io(nullptr);
      io.SetAttachedVoradIr(v);
      bool acted = false;
      io.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t Percent) {
        if (acted || Percent >= 100) return;
        acted = true;
        v->RemoveLayer(1);
      });
      if (load) {
        io.LoadFromBuffer(bytes.data(), int64_t(bytes.size()), type);
      } else {
        platform::TMemoryStream s;
        io.SaveToStream(s, type);
      }
      ASSERT_TRUE(acted) << what;
      EXPECT_TRUE(io.Aborting) << what;
      // The component follows the view's current image for what comes next.
      EXPECT_EQ(io.IEBitmap(), v->LayerBitmap(0)) << what;
      ExpectLayerZeroIntact(v, what);
      delete Form;
      Form = nullptr;
    }
  }
}

TEST_F(ViewTest, HandlerRemovingTheLayerBeingProcessedStopsTheOperation) {
  const std::pair<const char*, std::function<void(TVoradIrProc&)>> ops[] = {
      {"ConvertTo(200)", [](TVoradIrProc& P) { P.ConvertTo(200, false); }},
      {"Rotate(30)", [](TVoradIrProc& P) { P.Rotate(30, false); }},
      {"Resample", [](TVoradIrProc& P) { P.Resample(40, 30, rfTriangle); }},
      {"Fill", [](TVoradIrProc& P) { P.Fill(TRGB{1, 2, 3}); }},
  };
  for (const auto& [name, run] : ops) {
    for (bool atUndo : {true, false}) {
      const std::string what = std::string(name) + (atUndo ? ", OnSaveUndo" : ", OnProgress");
      TVoradIrView* v = MakeView();
      TwoLayers(v);
      TVoradIrProc proc(nullptr);
      proc.AutoUndo = true;
      proc.SetAttachedVoradIr(v);
      bool acted = false;
      auto act = [&] {
        if (acted) return;
        acted = true;
        v->RemoveLayer(1);
      };
      if (atUndo)
        proc.OnSaveUndo = TIESaveUndoEvent([&](platform::TObject*, TIEUndoSource) { act(); });
      else
        proc.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t Percent) {
          if (Percent < 100) act();
        });
      run(proc);
      ASSERT_TRUE(acted) << what;
      EXPECT_TRUE(proc.Aborting) << what;
      EXPECT_EQ(proc.AttachedIEBitmap(), v->LayerBitmap(0)) << what;
      ExpectLayerZeroIntact(v, what);
      delete Form;
      Form = nullptr;
    }
  }
}

// The layers of a document saved with the view's layers stay what they were when the save
// began: a handler that removes one frees its image only once the save has ended, and the save
// reports the change.
TEST_F(ViewTest, HandlerRemovingALayerWhileItsDocumentIsSavedStopsTheSave) {
  TVoradIrView* v = MakeView();
  TwoLayers(v);
  ASSERT_EQ(v->AddLayer(), 2);
  EXPECT_TRUE(v->GetIEBitmap()->Allocate(12, 6, ie24RGB));
  v->SetLayersCurrent(0);
  TVoradIrIO io(nullptr);
  io.SetAttachedVoradIr(v);
  bool acted = false;
  io.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t Percent) {
    if (acted || Percent >= 100) return;
    acted = true;
    v->RemoveLayer(2);
  });
  platform::TMemoryStream s;
  io.SaveToStreamPSD(s);
  ASSERT_TRUE(acted);
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(v->LayersCount(), 2);
}

// An image control handed to an I/O component that works on a view gets an image of the
// component's own that wraps the control's bitmap: the view's image is neither turned into that
// wrapper nor loaded into.
TEST_F(ViewTest, ImageControlAttachedAfterAViewLeavesTheViewsImage) {
  TVoradIrView* v = MakeView();
  Pattern(v->GetIEBitmap());
  TIEBitmap* viewImage = v->GetIEBitmap();
  TVoradIrIO io(nullptr);
  io.SetAttachedVoradIr(v);
  platform::TImage image(nullptr);
  image.Picture()->Bitmap()->SetPixelFormat(platform::TPixelFormat::pf24bit);
  io.SetAttachedTImage(&image);
  EXPECT_EQ(io.AttachedVoradIr(), nullptr);
  EXPECT_NE(io.IEBitmap(), viewImage);
  const std::vector<uint8_t> png = Written(ioPNG);
  io.LoadFromBuffer(png.data(), int64_t(png.size()), ioPNG);
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(image.Picture()->Bitmap()->Width(), 64);
  ASSERT_EQ(v->GetIEBitmap(), viewImage);
  EXPECT_EQ(viewImage->Width(), 10);
  EXPECT_EQ(viewImage->GetPixel24(7, 5), (TRGB{49, 65, 12}));
}

// The view's updates while a document's layers are placed run its user events: a handler that
// removes the layers meanwhile stops the load instead of filling a layer that is gone.
TEST_F(ViewTest, HandlerRemovingLayersWhileADocumentsLayersArePlacedStopsTheLoad) {
  TVoradIrView* v = MakeView();
  v->AutoFit = true;
  int32_t changes = 0;
  v->OnViewChanging = TViewChangingEvent([&](platform::TObject*, int32_t, double) {
    // The first update is the load's own; later ones come from the layers added.
    if (++changes == 2) v->RemoveExtraLayers();
  });
  v->GetIO()->Params().PSDLoadLayers = true;
  v->GetIO()->LoadFromFile(testing_support::FixturePath("imaging/psd_layers/im_layers.psd"));
  EXPECT_TRUE(v->GetIO()->Aborting);
  for (int32_t i = 0; i < v->GetLayerCount(); ++i) EXPECT_NE(v->Layer(i)->Bitmap, nullptr);
}

// A component given no bitmap while it works on a view keeps the view and goes on following its
// image, so a layer removed meanwhile (its image freed) is never what the next load, operation or
// setter works on.
TEST_F(ViewTest, ComponentsGivenNoBitmapKeepFollowingTheView) {
  const std::vector<uint8_t> png = Written(ioPNG);
  TVoradIrView* v = MakeView();
  TwoLayers(v);
  TVoradIrIO io(nullptr);
  TVoradIrProc proc(nullptr);
  io.SetAttachedVoradIr(v);
  proc.SetAttachedVoradIr(v);
  io.SetAttachedIEBitmap(nullptr);
  proc.SetAttachedIEBitmap(nullptr);
  ASSERT_EQ(io.AttachedVoradIr(), v);
  ASSERT_EQ(proc.AttachedVoradIr(), v);
  v->RemoveLayer(1);
  // The setter stores the mode in the working image: the view's, not the one the view freed.
  ASSERT_NE(v->GetIEBitmap()->BWConversion, 0);
  io.SetBWConversionMode(0);
  EXPECT_EQ(v->GetIEBitmap()->BWConversion, 0);
  TIEBitmap* shown = v->GetIEBitmap();
  EXPECT_EQ(io.GetTBitmap(), shown->Location() == ieTBitmap ? shown->GetTBitmap() : nullptr);
  EXPECT_EQ(io.IEBitmap(), v->GetIEBitmap());
  EXPECT_EQ(proc.AttachedIEBitmap(), v->GetIEBitmap());
  io.LoadFromBuffer(png.data(), int64_t(png.size()), ioPNG);
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(v->GetIEBitmap()->Width(), 64);
  ASSERT_GE(v->AddLayer(), 1);
  EXPECT_TRUE(v->GetIEBitmap()->Allocate(5, 4, ie24RGB));
  v->RemoveLayer(0);
  proc.Fill(TRGB{9, 8, 7});
  ASSERT_EQ(v->GetIEBitmap()->Width(), 5);
  EXPECT_EQ(v->GetIEBitmap()->GetPixel24(4, 3), (TRGB{9, 8, 7}));
}

// With PSDLoadLayers and PSDReplaceLayers a document replaces the view's layers, also one without
// layers of its own: its picture is layer 0, alone, and a PSD save writes no layer of the old
// document.
TEST_F(ViewTest, DocumentWithoutLayersReplacesTheViewsLayers) {
  const std::vector<uint8_t> psd = Written(ioPSD);
  for (bool replace : {true, false}) {
    SCOPED_TRACE(replace ? "replacing" : "adding");
    // A view of its own each time: the form of the one before goes first.
    delete Form;
    Form = nullptr;
    TVoradIrView* v = MakeView();
    TwoLayers(v);
    v->Layer(1)->PosX = 7;
    v->Layer(1)->PosY = 5;
    TVoradIrIO* io = v->GetIO();
    io->Params().PSDLoadLayers = true;
    io->Params().PSDReplaceLayers = replace;
    io->LoadFromBuffer(psd.data(), int64_t(psd.size()), ioPSD);
    ASSERT_FALSE(io->Aborting);
    if (!replace) {
      // Without replacing, the picture is loaded as before, into the current layer.
      EXPECT_EQ(v->LayersCount(), 2);
      continue;
    }
    ASSERT_EQ(v->LayersCount(), 1);
    TIELayer* l = v->Layer(0);
    EXPECT_EQ(l->PosX, 0);
    EXPECT_EQ(l->PosY, 0);
    TIEBitmap* b = v->LayerBitmap(0);
    ASSERT_EQ(b->Width(), 64);
    ASSERT_EQ(b->Height(), 48);
    EXPECT_EQ(b->GetPixel24(3, 2), (TRGB{37, 40, 43}));
    platform::TMemoryStream saved;
    io->SaveToStream(saved, ioPSD);
    ASSERT_FALSE(io->Aborting);
    TIOParamsVals p(nullptr);
    TIEPSDLayers layers;
    TIEBitmap read;
    std::atomic<bool> abort{false};
    TIEProgressRec rec;
    rec.Aborting = &abort;
    saved.SetPosition(0);
    ReadPSDStream(saved, read, p, false, rec, &layers, true);
    ASSERT_FALSE(abort.load());
    EXPECT_LE(layers.size(), 1u);
  }
}
