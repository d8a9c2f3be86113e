// Writers and a stream that cannot seek (a pipe, standard output, a FIFO saved to by name): every
// write entry of the format registry and every save route of the image-file component gives such a
// stream the same bytes it gives a file, or refuses it, writing nothing. The formats come from the
// registry, so a writer added later is checked here too. A writer that patches what it wrote (a
// header's lengths, an icon directory, cross-reference offsets, a page count) cannot seek back on a
// pipe: what it wrote there first stays.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/pipe_stream.h"
#include "common/test_paths.h"
#include "imaging/codecs/pdf/pdf_writer.h"
#include "imaging/codecs/ps_writer.h"
#include "imaging/codecs/tiff/tiff_write_rows.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/io/ie_format_registry.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "imaging/metadata/tiff_entries.h"
#include "tests/imaging/ie_test_util.h"

namespace {

using namespace imaging;
using namespace imaging_test;
using testing_support::TPipeSink;

// What a write gave its stream, and how it ended.
struct TWritten {
  bool Raised = false;
  bool Aborted = false;
  std::vector<uint8_t> Bytes;
  bool Failed() const { return Raised || Aborted; }
};

std::string Describe(const TWritten& W) {
  std::ostringstream s;
  s << (W.Raised ? "raised" : W.Aborted ? "aborted" : "written") << ", " << W.Bytes.size() << " bytes";
  return s.str();
}

std::vector<uint8_t> ReadFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A write to a stream; true when it set the abort flag.
using TWriteTo = std::function<bool(platform::TStream&)>;

TWritten Run(const TWriteTo& Write, platform::TStream& S) {
  TWritten w;
  try {
    w.Aborted = Write(S);
  } catch (...) {
    w.Raised = true;
  }
  return w;
}

// Writes to a new file at Path and to a pipe. A pair that differs is written again (twice at most):
// PostScript and PDF files carry the second they were made in.
std::pair<TWritten, TWritten> FileAndPipe(const std::string& Path, const TWriteTo& Write) {
  for (int32_t attempt = 0;; ++attempt) {
    TWritten file;
    {
      TIEWideFileStream fs(Path, platform::fmCreate);
      file = Run(Write, fs);
    }
    file.Bytes = ReadFile(Path);
    TPipeSink sink;
    TWritten pipe = Run(Write, sink);
    pipe.Bytes = sink.Written();
    if (file.Bytes == pipe.Bytes || attempt == 2) return {file, pipe};
  }
}

// The property: the pipe got what the file got, or, where the write to the file failed too,
// nothing at all.
testing::AssertionResult SameAsFile(const TWritten& File, const TWritten& Pipe) {
  const bool same = File.Failed() ? Pipe.Failed() && Pipe.Bytes.empty()
                                  : !Pipe.Failed() && Pipe.Bytes == File.Bytes;
  if (same) return testing::AssertionSuccess();
  size_t at = 0;
  while (at < File.Bytes.size() && at < Pipe.Bytes.size() && File.Bytes[at] == Pipe.Bytes[at]) ++at;
  return testing::AssertionFailure() << "file " << Describe(File) << ", pipe " << Describe(Pipe)
                                     << ", first difference at byte " << at;
}

// The pictures every writer gets: one of each pixel format, and a colour one with a transparent part.
std::vector<std::unique_ptr<TIEBitmap>> Pictures() {
  std::vector<std::unique_ptr<TIEBitmap>> t;
  for (TIEPixelFormat pf : AllFormats()) {
    auto b = std::make_unique<TIEBitmap>(23, 13, pf);
    FillPattern(*b, int32_t(pf));
    t.push_back(std::move(b));
  }
  auto a = std::make_unique<TIEBitmap>(23, 13, ie24RGB);
  FillPattern(*a, 5);
  for (int32_t y = 0; y < a->Height(); ++y)
    for (int32_t x = 0; x < a->Width(); ++x) a->SetAlphaValue(x, y, uint8_t(x < 8 ? 0 : 40 + 9 * y));
  t.push_back(std::move(a));
  return t;
}

// Settings that take the writers down other paths than their defaults do, the same for every
// format: 0 the defaults, 1 other codings and layouts, 2 bilevel pictures.
constexpr int32_t KPresets = 3;

void ApplyPreset(TIOParamsVals& P, int32_t Preset) {
  if (Preset == 1) {
    P.BMPCompression = 1;
    P.BMPVersion = 3;
    P.BMPHandleTransparency = true;
    P.SamplesPerPixel = 1;
    P.BitsPerSample = 8;
    P.TIFFCompression = 5;
    P.TGACompressed = false;
    P.PCXCompression = 0;
    P.GIFInterlaced = true;
    P.PNGInterlaced = true;
    P.JPEGProgressive = true;
    P.PSCompression = 0;
    P.PDFCompression = 0;
    P.J2000ProgressionOrder = 1;
  } else if (Preset == 2) {
    P.SamplesPerPixel = 1;
    P.BitsPerSample = 1;
    P.TIFFCompression = 4;
    P.BMPVersion = 2;
    P.PSCompression = 2;
    P.PDFCompression = 1;
  }
}

std::string What(const TIEFileFormatInfo& Row, int32_t Picture, int32_t Preset) {
  return Row.FullName + ", picture " + std::to_string(Picture) + ", settings " + std::to_string(Preset);
}

TEST(IOWriterPipe, EveryRegistryWriteEntryGivesAPipeTheFileBytesOrNothing) {
  testing_support::TempDir dir;
  const std::vector<std::unique_ptr<TIEBitmap>> pictures = Pictures();
  for (const auto& row : IEFileFormats) {
    if (!row->WriteFunction) continue;
    for (size_t i = 0; i < pictures.size(); ++i)
      for (int32_t preset = 0; preset < KPresets; ++preset) {
        SCOPED_TRACE(What(*row, int32_t(i), preset));
        const auto [file, pipe] = FileAndPipe(dir.File("entry"), [&](platform::TStream& S) {
          TIEBitmap picture;
          EXPECT_TRUE(picture.Assign(pictures[i].get()));
          TIOParamsVals params(nullptr);
          ApplyPreset(params, preset);
          std::atomic<bool> aborting{false};
          TIEProgressRec progress;
          progress.Aborting = &aborting;
          row->WriteFunction(S, picture, params, progress);
          return aborting.load();
        });
        EXPECT_TRUE(SameAsFile(file, pipe));
      }
  }
}

// The image-file component's save routes, with and without the stream headers some formats add
// before their file.
TEST(IOWriterPipe, EverySaveToStreamGivesAPipeTheFileBytesOrNothing) {
  testing_support::TempDir dir;
  const std::vector<std::unique_ptr<TIEBitmap>> pictures = Pictures();
  for (const auto& row : IEFileFormats) {
    if (!row->WriteFunction) continue;
    for (size_t i = 0; i < pictures.size(); ++i)
      for (int32_t preset = 0; preset < KPresets; ++preset)
        for (const bool headers : {false, true}) {
          SCOPED_TRACE(What(*row, int32_t(i), preset) + (headers ? ", stream headers" : ""));
          const auto [file, pipe] = FileAndPipe(dir.File("component"), [&](platform::TStream& S) {
            TIEBitmap picture;
            EXPECT_TRUE(picture.Assign(pictures[i].get()));
            TVoradIrIO io(nullptr);
            io.SetAttachedIEBitmap(&picture);
            io.StreamHeaders = headers;
            ApplyPreset(io.Params(), preset);
            io.SaveToStream(S, row->FileType);
            return io.Aborting.load();
          });
          EXPECT_TRUE(SameAsFile(file, pipe));
        }
  }
}

// Runs Save, which writes the FIFO at Path by its name, and gives what came out of the FIFO. The
// reading end is opened first and without waiting, so that a save that never opens the FIFO
// cannot leave the test waiting for it.
std::vector<uint8_t> ThroughFIFO(const std::string& Path, const std::function<void()>& Save) {
  std::vector<uint8_t> out;
  if (::mkfifo(Path.c_str(), 0600) != 0) return out;
  const int fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK);
  std::atomic<bool> done{false};
  std::thread saver([&] {
    Save();
    done = true;
  });
  uint8_t buffer[65536];
  for (;;) {
    // Whatever the saver wrote before it said it was done is in the FIFO by then.
    const bool finished = done.load();
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.insert(out.end(), buffer, buffer + n);
    if (finished) break;
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, 5);
  }
  saver.join();
  ::close(fd);
  ::unlink(Path.c_str());
  return out;
}

