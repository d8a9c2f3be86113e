// Files cut short, through the component's public loads: GIF, PSD, camera RAW and DICOM files
// (other programs' and our writers') cut at several points, and cut while they load (a progress
// handler moves the file's end back, as another program truncating it), come back with the
// abort flag or an exception, never as a loaded picture with rows missing. The stream's size
// may keep what it was when opened or follow the cut: readers see the cut by their short reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"
#include "tests/imaging/codecs/codec_test_pnm.h"
#include "tests/imaging/codecs/raw/raw_test_util.h"
#include "tests/imaging/io/io_gif_samples.h"

namespace {

using namespace imaging;
using testing_support::FixturePath;

// Bytes in memory whose end a test moves back: reads stop at the end and deliver nothing there.
// Size() gives the length the stream had when made, or, with SizeFollowsCut, the length left.
// A reader that goes round on reads that deliver nothing makes it raise instead of hanging.
class TCutStream : public platform::TCustomMemoryStream {
public:
  TCutStream(std::vector<uint8_t> Data, bool SizeFollowsCut) : FData(std::move(Data)), FFollows(SizeFollowsCut) {
    FLeft = int64_t(FData.size());
    SetPointer(FData.data(), int64_t(FData.size()));
  }
  int64_t Read(void* Buffer, int64_t Count) override {
    const int64_t n = FPosition < 0 || Count <= 0 ? 0 : std::clamp<int64_t>(FLeft - FPosition, 0, Count);
    if (n > 0) std::memcpy(Buffer, FData.data() + FPosition, size_t(n));
    FPosition += n;
    if (n == 0 && Count > 0 && ++FEmptyReads > 100000)
      throw platform::Exception("a reader went round on reads that delivered nothing");
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Size() override { return FFollows ? FLeft : int64_t(FData.size()); }
  void Cut(int64_t Left) { FLeft = std::clamp<int64_t>(Left, 0, FLeft); }

private:
  std::vector<uint8_t> FData;
  bool FFollows;
  int64_t FLeft;
  int64_t FEmptyReads = 0;
};

std::vector<uint8_t> Fixture(const std::string& Name) { return codec_test::ReadAll(FixturePath(Name)); }

struct TLoaded {
  bool Aborted = false;
  bool Raised = false;
  int32_t Width = 0, Height = 0;
  bool Failed() const { return Aborted || Raised; }
};

// Loads Stream by its content (the way the program loads a caller's stream), or as Type when
// given (a camera file, which holds a TIFF structure, is loaded so, as the program loads it by
// its extension); OnEvent runs at every progress event with its number.
TLoaded Load(platform::TStream& Stream, TIEFileType Type, int32_t Index,
             const std::function<void(int32_t)>& OnEvent = {}) {
  TIEBitmap image;
  std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(&image));
  io->Params().ImageIndex = Index;
  int32_t events = 0;
  if (OnEvent) io->OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t) { OnEvent(events++); });
  TLoaded r;
  try {
    if (Type == ioUnknown)
      io->LoadFromStream(Stream);
    else
      io->LoadFromStreamFormat(Stream, Type);
  } catch (const platform::Exception&) {
    r.Raised = true;
  }
  r.Aborted = io->Aborting;
  r.Width = image.Width();
  r.Height = image.Height();
  return r;
}

// A PSD of a noisy picture of W x H, as our writer makes it.
std::vector<uint8_t> WrittenPSD(int32_t W, int32_t H) {
  TIEBitmap b(W, H, ie24RGB);
  uint32_t seed = 11;
  for (int32_t y = 0; y < H; ++y) {
    auto* row = static_cast<uint8_t*>(b.ScanLine(y));
    for (int32_t i = 0; i < W * 3; ++i) row[i] = uint8_t((seed = seed * 1103515245 + 12345) >> 24);
  }
  std::unique_ptr<TVoradIrIO> io(TVoradIrIO::CreateFromBitmap(&b));
  platform::TMemoryStream s;
  io->SaveToStream(s, ioPSD);
  return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
}

struct TSample {
  std::string Name;
  std::vector<uint8_t> Bytes;
  // Bytes at the end outside every block of the file, which a cut may take away from a file
  // that then reads as whole where the stream's size follows the cut: a GIF's trailer (and the
  // bytes a fuzzer left after the last block, which the reader skips).
  int64_t LooseTail = 0;
  TIEFileType Type = ioUnknown;
  // The frame loaded: the last of a file of frames that holds each whole.
  int32_t Index = 0;
};

