// Repaint of the image display control: a 1920 x 1080 client showing a seeded 4000 x 3000
// image at 100, 33 and 400 %, composed into the back buffer through the coordinate tables and
// copied onto the window surface, on one core. The peer is Qt's painter drawing the same
// visible region with the same nearest-pixel scaling into a 1920 x 1080 image. Frames per
// second are printed for both (target: 60 at every zoom), with a checksum of our surface so
// that a fast but wrong build shows.
//
// Medians on one core of a shared 8-core machine (frames/s, ours / Qt): 100 % 287 / 533,
// 33 % 185 / 207, 400 % 392 / 182. At 100 % most of our time is the copy of the 24-bit back
// buffer onto the 32-bit window surface, which the peer does not have.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "imaging/core/ie_bitmap.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "imaging_bench_support.h"
#include "peer_compare.h"
#include "platform/gui/forms.h"

namespace {

using namespace imaging;

constexpr int32_t kW = 4000, kH = 3000, kClientW = 1920, kClientH = 1080;

struct TScene {
  platform::TForm* Form = nullptr;
  TVoradIrView* View = nullptr;
  QImage Source, Target;

  TScene() {
    Form = new platform::TForm(nullptr);
    Form->SetClientWidth(kClientW + 100);
    Form->SetClientHeight(kClientH + 100);
    View = new TVoradIrView(Form);
    // Client edge and both scroll bars around a 1920 x 1080 client.
    View->SetBounds(0, 0, kClientW + 4 + platform::ScrollBarWidth, kClientH + 4 + platform::ScrollBarWidth);
    View->SetParent(Form);
    View->HandleNeeded();
    TIEBitmap* b = View->GetIEBitmap();
    if (!b->Allocate(kW, kH, ie24RGB)) std::abort();
    Source = QImage(kW, kH, QImage::Format_RGB888);
    std::mt19937 rng(4242);
    for (int32_t y = 0; y < kH; ++y) {
      auto* p = static_cast<uint8_t*>(b->ScanLine(y));
      uchar* q = Source.scanLine(y);
      for (int32_t x = 0; x < kW; ++x) {
        const uint8_t r = uint8_t(x ^ (rng() & 31)), g = uint8_t(y + x / 3), bl = uint8_t((x * y) >> 7);
        p[3 * x] = bl, p[3 * x + 1] = g, p[3 * x + 2] = r;
        q[3 * x] = r, q[3 * x + 1] = g, q[3 * x + 2] = bl;
      }
    }
    View->Update();
    Target = QImage(kClientW, kClientH, QImage::Format_RGB32);
  }
  ~TScene() { delete Form; }

  void SetZoom(double Zoom) {
    View->SetZoomProperty(Zoom);
    View->SetViewXY(View->ZoomedWidth / 3, View->ZoomedHeight / 3);
  }
  void Ours() {
    View->BackBufferDirty = true;
    View->FullRepaint = true;
    View->Paint();
  }
  void Peer() {
    QPainter p(&Target);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.fillRect(Target.rect(), Qt::gray);
    const QRectF src(View->VisibleBitmapLeft, View->VisibleBitmapTop, View->VisibleBitmapWidth,
                     View->VisibleBitmapHeight);
    const QRectF dst(View->ImageOffsetX, View->ImageOffsetY, View->VisibleScreenWidth, View->VisibleScreenHeight);
    p.drawImage(dst, Source, src);
  }
  uint64_t Checksum() {
    uint64_t s = 0;
    const platform::TWindowSurface& w = View->Surface();
    for (int32_t y = 0; y < w.Height(); y += 7)
      for (int32_t x = 0; x < w.Width(); x += 5) s = s * 31 + w.Pixel(x, y);
    return s;
  }
};

TScene* Scene = nullptr;

void BM_ViewRepaint(benchmark::State& state) {
  Scene->SetZoom(double(state.range(0)));
  for (auto _ : state) Scene->Ours();
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ViewRepaint)->Arg(100)->Arg(33)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_PeerQtDrawImage(benchmark::State& state) {
  Scene->SetZoom(double(state.range(0)));
  for (auto _ : state) Scene->Peer();
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PeerQtDrawImage)->Arg(100)->Arg(33)->Arg(400)->Unit(benchmark::kMillisecond);

void PrintRatios() {
  for (double zoom : {100.0, 33.0, 400.0}) {
    Scene->SetZoom(zoom);
    Scene->Ours();
    const uint64_t sum = Scene->Checksum();
    const peer_compare::TMedians m =
        peer_compare::TimeAlternately(peer_compare::Rounds(41), [] { Scene->Ours(); }, [] { Scene->Peer(); });
    std::printf("zoom %.0f %%: ours %.0f frames/s (target 60), Qt drawImage %.0f frames/s, checksum %016llx\n", zoom,
                1 / m.Ours, 1 / m.Peer, (unsigned long long)sum);
    peer_compare::PrintRow("view repaint 1920 x 1080 of 4000 x 3000 at " + std::to_string(int(zoom)) + " %",
                           m.Ours * 1e3, m.Peer * 1e3, "ms", 1.5);
  }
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
