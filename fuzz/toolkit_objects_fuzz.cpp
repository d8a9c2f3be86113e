// The bitmap toolkit's objects driven by calls the input chooses: bitmaps and their pixel
// reads, resamplers and kernels (owned, loose, given from one owner to another), the
// transfers, micro-tile grids, layer sets and repaint optimizers, with arguments from a table
// of extremes. The bitmaps' change and resize events and the layers' paints and paint events
// take actions the input chooses too: free the sender, free a layer, a set, a bitmap or an
// optimizer, detach a set, resize, optimize or restart, raise an error (which reaches the
// operation's caller); a layer's paint may also mark another layer changed every time (two
// layers marking each other). They act while a resampler is given to a bitmap as well (giving
// the bitmap another resampler among them), and resamplers are freed by whoever holds them (a
// loose slot, or the bitmap that owns them, which lets them go). The
// transfers' and the resamplers' combine callbacks act at a call the input chooses: they resize,
// change or free either bitmap (the source with the resampler whose Resample runs), or give the
// source another resampler. Nothing may crash or be touched after its free, and the links that
// remain must hold: a bitmap's resampler belongs to that bitmap and samples it, a resampler's
// kernel (a linear one's fallback kernel) is owned by it, a grid's used tiles lie within it.
//
// Input: a sequence of operations, each an operation byte followed by its arguments. An
// argument value is one byte choosing an extreme (see TOps::Value), a small number, or four
// raw bytes that follow. fuzz/make_toolkit_seeds.py writes the seeds in this encoding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "platform/rtl/sysutils.h"
#include "toolkit/bt32_bitmap.h"
#include "toolkit/class_list.h"
#include "toolkit/custom_map.h"
#include "toolkit/kernels.h"
#include "toolkit/micro_tiles.h"
#include "toolkit/micro_tiles_optimizer.h"
#include "toolkit/resamplers.h"
#include "toolkit/toolkit_startup.h"
#include "toolkit/transfers.h"

using namespace toolkit;

