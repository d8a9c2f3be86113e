// Transition frames at 1920 x 1080 on one core: every effect draws frames across the whole
// progress range from seeded pictures, and the frames per second of each effect family and
// of the five slowest effects are printed (target: 60 for every effect). The peer is the
// least a frame can cost, one block copy of the whole new picture into the frame, timed
// alternately with the slowest effect of each family.
#include <cstdlib>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/display/transitions/ie_effect_table.h"
#include "imaging/display/transitions/ie_transition_effects.h"
#include "imaging/display/transitions/ie_transition_regions.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "imaging_bench_support.h"
#include "peer_compare.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/blit.h"
#include "platform/graphics/canvas.h"
#include "platform/graphics/dc.h"
#include "platform/graphics/region.h"
#include "platform/rtl/numbers.h"
#include "platform/gui/forms.h"

namespace {

using namespace imaging;

// A single scene, made by the first callback in main and deleted at the end of the second, carries
// the timing of all effects at full size. Begin starts an effect and refills its two pictures,
// Frames or PeerFrames then draws a batch of kFrames frames, and Stop on the engine ends the run;
// the registered benchmark and both passes of PrintSweep keep that order. Progress is set by hand,
// so no timer paces the drawing. PrintThinFrames stands apart: it makes its own bitmaps and calls
// painters straight from the effect table.
constexpr int32_t kW = 1920, kH = 1080, kFrames = 16;

struct TScene {
  platform::TForm* Form = nullptr;
  TVoradIrView* View = nullptr;
  std::unique_ptr<TIETransitionEffects> Engine;
  TIEBitmap Pan;
  uint32_t Now = 0;

  TScene() {
    Form = new platform::TForm(nullptr);
    Form->SetClientWidth(kW + 100);
    Form->SetClientHeight(kH + 100);
    View = new TVoradIrView(Form);
    View->SetScrollBars(ssNone);
    View->SetBounds(0, 0, kW + 4, kH + 4);
    View->SetParent(Form);
    View->HandleNeeded();
    if (!View->GetIEBitmap()->Allocate(kW, kH, ie24RGB)) std::abort();
    View->Update();
    Engine = std::make_unique<TIETransitionEffects>(View);
    // Nothing here advances Now, so the engine's tick source stays at 0 and the progress of a
    // frame is what Frames writes to Step.
    Engine->TickCount = [this] { return Now; };
    Engine->Duration = 1 << 30;
    if (!Pan.Allocate(2 * kW, 2 * kH, ie24RGB)) std::abort();
    Pan.Fill(0x00406080);
    // The engine holds a pointer to Pan, so Pan has to outlive it. The pan starts from the whole
    // 3840 x 2160 picture, twice the view in each direction.
    Engine->PanImage = &Pan;
    Engine->PanFrom = platform::Rect(0, 0, 2 * kW, 2 * kH);
    Engine->PanTo = platform::Rect(kW / 2, kH / 2, kW, kH);
  }
  ~TScene() {
    // Engine is declared before Pan, so by default Pan would be destroyed first while the engine
    // still points at it. Resetting here also lets the engine go before Form, the owner of the
    // view it was built on.
    Engine.reset();
    delete Form;
  }