// A FIFO saved to by its name, and a file stream opened on a FIFO given to SaveToStream: the bytes
// that come out are those of a file.
TEST(IOWriterPipe, SavesToAFIFOGiveTheFileBytesOrNothing) {
  testing_support::TempDir dir;
  const std::vector<std::unique_ptr<TIEBitmap>> pictures = Pictures();
  for (const auto& row : IEFileFormats) {
    const std::string ext = IEFileFormatGetExt(row->FileType, 0);
    if (!row->WriteFunction || ext.empty()) continue;
    for (size_t i : {size_t(4), pictures.size() - 1})
      for (const bool byName : {true, false}) {
        SCOPED_TRACE(What(*row, int32_t(i), 0) + (byName ? ", by name" : ", to a file stream"));
        auto save = [&](const std::string& Name, uint16_t Mode) {
          TIEBitmap picture;
          EXPECT_TRUE(picture.Assign(pictures[i].get()));
          TVoradIrIO io(nullptr);
          io.SetAttachedIEBitmap(&picture);
          TWritten w;
          try {
            if (byName) {
              io.SaveToFile(Name);
            } else {
              platform::TFileStream s(Name, Mode);
              io.SaveToStream(s, row->FileType);
            }
            w.Aborted = io.Aborting.load();
          } catch (...) {
            w.Raised = true;
          }
          return w;
        };
        for (int32_t attempt = 0;; ++attempt) {
          const std::string name = dir.File("saved." + ext);
          TWritten file = save(name, platform::fmCreate);
          file.Bytes = ReadFile(name);
          TWritten fifo;
          fifo.Bytes = ThroughFIFO(dir.File("fifo." + ext), [&] {
            const TWritten w = save(dir.File("fifo." + ext), platform::fmOpenWrite);
            fifo.Raised = w.Raised;
            fifo.Aborted = w.Aborted;
          });
          if (file.Bytes == fifo.Bytes || attempt == 2) {
            EXPECT_TRUE(SameAsFile(file, fifo));
            break;
          }
        }
      }
  }
}

