// Drawing vector objects: 1000 seeded mixed objects (lines with arrow ends, filled boxes,
// ellipses, text in boxes, polylines and rulers) drawn anti-aliased into the 1920 x 1080 back
// buffer of a vector view at 100 %, on one core. The peer is Qt's painter drawing the same
// primitives (lines, triangles, rectangles, ellipses, text, polylines) anti-aliased into a
// 1920 x 1080 QImage. Frames per second for both (target: 30 for ours), then the two run
// alternately and the medians' ratio is printed; a checksum of our buffer shows a fast but
// wrong build.
//
// Shadowed objects: 2000 seeded boxes with soft shadows, burnt into a 4000 x 3000 image (the
// work of loading an objects file into an image) and loaded from an objects file through the
// I/O component; the same boxes without shadows; and files whose shadows have a radius of a
// million or an offset of a billion pixels; and the same shadowed boxes as user records of no class
// this program has (a file that draws nothing of them but their shadows' work). The peer is Qt's painter drawing the boxes with a
// hard shadow (an offset translucent rectangle) into a 4000 x 3000 QImage: it blurs nothing, so
// the ratio bounds the price of the blur (target: within 40 times). The checksum of the burnt
// image shows that a faster build still draws the same picture.
//
// A memo of 3000 'W' at the largest font height, laid out in a box far larger than the 204 x 204
// view it is painted in.
//
// Objects never drawn: the object pass of a repaint of a 1600 x 1000 view of 2000 shadowed boxes,
// most of them off screen (spread over an image five times as wide, the view at its left end),
// against the same boxes all on screen; and 2000 hidden shadowed boxes burnt into a 1600 x 1000
// image against the same boxes shown. An object not drawn costs next to nothing (target: no more
// than the drawn ones); each left the whole work bitmap's alpha channel to clear, and the two took
// twice as long as the boxes drawn.
#include <cstdlib>
#include <benchmark/benchmark.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "imaging/core/ie_bitmap.h"
#include "imaging/display/vector/ie_voradir_vect.h"
#include "imaging/io/ie_io.h"
#include "platform/rtl/stream.h"
#include "imaging_bench_support.h"
#include "peer_compare.h"
#include "platform/graphics/bitmap.h"
#include "platform/gui/forms.h"

namespace {

using namespace imaging;

constexpr int32_t kW = 1920, kH = 1080, kObjects = 1000;

struct TScene {
  platform::TForm* Form = nullptr;
  TVoradIrVect* View = nullptr;
  platform::TBitmap Buffer;
  QImage Target{kW, kH, QImage::Format_RGB32};

  TScene() {
    Form = new platform::TForm(nullptr);
    Form->SetClientWidth(kW + 100);
    Form->SetClientHeight(kH + 100);
    View = new TVoradIrVect(Form);
    View->SetBounds(0, 0, kW + 4, kH + 4);
    View->SetParent(Form);
    View->HandleNeeded();
    TIEBitmap* b = View->GetIEBitmap();
    if (!b->Allocate(kW, kH, ie24RGB)) std::abort();
    b->Fill(double(0xFFFFFF));
    View->Update();
    Buffer.SetPixelFormat(platform::TPixelFormat::pf24bit);
    Buffer.SetSize(kW, kH);
    std::mt19937 rng(20261213);
    auto coord = [&](int32_t Range) { return int32_t(rng() % uint32_t(Range)); };
    platform::TLogFont font;
    font.SetFaceName("Arial");
    font.lfHeight = -14;
    for (int32_t i = 0; i < kObjects; ++i) {
      TIEVObjectRec r;
      const int32_t x = coord(kW - 200), y = coord(kH - 120), w = 20 + coord(180), h = 10 + coord(110);
      r.X1 = x, r.Y1 = y, r.X2 = x + w, r.Y2 = y + h;
      r.PenColor = TColor(rng() & 0xFFFFFF);
      r.BrushColor = TColor(rng() & 0xFFFFFF);
      r.BrushStyle = platform::TBrushStyle::bsSolid;
      r.PenWidth = 1 + coord(3);
      r.Font = font;
      switch (i % 6) {
        case 0:
          r.Kind = ievkLINE;
          r.BeginShape = 1, r.EndShape = 2;
          break;
        case 1: r.Kind = ievkBOX; break;
        case 2: r.Kind = ievkELLIPSE; break;
        case 3:
          r.Kind = ievkTEXT;
          r.Text = "Object " + std::to_string(i);
          break;
        case 4: r.Kind = ievkPOLYLINE; break;
        default:
          r.Kind = ievkRULER;
          r.RulerType = 2;
          break;
      }
      const int32_t hobj = View->AppendObject(r);
      if (r.Kind == ievkPOLYLINE)
        for (int32_t k = 0; k < 6; ++k) View->AddPolylinePoint(hobj, x + coord(w), y + coord(h));
    }
  }
  ~TScene() { delete Form; }

