// A progress handler is user code that may reallocate or free the picture being read: every
// reader stops with the abort flag instead of writing rows sized before the event.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/picture.h"
#include "platform/gui/picture_controls.h"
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
    {"reallocated smaller", [](TIEBitmap& B) { EXPECT_TRUE(B.Allocate(5, 3, ie24RGB)); }},
    {"same size, other pixel format",
     [](TIEBitmap& B) { EXPECT_TRUE(B.Allocate(B.Width(), B.Height(), B.PixelFormat() == ie1g ? ie8g : ie1g)); }},
    {"freed", [](TIEBitmap& B) { B.FreeImage(true); }},
    // The same shape, and in memory often the same address: rows sized before the event still
    // fit, and were written over what the handler made.
    {"reallocated at the same shape", [](TIEBitmap& B) { EXPECT_TRUE(B.Allocate(B.Width(), B.Height(), B.PixelFormat())); }},
    {"freed and reallocated at the same shape",
     [](TIEBitmap& B) {
       const int32_t w = B.Width(), h = B.Height();
       const TIEPixelFormat pf = B.PixelFormat();
       B.FreeImage(true);
       EXPECT_TRUE(B.Allocate(w, h, pf));
     }},
    {"assigned a picture of the same shape",
     [](TIEBitmap& B) {
       TIEBitmap other;
       if (other.Allocate(B.Width(), B.Height(), B.PixelFormat())) other.Fill(1);
       EXPECT_TRUE(B.Assign(&other));
     }},
};

// A 64 x 48 colour ramp written by our own writer for the format.
std::vector<uint8_t> Written(TIEFileType Type) {
  TVoradIrIO io(nullptr);
  TIEBitmap* b = io.IEBitmap();
  EXPECT_TRUE(b->Allocate(64, 48, ie24RGB));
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
  in.push_back({"DICOM, lossless JPEG", ioDICOM, Fixture("imaging/dicom/gray16_ljpeg_sv7.dcm")});
  // Other programs' files that take other loops of their readers.
  for (auto [name, type, file] : std::vector<std::tuple<const char*, TIEFileType, const char*>>{
           {"PNG, 16 bits with alpha", ioPNG, "imaging/png/basn6a16.png"},
           {"JPEG, progressive", ioJPEG, "imaging/jpeg/im-progressive.jpeg"},
           {"TIFF, tiles", ioTIFF, "imaging/tiff/reader/rgb-tiles-lzw.tif"},
           {"TIFF, CCITT G4", ioTIFF, "imaging/tiff/reader/bw-g4.tif"},
           {"BMP, run-length", ioBMP, "imaging/bmp/im_rle8.bmp"},
           {"TGA, run-length", ioTGA, "imaging/tga/im_rle.tga"},
           {"GIF, frames", ioGIF, "imaging/gif/anim.gif"},
           {"PCX, four planes", ioPCX, "imaging/pcx/pbm_planes4.pcx"}})
    in.push_back({name, type, Fixture(file)});
  // Raw pixels fill the picture the component has (8 x 8, 24 bits), red and blue swapped.
  std::vector<uint8_t> raw(8 * 8 * 3);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = uint8_t(i * 7);
  in.push_back({"raw pixels", ioBMPRAW, raw});
  return in;
}

// Size, format and every row's bytes.
struct TSnapshot {
  int32_t Width = 0, Height = 0;
  TIEPixelFormat PixelFormat = ieNull;
  std::vector<uint8_t> Bytes;
  bool operator==(const TSnapshot&) const = default;
};

TSnapshot Snap(TIEBitmap& B) {
  TSnapshot s{B.Width(), B.Height(), B.PixelFormat(), {}};
  for (int32_t y = 0; y < B.Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(B.ScanLine(y));
    s.Bytes.insert(s.Bytes.end(), row, row + B.RowLen());
  }
  return s;
}

// The events of an operation before its closing one (the frame's 100), in order, and which of
// them a handler acts at: the first two, one in the middle and the last two (a codec's own 100
// comes before the steps that follow its row loop).
int32_t CountEvents(const std::function<void(TVoradIrIO&)>& Run) {
  TVoradIrIO io(nullptr);
  EXPECT_TRUE(io.IEBitmap()->Allocate(8, 8, ie24RGB));
  int32_t n = 0;
  io.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t) { ++n; });
  Run(io);
  return n - 1;
}

std::vector<int32_t> ActingEvents(int32_t Count) {
  std::vector<int32_t> at;
  for (int32_t i : {0, 1, Count / 2, Count - 2, Count - 1})
    if (i >= 0 && i < Count && std::find(at.begin(), at.end(), i) == at.end()) at.push_back(i);
  return at;
}