// A PDF document closed straight onto a pipe: its offsets count from its header, not -1 each.
TEST(IOWriterPipe, PDFClosedOntoAPipeHasItsOffsets) {
  TIEBitmap picture(23, 13, ie24RGB);
  FillPattern(picture);
  TIOParamsVals params(nullptr);
  std::atomic<bool> aborting{false};
  TIEProgressRec progress;
  progress.Aborting = &aborting;
  std::unique_ptr<TIEPDFDocumentRec> doc = IEPDFCreate();
  IEPDFAddPage(*doc, picture, params, progress);
  TPipeSink sink;
  ASSERT_TRUE(IEPDFClose(doc, sink, params));
  const std::string pdf(sink.Written().begin(), sink.Written().end());
  EXPECT_EQ(pdf.find("-1 00000 n"), std::string::npos);
  const size_t xref = pdf.rfind("startxref\n");
  ASSERT_NE(xref, std::string::npos);
  const size_t table = std::stoul(pdf.substr(xref + 10));
  EXPECT_EQ(pdf.compare(table, 4, "xref"), 0);
  // Each entry after the free one points at its object.
  std::istringstream lines(pdf.substr(table));
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  std::getline(lines, line);
  for (int32_t number = 1; std::getline(lines, line) && line.size() == 19 && line[17] == 'n'; ++number) {
    const std::string head = std::to_string(number) + " 0 obj";
    EXPECT_EQ(pdf.compare(std::stoul(line.substr(0, 10)), head.size(), head), 0) << "object " << number;
  }
}

// A page added to a PostScript document rewrites the document's page count: on a pipe it cannot,
// so the page is refused and nothing is written; the document stays a right one of no pages.
TEST(IOWriterPipe, PostScriptDocumentOnAPipeRefusesAPage) {
  TIEBitmap picture(23, 13, ie24RGB);
  FillPattern(picture);
  TIOParamsVals params(nullptr);
  std::atomic<bool> aborting{false};
  TIEProgressRec progress;
  progress.Aborting = &aborting;
  TPipeSink sink;
  std::unique_ptr<TIEPSDocumentRec> doc = IEPSCreate(sink, params);
  const size_t header = sink.Written().size();
  IEPSAddPage(*doc, sink, picture, progress, params);
  EXPECT_TRUE(aborting.load());
  EXPECT_EQ(sink.Written().size(), header);
  IEPSClose(doc, sink);
  const std::string ps(sink.Written().begin(), sink.Written().end());
  EXPECT_NE(ps.find("%%Pages: 0"), std::string::npos);
  EXPECT_EQ(ps.find("%%Page: "), std::string::npos);
  EXPECT_NE(ps.find("%%Trailer"), std::string::npos);
}

// The TIFF writer's image data records where it lies: on a pipe it is refused, nothing written.
TEST(IOWriterPipe, TIFFImageDataRefusesAPipe) {
  TIEBitmap picture(23, 13, ie24RGB);
  FillPattern(picture);
  TIOParamsVals params(nullptr);
  for (const int32_t compression : {1, 6}) {
    SCOPED_TRACE("compression " + std::to_string(compression));
    std::atomic<bool> aborting{false};
    TIEProgressRec progress;
    progress.Aborting = &aborting;
    TPipeSink sink;
    std::atomic<bool> listAborting{false};
    TIFFEntryList list(sink, listAborting);
    TTIFFPageState state;
    state.Params = &params;
    state.Compression = compression;
    if (compression == 6)
      TIFFWriteOldJPEG(list, sink, picture, state, progress);
    else
      TIFFWriteImageData(list, sink, picture, state, progress);
    EXPECT_TRUE(aborting.load());
    EXPECT_TRUE(sink.Written().empty());
  }
}

}  // namespace
