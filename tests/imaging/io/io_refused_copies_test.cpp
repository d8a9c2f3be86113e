// Saves whose copies cannot be made: every registry write entry, with each image it asks for
// refused in turn, writes the file it writes when nothing is refused or nothing at all, with the
// abort flag; no save changes the caller's picture (the frames write from a 24-bit copy where a
// writer needs one), and a picture the component holds in a GUI-library bitmap saves in every
// format.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "common/test_paths.h"
#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/codecs/tiff/tiff_writer.h"
#include "imaging/io/ie_format_registry.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/refused_copy_util.h"

using namespace imaging_test;
using testing_support::TempDir;

namespace {

std::string Bytes(platform::TMemoryStream& m) {
  return std::string(reinterpret_cast<const char*>(m.Memory()), size_t(m.Size()));
}

struct TWritten {
  std::string Bytes;
  bool Aborted = false;
  TRefusedRun Refusal;
};

TWritten Write(TIEFileFormatInfo& Row, TIEBitmap& Picture, int64_t Refused) {
  TIOParamsVals params(nullptr);
  std::atomic<bool> aborting{false};
  TIEProgressRec progress;
  progress.Aborting = &aborting;
  platform::TMemoryStream m;
  TWritten w;
  w.Refusal = RunRefusing(Refused, [&] { Row.WriteFunction(m, Picture, params, progress); });
  w.Aborted = aborting.load();
  w.Bytes = Bytes(m);
  return w;
}

// Documents that carry the time they were written agree in size only.
bool Dated(TIEFileType Id) { return Id == ioPS || Id == ioPDF; }

}  // namespace

TEST(IORefusedCopies, EveryRegistryWriteEntryWritesItsFileOrNothing) {
  for (const auto& row : IEFileFormats) {
    if (!row->WriteFunction) continue;
    for (TIEPixelFormat pf : AllFormats())
      for (bool alpha : {false, true}) {
        SCOPED_TRACE(row->FullName + ", format " + std::to_string(int(pf)) + (alpha ? " with alpha" : ""));
        auto ref = RefusalPicture(Storage::Memory, pf, alpha);
        const TWritten done = Write(*row, *ref, 0);
        if (done.Aborted || done.Refusal.Raised) continue;  // a picture this writer does not take
        WalkRefusals([&](int64_t n) {
          auto picture = RefusalPicture(Storage::Memory, pf, alpha);
          const TImageState before = StateOf(*picture);
          const TWritten w = Write(*row, *picture, n);
          EXPECT_EQ(StateOf(*picture), before) << "refusal " << n << ": the writer changed the picture";
          if (w.Aborted || w.Refusal.Raised) {
            EXPECT_TRUE(w.Bytes.empty()) << "refusal " << n << ": " << w.Bytes.size() << " bytes of a failed save";
          } else if (Dated(row->FileType)) {
            EXPECT_EQ(w.Bytes.size(), done.Bytes.size()) << "refusal " << n;
          } else {
            EXPECT_TRUE(w.Bytes == done.Bytes) << "refusal " << n << ": another file reported as written";
          }
          return w.Refusal;
        });
      }
  }
}

// The component's saves write a picture of a format the writer does not take from a copy: the
// caller's picture keeps its format, pixels and alpha (it was converted in place, so a 48-bit or
// 16-bit grey picture lost its depth to a save), also when the save fails.
TEST(IORefusedCopies, SavesLeaveTheCallersPictureAsItWas) {
  for (const auto& row : IEFileFormats) {
    if (!row->WriteFunction) continue;
    for (TIEPixelFormat pf : {ie8p, ie16g, ieCMYK, ieRGB48, ie32f})
      WalkRefusals([&](int64_t n) {
        SCOPED_TRACE(row->FullName + ", format " + std::to_string(int(pf)) + ", refusal " + std::to_string(n));
        auto picture = RefusalPicture(Storage::Memory, pf, true);
        const TImageState before = StateOf(*picture);
        TVoradIrIO io(nullptr);
        io.SetAttachedIEBitmap(picture.get());
        platform::TMemoryStream m;
        const TRefusedRun r = RunRefusing(n, [&] { io.SaveToStream(m, row->FileType); });
        EXPECT_EQ(StateOf(*picture), before);
        if (io.Aborting || r.Raised) {
          EXPECT_EQ(m.Size(), 0);
        }
        return r;
      });
  }
}

