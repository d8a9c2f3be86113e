// One run of an image codec's stream reader: the bitmap, parameters and progress record it
// fills, with an abort flag of its own. Header only: only the imaging tests include it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_types.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"

namespace testing_support {

using TImageStreamReader = void (*)(platform::TStream&, imaging::TIEBitmap&, imaging::TIOParamsVals&, bool,
                                    imaging::TIEProgressRec&);

template <TImageStreamReader Reader>
struct TCodecRun {
  std::atomic<bool> Aborting{false};
  imaging::TIEBitmap Bitmap;
  imaging::TIOParamsVals Params{nullptr};
  imaging::TIEProgressRec Rec;

  TCodecRun() { Rec.Aborting = &Aborting; }
  TCodecRun(const TCodecRun&) = delete;
  TCodecRun& operator=(const TCodecRun&) = delete;

  void Load(platform::TStream& S, bool Preview = false) { Reader(S, Bitmap, Params, Preview, Rec); }
  void LoadBytes(const std::vector<uint8_t>& Data, bool Preview = false) {
    platform::TPointerStream s(Data.data(), int64_t(Data.size()));
    Load(s, Preview);
  }
  void LoadFile(const std::string& Path) {
    platform::TMemoryStream s;
    s.LoadFromFile(Path);
    Load(s);
  }
};

// A JPEG file of a W x H picture of one colour, as our writer makes it.
inline std::vector<uint8_t> UniformJPEG(int32_t W, int32_t H, uint32_t Color) {
  imaging::TIEBitmap b(W, H, imaging::ie24RGB);
  b.Fill(Color);
  imaging::TIOParamsVals p(nullptr);
  std::atomic<bool> abort{false};
  imaging::TIEProgressRec rec;
  rec.Aborting = &abort;
  platform::TMemoryStream s;
  imaging::WriteJPEGStream(s, b, p, rec);
  return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
}

}  // namespace testing_support
