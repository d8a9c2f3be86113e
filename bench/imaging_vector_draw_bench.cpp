// Drawing vector objects: 1000 seeded mixed objects (lines with arrow ends, filled boxes,
// ellipses, text in boxes, polylines and rulers) drawn anti-aliased into the 1920 x 1080 back
// buffer of a vector view at 100 %, on one core. The peer is Qt's painter drawing the same
// primitives (lines, triangles, rectangles, ellipses, text, polylines) anti-aliased into a
// 1920 x 1080 QImage. Frames per second for both (target: 30 for ours), then the two run
// alternately and the medians' ratio is printed; a checksum of our buffer shows a fast but
// wrong build.
#include <benchmark/benchmark.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/display/vector/ie_voradir_vect.h"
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
    b->Allocate(kW, kH, ie24RGB);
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

void PrintRatios() {
  Scene->Ours();
  const uint64_t sum = Scene->Checksum();
  const peer_compare::TMedians m =
      peer_compare::TimeAlternately(peer_compare::Rounds(21), [] { Scene->Ours(); }, [] { Scene->Peer(); });
  std::printf("1000 objects: ours %.1f frames/s (target 30), Qt painter %.1f frames/s, drawn %d, checksum %016llx\n",
              1 / m.Ours, 1 / m.Peer, Scene->View->DrawnCount, (unsigned long long)sum);
  peer_compare::PrintRow("1000 mixed vector objects into a 1920 x 1080 back buffer", m.Ours * 1e3, m.Peer * 1e3,
                         "ms", 1.0);
}

}  // namespace

int main(int argc, char** argv) {
  return imaging_bench::RunViewBenchmarks(
      argc, argv, [] { Scene = new TScene; },
      [] {
        PrintRatios();
        delete Scene;
      });
}
