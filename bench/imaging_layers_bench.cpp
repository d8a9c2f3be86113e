// Composition of layers into the back buffer: four 1920 x 1080 layers (an opaque base and
// three placed layers with alpha gradients) composed into a 1920 x 1080 client at 100 and
// 33 %, on one core. The peer is libvips composing the same four images with "over" at the
// same offsets into memory (and shrinking the result by nearest pixel at 33 %), one frame
// per call, on one thread with its operation cache off. Frames per second are printed for
// both (target: 60 on one core), with a checksum of our back buffer.
//
// On one core of a shared, busy 8-core machine (frames/s, ours / libvips): 100 % 68 / 10,
// 33 % 226 / 9 from the benchmark loops; the alternate rounds, in which the peer's working
// set leaves our caches cold, gave ours 41 and 155.
#include <benchmark/benchmark.h>

#include <vips/vips.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/core/ie_bitmap.h"
#include "imaging/core/view/ie_layer.h"
#include "imaging/display/view/ie_voradir_view.h"
#include "imaging_bench_support.h"
#include "peer_compare.h"
#include "platform/gui/forms.h"

namespace {

using namespace imaging;

constexpr int32_t kW = 1920, kH = 1080, kLayers = 4;
constexpr int kOffsetX[kLayers] = {0, 60, 120, 180}, kOffsetY[kLayers] = {0, 40, 80, 120};

[[noreturn]] void VipsFailed() {
  std::fprintf(stderr, "libvips: %s\n", vips_error_buffer());
  std::abort();
}

struct TScene {
  platform::TForm* Form = nullptr;
  TVoradIrView* View = nullptr;
  std::vector<std::vector<uint8_t>> Rgba;  // the same layers for the peer, r g b a
  VipsImage* In[kLayers] = {};

  TScene() {
    Form = new platform::TForm(nullptr);
    Form->SetClientWidth(kW + 100);
    Form->SetClientHeight(kH + 100);
    View = new TVoradIrView(Form);
    // Client edge and both scroll bars around a 1920 x 1080 client.
    View->SetBounds(0, 0, kW + 4 + platform::ScrollBarWidth, kH + 4 + platform::ScrollBarWidth);
    View->SetParent(Form);
    View->HandleNeeded();
    for (int32_t i = 0; i < kLayers; ++i) {
      if (i > 0 && View->AddLayer() != i) std::abort();
      TIELayer* l = View->Layer(i);
      TIEBitmap* b = l->Bitmap;
      if (!b->Allocate(kW, kH, ie24RGB)) std::abort();
      l->PosX = kOffsetX[i];
      l->PosY = kOffsetY[i];
      Rgba.emplace_back(size_t(kW) * kH * 4);
      std::vector<uint8_t>& q = Rgba.back();
      TIEBitmap* a = i > 0 ? b->GetAlphaChannel() : nullptr;
      if (a) a->Full = false;
      for (int32_t y = 0; y < kH; ++y) {
        auto* p = static_cast<uint8_t*>(b->ScanLine(y));
        auto* ap = a ? static_cast<uint8_t*>(a->ScanLine(y)) : nullptr;
        for (int32_t x = 0; x < kW; ++x) {
          const uint8_t r = uint8_t(x * (i + 1) + y), g = uint8_t(y * (i + 2) - x), bl = uint8_t((x ^ y) + 40 * i);
          const uint8_t al = ap ? uint8_t((x + 2 * y) * (i + 1)) : 255;
          p[3 * x] = bl, p[3 * x + 1] = g, p[3 * x + 2] = r;
          if (ap) ap[x] = al;
          uint8_t* o = &q[(size_t(y) * kW + x) * 4];
          o[0] = r, o[1] = g, o[2] = bl, o[3] = al;
        }
      }
      VipsImage* raw = vips_image_new_from_memory(q.data(), q.size(), kW, kH, 4, VIPS_FORMAT_UCHAR);
      if (!raw || vips_copy(raw, &In[i], "interpretation", VIPS_INTERPRETATION_sRGB, nullptr) != 0) VipsFailed();
      g_object_unref(raw);
    }
    View->SetLayersCurrent(0);
    View->Update();
  }
  ~TScene() {
    for (VipsImage* i : In) g_object_unref(i);
    delete Form;
  }

