// The combine callbacks of the transfers: the callback is the caller's code, and it may resize,
// change or free either bitmap (the source with the resampler whose Resample runs) or the
// delegate it came in. Every routine that calls one, directly or through a resampler, stops at
// the call after which either bitmap changed or went, and touches neither again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "test_bitmaps.h"
#include "toolkit/bt32_bitmap.h"
#include "toolkit/kernels.h"
#include "toolkit/resamplers.h"
#include "toolkit/transfers.h"
#include "toolkit_startup.h"

namespace {

using namespace toolkit;
using namespace toolkit_test;

// The bitmaps a route works on and the delegate it is given; whatever an action freed is null.
struct TScene {
  TBT32Bitmap* Dst = nullptr;
  TBT32Bitmap* Src = nullptr;
  TTransferCallback* Delegate = nullptr;
  ~TScene() {
    delete Dst;
    delete Src;
    delete Delegate;
  }
};

// Every public route to a combine callback, with its sizes and the number of calls it makes when
// the callback changes nothing.
struct TRoute {
  const char* Name;
  int32_t DstW, DstH, SrcW, SrcH;
  int32_t Calls;
  // Makes the resampler that Run uses on the source, for the resamplers' routes.
  std::function<void(TBT32Bitmap* Src)> Prepare;
  std::function<void(TScene& S, const TTransferCallback& Cb)> Run;
};

TRect Whole(int32_t W, int32_t H) { return MakeRect(0, 0, W, H); }

// A route through Resample of the source's own resampler.
TRoute ResamplerRoute(const char* Name, int32_t DstW, int32_t DstH, int32_t Calls,
                      std::function<void(TBT32Bitmap*)> Make) {
  return {Name, DstW, DstH, 8, 8, Calls, std::move(Make), [DstW, DstH](TScene& S, const TTransferCallback& Cb) {
            S.Src->Resampler()->Resample(S.Dst, Whole(DstW, DstH), Whole(DstW, DstH), S.Src, Whole(8, 8),
                                         TTransferOp::toCustom, Cb);
          }};
}

std::vector<TRoute> Routes() {
  static TLanczosKernel lanczos;
  static TLinearKernel linear;
  auto scaled = [](const char* Name, int32_t DstW, int32_t DstH, int32_t SrcW, int32_t SrcH, int32_t Routine) {
    return TRoute{Name, DstW, DstH, SrcW, SrcH, DstW * DstH, nullptr,
                  [=](TScene& S, const TTransferCallback& Cb) {
                    const TRect d = Whole(DstW, DstH), s = Whole(SrcW, SrcH);
                    switch (Routine) {
                      case 0: TransferNearest(S.Dst, d, d, S.Src, s, TTransferOp::toCustom, Cb); break;
                      case 1: TransferBilinear(S.Dst, d, d, S.Src, s, TTransferOp::toCustom, Cb); break;
                      case 2: TransferKernel(S.Dst, d, d, S.Src, s, &lanczos, TTransferOp::toCustom, Cb); break;
                      case 3: TransferDraft(S.Dst, d, d, S.Src, s, &linear, TTransferOp::toCustom, Cb); break;
                    }
                  }};
  };
  return {
      {"block", 8, 8, 8, 8, 64, nullptr,
       [](TScene& S, const TTransferCallback& Cb) {
         TransferBlock(S.Dst, Whole(8, 8), S.Src, 0, 0, TTransferOp::toCustom, Cb);
       }},
      scaled("nearest at equal sizes", 8, 8, 8, 8, 0),
      scaled("nearest enlarging", 12, 12, 8, 8, 0),
      scaled("bilinear", 12, 12, 8, 8, 1),
      scaled("kernel enlarging", 12, 12, 8, 8, 2),
      scaled("kernel reducing", 5, 5, 8, 8, 2),
      scaled("draft reducing", 4, 4, 8, 8, 3),
      scaled("draft enlarging", 12, 12, 8, 8, 3),
      scaled("draft from one column", 4, 12, 1, 8, 3),
      ResamplerRoute("nearest resampler", 12, 12, 144, [](TBT32Bitmap* B) { MakeResampler<TNearestResampler>(B); }),
      ResamplerRoute("linear resampler enlarging", 12, 12, 144, [](TBT32Bitmap* B) { MakeResampler<TLinearResampler>(B); }),
      ResamplerRoute("linear resampler reducing", 5, 5, 25, [](TBT32Bitmap* B) { MakeResampler<TLinearResampler>(B); }),
      ResamplerRoute("draft resampler", 4, 4, 16, [](TBT32Bitmap* B) { MakeResampler<TDraftResampler>(B); }),
      ResamplerRoute("kernel resampler", 12, 12, 144,
                     [](TBT32Bitmap* B) { (MakeResampler<TKernelResampler>(B))->SetKernelClassName("TLanczosKernel"); }),
  };
}

// What the callback does at its third call; Stops says whether the transfer must stop there.
struct TAction {
  const char* Name;
  bool Stops;
  std::function<void(TScene& S)> Act;
};

void FreeDst(TScene& S) {
  delete S.Dst;
  S.Dst = nullptr;
}

void FreeSrc(TScene& S) {
  delete S.Src;
  S.Src = nullptr;
}

const TAction kActions[] = {
    {"resizes the destination to nothing", true, [](TScene& S) { S.Dst->SetSize(0, 0); }},
    {"resizes the destination larger", true, [](TScene& S) { S.Dst->SetSize(40, 40); }},
    {"resizes the source to nothing", true, [](TScene& S) { S.Src->SetSize(0, 0); }},
    {"frees the destination", true, FreeDst},
    {"frees the source and its resampler", true, FreeSrc},
    {"resizes the destination without a change notice", true,
     [](TScene& S) {
       S.Dst->BeginUpdate();
       S.Dst->SetSize(0, 0);
       S.Dst->EndUpdate();
     }},
    {"resizes the source away and back", true,
     [](TScene& S) {
       const int32_t w = S.Src->Width(), h = S.Src->Height();
       S.Src->SetSize(0, 0);
       S.Src->SetSize(w, h);
     }},
    {"changes the source's wrap mode", true, [](TScene& S) { S.Src->SetWrapMode(TEdgeMode::emRepeat); }},
    {"gives the source another resampler", true,
     [](TScene& S) { BT32BitmapSetResampler(S.Src, std::make_unique<TNearestResampler>()); }},
    {"changes nothing", false, [](TScene&) {}},
    {"frees the delegate it came in", false,
     [](TScene& S) {
       delete S.Delegate;
       S.Delegate = nullptr;
     }},
};

TEST(TransferCallbacks, ACallbackThatChangesOrFreesEitherBitmapEndsEveryTransfer) {
  for (const TRoute& route : Routes())
    for (const TAction& action : kActions) {
      SCOPED_TRACE(std::string(route.Name) + ", callback " + action.Name);
      TScene s;
      s.Dst = new TBT32Bitmap(route.DstW, route.DstH);
      s.Src = new TBT32Bitmap(route.SrcW, route.SrcH);
      FillConstant(*s.Src, 0xFF204080);
      if (route.Prepare) route.Prepare(s.Src);
      int32_t calls = 0;
      // A closure of its own, read at every call: a delegate freed under it shows.
      auto held = std::make_shared<TColor32>(0xFF000000);
      s.Delegate = new TTransferCallback([&s, &calls, &action, held](TColor32 F, TColor32& B, uint32_t) {
        B = F | *held;
        if (++calls == 3) action.Act(s);
      });
      route.Run(s, *s.Delegate);
      EXPECT_EQ(calls, action.Stops ? 3 : route.Calls);
    }
}

}  // namespace