  void Ours() { View->DrawObjectsToBackBuffer(&Buffer); }

  void Peer() {
    QPainter p(&Target);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(QFont("DejaVu Sans", 10));
    for (int32_t h : View->ObjectList()) {
      const TIEVObjectRec& r = *View->GetObjRecord(h);
      const QColor pen = QColor(int(r.PenColor & 0xFF), int((r.PenColor >> 8) & 0xFF), int(r.PenColor >> 16));
      const QColor brush = QColor(int(r.BrushColor & 0xFF), int((r.BrushColor >> 8) & 0xFF), int(r.BrushColor >> 16));
      p.setPen(QPen(pen, r.PenWidth));
      p.setBrush(brush);
      const QRect box(r.X1, r.Y1, r.X2 - r.X1 + 1, r.Y2 - r.Y1 + 1);
      switch (r.Kind) {
        case ievkLINE: {
          p.drawLine(r.X1, r.Y1, r.X2, r.Y2);
          // Two 20 x 10 arrow triangles, as ours draws.
          const QPolygon a({QPoint(r.X1, r.Y1), QPoint(r.X1 + 16, r.Y1 + 4), QPoint(r.X1 + 12, r.Y1 + 14)});
          const QPolygon b({QPoint(r.X2, r.Y2), QPoint(r.X2 - 16, r.Y2 - 4), QPoint(r.X2 - 12, r.Y2 - 14)});
          p.drawPolygon(a);
          p.drawPolygon(b);
          break;
        }
        case ievkBOX: p.drawRect(box); break;
        case ievkELLIPSE: p.drawEllipse(box); break;
        case ievkTEXT:
          p.drawRect(box);
          p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(*r.Text));
          break;
        case ievkPOLYLINE: {
          QPolygon poly;
          for (const platform::TPoint& q : r.PolyPoints) poly << QPoint(q.X, q.Y);
          p.drawPolyline(poly);
          break;
        }
        default:
          p.drawLine(r.X1, r.Y1, r.X2, r.Y2);
          p.drawText(QPoint((r.X1 + r.X2) / 2, (r.Y1 + r.Y2) / 2), "123.45 pixels");
          break;
      }
    }
  }

  uint64_t Checksum() {
    uint64_t s = 0;
    for (int32_t y = 0; y < kH; y += 3) {
      const uint8_t* row = Buffer.ScanLine(y);
      for (int32_t x = 0; x < kW * 3; x += 7) s = s * 31 + row[x];
    }
    return s;
  }
};

TScene* Scene = nullptr;

constexpr int32_t kShadowW = 4000, kShadowH = 3000, kShadowed = 2000;

// Boxes with soft shadows, in a view and saved as objects files.
struct TShadowScene {
  platform::TForm* Form = nullptr;
  TVoradIrVect* View = nullptr;
  TVoradIrVect* Plain = nullptr;
  TIEBitmap Image;
  QImage Target{kShadowW, kShadowH, QImage::Format_RGB32};
  std::string File, UserFile, HugeRadiusFile, HugeOffsetFile;