  void SetZoom(double Zoom) {
    View->SetZoomProperty(Zoom);
    View->SetViewXY(0, 0);
    View->BackBufferDirty = true;
    View->Paint();  // sizes the back buffer
  }
  void Ours() { View->PaintToBackBuffer(View->BackBuffer(), false, true, nullptr); }
  // One frame of the peer: the composite (and the shrink) computed into memory.
  void Peer(double Zoom) {
    int modes[kLayers - 1] = {VIPS_BLEND_MODE_OVER, VIPS_BLEND_MODE_OVER, VIPS_BLEND_MODE_OVER};
    VipsArrayInt* xs = vips_array_int_newv(kLayers - 1, kOffsetX[1], kOffsetX[2], kOffsetX[3]);
    VipsArrayInt* ys = vips_array_int_newv(kLayers - 1, kOffsetY[1], kOffsetY[2], kOffsetY[3]);
    VipsImage* out = nullptr;
    if (vips_composite(In, &out, kLayers, modes, "x", xs, "y", ys, nullptr) != 0) VipsFailed();
    vips_area_unref(VIPS_AREA(xs));
    vips_area_unref(VIPS_AREA(ys));
    VipsImage* shown = out;
    if (Zoom != 100) {
      if (vips_resize(out, &shown, Zoom / 100, "kernel", VIPS_KERNEL_NEAREST, nullptr) != 0) VipsFailed();
      g_object_unref(out);
    }
    VipsImage* bytes = nullptr;
    if (vips_cast_uchar(shown, &bytes, nullptr) != 0) VipsFailed();
    size_t n = 0;
    void* mem = vips_image_write_to_memory(bytes, &n);
    if (!mem) VipsFailed();
    g_free(mem);
    g_object_unref(bytes);
    g_object_unref(shown);
  }
  uint64_t Checksum() {
    uint64_t s = 0;
    TIEBitmap* b = View->BackBuffer();
    for (int32_t y = 0; y < b->Height(); y += 7) {
      const auto* p = static_cast<const uint8_t*>(b->ScanLine(y));
      for (int32_t x = 0; x < b->Width(); x += 5) s = s * 31 + p[3 * x] + (p[3 * x + 1] << 8) + (p[3 * x + 2] << 16);
    }
    return s;
  }
};

TScene* Scene = nullptr;

void BM_ComposeLayers(benchmark::State& state) {
  Scene->SetZoom(double(state.range(0)));
  for (auto _ : state) Scene->Ours();
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ComposeLayers)->Arg(100)->Arg(33)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PeerVipsComposite(benchmark::State& state) {
  const double zoom = double(state.range(0));
  for (auto _ : state) Scene->Peer(zoom);
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
// Real time: libvips computes on a worker thread of its own.
BENCHMARK(BM_PeerVipsComposite)->Arg(100)->Arg(33)->UseRealTime()->Unit(benchmark::kMillisecond);

void PrintRatios() {
  for (double zoom : {100.0, 33.0}) {
    Scene->SetZoom(zoom);
    Scene->Ours();
    const uint64_t sum = Scene->Checksum();
    const peer_compare::TMedians m = peer_compare::TimeAlternately(
        peer_compare::Rounds(21), [] { Scene->Ours(); }, [zoom] { Scene->Peer(zoom); });
    std::printf("zoom %.0f %%: ours %.0f frames/s (target 60), libvips composite %.0f frames/s, checksum %016llx\n",
                zoom, 1 / m.Ours, 1 / m.Peer, (unsigned long long)sum);
    peer_compare::PrintRow("compose 4 layers of 1920 x 1080 at " + std::to_string(int(zoom)) + " %", m.Ours * 1e3,
                           m.Peer * 1e3, "ms", 1.0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (VIPS_INIT(argv[0])) return 1;
  vips_concurrency_set(1);
  vips_cache_set_max(0);
  const int status = imaging_bench::RunViewBenchmarks(
      argc, argv, [] { Scene = new TScene; },
      [] {
        PrintRatios();
        delete Scene;
      });
  vips_shutdown();
  return status;
}