  // Start comes first because the loops write into the pictures the engine holds after it. The old
  // picture is noise from a fixed seed, so every effect gets the same bytes; the new one is a ramp
  // that wraps at 256, for example i = 200, y = 100 gives 300 - 256 = 44. Pair each call with
  // Engine->Stop().
  void Begin(int32_t Effect) {
    Engine->Start(uint8_t(Effect));
    std::mt19937 rng(77);
    for (int32_t y = 0; y < kH; ++y) {
      uint8_t* o = Engine->OldPicture->ScanLine(y);
      uint8_t* n = Engine->NewPicture->ScanLine(y);
      for (int32_t i = 0; i < 3 * kW; ++i) {
        o[i] = uint8_t(rng());
        n[i] = uint8_t(i + y);
      }
    }
  }
  // One pass over the progress range, as the timer would draw it.
  void Frames() {
    for (int32_t k = 0; k < kFrames; ++k) {
      // Dividing by kFrames - 1 includes both ends: k = 0 gives 0, k = 1 gives 68, k = 7 gives 477
      // and k = 15 gives 1024.
      Engine->Step = k * 1024 / (kFrames - 1);
      Engine->DrawFrame();
    }
  }
  // Makes as many copies as Frames draws frames, so both times divide by kFrames. It uses the
  // engine's own bitmaps and is called between Begin and Stop.
  void PeerFrames() {
    platform::HDC f = Engine->FrameBitmap->Canvas()->Handle();
    platform::HDC n = Engine->NewPicture->Canvas()->Handle();
    for (int32_t k = 0; k < kFrames; ++k) platform::BitBlt(f, 0, 0, kW, kH, n, 0, 0, platform::SRCCOPY);
  }
};

// Null until main's first callback has run; the functions below use it without a check.
TScene* Scene = nullptr;

// The first three tests have no lower bound and rely on their order. What no test catches, 114 to
// 116, 133 to 146 and 169 to 184, falls through to the last name. PrintSweep groups by the
// returned text, so two branches with equal text would merge into one family.
const char* FamilyOf(int32_t E) {
  if (E <= 4) return "blends (1-4)";
  if (E <= 30) return "wipes, pushes, random (5-30)";
  if (E <= 76) return "stretches and copies (31-76)";
  if ((E >= 151 && E <= 158) || E == 186 || E == 187) return "moves and page flips";
  if (E == 188) return "pan and zoom";
  if (E == 77 || (E >= 78 && E <= 84) || E == 117 || E == 118) return "rounded regions";
  if ((E >= 85 && E <= 94) || (E >= 119 && E <= 132)) return "bars";
  if (E >= 95 && E <= 112) return "shreds";
  if (E >= 147 && E <= 150) return "speckles";
  if (E == 113 || (E >= 159 && E <= 168) || E == 185) return "rectangle patterns";
  return "polygons, pies and circles";
}

// Begin stays outside the timed loop, so filling the pictures is not measured. One iteration is 16
// frames: the milliseconds shown are for the batch, while the counter multiplies by kFrames to
// give single frames.
void BM_TransitionFamily(benchmark::State& state) {
  Scene->Begin(int32_t(state.range(0)));
  for (auto _ : state) Scene->Frames();
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()) * kFrames, benchmark::Counter::kIsRate);
  Scene->Engine->Stop();
}
// One member of each family.
BENCHMARK(BM_TransitionFamily)
    ->Arg(1)->Arg(17)->Arg(31)->Arg(61)->Arg(77)->Arg(85)->Arg(95)->Arg(113)->Arg(115)->Arg(139)->Arg(143)
    ->Arg(147)->Arg(155)->Arg(184)->Arg(186)->Arg(188)
    ->Unit(benchmark::kMillisecond);

void PrintSweep() {
  using Clock = std::chrono::steady_clock;
  std::vector<std::pair<double, int32_t>> fps;  // frames per second, effect
  std::map<std::string, std::pair<double, int32_t>> slowestOfFamily;
  for (int32_t e = 1; e <= kIEPanZoomEffect; ++e) {
    Scene->Begin(e);
    std::vector<double> times;
    // The median of three passes keeps one disturbed pass from deciding an effect's figure.
    for (int r = 0; r < 3; ++r) {
      const auto t0 = Clock::now();
      Scene->Frames();
      times.push_back(std::chrono::duration<double>(Clock::now() - t0).count() / kFrames);
    }
    Scene->Engine->Stop();
    const double f = 1 / peer_compare::Median(times);
    fps.emplace_back(f, e);
    auto& s = slowestOfFamily[FamilyOf(e)];
    // A new map entry starts as {0, 0}. Effects count from 1, so a second of 0 means the family is
    // still empty; without that test no f could be below the initial 0.
    if (s.second == 0 || f < s.first) s = {f, e};
  }
  // Pairs compare by their first member, so the slowest effects come to the front, and equal rates
  // are ordered by effect number.
  std::sort(fps.begin(), fps.end());
  std::printf("slowest five effects at %d x %d (frames/s, target 60):\n", kW, kH);
  for (size_t i = 0; i < 5 && i < fps.size(); ++i) {
    const int32_t e = fps[i].second;
    // The table is indexed from 0 and effects from 1, hence the - 1. Pan and zoom lies beyond the
    // table and gets its name here.
    std::printf("  %3d %-45s %8.0f\n", e, e <= kIEEffectCount ? IEEffectTable()[size_t(e) - 1].Name : "Pan and Zoom",
                fps[i].first);
  }
  std::printf("effects below 60 frames/s: %d of %d\n",
              int(std::count_if(fps.begin(), fps.end(), [](auto& p) { return p.first < 60; })), int(fps.size()));
  for (const auto& [family, s] : slowestOfFamily) {
    Scene->Begin(s.second);
    const peer_compare::TMedians m = peer_compare::TimeAlternately(
        peer_compare::Rounds(5), [] { Scene->Frames(); }, [] { Scene->PeerFrames(); });
    Scene->Engine->Stop();
    std::printf("family %-32s slowest effect %3d: %6.0f frames/s, full-frame copy %6.0f frames/s\n", family.c_str(),
                s.second, kFrames / m.Ours, kFrames / m.Peer);
    // Medians are seconds for 16 frames: 0.08 s becomes 5 ms a frame. The last argument expresses
    // 16.7 ms, one frame at 60 a second, as a multiple of the copy's time, so a copy of 2 ms gives
    // 8.35.
    peer_compare::PrintRow("transition frame 1920 x 1080, " + family + " (slowest member)", m.Ours * 1e3 / kFrames,
                           m.Peer * 1e3 / kFrames, "ms", 16.7 / (m.Peer * 1e3 / kFrames));
  }
}