  TShadowScene() {
    Form = new platform::TForm(nullptr);
    View = new TVoradIrVect(Form);
    Plain = new TVoradIrVect(Form);
    std::mt19937 rng(20261214);
    auto coord = [&](int32_t Range) { return int32_t(rng() % uint32_t(Range)); };
    for (int32_t i = 0; i < kShadowed; ++i) {
      TIEVObjectRec r;
      r.Kind = ievkBOX;
      const int32_t x = coord(kShadowW - 240), y = coord(kShadowH - 240);
      r.X1 = x, r.Y1 = y, r.X2 = x + 20 + coord(200), r.Y2 = y + 20 + coord(200);
      r.PenColor = TColor(rng() & 0xFFFFFF);
      r.BrushColor = TColor(rng() & 0xFFFFFF);
      r.BrushStyle = platform::TBrushStyle::bsSolid;
      r.PenWidth = 1 + coord(3);
      Plain->AppendObject(r);
      r.SoftShadow.Enabled = true;
      r.SoftShadow.Radius = 2 + coord(6);
      r.SoftShadow.ShadowOffsetX = r.SoftShadow.ShadowOffsetY = 3 + coord(6);
      r.SoftShadow.Intensity = 50 + coord(51);
      View->AppendObject(r);
    }
    // The objects' extent is the image a loaded file makes.
    const std::string dir =
        std::filesystem::temp_directory_path().string() + "/ravelt-bench-" + std::to_string(getpid()) + "-";
    File = Save(View, dir + "shadows.iev");
    auto* users = new TVoradIrVect(Form);
    for (int32_t h : View->ObjectList()) {
      TIEVObjectRec r;
      static_cast<TIEVObjectFields&>(r) = *View->GetObjRecord(h);
      r.Kind = ievkUSER;
      users->AppendObject(r);
    }
    UserFile = Save(users, dir + "shadowed-user-records.iev");
    auto* hostile = new TVoradIrVect(Form);
    for (int32_t i = 0; i < 12; ++i) {
      TIEVObjectRec r;
      r.Kind = ievkBOX;
      r.X1 = 100 + 300 * i, r.Y1 = 100, r.X2 = r.X1 + 50, r.Y2 = 2900;
      r.SoftShadow.Enabled = true;
      r.SoftShadow.Radius = 1e6;
      hostile->AppendObject(r);
    }
    HugeRadiusFile = Save(hostile, dir + "shadow-radius.iev");
    hostile->RemoveAllObjects();
    for (int32_t i = 0; i < 4; ++i) {
      TIEVObjectRec r;
      r.Kind = ievkBOX;
      r.X1 = 100 + 900 * i, r.Y1 = 100, r.X2 = r.X1 + 50, r.Y2 = 2900;
      r.SoftShadow.Enabled = true;
      r.SoftShadow.ShadowOffsetX = r.SoftShadow.ShadowOffsetY = 1000000000;
      hostile->AppendObject(r);
    }
    HugeOffsetFile = Save(hostile, dir + "shadow-offset.iev");
  }
  ~TShadowScene() {
    delete Form;
    for (const std::string& f : {File, UserFile, HugeRadiusFile, HugeOffsetFile}) std::filesystem::remove(f);
  }

  static std::string Save(TVoradIrVect* V, const std::string& Name) {
    platform::TMemoryStream s;
    V->SaveToStreamIEV(s);
    s.SaveToFile(Name);
    return Name;
  }

  void Burn(TVoradIrVect* From) {
    if (!Image.Allocate(kShadowW, kShadowH, ie24RGB)) std::abort();
    Image.Fill(double(0xFFFFFF));
    From->DrawObjectsOnBitmap(&Image, true);
  }