// The picture may be held in memory or in a GUI-library bitmap (a view with LegacyBitmap on),
// into which the readers that make formats such a bitmap cannot hold decode through a picture
// of their own and assign it at the end (DICOM did so over the handler's picture, though the
// load reported the abort).
TEST(IOProgressGuard, HandlerChangingThePictureStopsTheRead) {
  for (const TInput& input : Inputs()) {
    ASSERT_GT(input.Bytes.size(), 16u) << input.Name;
    auto load = [&](TVoradIrIO& IO) { IO.LoadFromBuffer(input.Bytes.data(), int64_t(input.Bytes.size()), input.Type); };
    const int32_t events = CountEvents(load);
    ASSERT_EQ(events > 0, input.ReportsWhileReading) << input.Name;
    for (int32_t at : ActingEvents(events)) {
      for (const bool gui : {false, true})
      for (const TChange& change : KChanges) {
        const std::string what = std::string(input.Name) + ", event " + std::to_string(at) + ", " + change.Name +
                                 (gui ? ", GUI bitmap" : "");
        TVoradIrIO io(nullptr);
        if (gui) {
          EXPECT_TRUE(io.IEBitmap()->SetLocation(ieTBitmap));
        }
        // A picture from before: freeing it is a change even for a reader that reports before
        // it sizes its own.
        EXPECT_TRUE(io.IEBitmap()->Allocate(8, 8, ie24RGB));
        int32_t seen = 0;
        bool changed = false;
        TSnapshot made;
        io.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t) {
          if (seen++ != at) return;
          changed = true;
          change.Apply(*io.IEBitmap());
          made = Snap(*io.IEBitmap());
        });
        load(io);
        ASSERT_TRUE(changed) << what;
        EXPECT_TRUE(io.Aborting) << what;
        // The stop leaves the picture as the handler made it.
        EXPECT_TRUE(Snap(*io.IEBitmap()) == made) << what;
      }
    }
  }
}

// A handler that loads another picture of the same size into the component: the read stops,
// and the picture is the one the handler loaded. The storage was reused at that size, and the
// reader went on writing its rows into it (an 8-bit PCX: row 0 from the handler's file, the
// others from the first), reporting success.
TEST(IOProgressGuard, HandlerLoadingASameSizePictureStopsTheRead) {
  for (const TInput& input : Inputs()) {
    if (!input.ReportsWhileReading) continue;
    auto load = [&](TVoradIrIO& IO) { IO.LoadFromBuffer(input.Bytes.data(), int64_t(input.Bytes.size()), input.Type); };
    const int32_t events = CountEvents(load);
    for (int32_t at : ActingEvents(events)) {
      const std::string what = std::string(input.Name) + ", event " + std::to_string(at);
      TVoradIrIO io(nullptr);
      EXPECT_TRUE(io.IEBitmap()->Allocate(8, 8, ie24RGB));
      int32_t seen = 0;
      bool loaded = false;
      TSnapshot made;
      io.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t) {
        if (seen++ != at) return;
        load(io);
        loaded = !io.Aborting;
        made = Snap(*io.IEBitmap());
      });
      load(io);
      ASSERT_TRUE(loaded) << what;
      EXPECT_TRUE(io.Aborting) << what;
      EXPECT_TRUE(Snap(*io.IEBitmap()) == made) << what;
    }
  }
}

// A handler that raises (to cancel) at any event: the exception reaches the caller (readers
// whose library frames cannot carry it end with the abort flag instead), and what the load set
// for its run is put back (the frame asked for, the thumbnail option), so that the
// next load of the same component, without the handler, reads the file as a fresh one does.
// The sanitizer build checks that nothing the readers held for the run leaks.
TEST(IOProgressGuard, HandlerRaisingLeavesTheComponentSound) {
  // The readers that set state of their own for the run (a frame index, an option, a work
  // picture, a decoder's tables).
  std::vector<TInput> inputs;
  for (TInput& in : Inputs())
    if (in.Type == ioGIF || in.Type == ioPSD || in.Type == ioRAW || in.Type == ioDICOM) inputs.push_back(std::move(in));
  inputs.push_back({"GIF, frame 2 of three", ioGIF, Fixture("imaging/gif/anim.gif")});
  inputs.push_back({"camera RAW, thumbnail asked for", ioRAW, rawtest::ReadRAWFixture("leaf_thumb.bin")});
  for (const TInput& input : inputs) {
    if (!input.ReportsWhileReading) continue;
    const bool frame2 = std::string(input.Name) == "GIF, frame 2 of three";
    const bool thumbnail = std::string(input.Name) == "camera RAW, thumbnail asked for";
    auto load = [&](TVoradIrIO& IO) {
      IO.Params().ImageIndex = frame2 ? 2 : 0;
      IO.Params().RAWGetExifThumbnail = thumbnail;
      IO.LoadFromBuffer(input.Bytes.data(), int64_t(input.Bytes.size()), input.Type);
    };
    TSnapshot fresh;
    {
      TVoradIrIO io(nullptr);
      load(io);
      ASSERT_FALSE(io.Aborting) << input.Name;
      fresh = Snap(*io.IEBitmap());
    }
    const int32_t events = CountEvents(load);
    for (int32_t at : ActingEvents(events)) {
      const std::string what = std::string(input.Name) + ", event " + std::to_string(at);
      TVoradIrIO io(nullptr);
      int32_t seen = 0;
      io.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t) {
        if (seen++ == at) throw platform::Exception("stopped");
      });
      bool raised = false;
      try {
        load(io);
      } catch (const platform::Exception&) {
        raised = true;
      }
      EXPECT_TRUE(raised || io.Aborting) << what;
      EXPECT_EQ(io.Params().ImageIndex, frame2 ? 2 : 0) << what;
      EXPECT_EQ(io.Params().RAWGetExifThumbnail, thumbnail) << what;
      io.OnProgress = TIEProgressEvent();
      load(io);
      EXPECT_FALSE(io.Aborting) << what;
      EXPECT_TRUE(Snap(*io.IEBitmap()) == fresh) << what;
    }
  }
}