// Expanding circles and diamonds on a thin frame, 24 x 3000: some 2000 shapes a frame. Ours
// joins them into one region pairwise; the peer adds them one at a time to one region, each
// union as long as all the shapes before it.
void PrintThinFrames() {
  constexpr int32_t tw = 24, th = 3000;
  auto make = [](uint32_t Seed) {
    auto b = std::make_unique<platform::TBitmap>();
    b->SetPixelFormat(platform::TPixelFormat::pf24bit);
    b->SetSize(tw, th);
    std::mt19937 rng(Seed);
    for (int32_t y = 0; y < th; ++y)
      for (int32_t i = 0; i < 3 * tw; ++i) b->ScanLine(y)[i] = uint8_t(rng());
    return b;
  };
  const auto oldB = make(1), newB = make(2), frame = make(3);
  platform::HDC f = frame->Canvas()->Handle();
  const int32_t percents[] = {10, 50, 90};
  for (const int32_t effect : {115, 116}) {
    // The painter is called directly with a percentage, so neither the engine nor its Step takes
    // part.
    const TIEPainter painter = IEEffectTable()[size_t(effect) - 1].Painter;
    auto ours = [&] {
      for (int32_t p : percents) painter(frame->Canvas(), oldB.get(), newB.get(), platform::Rect(0, 0, tw, th), 1, p);
    };
    auto peer = [&] {
      for (int32_t p : percents) {
        // The grid cell is 2 * s wide: s = 24 / 10 + 1 = 3, so centres lie 6 apart, in 4 columns
        // and 500 rows, which makes 2000 shapes.
        const int32_t s = std::min(tw, th) / 10 + 1;
        // At 100 percent a circle's radius is 1.5 * s, beyond the cell corner at about 1.41 * s,
        // and a diamond reaches 2 * s, just enough for the corner. At 90 percent the values before
        // rounding are 4.05 and 5.4.
        const int32_t r = effect == 115 ? platform::MulDiv(3 * s, p, 200) : platform::MulDiv(s, p, 50);
        platform::HRGN rgn = platform::CreateRectRgn(0, 0, 0, 0);
        for (int32_t x = s; x - s < tw; x += 2 * s)
          for (int32_t y = s; y - s < th; y += 2 * s) {
            platform::HRGN shape = effect == 115
                                       ? platform::CreateEllipticRgn(x - r, y - r, x + r, y + r)
                                       : IEPolygonRegion({x - r, y, x, y - r, x + r, y, x, y + r});
            platform::CombineRgn(rgn, rgn, shape, platform::RGN_OR);
            // CombineRgn has already merged the shape into rgn, so its handle is freed in each
            // turn instead of 2000 piling up per frame.
            platform::DeleteObject(shape);
          }
        platform::SelectClipRgn(f, rgn);
        platform::BitBlt(f, 0, 0, tw, th, newB->Canvas()->Handle(), 0, 0, platform::SRCCOPY);
        // Ours draws on the same canvas in alternation, so a clip left in place would cut its
        // frames and change the work being timed.
        platform::SelectClipRgn(f, nullptr);
        platform::DeleteObject(rgn);
      }
    };
    const peer_compare::TMedians m = peer_compare::TimeAlternately(peer_compare::Rounds(3), ours, peer);
    // One timed call draws a frame for each percentage, so times are divided by 3.
    const double n = double(std::size(percents));
    std::printf("%s on %d x %d: %.1f ms a frame, shapes added one at a time %.1f ms\n",
                IEEffectTable()[size_t(effect) - 1].Name, tw, th, m.Ours * 1e3 / n, m.Peer * 1e3 / n);
    peer_compare::PrintRow(std::string("transition frame 24 x 3000, ") + IEEffectTable()[size_t(effect) - 1].Name +
                               " (peer: shapes added one at a time)",
                           m.Ours * 1e3 / n, m.Peer * 1e3 / n, "ms", 0.5);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return imaging_bench::RunViewBenchmarks(
      argc, argv, [] { Scene = new TScene; },
      [] {
        PrintSweep();
        PrintThinFrames();
        delete Scene;
      });
}