  // Loaded with nothing attached: the objects are drawn into the image the file makes.
  static int32_t Load(const std::string& Name) {
    TIEBitmap b;
    std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(&b));
    io->LoadFromFile(Name);
    return io->Aborting ? -1 : b.Width();
  }

  void Peer() {
    Target.fill(Qt::white);
    QPainter p(&Target);
    p.setRenderHint(QPainter::Antialiasing);
    for (int32_t h : View->ObjectList()) {
      const TIEVObjectRec& r = *View->GetObjRecord(h);
      const QRect box(r.X1, r.Y1, r.X2 - r.X1 + 1, r.Y2 - r.Y1 + 1);
      p.fillRect(box.translated(r.SoftShadow.ShadowOffsetX, r.SoftShadow.ShadowOffsetY), QColor(0, 0, 0, 90));
      p.setPen(QPen(QColor(int(r.PenColor & 0xFF), int((r.PenColor >> 8) & 0xFF), int(r.PenColor >> 16)),
                    r.PenWidth));
      p.setBrush(QColor(int(r.BrushColor & 0xFF), int((r.BrushColor >> 8) & 0xFF), int(r.BrushColor >> 16)));
      p.drawRect(box);
    }
  }

  uint64_t Checksum() {
    uint64_t s = 0;
    for (int32_t y = 0; y < kShadowH; y += 7) {
      const auto* row = static_cast<const uint8_t*>(Image.ScanLine(y));
      for (int32_t x = 0; x < kShadowW * 3; x += 11) s = s * 31 + row[x];
    }
    return s;
  }
};

TShadowScene* Shadows = nullptr;

// A memo of 3000 'W' at the largest font height in a box far larger than the 204 x 204 view
// that paints it: only the glyphs that reach the view need drawing.
struct TMemoScene {
  platform::TForm* Form = nullptr;
  TVoradIrVect* View = nullptr;
  platform::TBitmap Buffer;

  TMemoScene() {
    Form = new platform::TForm(nullptr);
    View = new TVoradIrVect(Form);
    View->SetBounds(0, 0, 204, 204);
    View->SetParent(Form);
    View->HandleNeeded();
    if (!View->GetIEBitmap()->Allocate(200, 200, ie24RGB)) std::abort();
    View->Update();
    TIEVObjectRec memo;
    memo.Kind = ievkMEMO;
    memo.X1 = 0, memo.Y1 = 0, memo.X2 = 100000, memo.Y2 = 1000000;
    memo.Text = std::string(3000, 'W');
    platform::TLogFont font;
    font.SetFaceName("Arial");
    font.lfHeight = -2048;
    memo.Font = font;
    View->AppendObject(memo);
    Buffer.SetPixelFormat(platform::TPixelFormat::pf24bit);
    Buffer.SetSize(204, 204);
  }
  ~TMemoScene() { delete Form; }
  void Paint() { View->DrawObjectsToBackBuffer(&Buffer); }
};

TMemoScene* Memo = nullptr;

constexpr int32_t kRepaintW = 1600, kRepaintH = 1000, kSpread = 5;

// 2000 small shadowed boxes in a 1600 x 1000 view: spread over an image five times as wide (most
// off screen), packed into the view's image (all on screen), and packed but hidden.
struct TOffScreenScene {
  platform::TForm* Form = nullptr;
  TVoradIrVect *Spread = nullptr, *Packed = nullptr, *Hidden = nullptr;
  platform::TBitmap Buffer;
  TIEBitmap Image;

