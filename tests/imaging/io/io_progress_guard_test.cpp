// A progress handler is user code that may reallocate or free the picture being read: every
// reader stops with the abort flag instead of writing rows sized before the event.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/codecs/raw/raw_test_util.h"

namespace {

using namespace imaging;

// What a handler does to the picture on its first event.
struct TChange {
  const char* Name;
  std::function<void(TIEBitmap&)> Apply;
};

const TChange KChanges[] = {
    {"reallocated smaller", [](TIEBitmap& B) { B.Allocate(5, 3, ie24RGB); }},
    {"same size, other pixel format",
     [](TIEBitmap& B) { B.Allocate(B.Width(), B.Height(), B.PixelFormat() == ie1g ? ie8g : ie1g); }},
    {"freed", [](TIEBitmap& B) { B.FreeImage(true); }},
};

// A 64 x 48 colour ramp written by our own writer for the format.
std::vector<uint8_t> Written(TIEFileType Type) {
  TVoradIrIO io(nullptr);
  TIEBitmap* b = io.IEBitmap();
  b->Allocate(64, 48, ie24RGB);
  for (int32_t y = 0; y < 48; ++y) {
    auto* p = static_cast<uint8_t*>(b->ScanLine(y));
    for (int32_t x = 0; x < 64 * 3; ++x) p[x] = uint8_t(x * 3 + y * 5);
  }
  platform::TMemoryStream s;
  io.SaveToStream(s, Type);
  return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
}

std::vector<uint8_t> Fixture(const std::string& Name) {
  platform::TMemoryStream file;
  file.LoadFromFile(testing_support::FixturePath(Name));
  return std::vector<uint8_t>(file.Memory(), file.Memory() + file.Size());
}

struct TInput {
  const char* Name;
  TIEFileType Type;
  std::vector<uint8_t> Bytes;
  bool ReportsWhileReading = true;  // icons are decoded whole, without events
};

std::vector<TInput> Inputs() {
  std::vector<TInput> in;
  for (auto [name, type] : std::vector<std::pair<const char*, TIEFileType>>{
           {"BMP", ioBMP}, {"PNG", ioPNG}, {"JPEG", ioJPEG}, {"TIFF", ioTIFF}, {"GIF", ioGIF}, {"PCX", ioPCX},
           {"DCX", ioDCX}, {"TGA", ioTGA}, {"PNM", ioPXM}, {"WBMP", ioWBMP}, {"ICO", ioICO}, {"PSD", ioPSD},
           {"JP2", ioJP2}, {"J2K", ioJ2K}, {"HDP", ioHDP}})
    in.push_back({name, type, Written(type), type != ioICO});
  in.push_back({"camera RAW", ioRAW, rawtest::ReadRAWFixture("leaf_flat.bin")});
  in.push_back({"DICOM", ioDICOM, Fixture("imaging/dicom/gray8.dcm")});
  return in;
}

TEST(IOProgressGuard, HandlerChangingThePictureStopsTheRead) {
  for (const TInput& input : Inputs()) {
    ASSERT_GT(input.Bytes.size(), 16u) << input.Name;
    for (const TChange& change : KChanges) {
      TVoradIrIO io(nullptr);
      // A picture from before: freeing it is a change even for a reader that reports before
      // it sizes its own.
      io.IEBitmap()->Allocate(8, 8, ie24RGB);
      // The first event of the read itself (before the closing 100) changes the picture.
      bool changed = false;
      io.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t Percent) {
        if (changed || Percent >= 100) return;
        changed = true;
        change.Apply(*io.IEBitmap());
      });
      io.LoadFromBuffer(input.Bytes.data(), int64_t(input.Bytes.size()), input.Type);
      ASSERT_EQ(changed, input.ReportsWhileReading) << input.Name;
      EXPECT_EQ(bool(io.Aborting), changed) << input.Name << ", " << change.Name;
    }
  }
}

// The same on the way out: a writer reads rows sized before the event (some hand rows of the
// picture itself to the stream at the end), so a changed picture stops the save.
TEST(IOProgressGuard, HandlerChangingThePictureStopsTheSave) {
  for (TIEFileType type : {ioBMP, ioPNG, ioJPEG, ioTIFF, ioGIF, ioPCX, ioTGA, ioPXM, ioWBMP, ioPSD, ioJP2, ioPS}) {
    for (const TChange& change : KChanges) {
      TVoradIrIO io(nullptr);
      TIEBitmap* b = io.IEBitmap();
      b->Allocate(64, 48, ie24RGB);
      for (int32_t y = 0; y < 48; ++y) std::memset(b->ScanLine(y), y * 5, size_t(b->RowLen()));
      bool changed = false;
      io.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t Percent) {
        if (changed || Percent >= 100) return;
        changed = true;
        change.Apply(*io.IEBitmap());
      });
      platform::TMemoryStream s;
      io.SaveToStream(s, type);
      ASSERT_TRUE(changed) << type;
      EXPECT_TRUE(io.Aborting) << type << ", " << change.Name;
    }
  }
}

}  // namespace