// The same on the way out: a writer reads rows sized before the event (some hand rows of the
// picture itself to the stream at the end), so a changed picture stops the save; the picture
// stays as the handler made it.
TEST(IOProgressGuard, HandlerChangingThePictureStopsTheSave) {
  // Every writer but PDF's, which reports nothing.
  for (TIEFileType type : {ioBMP, ioPNG, ioJPEG, ioTIFF, ioGIF, ioPCX, ioDCX, ioTGA, ioPXM, ioWBMP, ioICO, ioPSD, ioJP2,
                           ioJ2K, ioPS, ioHDP}) {
    auto fill = [](TIEBitmap& B) {
      EXPECT_TRUE(B.Allocate(64, 48, ie24RGB));
      for (int32_t y = 0; y < 48; ++y) std::memset(B.ScanLine(y), y * 5, size_t(B.RowLen()));
    };
    auto save = [&](TVoradIrIO& IO) {
      platform::TMemoryStream s;
      IO.SaveToStream(s, type);
    };
    const int32_t events = CountEvents([&](TVoradIrIO& IO) {
      fill(*IO.IEBitmap());
      save(IO);
    });
    ASSERT_GT(events, 0) << type;
    for (int32_t at : ActingEvents(events)) {
      for (const TChange& change : KChanges) {
        const std::string what = std::to_string(type) + ", event " + std::to_string(at) + ", " + change.Name;
        TVoradIrIO io(nullptr);
        fill(*io.IEBitmap());
        int32_t seen = 0;
        bool changed = false;
        TSnapshot made;
        io.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t) {
          if (seen++ != at) return;
          changed = true;
          change.Apply(*io.IEBitmap());
          made = Snap(*io.IEBitmap());
        });
        save(io);
        ASSERT_TRUE(changed) << what;
        EXPECT_TRUE(io.Aborting) << what;
        EXPECT_TRUE(Snap(*io.IEBitmap()) == made) << what;
      }
    }
  }
}

// What a handler does to the component itself on its first event: the request takes effect for
// what comes next, while the running operation keeps the image it started with (an image the
// component made is freed only once the operation has ended) and stops with the abort flag.
struct TReattach {
  const char* Name;
  std::function<void(TVoradIrIO&, TIEBitmap& Other)> Apply;
  bool WorksOnOther;  // the component's image afterwards is Other (else a new empty one)
};

const TReattach KReattachments[] = {
    {"another image attached", [](TVoradIrIO& IO, TIEBitmap& Other) { IO.SetAttachedIEBitmap(&Other); }, true},
    {"detached", [](TVoradIrIO& IO, TIEBitmap&) { IO.SetAttachedIEBitmap(nullptr); }, false},
};

// A 3 x 2 grey picture of the caller's that no aborted operation may touch.
void MakeOther(TIEBitmap& Other) {
  EXPECT_TRUE(Other.Allocate(3, 2, ie8g));
  Other.Fill(77);
}

void ExpectOtherUntouched(TIEBitmap& Other, const std::string& What) {
  EXPECT_EQ(Other.Width(), 3) << What;
  EXPECT_EQ(Other.Height(), 2) << What;
  ASSERT_EQ(Other.PixelFormat(), ie8g) << What;
  EXPECT_EQ(Other.GetPixel8(2, 1), 77) << What;
  EXPECT_FALSE(Other.HasAlphaChannel()) << What;
}