  TOffScreenScene() {
    Form = new platform::TForm(nullptr);
    Form->SetClientWidth(kRepaintW + 100);
    Form->SetClientHeight(kRepaintH + 100);
    auto view = [&](int32_t ImageWidth) {
      auto* v = new TVoradIrVect(Form);
      v->SetBounds(0, 0, kRepaintW + 4, kRepaintH + 4);
      v->SetParent(Form);
      v->HandleNeeded();
      v->SetCenter(false);
      if (!v->GetIEBitmap()->Allocate(ImageWidth, kRepaintH, ie24RGB)) std::abort();
      v->GetIEBitmap()->Fill(double(0xFFFFFF));
      v->Update();
      return v;
    };
    Spread = view(kRepaintW * kSpread);
    Packed = view(kRepaintW);
    Hidden = view(kRepaintW);
    std::mt19937 rng(20261215);
    auto coord = [&](int32_t Range) { return int32_t(rng() % uint32_t(Range)); };
    for (int32_t i = 0; i < kShadowed; ++i) {
      TIEVObjectRec r;
      r.Kind = ievkBOX;
      const int32_t x = coord(kRepaintW * kSpread - 60), y = coord(kRepaintH - 60);
      const int32_t w = 10 + coord(30), h = 10 + coord(30);
      r.PenColor = TColor(rng() & 0xFFFFFF);
      r.BrushColor = TColor(rng() & 0xFFFFFF);
      r.BrushStyle = platform::TBrushStyle::bsSolid;
      r.SoftShadow.Enabled = true;
      r.SoftShadow.Radius = 2 + coord(6);
      r.SoftShadow.ShadowOffsetX = r.SoftShadow.ShadowOffsetY = 3 + coord(6);
      r.X1 = x, r.Y1 = y, r.X2 = x + w, r.Y2 = y + h;
      Spread->AppendObject(r);
      r.X1 = x % (kRepaintW - 60), r.X2 = r.X1 + w;
      Packed->AppendObject(r);
      r.Flags &= ~ievfVISIBLE;
      Hidden->AppendObject(r);
    }
    Buffer.SetPixelFormat(platform::TPixelFormat::pf24bit);
    Buffer.SetSize(kRepaintW, kRepaintH);
  }
  ~TOffScreenScene() { delete Form; }

  void Repaint(TVoradIrVect* V) { V->DrawObjectsToBackBuffer(&Buffer); }
  void Burn(TVoradIrVect* V) {
    if (!Image.Allocate(kRepaintW, kRepaintH, ie24RGB)) std::abort();
    Image.Fill(double(0xFFFFFF));
    V->DrawObjectsOnBitmap(&Image, false);
  }
};

TOffScreenScene* OffScreen = nullptr;

void BM_DrawVectorObjects(benchmark::State& state) {
  for (auto _ : state) Scene->Ours();
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawVectorObjects)->Unit(benchmark::kMillisecond);

void BM_PeerQtPainter(benchmark::State& state) {
  for (auto _ : state) Scene->Peer();
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PeerQtPainter)->Unit(benchmark::kMillisecond);