namespace {

// Bitmaps and integer maps are held to this many pixels: larger ones only measure the
// machine's memory.
constexpr int64_t kMaxPixels = int64_t(1) << 21;

class TOps {
public:
  TOps(const uint8_t* Data, size_t Size) : FP(Data), FN(Size) {}
  bool More() const { return FN > 0; }
  uint8_t Byte() {
    if (FN == 0) return 0;
    --FN;
    return *FP++;
  }
  int32_t Pick(int32_t Count) { return Byte() % Count; }
  bool Flag() { return Byte() & 1; }
  // Bytes 0..20 pick an extreme, 21..223 a small number (-90..112), 224..255 four raw bytes.
  int32_t Value() {
    static constexpr int32_t kExtremes[] = {0,       1,        -1,     2,         3,         31,        32,
                                            33,      255,      256,    1 << 15,   -(1 << 15), 1 << 21,   -(1 << 21),
                                            INT32_MAX, -INT32_MAX, INT32_MIN, 65536, 1 << 16 | 1, 100, 7};
    const uint8_t b = Byte();
    if (b < std::size(kExtremes)) return kExtremes[b];
    if (b < 224) return int32_t(b) - 111;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
    return static_cast<int32_t>(v);
  }
  float Real() {
    static constexpr float kReals[] = {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 2.5f, 3.0f, 4.0f, 32.0f, 33.0f, 1e-30f,
                                       -1e-30f, 1e30f, -1e30f, 1e9f, std::numeric_limits<float>::infinity(),
                                       -std::numeric_limits<float>::infinity(),
                                       std::numeric_limits<float>::quiet_NaN(), 0.3f, 2147483648.0f};
    const uint8_t b = Byte();
    if (b < std::size(kReals)) return kReals[b];
    return static_cast<float>(Value()) / 16.0f;
  }
  TRect Rect() {
    const int32_t l = Value(), t = Value(), r = Value(), b = Value();
    return MakeRect(l, t, r, b);
  }
  TColor32 Color() { return static_cast<TColor32>(Value()); }

private:
  const uint8_t* FP;
  size_t FN;
};

TOps* Ops = nullptr;

class TFuzzLayer;
class TFuzzSet;

constexpr int kBitmaps = 4, kLoose = 3, kKernels = 2, kSets = 2, kOptimizers = 2, kGrids = 3, kLinks = 8;

struct TWorld {
  std::unique_ptr<TBT32Bitmap> Bitmaps[kBitmaps];
  // Resamplers no bitmap owns.
  std::unique_ptr<TCustomResampler> Loose[kLoose];
  // Every resampler made, forgotten when freed.
  TNotifiableRef<TCustomResampler> Resamplers[kLinks];
  int32_t NextLink = 0;
  std::unique_ptr<TCustomKernel> Kernels[kKernels];
  std::unique_ptr<TFuzzSet> Sets[kSets];
  TRectArrayList Rects[kOptimizers];
  std::unique_ptr<TMicroTilesRepaintOptimizer> Optimizers[kOptimizers];
  TMicroTileGrid Grids[kGrids];
  std::unique_ptr<TIntegerMap> Map;
  int32_t Depth = 0;
};

TWorld* World = nullptr;

void Act(platform::TObject* Sender);

class TFuzzLayer : public TDrawLayer {
public:
  void Paint(TBT32Bitmap* Buffer) override {
    if (Buffer && Buffer->Measuring && Buffer->OnAreaChanged.Assigned()) {
      const int32_t n = Ops->Pick(3);
      for (int32_t i = 0; i < n; ++i) Buffer->OnAreaChanged(Buffer, Ops->Rect(), static_cast<uint32_t>(Ops->Value()));
    }
    MarkOther();
    Act(this);
  }
  // Every paint marks the layer at this place changed (set, index; -1: none), as a layer drawn
  // over another may: two layers may mark each other, every time.
  int32_t MarkSet = -1, MarkIndex = -1;

private:
  void MarkOther();
};

class TFuzzSet : public TDrawLayerSet {
public:
  int32_t Count() const override { return static_cast<int32_t>(Layers.size()); }
  TDrawLayer* Items(int32_t Index) const override { return Layers[size_t(Index)].get(); }
  void Add() {
    Layers.push_back(std::make_unique<TFuzzLayer>());
    if (Ops->Flag()) Layers.back()->OnPaint = [](platform::TObject* Sender, TBT32Bitmap*) { Act(Sender); };
    if (OnListChange.Assigned())
      OnListChange(this, Ops->Flag() ? TLayerListChange::lcAdded : TLayerListChange::lcInserted, Layers.back().get(),
                   Count() - 1);
  }
  // Takes a layer off the list and frees it (or keeps it among the removed ones).
  void Remove(TDrawLayer* L, bool Free) {
    for (size_t i = 0; i < Layers.size(); ++i) {
      if (Layers[i].get() != L) continue;
      if (OnListChange.Assigned()) OnListChange(this, TLayerListChange::lcDeleted, L, int32_t(i));
      // The list change may have changed the list.
      for (size_t j = 0; j < Layers.size(); ++j)
        if (Layers[j].get() == L) {
          std::unique_ptr<TFuzzLayer> taken = std::move(Layers[j]);
          Layers.erase(Layers.begin() + std::ptrdiff_t(j));
          if (!Free) Removed.push_back(std::move(taken));
          break;
        }
      return;
    }
  }
  void Clear() {
    std::vector<std::unique_ptr<TFuzzLayer>> going;
    going.swap(Layers);
    going.clear();
    if (OnListChange.Assigned()) OnListChange(this, TLayerListChange::lcCleared, nullptr, -1);
  }
  std::vector<std::unique_ptr<TFuzzLayer>> Layers, Removed;
};

void TFuzzLayer::MarkOther() {
  if (MarkSet < 0) return;
  TFuzzSet* set = World->Sets[MarkSet].get();
  if (set && MarkIndex < set->Count() && set->OnLayerUpdated.Assigned())
    set->OnLayerUpdated(set, set->Items(MarkIndex));
}

TBT32Bitmap* BitmapAt(int32_t I) { return World->Bitmaps[I % kBitmaps].get(); }

bool SizeFits(int32_t W, int32_t H) { return int64_t(std::max(W, 0)) * std::max(H, 0) <= kMaxPixels; }

void FreeBitmap(TBT32Bitmap* B) {
  for (auto& b : World->Bitmaps)
    if (b.get() == B) b.reset();
}

void FreeLayer(TDrawLayer* L) {
  for (auto& s : World->Sets)
    if (s) s->Remove(L, true);
}

// A fuzzer-chosen action of an event handler.
void Act(platform::TObject* Sender) {
  if (World->Depth >= 3 || !Ops->More()) return;
  // Counted back however the action ends (a nested handler may raise through it).
  struct TDepth {
    TDepth() { ++World->Depth; }
    ~TDepth() { --World->Depth; }
  } depth;
  const int32_t i = Ops->Pick(4);
  const int32_t action = Ops->Pick(16);
  switch (action) {
    case 0: break;
    case 1:  // free the sender
      if (auto* b = dynamic_cast<TBT32Bitmap*>(Sender))
        FreeBitmap(b);
      else if (auto* l = dynamic_cast<TDrawLayer*>(Sender))
        FreeLayer(l);
      break;
    case 2:
      if (auto& s = World->Sets[i % kSets]; s && s->Count() > 0) s->Remove(s->Items(Ops->Pick(s->Count())), Ops->Flag());
      break;
    case 3: World->Sets[i % kSets].reset(); break;
    case 4: World->Optimizers[i % kOptimizers].reset(); break;
    case 5:
      if (auto& o = World->Optimizers[i % kOptimizers])
        if (TFuzzSet* s = World->Sets[Ops->Pick(kSets)].get()) o->DetachLayers(s);
      break;
    case 6: World->Bitmaps[i].reset(); break;
    case 7:
      if (auto& o = World->Optimizers[i % kOptimizers]) o->Optimize();
      break;
    case 8:
      if (auto& o = World->Optimizers[i % kOptimizers]) o->SetActive(Ops->Flag());
      break;
    case 9:
      if (TBT32Bitmap* b = BitmapAt(i)) {
        const int32_t w = Ops->Value(), h = Ops->Value();
        if (SizeFits(w, h)) b->SetSize(w, h);
      }
      break;
    case 10:
      if (auto& o = World->Optimizers[i % kOptimizers]) o->HasPendingUpdates();
      break;
    case 11:
      if (auto& o = World->Optimizers[i % kOptimizers]) o->Restart();
      break;
    case 12:
      if (auto& s = World->Sets[i % kSets]) s->Clear();
      break;
    case 13:
      if (auto& o = World->Optimizers[i % kOptimizers]) o->OnBufferResized(Ops->Value(), Ops->Value());
      break;
    case 15: {
      // Gives the sender (or another bitmap) a new resampler: one that bitmap is being told of
      // is let go.
      auto* b = dynamic_cast<TBT32Bitmap*>(Sender);
      if (!b) b = BitmapAt(i);
      if (b) BT32BitmapSetResampler(b, std::make_unique<TNearestResampler>());
      break;
    }
  }
  // 14: the handler raises; its caller must leave nothing half-set.
  if (action == 14) throw platform::Exception("handler refused");
}

void Watch(TBT32Bitmap* B) {
  B->OnChange = [](platform::TObject* Sender) { Act(Sender); };
  B->OnResize = [](platform::TObject* Sender) { Act(Sender); };
}

TCustomResampler* ResamplerAt(int32_t I) { return World->Resamplers[I % kLinks].Get(); }

void Remember(TCustomResampler* R) {
  World->Resamplers[World->NextLink] = R;
  World->NextLink = (World->NextLink + 1) % kLinks;
}

// The loose slot holding R, or -1.
int32_t LooseSlot(TCustomResampler* R) {
  for (int32_t i = 0; i < kLoose; ++i)
    if (World->Loose[i].get() == R) return i;
  return -1;
}

// A new resampler of each class, which no bitmap owns.
std::unique_ptr<TCustomResampler> NewLooseResampler(int32_t Kind) {
  switch (Kind % 4) {
    case 0: return std::make_unique<TNearestResampler>();
    case 1: return std::make_unique<TLinearResampler>();
    case 2: return std::make_unique<TDraftResampler>();
    default: return std::make_unique<TKernelResampler>();
  }
}

// A new resampler given to B, whose change handler acts once it is whole (and may free B, give B
// another resampler, which frees the new one, or raise); nil when it did not outlive the telling.
TCustomResampler* NewResampler(int32_t Kind, TBT32Bitmap* B) {
  std::unique_ptr<TCustomResampler> r = NewLooseResampler(Kind);
  TNotifiableRef<TCustomResampler> made;
  made = r.get();
  try {
    BT32BitmapSetResampler(B, std::move(r));
  } catch (...) {
    if (made) Remember(made);
    throw;
  }
  if (made) Remember(made);
  return made;
}

// R, taken from whoever holds it (a loose slot or the bitmap that owns it); nil when nothing
// owns it.
std::unique_ptr<TCustomResampler> TakeResampler(TCustomResampler* R) {
  if (!R) return nullptr;
  if (const int32_t slot = LooseSlot(R); slot >= 0) return std::move(World->Loose[slot]);
  if (TBT32Bitmap* owner = R->OwnerBitmap(); owner && owner->Resampler() == R) return BT32BitmapReleaseResampler(owner);
  return nullptr;
}

TCustomKernel* NewKernel(int32_t Index) {
  platform::TObject* o = KernelClassList->Items(Index % KernelClassList->Count())->Create(nullptr);
  return dynamic_cast<TCustomKernel*>(o);
}

// A kernel: a loose one, a kernel resampler's or a linear resampler's fallback kernel.
TCustomKernel* KernelAt(int32_t I) {
  if (I % 2 == 0) return World->Kernels[(I / 2) % kKernels].get();
  if (auto* k = dynamic_cast<TKernelResampler*>(ResamplerAt(I / 2))) return k->Kernel();
  if (auto* l = dynamic_cast<TLinearResampler*>(ResamplerAt(I / 2))) return l->FallbackKernel();
  return nullptr;
}

// The loose slot holding K, or -1.
int32_t KernelSlot(const TCustomKernel* K) {
  for (int32_t i = 0; i < kKernels; ++i)
    if (World->Kernels[i].get() == K) return i;
  return -1;
}

void SetKernelParameter(TCustomKernel* K) {
  const float v = Ops->Real();
  switch (Ops->Pick(7)) {
    case 0:
      if (auto* w = dynamic_cast<TWindowedSincKernel*>(K)) w->SetWidth(v);
      if (auto* s = dynamic_cast<TSinshKernel*>(K)) s->SetWidth(v);
      break;
    case 1:
      if (auto* s = dynamic_cast<TSinshKernel*>(K)) s->SetCoeff(v);
      if (auto* c = dynamic_cast<TCubicKernel*>(K)) c->SetCoeff(v);
      break;
    case 2:
      if (auto* g = dynamic_cast<TGaussianKernel*>(K)) g->SetSigma(v);
      break;
    case 3:
      if (auto* a = dynamic_cast<TAlbrechtKernel*>(K)) a->SetTerms(Ops->Value());
      break;
    case 4:
      if (auto* h = dynamic_cast<THermiteKernel*>(K)) h->SetBias(v);
      break;
    case 5:
      if (auto* h = dynamic_cast<THermiteKernel*>(K)) h->SetTension(v);
      break;
    case 6: {
      // Told to a bitmap or a resampler.
      TNotifiablePersistent* l = Ops->Flag() ? static_cast<TNotifiablePersistent*>(BitmapAt(Ops->Pick(kBitmaps)))
                                             : static_cast<TNotifiablePersistent*>(ResamplerAt(Ops->Pick(kLinks)));
      K->SetListener(l);
      break;
    }
  }
}

TTransferOp OpOf(int32_t V) { return static_cast<TTransferOp>(V % 4); }

// A combine callback that acts once, at the call the input chooses, on the destination or the
// source of its transfer: the transfer must then stop before it touches either again. It reads
// its input from its first call on, so that a transfer that never calls back reads none.
TTransferCallback CombineCallback(TBT32Bitmap* Dst, TBT32Bitmap* Src) {
  auto at = std::make_shared<int32_t>(-1);
  auto calls = std::make_shared<int32_t>(0);
  return TTransferCallback([=](TColor32 F, TColor32& B, uint32_t M) {
    // Written first: the action may free the pixel.
    B = F ^ M;
    if (*at < 0) *at = Ops->Byte() % 64;
    if ((*calls)++ != *at) return;
    TBT32Bitmap* b = Ops->Flag() ? Dst : Src;
    switch (Ops->Pick(7)) {
      case 0: {
        const int32_t w = Ops->Value(), h = Ops->Value();
        if (SizeFits(w, h)) b->SetSize(w, h);
        break;
      }
      case 1: FreeBitmap(b); break;
      case 2: {
        // Resized with no change event; its resize event still runs, and may free it.
        TNotifiableRef<TBT32Bitmap> alive;
        alive = b;
        b->BeginUpdate();
        b->SetSize(0, 0);
        if (alive) b->EndUpdate();
        break;
      }
      case 3: b->SetWrapMode(static_cast<TEdgeMode>(Ops->Pick(3))); break;
      case 4: {
        // Frees the resampler b owns, which may be the one running.
        std::unique_ptr<TCustomResampler> r;
        switch (Ops->Pick(3)) {
          case 0: r = std::make_unique<TNearestResampler>(); break;
          case 1: r = std::make_unique<TDraftResampler>(); break;
          default: r = std::make_unique<TKernelResampler>(); break;
        }
        BT32BitmapSetResampler(b, std::move(r));
        break;
      }
      case 5: Act(b); break;
      case 6: break;
    }
  });
}

void Transfer(TOps& O) {
  TBT32Bitmap* dst = BitmapAt(O.Pick(kBitmaps));
  TBT32Bitmap* src = BitmapAt(O.Pick(kBitmaps));
  const TRect dr = O.Rect(), clip = O.Rect(), sr = O.Rect();
  const int32_t routine = O.Pick(4);
  const TTransferOp op = OpOf(O.Pick(4));
  TCustomKernel* kernel = KernelAt(O.Pick(8));
  if (!dst || !src) return;
  TLinearKernel fallback;
  if (!kernel) kernel = &fallback;
  const TTransferCallback cb = CombineCallback(dst, src);
  PixelCenterMapping = O.Flag();
  switch (routine) {
    case 0: TransferNearest(dst, dr, clip, src, sr, op, cb); break;
    case 1: TransferBilinear(dst, dr, clip, src, sr, op, cb); break;
    case 2: TransferKernel(dst, dr, clip, src, sr, kernel, op, cb); break;
    case 3: TransferDraft(dst, dr, clip, src, sr, kernel, op, cb); break;
  }
  PixelCenterMapping = true;
}

void Sample(TOps& O) {
  TCustomResampler* r = ResamplerAt(O.Pick(kLinks));
  const int32_t n = O.Pick(8);
  if (!r) return;
  // Unchecked reads are the caller's to keep inside the bitmap.
  if (r->PixelAccessMode() == TPixelAccessMode::pamUnsafe) return;
  r->PrepareSampling();
  for (int32_t i = 0; i < n; ++i) {
    switch (O.Pick(3)) {
      case 0: (void)r->GetSampleInt(O.Value(), O.Value()); break;
      case 1: (void)r->GetSampleFixed(O.Value(), O.Value()); break;
      case 2: (void)r->GetSampleFloat(O.Real(), O.Real()); break;
    }
  }
  (void)r->GetSampleBounds();
  (void)r->GetWidth();
  r->FinalizeSampling();
}

void Resample(TOps& O) {
  TCustomResampler* r = ResamplerAt(O.Pick(kLinks));
  TBT32Bitmap* dst = BitmapAt(O.Pick(kBitmaps));
  const TRect dr = O.Rect(), clip = O.Rect(), sr = O.Rect();
  const TTransferOp op = OpOf(O.Pick(4));
  if (!r || !dst || !r->Bitmap) return;
  TBT32Bitmap* src = r->Bitmap;
  r->Resample(dst, dr, clip, src, sr, op, CombineCallback(dst, src));
}

void ResamplerProperty(TOps& O) {
  TCustomResampler* r = ResamplerAt(O.Pick(kLinks));
  const int32_t what = O.Pick(7);
  if (!r) return;
  auto* k = dynamic_cast<TKernelResampler*>(r);
  switch (what) {
    case 0:
      if (auto* l = dynamic_cast<TLinearResampler*>(r); l && O.Flag()) {
        // A loose kernel or another one's; only one that no other resampler owns is taken.
        auto* kernel = dynamic_cast<TLinearKernel*>(KernelAt(O.Pick(8)));
        const int32_t slot = KernelSlot(kernel);
        l->SetFallbackKernel(kernel);
        if (slot >= 0 && l->FallbackKernel() == kernel) (void)World->Kernels[slot].release();
        break;
      }
      r->SetPixelAccessMode(static_cast<TPixelAccessMode>(O.Pick(4)));
      break;
    case 1:
      if (k) k->SetKernelMode(static_cast<TKernelMode>(O.Pick(3)));
      break;
    case 2:
      if (k) k->SetTableSize(O.Value());
      break;
    case 3:
      if (k) k->SetKernelClassName(O.Flag() ? KernelClassList->Items(O.Pick(14))->Name : "TNoKernel");
      break;
    case 4: {
      TCustomKernel* kernel = KernelAt(O.Pick(8));
      if (!k || !kernel) break;
      const int32_t slot = KernelSlot(kernel);
      k->SetKernel(kernel);
      // Taken: the resampler owns it now.
      if (slot >= 0 && k->Kernel() == kernel) (void)World->Kernels[slot].release();
      break;
    }
    case 5: {
      // Sample another bitmap without belonging to it.
      if (LooseSlot(r) >= 0) r->Bitmap = BitmapAt(O.Pick(kBitmaps));
      break;
    }
    case 6:
      if (TCustomResampler* from = ResamplerAt(O.Pick(kLinks))) r->Assign(from);
      break;
  }
}

void GridOp(TOps& O) {
  TMicroTileGrid& g = World->Grids[O.Pick(kGrids)];
  TMicroTileGrid& other = World->Grids[O.Pick(kGrids)];
  const bool whole = O.Flag();
  switch (O.Pick(9)) {
    case 0:
      try {
        GridSetBounds(g, O.Rect());
      } catch (const platform::EOutOfMemory&) {
      }
      break;
    case 1: GridAddRect(g, O.Rect(), whole); break;
    case 2: {
      const TRect r = O.Rect();
      GridAddLine(g, r.Left, r.Top, r.Right, r.Bottom, O.Value(), whole);
      break;
    }
    case 3: GridUnion(g, other, whole); break;
    case 4:
      try {
        GridCopy(g, other);
      } catch (const platform::EOutOfMemory&) {
      }
      break;
    case 5: GridClearUsed(g, O.Flag() ? MICROTILE_FULL : 0); break;
    case 6: GridFill(g, O.Flag() ? MICROTILE_FULL : 0); break;
    case 7: {
      TRectArrayList list;
      const TRect clip = O.Rect();
      const int32_t n = O.Flag() ? GridToRects(g, list, clip, O.Flag(), whole) : GridToRects(g, list, O.Flag(), whole);
      if (n < 0) std::abort();
      break;
    }
    case 8: {
      TRect r = O.Rect();
      InflateEdges(r, O.Value(), O.Value());
      break;
    }
  }
}

void OptimizerOp(TOps& O) {
  const int32_t i = O.Pick(kOptimizers);
  auto& opt = World->Optimizers[i];
  const int32_t what = O.Pick(12);
  if (what == 0) {
    World->Rects[i].Clear();
    opt = std::make_unique<TMicroTilesRepaintOptimizer>(BitmapAt(O.Pick(kBitmaps)), &World->Rects[i]);
    return;
  }
  if (!opt) return;
  TFuzzSet* set = World->Sets[O.Pick(kSets)].get();
  switch (what) {
    case 1: opt.reset(); break;
    case 2:
      if (set) opt->AttachLayers(set);
      break;
    case 3:
      if (set) opt->DetachLayers(set);
      break;
    case 4: opt->SetActive(O.Flag()); break;
    case 5: (void)opt->HasPendingUpdates(); break;
    case 6:
      World->Rects[i].Clear();
      opt->Optimize();
      break;
    case 7: opt->BufferPaintStarting(); break;
    case 8: opt->BufferPaintFinished(); break;
    case 9: {
      const int32_t w = O.Value(), h = O.Value();
      try {
        opt->OnBufferResized(w, h);
      } catch (const platform::EOutOfMemory&) {
      }
      break;
    }
    case 10: opt->Restart(); break;
    case 11: opt->Adaptive = O.Flag(); break;
  }
}

void SetOp(TOps& O) {
  auto& set = World->Sets[O.Pick(kSets)];
  const int32_t what = O.Pick(8);
  if (what == 0) {
    set = std::make_unique<TFuzzSet>();
    return;
  }
  if (!set) return;
  switch (what) {
    case 1: set->Add(); break;
    case 2:
      if (set->Count() > 0) set->Remove(set->Items(O.Pick(set->Count())), O.Flag());
      break;
    case 3: set->Clear(); break;
    case 4:
      if (set->Count() > 0 && set->OnLayerUpdated.Assigned()) {
        TDrawLayer* l = set->Items(O.Pick(set->Count()));
        set->OnLayerUpdated(set.get(), l);
      }
      break;
    case 5:
      if (set->OnAreaUpdated.Assigned()) {
        const TRect r = O.Rect();
        set->OnAreaUpdated(set.get(), r, static_cast<uint32_t>(O.Value()));
      }
      break;
    case 6: set.reset(); break;
    case 7:
      // A layer of this set whose every paint marks another layer changed.
      if (set->Count() > 0) {
        TFuzzLayer* l = set->Layers[size_t(O.Pick(set->Count()))].get();
        l->MarkSet = O.Pick(kSets);
        l->MarkIndex = O.Pick(8);
      }
      break;
  }
}

void BitmapOp(TOps& O) {
  const int32_t i = O.Pick(kBitmaps);
  auto& b = World->Bitmaps[i];
  const int32_t what = O.Pick(11);
  if (what == 0) {
    const int32_t w = O.Value(), h = O.Value();
    b.reset();
    if (!SizeFits(w, h)) return;
    b = std::make_unique<TBT32Bitmap>(w, h);
    Watch(b.get());
    return;
  }
  if (!b) return;
  TBT32Bitmap* bm = b.get();
  switch (what) {
    case 10: {
      // A resampler freed by whoever holds it, a loose slot or the bitmap that owns it.
      TakeResampler(ResamplerAt(O.Pick(kLinks))).reset();
      break;
    }
    case 1: b.reset(); break;
    case 2: {
      const int32_t w = O.Value(), h = O.Value();
      if (SizeFits(w, h)) bm->SetSize(w, h);
      break;
    }
    case 3: bm->SetClipRect(O.Rect()); break;
    case 4: bm->SetWrapMode(static_cast<TEdgeMode>(O.Pick(3))); break;
    case 5:
      bm->OuterColor = O.Color();
      bm->MasterAlpha = static_cast<uint32_t>(O.Value());
      bm->CombineKind = static_cast<TCombineKind>(O.Pick(2));
      break;
    case 6: {
      const int32_t x = O.Value(), y = O.Value();
      (void)BT32BitmapPixelSafe(bm, x, y);
      (void)BT32BitmapPixelWrapped(bm, x, y);
      (void)BT32BitmapSample256Safe(bm, x, y);
      (void)BT32BitmapSampleFixedSafe(bm, x, y);
      (void)BT32BitmapSampleFixedWrapped(bm, x, y);
      break;
    }
    case 7: {
      // Gives a resampler to this bitmap (made here, loose, or another bitmap's).
      std::unique_ptr<TCustomResampler> r =
          O.Flag() ? TakeResampler(ResamplerAt(O.Pick(kLinks))) : NewLooseResampler(O.Pick(4));
      if (!r) break;
      Remember(r.get());
      BT32BitmapSetResampler(bm, std::move(r));
      break;
    }
    case 8: {
      // A resampler made with this bitmap, which then owns it.
      NewResampler(O.Pick(4), bm);
      break;
    }
    case 9:
      bm->BeginUpdate();
      if (O.Flag()) bm->Changed();
      try {
        bm->EndUpdate();
        if (O.Flag()) bm->EndUpdate();
      } catch (const platform::EAssertionFailed&) {
      }
      break;
  }
}

void LooseOp(TOps& O) {
  const int32_t i = O.Pick(kLoose);
  const int32_t what = O.Pick(3);
  switch (what) {
    case 0:
      World->Loose[i] = NewLooseResampler(O.Pick(4));
      Remember(World->Loose[i].get());
      break;
    case 1: World->Loose[i].reset(); break;
    case 2: {
      auto& k = World->Kernels[O.Pick(kKernels)];
      if (O.Flag()) {
        k.reset(NewKernel(O.Pick(14)));
      } else if (TCustomKernel* kernel = KernelAt(O.Pick(8))) {
        SetKernelParameter(kernel);
      }
      break;
    }
  }
}

void KernelOp(TOps& O) {
  TCustomKernel* k = KernelAt(O.Pick(8));
  const float x = O.Real();
  if (!k) return;
  (void)k->Evaluate(x);
  (void)UsableKernelWidth(*k);
  if (TCustomKernel* other = KernelAt(O.Pick(8)); other && O.Flag()) other->Assign(k);
}

void MapOp(TOps& O) {
  const int32_t w = O.Value(), h = O.Value();
  if (!World->Map) World->Map = std::make_unique<TIntegerMap>();
  if (SizeFits(w, h)) World->Map->SetSize(w, h);
  if (!World->Map->Empty()) *World->Map->ValuePtr(World->Map->Width() - 1, World->Map->Height() - 1) = O.Value();
}

// The links that must hold after every operation.
void Check() {
  for (auto& b : World->Bitmaps)
    if (b && b->Resampler() && (b->Resampler()->OwnerBitmap() != b.get() || b->Resampler()->Bitmap.Get() != b.get()))
      std::abort();
  for (int32_t i = 0; i < kLinks; ++i)
    if (auto* k = dynamic_cast<TKernelResampler*>(ResamplerAt(i)); k && k->Kernel()->Owner() != k) std::abort();
  for (int32_t i = 0; i < kLinks; ++i)
    if (auto* l = dynamic_cast<TLinearResampler*>(ResamplerAt(i));
        l && (!l->FallbackKernel() || l->FallbackKernel()->Owner() != l))
      std::abort();
  for (const TMicroTileGrid& g : World->Grids) {
    const TRect& u = g.UsedTiles;
    if (u.Left > u.Right) continue;
    if (u.Left < 0 || u.Top < 0 || u.Right > g.ColumnCount || u.Bottom > g.RowCount) std::abort();
  }
}

// Everything goes, in an order the input chooses.
void TearDown(TOps& O) {
  for (int32_t step = 0; step < 6; ++step) {
    switch (O.Pick(6)) {
      case 0:
        for (auto& b : World->Bitmaps) b.reset();
        break;
      case 1:
        for (auto& s : World->Sets) s.reset();
        break;
      case 2:
        for (auto& o : World->Optimizers) o.reset();
        break;
      case 3:
        for (auto& l : World->Loose) l.reset();
        break;
      case 4:
        for (auto& k : World->Kernels) k.reset();
        break;
      case 5: World->Map.reset(); break;
    }
  }
  for (auto& o : World->Optimizers) o.reset();
  for (auto& s : World->Sets) s.reset();
  for (auto& b : World->Bitmaps) b.reset();
  for (auto& l : World->Loose) l.reset();
  for (auto& k : World->Kernels) k.reset();
  for (TMicroTileGrid& g : World->Grids) GridFreeTiles(g);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitBitmapToolkit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TOps ops(Data, Size);
  Ops = &ops;
  TWorld world;
  World = &world;
  for (int32_t steps = 0; ops.More() && steps < 200; ++steps) {
    try {
      switch (ops.Pick(12)) {
        case 0: BitmapOp(ops); break;
        case 1: LooseOp(ops); break;
        case 2: ResamplerProperty(ops); break;
        case 3: Sample(ops); break;
        case 4: Resample(ops); break;
        case 5: Transfer(ops); break;
        case 6: KernelOp(ops); break;
        case 7: GridOp(ops); break;
        case 8: SetOp(ops); break;
        case 9: OptimizerOp(ops); break;
        case 10: MapOp(ops); break;
        case 11: Act(nullptr); break;
      }
    } catch (const platform::Exception&) {
      // "Invalid SrcRect", a refused grid size and the like are the documented errors.
    }
    Check();
  }
  TearDown(ops);
  World = nullptr;
  Ops = nullptr;
  return 0;
}
