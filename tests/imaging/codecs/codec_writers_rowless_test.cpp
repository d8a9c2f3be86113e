// Every writer, reached without the I/O component (the format registry's write entries and the
// public writer routines called directly), refuses a picture without pixels: the abort flag,
// and nothing written.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/codecs/ico_codec.h"
#include "imaging/codecs/ie_io_codecs.h"
#include "imaging/codecs/jpeg/jpeg_codec.h"
#include "imaging/codecs/pdf/pdf_writer.h"
#include "imaging/codecs/ps_writer.h"
#include "imaging/codecs/psd_codec.h"
#include "imaging/codecs/tiff/tiff_write_rows.h"
#include "imaging/codecs/tiff/tiff_writer.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/formats/ie_formats_services.h"
#include "imaging/io/ie_format_registry.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/metadata/tiff_entries.h"
#include "platform/rtl/stream.h"
#include "tests/imaging/ie_test_util.h"

namespace {

using namespace imaging;
using namespace imaging_test;
namespace fs = std::filesystem;

// A picture given a size while it had no pixels: every row reads as nil.
void MakeRowless(TIEBitmap& Image, TIEPixelFormat Format) {
  ASSERT_TRUE(Image.Allocate(8, 8, Format));
  Image.FreeImage(true);
  EXPECT_TRUE(Image.SetWidth(100));
  EXPECT_TRUE(Image.SetHeight(80));
  ASSERT_TRUE(Image.IsEmpty());
}

struct TCall {
  TIEBitmap& Image;
  TIOParamsVals& Params;
  TIEProgressRec& Progress;
};

// A public writer routine, called on a picture; returns what the call added to its output
// (bytes of its stream, pages of a document).
using TWriterCall = std::function<int64_t(TCall&)>;

// Writes to a memory stream and returns its size afterwards.
template <class F>
int64_t IntoStream(F&& Write) {
  platform::TMemoryStream m;
  Write(m);
  return m.Size();
}

// Every public writer routine, by name and parameter count (which tells its overloads apart).
std::map<std::string, TWriterCall> WriterRoutines() {
  using S = platform::TStream;
  std::map<std::string, TWriterCall> t;
  auto add = [&](const char* Name, int32_t Parameters, TWriterCall Call) {
    t.emplace(std::string(Name) + "/" + std::to_string(Parameters), std::move(Call));
  };
  add("WriteJPEGStream", 4, [](TCall& c) { return IntoStream([&](S& s) { WriteJPEGStream(s, c.Image, c.Params, c.Progress); }); });
  add("WriteJPEGStreamEx", 4,
      [](TCall& c) { return IntoStream([&](S& s) { WriteJPEGStreamEx(s, c.Image, c.Params, c.Progress); }); });
  add("WritePNGStream", 4, [](TCall& c) { return IntoStream([&](S& s) { WritePNGStream(s, c.Image, c.Params, c.Progress); }); });
  add("WriteTGAStream", 4, [](TCall& c) { return IntoStream([&](S& s) { WriteTGAStream(s, c.Image, c.Params, c.Progress); }); });
  add("WriteBMPStream", 4, [](TCall& c) { return IntoStream([&](S& s) { WriteBMPStream(s, c.Image, c.Params, c.Progress); }); });
  add("WriteICOStream", 4, [](TCall& c) { return IntoStream([&](S& s) { WriteICOStream(s, c.Image, c.Params, c.Progress); }); });
  add("WriteICOStream", 6, [](TCall& c) {
    return IntoStream([&](S& s) { WriteICOStream(s, c.Image, c.Params, c.Progress, {{{16, 16}}}, {24}); });
  });
  add("WritePXMStream", 4, [](TCall& c) { return IntoStream([&](S& s) { WritePXMStream(s, c.Image, c.Params, c.Progress); }); });
  add("WriteWBMPStream", 4, [](TCall& c) { return IntoStream([&](S& s) { WriteWBMPStream(s, c.Image, c.Params, c.Progress); }); });
  add("WritePSDStream", 4, [](TCall& c) { return IntoStream([&](S& s) { WritePSDStream(s, c.Image, c.Params, c.Progress); }); });
  add("WritePSDStream", 5,
      [](TCall& c) { return IntoStream([&](S& s) { WritePSDStream(s, c.Image, c.Params, c.Progress, {}); }); });
  add("WriteBMPRAWStream", 4,
      [](TCall& c) { return IntoStream([&](S& s) { WriteBMPRAWStream(s, c.Image, c.Params, c.Progress); }); });
  add("WritePSStream", 4, [](TCall& c) { return IntoStream([&](S& s) { WritePSStream(s, c.Image, c.Params, c.Progress); }); });
  add("WritePDFStream", 4, [](TCall& c) { return IntoStream([&](S& s) { WritePDFStream(s, c.Image, c.Params, c.Progress); }); });
  add("WriteGIFStream", 4, [](TCall& c) { return IntoStream([&](S& s) { WriteGIFStream(s, c.Image, c.Params, c.Progress); }); });
  add("WriteDCXStream", 4, [](TCall& c) { return IntoStream([&](S& s) { WriteDCXStream(s, c.Image, c.Params, c.Progress); }); });
  add("WritePCXStream", 4, [](TCall& c) { return IntoStream([&](S& s) { WritePCXStream(s, c.Image, c.Params, c.Progress); }); });
  add("WriteJPEG2000Stream", 5,
      [](TCall& c) { return IntoStream([&](S& s) { WriteJPEG2000Stream(s, c.Image, c.Params, c.Progress, 0); }); });
  add("WriteHDPhotoStream", 4,
      [](TCall& c) { return IntoStream([&](S& s) { WriteHDPhotoStream(s, c.Image, c.Params, c.Progress); }); });
  add("WriteTIFFStream", 5,
      [](TCall& c) { return IntoStream([&](S& s) { WriteTIFFStream(s, false, &c.Image, c.Params, c.Progress); }); });
  add("IEWriteTIFFEntry", 4, [](TCall& c) { return IntoStream([&](S& s) { IEWriteTIFFEntry(s, c.Image, c.Params, c.Progress); }); });
  add("IEWriteGIFEntry", 4, [](TCall& c) { return IntoStream([&](S& s) { IEWriteGIFEntry(s, c.Image, c.Params, c.Progress); }); });
  add("IEWritePCXEntry", 4, [](TCall& c) { return IntoStream([&](S& s) { IEWritePCXEntry(s, c.Image, c.Params, c.Progress); }); });
  add("IEWriteDCXEntry", 4, [](TCall& c) { return IntoStream([&](S& s) { IEWriteDCXEntry(s, c.Image, c.Params, c.Progress); }); });
  add("IEWriteJP2Entry", 4, [](TCall& c) { return IntoStream([&](S& s) { IEWriteJP2Entry(s, c.Image, c.Params, c.Progress); }); });
  add("IEWriteJ2KEntry", 4, [](TCall& c) { return IntoStream([&](S& s) { IEWriteJ2KEntry(s, c.Image, c.Params, c.Progress); }); });
  add("IEWriteHDPEntry", 4, [](TCall& c) { return IntoStream([&](S& s) { IEWriteHDPEntry(s, c.Image, c.Params, c.Progress); }); });
  add("IEWriteNotHereEntry", 4,
      [](TCall& c) { return IntoStream([&](S& s) { IEWriteNotHereEntry(s, c.Image, c.Params, c.Progress); }); });
  // The parts of the PostScript and PDF writers: a page added to an open document adds nothing.
  add("IEPSAddPage", 5, [](TCall& c) {
    platform::TMemoryStream m;
    std::unique_ptr<TIEPSDocumentRec> doc = IEPSCreate(m, c.Params);
    const int64_t before = m.Size(), end = doc->EndPosition;
    IEPSAddPage(*doc, m, c.Image, c.Progress, c.Params);
    return m.Size() - before + (doc->EndPosition - end);
  });
  add("IEPSWritePage", 7, [](TCall& c) {
    return IntoStream([&](S& s) { IEPSWritePage(s, c.Image, c.Params, c.Progress, 1, 612, 792); });
  });
  add("IEPSWriteImageData", 4,
      [](TCall& c) { return IntoStream([&](S& s) { IEPSWriteImageData(s, c.Image, c.Params, c.Progress); }); });
  add("IEWriteJPEGPage", 4, [](TCall& c) { return IntoStream([&](S& s) { IEWriteJPEGPage(s, c.Image, c.Params, c.Progress); }); });
  add("IEEncodeCCITTRows", 4,
      [](TCall& c) { return IntoStream([&](S& s) { IEEncodeCCITTRows(true, s, c.Image, c.Progress); }); });
  add("IEPDFAddPage", 4, [](TCall& c) {
    std::unique_ptr<TIEPDFDocumentRec> doc = IEPDFCreate();
    const size_t objects = doc->Objects.size();
    IEPDFAddPage(*doc, c.Image, c.Params, c.Progress);
    return int64_t(doc->Objects.size() - objects + doc->Pages.size());
  });
  // The TIFF writer's image data, with the state a default page has.
  add("TIFFWriteImageData", 5, [](TCall& c) {
    return IntoStream([&](S& s) {
      std::atomic<bool> aborting{false};
      TIFFEntryList list(s, aborting);
      TTIFFPageState state;
      state.Params = &c.Params;
      TIFFWriteImageData(list, s, c.Image, state, c.Progress);
    });
  });
  add("TIFFWriteOldJPEG", 5, [](TCall& c) {
    return IntoStream([&](S& s) {
      std::atomic<bool> aborting{false};
      TIFFEntryList list(s, aborting);
      TTIFFPageState state;
      state.Params = &c.Params;
      state.Compression = 6;
      TIFFWriteOldJPEG(list, s, c.Image, state, c.Progress);
    });
  });
  return t;
}

std::string ReadText(const fs::path& File) {
  std::ifstream in(File, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The parameters of a declaration, counted at the top level (a template's commas are inside it).
int32_t ParameterCount(const std::string& Params) {
  int32_t depth = 0, commas = 0;
  for (char ch : Params) {
    if (ch == '<' || ch == '(') ++depth;
    if (ch == '>' || ch == ')') --depth;
    if (ch == ',' && depth == 0) ++commas;
  }
  return commas + 1;
}

// The writer routines the library's headers declare, as "name/parameter count": every function
// at namespace level whose name says it writes, encodes or adds a page, and which takes a
// picture and a progress record (the checks and the frame of ie_writer_guard.h aside). A writer
// added later is found here whatever its header, and fails the test below until it is called there.
std::set<std::string> DeclaredWriters() {
  std::set<std::string> keys;
  const std::regex decl(R"(\n(?:[A-Za-z_][\w:<>]*\s+)+?(\w+)\s*\(([^;{}]*)\)\s*;)");
  const std::regex writes(R"(Write|Encode|AddPage)");
  for (const auto& e : fs::recursive_directory_iterator(fs::path(RAVELT_SOURCE_DIR) / "imaging")) {
    if (!e.is_regular_file() || e.path().extension() != ".h") continue;
    const std::string text = ReadText(e.path());
    for (auto m = std::sregex_iterator(text.begin(), text.end(), decl); m != std::sregex_iterator(); ++m) {
      const std::string name = (*m)[1], params = (*m)[2];
      const bool guard = name == "IEWriteRefused" || name == "IEWritePartRefused" || name == "IEWriteFrame";
      if (!guard && std::regex_search(name, writes) &&
          params.find("TIEBitmap") != std::string::npos && params.find("TIEProgressRec") != std::string::npos)
        keys.insert(name + "/" + std::to_string(ParameterCount(params)));
    }
  }
  return keys;
}

TEST(CodecWritersRowless, EveryRegistryWriteEntryRefusesAPictureWithoutPixels) {
  for (TIEPixelFormat pf : AllFormats())
    for (const auto& row : IEFileFormats) {
      if (!row->WriteFunction) continue;
      SCOPED_TRACE(row->FullName + ", format " + std::to_string(int(pf)));
      TIEBitmap image;
      MakeRowless(image, pf);
      TIOParamsVals params(nullptr);
      std::atomic<bool> aborting{false};
      TIEProgressRec progress;
      progress.Aborting = &aborting;
      platform::TMemoryStream m;
      row->WriteFunction(m, image, params, progress);
      EXPECT_TRUE(aborting.load());
      EXPECT_EQ(m.Size(), 0);
    }
}

TEST(CodecWritersRowless, EveryPublicWriterRoutineRefusesAPictureWithoutPixels) {
  const std::map<std::string, TWriterCall> routines = WriterRoutines();
  std::set<std::string> called;
  for (const auto& r : routines) called.insert(r.first);
  // Each routine the headers declare, each overload, is called below.
  EXPECT_EQ(DeclaredWriters(), called);
  for (TIEPixelFormat pf : AllFormats())
    for (const auto& [name, call] : routines) {
      SCOPED_TRACE(name + ", format " + std::to_string(int(pf)));
      TIEBitmap image;
      MakeRowless(image, pf);
      TIOParamsVals params(nullptr);
      std::atomic<bool> aborting{false};
      TIEProgressRec progress;
      progress.Aborting = &aborting;
      TCall c{image, params, progress};
      EXPECT_EQ(call(c), 0);
      EXPECT_TRUE(aborting.load());
    }
}

}  // namespace