void BM_BurnShadowedBoxes(benchmark::State& state) {
  for (auto _ : state) Shadows->Burn(Shadows->View);
}
BENCHMARK(BM_BurnShadowedBoxes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BurnPlainBoxes(benchmark::State& state) {
  for (auto _ : state) Shadows->Burn(Shadows->Plain);
}
BENCHMARK(BM_BurnPlainBoxes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadShadowedBoxesFile(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TShadowScene::Load(Shadows->File));
}
BENCHMARK(BM_LoadShadowedBoxesFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadShadowedUserRecordsFile(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TShadowScene::Load(Shadows->UserFile));
}
BENCHMARK(BM_LoadShadowedUserRecordsFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadShadowRadiusOfAMillion(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TShadowScene::Load(Shadows->HugeRadiusFile));
}
BENCHMARK(BM_LoadShadowRadiusOfAMillion)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LoadShadowOffsetOfABillion(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(TShadowScene::Load(Shadows->HugeOffsetFile));
}
BENCHMARK(BM_LoadShadowOffsetOfABillion)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PaintMemoOf3000LargeGlyphs(benchmark::State& state) {
  for (auto _ : state) Memo->Paint();
}
BENCHMARK(BM_PaintMemoOf3000LargeGlyphs)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RepaintShadowedBoxesMostlyOffScreen(benchmark::State& state) {
  for (auto _ : state) OffScreen->Repaint(OffScreen->Spread);
  state.counters["drawn"] = OffScreen->Spread->DrawnCount;
}
BENCHMARK(BM_RepaintShadowedBoxesMostlyOffScreen)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RepaintShadowedBoxesAllOnScreen(benchmark::State& state) {
  for (auto _ : state) OffScreen->Repaint(OffScreen->Packed);
  state.counters["drawn"] = OffScreen->Packed->DrawnCount;
}
BENCHMARK(BM_RepaintShadowedBoxesAllOnScreen)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BurnHiddenShadowedBoxes(benchmark::State& state) {
  for (auto _ : state) OffScreen->Burn(OffScreen->Hidden);
}
BENCHMARK(BM_BurnHiddenShadowedBoxes)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PeerQtPainterShadowedBoxes(benchmark::State& state) {
  for (auto _ : state) Shadows->Peer();
}
BENCHMARK(BM_PeerQtPainterShadowedBoxes)->Unit(benchmark::kMillisecond)->Iterations(3);

void PrintRatios() {
  Scene->Ours();
  const uint64_t sum = Scene->Checksum();
  const peer_compare::TMedians m =
      peer_compare::TimeAlternately(peer_compare::Rounds(21), [] { Scene->Ours(); }, [] { Scene->Peer(); });
  std::printf("1000 objects: ours %.1f frames/s (target 30), Qt painter %.1f frames/s, drawn %d, checksum %016llx\n",
              1 / m.Ours, 1 / m.Peer, Scene->View->DrawnCount, (unsigned long long)sum);
  peer_compare::PrintRow("1000 mixed vector objects into a 1920 x 1080 back buffer", m.Ours * 1e3, m.Peer * 1e3,
                         "ms", 1.0);

  Shadows->Burn(Shadows->View);
  const uint64_t shadowSum = Shadows->Checksum();
  const peer_compare::TMedians b = peer_compare::TimeAlternately(
      peer_compare::Rounds(5), [] { Shadows->Burn(Shadows->View); }, [] { Shadows->Peer(); });
  std::printf("2000 shadowed boxes into 4000 x 3000: ours %.1f ms, Qt painter (hard shadows) %.1f ms, "
              "checksum %016llx\n",
              b.Ours * 1e3, b.Peer * 1e3, (unsigned long long)shadowSum);
  peer_compare::PrintRow("2000 soft-shadowed boxes burnt into a 4000 x 3000 image", b.Ours * 1e3, b.Peer * 1e3, "ms",
                         40.0);

  const peer_compare::TMedians off = peer_compare::TimeAlternately(
      peer_compare::Rounds(9), [] { OffScreen->Repaint(OffScreen->Spread); },
      [] { OffScreen->Repaint(OffScreen->Packed); });
  OffScreen->Repaint(OffScreen->Spread);
  const int32_t drawnSpread = OffScreen->Spread->DrawnCount;
  OffScreen->Repaint(OffScreen->Packed);
  std::printf("2000 shadowed boxes, 1600 x 1000 view: %d on screen %.1f ms, all %d on screen %.1f ms\n", drawnSpread,
              off.Ours * 1e3, OffScreen->Packed->DrawnCount, off.Peer * 1e3);
  peer_compare::PrintRow("repaint of 2000 shadowed boxes, most off screen (peer: all on screen)", off.Ours * 1e3,
                         off.Peer * 1e3, "ms", 1.0);
  const peer_compare::TMedians hidden = peer_compare::TimeAlternately(
      peer_compare::Rounds(9), [] { OffScreen->Burn(OffScreen->Hidden); }, [] { OffScreen->Burn(OffScreen->Packed); });
  peer_compare::PrintRow("2000 hidden shadowed boxes burnt into 1600 x 1000 (peer: shown)", hidden.Ours * 1e3,
                         hidden.Peer * 1e3, "ms", 1.0);
}

}  // namespace

int main(int argc, char** argv) {
  return imaging_bench::RunViewBenchmarks(
      argc, argv,
      [] {
        Scene = new TScene;
        Shadows = new TShadowScene;
        Memo = new TMemoScene;
        OffScreen = new TOffScreenScene;
      },
      [] {
        PrintRatios();
        delete OffScreen;
        delete Memo;
        delete Shadows;
        delete Scene;
      });
}
