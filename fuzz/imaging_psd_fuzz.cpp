// The PSD reader on arbitrary bytes, with and without the layer section, as a load does
// (under a memory budget of 16 MB, which holds for the layers together): it finishes
// without a crash, an image it keeps has the size the header gave, and every layer it keeps
// holds pixels. Layers read are written again, each shown at a size the input's last bytes
// choose (up to beyond the format's sides): a save that reports success reads back with as
// many layers.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image_memory_limit.h"
#include "imaging/codecs/psd_codec.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/view/ie_layer.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"

namespace {

// Writes the layers read, shown at sizes the input picks, and reads the file back.
void WriteBack(imaging::TIEPSDLayers& Layers, const uint8_t* Data, size_t Size) {
  std::vector<imaging::TIELayer*> layers;
  size_t pick = Size;
  for (const auto& l : Layers) {
    if (!l->IsMask && pick >= 3) {
      // Mostly the layer's own size or a small change of it; now and then one far off.
      const uint8_t how = Data[--pick], a = Data[--pick], b = Data[--pick];
      if (how % 4 == 1) l->Width = a % 16 + 1, l->Height = b % 16 + 1;
      if (how % 4 == 2) l->Width = (a << 8 | b) * 3, l->Height = a % 3 + 1;
    }
    layers.push_back(l.get());
  }
  int32_t kept = 0;
  for (const auto& l : Layers) kept += !l->IsMask;
  imaging::TIEBitmap merged(4, 3, imaging::ie24RGB);
  merged.Fill(0);
  imaging::TIOParamsVals params(nullptr);
  std::atomic<bool> aborting{false};
  imaging::TIEProgressRec rec;
  rec.Aborting = &aborting;
  platform::TMemoryStream out;
  imaging::WritePSDStream(out, merged, params, rec, layers);
  if (aborting) return;
  out.SetPosition(0);
  imaging::TIEBitmap again;
  again.FileThreshold = INT64_MAX;
  imaging::TIOParamsVals q(nullptr);
  q.NativePixelFormat = true;
  std::atomic<bool> failed{false};
  imaging::TIEProgressRec back;
  back.Aborting = &failed;
  imaging::TIEPSDLayers read;
  imaging::ReadPSDStream(out, again, q, false, back, &read, true);
  int32_t got = 0;
  for (const auto& l : read) got += !l->IsMask;
  if (failed || got != kept) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LimitImageMemory();
  // A budget of 16 MB: a few deflated layers of a few kilobytes reach it together.
  imaging::IESetLoadBudget(16000000);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  platform::TPointerStream Stream(Data, static_cast<int64_t>(Size));
  imaging::TIEBitmap Bitmap;
  Bitmap.FileThreshold = INT64_MAX;
  imaging::TIOParamsVals Params(nullptr);
  Params.NativePixelFormat = Size % 2 == 0;
  Params.GetThumbnail = Size % 3 == 0;
  std::atomic<bool> Aborting{false};
  imaging::TIEProgressRec Progress;
  Progress.Aborting = &Aborting;
  imaging::TIEPSDLayers Layers;
  const bool withLayers = Size % 5 != 0;
  {
    imaging::TIELoadBudgetScope budget;
    imaging::ReadPSDStream(Stream, Bitmap, Params, false, Progress, withLayers ? &Layers : nullptr, Size % 7 != 0);
  }
  for (const auto& l : Layers)
    if (l->Bitmap->IsEmpty()) std::abort();
  if (!Aborting && !Params.GetThumbnail && Layers.empty() && Bitmap.Width() != Params.Width) std::abort();
  if (!Aborting && !Layers.empty()) WriteBack(Layers, Data, Size);
  return 0;
}