// A picture held in a GUI-library bitmap cannot be converted there to 24 bits (only a few pairs
// convert in place): it was saved as nothing, with the abort flag, in every format the frames
// converted for (JPEG 2000 among them).
TEST(IORefusedCopies, APictureInAGUIBitmapSavesInEveryFormat) {
  for (TIEPixelFormat pf : {ie8p, ie8g})
    for (TIEFileType id : {ioJP2, ioJ2K, ioPXM, ioWBMP, ioICO, ioPS, ioPDF, ioJPEG, ioPCX, ioTGA, ioDCX}) {
      SCOPED_TRACE("format " + std::to_string(int(pf)) + ", file type " + std::to_string(id));
      auto picture = RefusalPicture(Storage::GUIBitmap, pf, false);
      ASSERT_EQ(picture->Location(), ieTBitmap);
      const TImageState before = StateOf(*picture);
      TVoradIrIO io(nullptr);
      io.SetAttachedIEBitmap(picture.get());
      platform::TMemoryStream m;
      io.SaveToStream(m, id);
      EXPECT_FALSE(io.Aborting);
      EXPECT_GT(m.Size(), 0);
      EXPECT_EQ(StateOf(*picture), before);
      if (id != ioJP2 && id != ioJ2K) continue;
      // What was written is the picture: it reads back with its colours (losslessly coded).
      TIEBitmap back;
      TVoradIrIO reader(nullptr);
      reader.SetAttachedIEBitmap(&back);
      m.SetPosition(0);
      reader.LoadFromStream(m);
      ASSERT_FALSE(reader.Aborting);
      ASSERT_EQ(back.Width(), 9);
      for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 9; ++x) {
          TRGB want, got;
          picture->GetPixelRGB(x, y, want);
          back.GetPixelRGB(x, y, got);
          EXPECT_TRUE(want == got) << x << "," << y;
        }
    }
}

// The raw bitmap has no writer: its save fails, and the picture it was asked of stays in its
// format (it was converted to 24 bits first).
TEST(IORefusedCopies, ARawBitmapSaveFailsWithThePictureAsItWas) {
  for (TIEPixelFormat pf : {ie8g, ie16g, ieRGB48, ieCMYK}) {
    auto picture = RefusalPicture(Storage::Memory, pf, true);
    const TImageState before = StateOf(*picture);
    TVoradIrIO io(nullptr);
    io.SetAttachedIEBitmap(picture.get());
    platform::TMemoryStream m;
    io.SaveToStream(m, ioBMPRAW);
    EXPECT_TRUE(io.Aborting);
    EXPECT_EQ(m.Size(), 0);
    EXPECT_EQ(StateOf(*picture), before) << "format " << int(pf);
  }
}

// The character picture of an image given a size while it had no pixels: nothing to draw, the
// text file stays empty, with the abort flag (it read the rows it did not have).
TEST(IORefusedCopies, ACharacterPictureOfAnImageWithoutPixels) {
  TempDir dir;
  TIEBitmap image;
  ASSERT_TRUE(image.Allocate(8, 8, ie24RGB));
  image.FreeImage(true);
  ASSERT_TRUE(image.SetWidth(100));
  ASSERT_TRUE(image.SetHeight(80));
  ASSERT_TRUE(image.IsEmpty());
  TVoradIrIO io(nullptr);
  io.SetAttachedIEBitmap(&image);
  const std::string text = dir.File("picture.txt");
  io.SaveToText(text, ioBMP, 3);
  EXPECT_TRUE(io.Aborting);
  EXPECT_EQ(std::filesystem::file_size(text), 0u);
}

// A 1-bit strip whose 24-bit row would pass 2^31 bits, saved as a TIFF with the default
// parameters (three samples of eight bits): the colour copy cannot be made, and nothing is
// written (the strip was written as if converted, its bits read as colours).
TEST(IORefusedCopies, ATIFFOfAStripWhoseColourRowPassesTwoGigabits) {
  TIEBitmap strip;
  ASSERT_TRUE(strip.Allocate(90000000, 1, ie1g));
  TIOParamsVals params(nullptr);
  params.BitsPerSample = 8;
  params.SamplesPerPixel = 3;
  std::atomic<bool> aborting{false};
  TIEProgressRec progress;
  progress.Aborting = &aborting;
  platform::TMemoryStream m;
  EXPECT_EQ(WriteTIFFStream(m, false, &strip, params, progress), 0);
  EXPECT_TRUE(aborting.load());
  EXPECT_EQ(m.Size(), 0);
}
