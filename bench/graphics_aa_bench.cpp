// Anti-aliased polygon fill and stroke on a 1920 x 1080 24-bit surface through the
// anti-aliasing graphics library, against the same shapes drawn with Qt's painter straight
// into a 1920 x 1080 QImage (RGB32, Qt's own fastest format), in translucent colours (as
// overlays are) and in opaque ones (Qt's fastest fill). Shapes per second for each; then
// both run alternately and the medians' ratio (ours / Qt's time) is printed as a table row.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "peer_compare.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/gdiplus.h"

using namespace platform;

namespace {

// Draws one fixed list of polygons through two renderers and compares their speed. TOurs and TPeer
// each hold a surface and offer Fill and Stroke, so Run can time either with the same loop. The
// benchmarks and PrintRatios share long-lived instances from Ours and Peer, whose surfaces gather
// pass upon pass. PrintCoverage builds fresh ones because it counts pixels that differ from white.
constexpr int32_t kW = 1920, kH = 1080, kShapes = 200;
constexpr float kStrokeWidth = 2.5f;

struct TShape {
  std::vector<GpPoint> Points;
  ARGB Color;
};

// Built once and never changed afterwards. Both sides rely on that, since they keep their brushes,
// pens or converted points in this order and index them alongside it.
const std::vector<TShape>& Shapes() {
  static const std::vector<TShape> shapes = [] {
    // The fixed seed gives every run the same shapes, so figures from different builds can be
    // compared.
    std::mt19937 rng(20261212);
    std::vector<TShape> v(kShapes);
    for (TShape& s : v) {
      // Star-shaped outlines up to 300 pixels across, as drawn objects are: corners at rising
      // angles around a centre, at random distances.
      const int32_t cx = int32_t(rng() % kW), cy = int32_t(rng() % kH), n = 5 + int32_t(rng() % 6);
      for (int32_t i = 0; i < n; ++i) {
        // The random fraction stays below 1, so corner i never passes the start of corner i + 1's
        // sector: with n = 5, corner 2 falls between 144 and 216 degrees. The radius runs from 30
        // to 150.
        const double angle = 2 * 3.14159265358979 * (i + (rng() % 1000) / 1000.0) / n, radius = 30 + rng() % 121;
        s.Points.push_back({cx + int32_t(radius * std::cos(angle)), cy + int32_t(radius * std::sin(angle))});
      }
      // Alpha 0xC8 is 200 of 255, so about 78 per cent of the shape's colour covers what lies
      // beneath.
      s.Color = 0xC8000000u | (rng() & 0xFFFFFF);
    }
    return v;
  }();
  return shapes;
}

struct TOurs {
  TBitmap Bitmap;
  GpGraphics* Graphics = nullptr;
  GpPen* Pen = nullptr;
  std::vector<GpBrush*> Brushes;
  std::vector<GpPen*> Pens;
  uintptr_t Token = 0;
  explicit TOurs(bool Opaque) {
    GdiplusStartupInput in;
    // Has to come before any other Gdip call; the destructor hands the token back to end the
    // session.
    GdiplusStartup(&Token, &in, nullptr);
    Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    Bitmap.SetSize(kW, kH);
    GdipCreateFromHDC(Bitmap.Canvas()->Handle(), &Graphics);
    GdipSetSmoothingMode(Graphics, SmoothingModeAntiAlias);
    // Brushes and pens are made up front, one per shape, so that a pass does nothing but draw.
    for (const TShape& s : Shapes()) {
      GpBrush* b = nullptr;
      const ARGB color = Opaque ? s.Color | 0xFF000000u : s.Color;
      GdipCreateSolidFill(color, &b);
      Brushes.push_back(b);
      GpPen* p = nullptr;
      GdipCreatePen1(color, kStrokeWidth, UnitPixel, &p);
      GdipSetPenLineJoin(p, LineJoinRound);
      Pens.push_back(p);
    }
  }
  ~TOurs() { GdiplusShutdown(Token); }
  // The alternate mode is the even-odd rule, the same one the peer asks for with Qt::OddEvenFill.
  void Fill() {
    for (size_t i = 0; i < Shapes().size(); ++i)
      GdipFillPolygonI(Graphics, Brushes[i], Shapes()[i].Points.data(), int32_t(Shapes()[i].Points.size()),
                       FillModeAlternate);
  }
  void Stroke() {
    for (size_t i = 0; i < Shapes().size(); ++i)
      GdipDrawPolygonI(Graphics, Pens[i], Shapes()[i].Points.data(), int32_t(Shapes()[i].Points.size()));
  }
};

struct TPeer {
  // Declared before Painter on purpose: members are destroyed in reverse order, so the painter
  // finishes while its image still exists.
  QImage Image{kW, kH, QImage::Format_RGB32};
  QPainter Painter;
  std::vector<std::vector<QPoint>> Points;
  // Or-ed into each colour: 0 keeps the shape's own alpha, while 0xFF000000 turns 0xC8123456 into
  // 0xFF123456.
  ARGB Alpha;
  explicit TPeer(bool Opaque) : Alpha(Opaque ? 0xFF000000u : 0) {
    Image.fill(Qt::white);
    Painter.begin(&Image);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.translate(0.5, 0.5);  // the same pixel centres as ours
    for (const TShape& s : Shapes()) {
      Points.emplace_back();
      for (const GpPoint& p : s.Points) Points.back().push_back(QPoint(p.X, p.Y));
    }
  }
  QColor Color(ARGB C) const { return QColor::fromRgba(C | Alpha); }
  void Fill() {
    Painter.setPen(Qt::NoPen);
    for (size_t i = 0; i < Points.size(); ++i) {
      Painter.setBrush(Color(Shapes()[i].Color));
      Painter.drawPolygon(Points[i].data(), int(Points[i].size()), Qt::OddEvenFill);
    }
  }
  void Stroke() {
    Painter.setBrush(Qt::NoBrush);
    for (size_t i = 0; i < Points.size(); ++i) {
      // The painter is only translated, never scaled, so the width is 2.5 pixels as on our side.
      // The round join matches our pens too.
      QPen pen(Color(Shapes()[i].Color), kStrokeWidth);
      pen.setJoinStyle(Qt::RoundJoin);
      pen.setCapStyle(Qt::FlatCap);
      Painter.setPen(pen);
      Painter.drawPolygon(Points[i].data(), int(Points[i].size()));
    }
  }
};

TOurs& Ours(bool Opaque) {
  // Both variants are built on the first call, whichever is asked for. Run receives a finished
  // reference, so this cost falls before its timed loop.
  static TOurs translucent(false), opaque(true);
  return Opaque ? opaque : translucent;
}
TPeer& Peer(bool Opaque) {
  static TPeer translucent(false), opaque(true);
  return Opaque ? opaque : translucent;
}

template <class T>
void Run(benchmark::State& State, T& Side, bool Stroke) {
  for (auto _ : State) {
    Stroke ? Side.Stroke() : Side.Fill();
    // Keeps the compiler from treating the pixel writes as unused and dropping them.
    benchmark::ClobberMemory();
  }
  // One iteration draws the whole list, so 50 iterations count as 10,000 shapes.
  State.counters["shapes/s"] = benchmark::Counter(double(kShapes) * double(State.iterations()), benchmark::Counter::kIsRate);
}

// Arg: 1 for opaque colours.
void BM_OursFill(benchmark::State& S) { Run(S, Ours(S.range(0)), false); }
void BM_PeerFill(benchmark::State& S) { Run(S, Peer(S.range(0)), false); }
void BM_OursStroke(benchmark::State& S) { Run(S, Ours(S.range(0)), true); }
void BM_PeerStroke(benchmark::State& S) { Run(S, Peer(S.range(0)), true); }
BENCHMARK(BM_OursFill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerFill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursStroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerStroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The pixels one pass changes on each side, so that a fast but wrong build shows.
void PrintCoverage() {
  for (bool stroke : {false, true}) {
    TOurs o(false);
    TPeer p(false);
    // White matches the peer's starting image. Rows are filled one at a time through ScanLine,
    // 5760 bytes each, so nothing is assumed about padding or row order.
    for (int32_t y = 0; y < kH; ++y) std::fill(o.Bitmap.ScanLine(y), o.Bitmap.ScanLine(y) + kW * 3, 0xFF);
    stroke ? o.Stroke() : o.Fill();
    stroke ? p.Stroke() : p.Fill();
    int64_t ours = 0, peer = 0;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        const uint8_t* px = o.Bitmap.ScanLine(y) + 3 * x;
        // A pixel counts once if any of its three bytes changed, however many shapes overlap
        // there.
        ours += px[0] != 0xFF || px[1] != 0xFF || px[2] != 0xFF;
        // The mask drops the alpha byte, so only the colour is compared with white.
        peer += (p.Image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
      }
    std::printf("pixels changed by one %s pass: ours %lld, Qt %lld\n", stroke ? "stroke" : "fill", (long long)ours,
                (long long)peer);
  }
}

// Ours and the peer alternately, medians compared; a pass is all the shapes once.
void PrintRatios() {
  for (bool opaque : {false, true})
    for (bool stroke : {false, true}) {
      const peer_compare::TMedians m = peer_compare::TimeAlternately(
          peer_compare::Rounds(21), [&] { stroke ? Ours(opaque).Stroke() : Ours(opaque).Fill(); },
          [&] { stroke ? Peer(opaque).Stroke() : Peer(opaque).Fill(); });
      // The medians are seconds per pass: 0.004 would print as 200 / 0.004 = 50,000 shapes/s. The
      // row below takes milliseconds instead.
      std::printf("%s %s: ours %.0f shapes/s, Qt into QImage %.0f shapes/s\n", opaque ? "opaque" : "translucent",
                  stroke ? "stroke" : "fill", kShapes / m.Ours, kShapes / m.Peer);
      peer_compare::PrintRow(std::string("anti-aliased polygon ") + (stroke ? "stroke" : "fill") + ", " +
                                 (opaque ? "opaque" : "translucent") + ", 1920 x 1080, 200 shapes",
                             m.Ours * 1e3, m.Peer * 1e3, "ms", opaque ? 1.0 : 1.3);
    }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize removes the options it knows; anything left over is reported and ends the program
  // before any drawing.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  PrintCoverage();
  PrintRatios();
  benchmark::Shutdown();
  return 0;
}