std::vector<TSample> Samples() {
  std::vector<TSample> s;
  for (const char* gif : {"anim.gif", "colors.gif", "bw.gif", "multi_dispose_Previous.gif", "shared/video-001.interlaced.gif"})
    s.push_back({gif, Fixture(std::string("imaging/gif/") + gif), 1});
  s.push_back({"fuzz_disposal_off_screen.gif", Fixture("imaging/gif/fuzz_disposal_off_screen.gif"), 31});
  s.push_back({"many frames.gif", giftest::ManySquares(400), 1});
  for (const char* psd : {"psd/rgb.psd", "psd/rgba16.psd", "psd/indexed.psd", "psd/mono.psd", "psd/runs.psd",
                          "psd/rgb_raw.psd", "psd_layers/im_layers.psd", "psd_layers/im_layers_zip.psd"})
    s.push_back({psd, Fixture(std::string("imaging/") + psd)});
  s.push_back({"written.psd", WrittenPSD(120, 90)});
  for (const char* raw : {"phase_one.bin", "kodak_65000.bin", "kodak_c7.bin", "kodak_easy.bin", "kodak_65000_ycc.bin",
                          "crw_2672.bin", "crw_nolowbits.bin", "leaf_flat.bin", "orf_e1.bin", "mrw_7hi.bin",
                          "fuji_s5000_flat.bin", "foveon.bin", "nucore_br.bin", "rollei.bin"})
    s.push_back({std::string("raw/") + raw, rawtest::ReadRAWFixture(raw), 0, ioRAW});
  // The file ends with the camera's white balance (32 bytes, its last 4 unused), which only
  // colours the picture.
  s.push_back({"raw/nef_d70.bin", rawtest::ReadRAWFixture("nef_d70.bin"), 32, ioRAW});
  // Native pixel data ends our DICOM files; encapsulated data is followed by the sequence's
  // delimiter (8 bytes), which no picture needs, and a JPEG fragment by a byte that pads it to
  // an even length.
  for (const char* dcm : {"gray8.dcm", "gray16.dcm", "rgb.dcm", "planar.dcm"})
    s.push_back({std::string("dicom/") + dcm, Fixture(std::string("imaging/dicom/") + dcm)});
  s.push_back({"dicom/frames.dcm", Fixture("imaging/dicom/frames.dcm"), 0, ioUnknown, 2});
  for (auto [dcm, tail] : {std::pair{"gray8_rle.dcm", 8}, std::pair{"rgb_rle.dcm", 8}, std::pair{"gray8_ljpeg.dcm", 8},
                           std::pair{"jpeg_baseline.dcm", 9}})
    s.push_back({std::string("dicom/") + dcm, Fixture(std::string("imaging/dicom/") + dcm), tail});
  // Other programs' files, some with 138 bytes of trailing padding after the pixel data.
  for (auto [dcm, tail] : {std::pair{"CT_small.dcm", 138}, std::pair{"MR_small.dcm", 138},
                           std::pair{"MR_small_RLE.dcm", 146}, std::pair{"MR_small_bigendian.dcm", 0},
                           std::pair{"SC_rgb_rle.dcm", 8}})
    s.push_back({std::string("dicom/shared/") + dcm, Fixture(std::string("imaging/dicom/shared/") + dcm), tail});
  return s;
}

}  // namespace

// Each file cut at a quarter, half and three quarters of its length and one byte short of its
// last block: the abort flag, whether the stream's size says so or not.
TEST(CutFiles, CutAtSeveralPointsAborts) {
  for (const TSample& s : Samples()) {
    SCOPED_TRACE(s.Name);
    ASSERT_GT(s.Bytes.size(), 8u);
    {
      TCutStream whole(s.Bytes, false);
      const TLoaded r = Load(whole, s.Type, s.Index);
      ASSERT_FALSE(r.Failed());
      ASSERT_GT(r.Width, 0);
    }
    const int64_t n = int64_t(s.Bytes.size());
    for (const int64_t at : {n / 4, n / 2, n * 3 / 4, n - 1 - s.LooseTail}) {
      for (const bool follows : {false, true}) {
        TCutStream cut(s.Bytes, follows);
        cut.Cut(at);
        const TLoaded r = Load(cut, s.Type, s.Index);
        EXPECT_TRUE(r.Failed()) << "cut at " << at << " of " << n << (follows ? ", size follows" : "") << ": "
                                << r.Width << " x " << r.Height;
      }
    }
  }
}

// A file another program cuts to half its length while it loads (at the load's first progress
// event, and at its middle one): the abort flag. Frame 9000 of a GIF of 10,000 frames came back
// 0 x 0 as loaded once the cut was found (the stream's size followed the cut, so the reader's
// test of "the stream still claims more" never fired).
TEST(CutFiles, CutWhileLoadingAborts) {
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    TIEFileType Type;
    int32_t Index;
  };
  const TCase cases[] = {
      {"GIF of 10,000 frames, frame 9000", giftest::ManySquares(10000), ioUnknown, 9000},
      {"PSD of 400 x 300", WrittenPSD(400, 300), ioUnknown, 0},
      {"camera file of 3000 x 2000", rawtest::ReadRAWFixture("leaf_3000x2000.bin"), ioRAW, 0},
      {"DICOM of 128 x 128, 16 bits", Fixture("imaging/dicom/shared/CT_small.dcm"), ioUnknown, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    int32_t events = 0;
    {
      TCutStream whole(c.Bytes, false);
      const TLoaded r = Load(whole, c.Type, c.Index, [&](int32_t) { ++events; });
      ASSERT_FALSE(r.Failed());
      ASSERT_GT(events, 2);
    }
    for (const int32_t at : {0, events / 2}) {
      for (const bool follows : {false, true}) {
        TCutStream s(c.Bytes, follows);
        const TLoaded r = Load(s, c.Type, c.Index, [&](int32_t Event) {
          if (Event == at) s.Cut(int64_t(c.Bytes.size()) / 2);
        });
        EXPECT_TRUE(r.Failed()) << "cut at event " << at << " of " << events << (follows ? ", size follows" : "");
      }
    }
  }
}