TEST(IOProgressGuard, HandlerGivingTheComponentAnotherImageStopsTheRead) {
  for (const TInput& input : Inputs()) {
    if (!input.ReportsWhileReading) continue;
    for (const TReattach& action : KReattachments) {
      const std::string what = std::string(input.Name) + ", " + action.Name;
      TIEBitmap other;
      MakeOther(other);
      TVoradIrIO io(nullptr);
      EXPECT_TRUE(io.IEBitmap()->Allocate(8, 8, ie24RGB));
      // Resolution adjustment after a load would resize whatever image the component has then.
      io.AutoAdjustDPI = true;
      bool acted = false;
      io.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t Percent) {
        if (acted || Percent >= 100) return;
        acted = true;
        action.Apply(io, other);
      });
      io.LoadFromBuffer(input.Bytes.data(), int64_t(input.Bytes.size()), input.Type);
      ASSERT_TRUE(acted) << what;
      EXPECT_TRUE(io.Aborting) << what;
      ExpectOtherUntouched(other, what);
      if (action.WorksOnOther)
        EXPECT_EQ(io.IEBitmap(), &other) << what;
      else
        EXPECT_EQ(io.IEBitmap()->Width(), 0) << what;
    }
  }
}

TEST(IOProgressGuard, HandlerGivingTheComponentAnotherImageStopsTheSave) {
  for (TIEFileType type : {ioBMP, ioPNG, ioJPEG, ioTIFF, ioGIF, ioPCX, ioTGA, ioPXM, ioWBMP, ioPSD, ioJP2, ioPS}) {
    for (const TReattach& action : KReattachments) {
      const std::string what = std::to_string(type) + ", " + action.Name;
      TIEBitmap other;
      MakeOther(other);
      TVoradIrIO io(nullptr);
      TIEBitmap* b = io.IEBitmap();
      EXPECT_TRUE(b->Allocate(64, 48, ie24RGB));
      for (int32_t y = 0; y < 48; ++y) std::memset(b->ScanLine(y), y * 5, size_t(b->RowLen()));
      bool acted = false;
      io.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t Percent) {
        if (acted || Percent >= 100) return;
        acted = true;
        action.Apply(io, other);
      });
      platform::TMemoryStream s;
      io.SaveToStream(s, type);
      ASSERT_TRUE(acted) << what;
      EXPECT_TRUE(io.Aborting) << what;
      ExpectOtherUntouched(other, what);
    }
  }
}

// A component attached to an image control follows the control's bitmap: one given to the
// control between operations is what the next load fills; one given during a load or save
// (which frees the bitmap being worked on) stops it and is left as it was given.
TEST(IOProgressGuard, ImageControlGivenAnotherBitmap) {
  auto picture = [](int32_t W, int32_t H) {
    auto b = std::make_unique<platform::TBitmap>();
    b->SetPixelFormat(platform::TPixelFormat::pf24bit);
    b->SetSize(W, H);  // white
    return b;
  };
  const std::vector<uint8_t> png = Written(ioPNG);
  platform::TImage image(nullptr);
  image.Picture()->SetBitmap(picture(8, 4).get());
  TVoradIrIO io(nullptr);
  io.SetAttachedTImage(&image);
  image.Picture()->SetBitmap(picture(6, 5).get());  // frees the bitmap the component wrapped
  EXPECT_EQ(io.IEBitmap()->Width(), 0);
  io.LoadFromBuffer(png.data(), int64_t(png.size()), ioPNG);
  ASSERT_FALSE(io.Aborting);
  EXPECT_EQ(image.Picture()->Bitmap()->Width(), 64);
  EXPECT_EQ(image.Picture()->Bitmap()->Height(), 48);
  for (bool load : {true, false}) {
    bool acted = false;
    io.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t Percent) {
      if (acted || Percent >= 100) return;
      acted = true;
      image.Picture()->SetBitmap(picture(7, 3).get());
    });
    if (load) {
      io.LoadFromBuffer(png.data(), int64_t(png.size()), ioPNG);
    } else {
      platform::TMemoryStream s;
      io.SaveToStream(s, ioBMP);
    }
    ASSERT_TRUE(acted) << load;
    EXPECT_TRUE(io.Aborting) << load;
    platform::TBitmap* now = image.Picture()->Bitmap();
    ASSERT_EQ(now->Width(), 7) << load;
    ASSERT_EQ(now->Height(), 3) << load;
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t i = 0; i < 7 * 3; ++i) ASSERT_EQ(now->ScanLine(y)[i], 255) << load << ", " << y << ", " << i;
    io.OnProgress = TIEProgressEvent();
    io.LoadFromBuffer(png.data(), int64_t(png.size()), ioPNG);
  }
}

}  // namespace
