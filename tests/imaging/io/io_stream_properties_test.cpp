// Three properties every format keeps, checked through the image-file component's public
// calls (never a reader alone), over files other programs wrote (the committed fixtures and the
// shared ones) and over what our own writers make:
// - round trip: what a writer makes of each picture of a table loads back equal;
// - same bytes, same result: a file loads the same (abort flag, size, pixel format, pixels,
//   alpha) by name, from memory, from a caller's file stream, from a stream that cannot seek
//   and from a stream position past other data, and memory and file streams are left at the
//   same place; two images written one after the other load one after the other;
// - a cut file is flagged: cut at several points, or cut by another program while it is read,
//   a load ends with the abort flag or an exception, or with the whole picture.
// Faults of single codecs still open are listed in KKnownFaults below, each with the reason, so
// that the rest of every format stays checked; an entry that no longer fails is reported.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/io/ie_format_registry.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"

using namespace imaging;

namespace {

namespace fs = std::filesystem;

// --- what a load gives ----------------------------------------------------------------

struct TLoaded {
  bool Raised = false;
  bool Aborting = false;
  int32_t Width = 0, Height = 0;
  TIEPixelFormat Format = ieNull;
  uint64_t Pixels = 0;
  bool Alpha = false;
  uint64_t AlphaPixels = 0;

  bool operator==(const TLoaded& o) const {
    if (Raised || o.Raised) return Raised == o.Raised;
    return Aborting == o.Aborting && Width == o.Width && Height == o.Height && Format == o.Format &&
           Pixels == o.Pixels && Alpha == o.Alpha && AlphaPixels == o.AlphaPixels;
  }
  // Failed loads agree when both failed: what a failed load leaves is not compared.
  bool SameOutcome(const TLoaded& o) const {
    if (Failed() || o.Failed()) return Failed() == o.Failed();
    return *this == o;
  }
  bool Failed() const { return Raised || Aborting; }
};

std::ostream& operator<<(std::ostream& os, const TLoaded& r) {
  if (r.Raised) return os << "raised";
  return os << (r.Aborting ? "aborted " : "loaded ") << r.Width << "x" << r.Height << " format "
            << int(r.Format) << " pixels " << std::hex << r.Pixels << (r.Alpha ? " alpha " : "") << (r.Alpha ? r.AlphaPixels : 0)
            << std::dec;
}

uint64_t HashRows(TIEBitmap& b) {
  if (b.Width() <= 0 || b.Height() <= 0 || b.IsEmpty()) return 0;
  const int64_t rowBytes = (int64_t(b.Width()) * IEPixelFormatBits[b.PixelFormat()] + 7) / 8;
  uint64_t h = 1469598103934665603ull;
  for (int32_t y = 0; y < b.Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
    if (!row) return 1;
    for (int64_t i = 0; i < rowBytes; ++i) h = (h ^ row[i]) * 1099511628211ull;
  }
  return h;
}

TLoaded Snapshot(TVoradIrIO& io) {
  TLoaded r;
  r.Aborting = io.Aborting;
  TIEBitmap& b = *io.IEBitmap();
  r.Width = b.Width();
  r.Height = b.Height();
  r.Format = b.PixelFormat();
  r.Pixels = HashRows(b);
  r.Alpha = b.HasAlphaChannel();
  if (r.Alpha) r.AlphaPixels = HashRows(*b.GetAlphaChannel());
  return r;
}

// Runs Load on a fresh component; an exception counts as a failed load.
TLoaded RunLoad(const std::function<void(TVoradIrIO&)>& Load, const std::function<void(TVoradIrIO&)>& Setup = {}) {
  TVoradIrIO io(nullptr);
  if (Setup) Setup(io);
  try {
    Load(io);
  } catch (...) {
    TLoaded r;
    r.Raised = true;
    return r;
  }
  return Snapshot(io);
}

// --- streams ------------------------------------------------------------------------

// A stream that hands its bytes over once, front to back, and can neither tell nor move its
// position: Seek, and so Position and Size, answer -1, as a pipe's do.
class TPipeStream : public platform::TStream {
public:
  explicit TPipeStream(std::vector<uint8_t> Bytes) : FBytes(std::move(Bytes)) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    const int64_t n = std::clamp<int64_t>(int64_t(FBytes.size()) - FAt, 0, std::max<int64_t>(Count, 0));
    if (n > 0) std::memcpy(Buffer, FBytes.data() + FAt, size_t(n));
    FAt += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t, platform::TSeekOrigin) override { return -1; }
  int64_t Delivered() const { return FAt; }

private:
  std::vector<uint8_t> FBytes;
  int64_t FAt = 0;
};

std::vector<uint8_t> ReadAll(const std::string& Name) {
  platform::TFileStream f(Name, platform::fmOpenRead);
  std::vector<uint8_t> bytes(size_t(std::max<int64_t>(f.Size(), 0)));
  if (!bytes.empty()) f.ReadBuffer(bytes.data(), int64_t(bytes.size()));
  return bytes;
}

void WriteAll(const std::string& Name, const std::vector<uint8_t>& Bytes) {
  platform::TFileStream f(Name, platform::fmCreate);
  if (!Bytes.empty()) f.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
}

std::vector<uint8_t> Concat(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B) {
  std::vector<uint8_t> r = A;
  r.insert(r.end(), B.begin(), B.end());
  return r;
}

// --- the files ----------------------------------------------------------------------

TIEFileType TypeOf(const fs::path& Path) {
  std::string ext = Path.extension().string();
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  // The camera RAW fixtures are kept under a neutral extension.
  if (ext == ".bin") return Path.parent_path().filename() == "raw" ? ioRAW : ioUnknown;
  if (ext.empty() || ext == ".sh" || ext == ".py" || ext == ".txt" || ext == ".md") return ioUnknown;
  const TIEFileFormatInfo* row = IEFileFormatGetFromExt(ext);
  if (!row || !row->ReadFunction) return ioUnknown;
  // The layer and object files are read by a display control, not by the component alone.
  if (row->FileType == ioIEV || row->FileType == ioLYR || row->FileType == ioALL) return ioUnknown;
  return row->FileType;
}

struct TFixture {
  std::string Path, Name;  // Name: the path below the fixture folder, for messages and the known faults
  TIEFileType Type;
};

// Up to PerFormat files of each format (a third of that for HD Photo, whose every decode runs in
// a process of its own), spread over its sorted list, from the committed fixtures (the imaging
// ones and the metafiles) and the shared ones. Files of more than KMaxPixels pixels (the budget
// and size fixtures, which their own tests load) are left out, so that the whole stays quick.
constexpr int64_t KMaxPixels = 300000;

std::vector<TFixture> Fixtures(size_t PerFormat) {
  std::map<TIEFileType, std::vector<TFixture>> byType;
  auto scan = [&](const std::string& Root, const std::string& Label) {
    std::error_code ec;
    if (!fs::is_directory(Root, ec)) return;
    for (const auto& e : fs::recursive_directory_iterator(Root)) {
      if (!e.is_regular_file()) continue;
      const TIEFileType t = TypeOf(e.path());
      if (t != ioUnknown)
        byType[t].push_back({e.path().string(), Label + fs::relative(e.path(), Root).string(), t});
    }
  };
  scan(testing_support::FixturePath("imaging"), "");
  scan(testing_support::FixturePath("graphics/metafile"), "metafile/");
  scan(testing_support::SharedFixturePath(""), "shared/");
  std::vector<TFixture> out;
  for (auto& [type, all] : byType) {
    std::sort(all.begin(), all.end(), [](const TFixture& a, const TFixture& b) { return a.Name < b.Name; });
    const size_t n = std::min(type == ioHDP ? PerFormat / 3 : PerFormat, all.size());
    for (size_t k = 0; k < n; ++k) {
      const TFixture& f = all[k * all.size() / n];
      TVoradIrIO io(nullptr);
      try {
        io.ParamsFromFileFormat(f.Path, f.Type);
      } catch (...) {
      }
      if (int64_t(io.Params().Width) * io.Params().Height <= KMaxPixels) out.push_back(f);
    }
  }
  return out;
}

std::string FormatName(TIEFileType Type) {
  return IEFileFormatGetInfo(Type) ? IEFileFormatGetExt(Type, 0) : std::to_string(Type);
}

// --- faults of single codecs, still open ----------------------------------------------

// A case whose format, property and name (a part of the file or case name; empty for every
// case of that format and property) match an entry is a known fault, reported but not failed.
struct TKnownFault {
  TIEFileType Type;      // ioUnknown: every format
  const char* Property;  // "round trip", "same result", "same result (FIFO)", "second image", "cut", "cut while read"
  const char* Case;
  const char* Why;
};

// Empty while every format holds every property; an entry names a codec fault still open.
const std::vector<TKnownFault> KKnownFaults = {};

class TFaults {
public:
  // Records Failure when Cond is false: a test failure unless a known fault names the case.
  void Check(bool Cond, TIEFileType Type, const std::string& Property, const std::string& Case,
             const std::string& Failure) {
    if (Cond) return;
    for (const TKnownFault& k : KKnownFaults) {
      if ((k.Type != Type && k.Type != ioUnknown) || Property != k.Property || Case.find(k.Case) == std::string::npos) continue;
      FHit.insert(&k);
      ++FKnown[Property];
      return;
    }
    ADD_FAILURE() << FormatName(Type) << ", " << Property << ", " << Case << ": " << Failure;
  }
  // Prints the entries of Property that matched nothing: their codec may be mended.
  void ReportUnused(const std::string& Property) const {
    for (const TKnownFault& k : KKnownFaults)
      if (Property == k.Property && !FHit.count(&k))
        std::printf("known fault no longer seen: %s, %s, %s\n", k.Type == ioUnknown ? "every format" : FormatName(k.Type).c_str(),
                    k.Property, k.Case);
    if (FKnown.count(Property))
      std::printf("%s: %d cases failed as known faults\n", Property.c_str(), FKnown.at(Property));
  }

private:
  std::set<const TKnownFault*> FHit;
  std::map<std::string, int> FKnown;
};

// Loads by format id (by content when Type is ioUnknown) from Stream.
void LoadStream(TVoradIrIO& io, platform::TStream& Stream, TIEFileType Type) {
  if (Type == ioUnknown)
    io.LoadFromStream(Stream);
  else
    io.LoadFromStreamFormat(Stream, Type);
}

// Formats whose stream form the component loads by format id (metafiles only by content).
bool LoadsByFormatId(TIEFileType Type) { return Type != ioWMF && Type != ioEMF; }

}  // namespace

// --- (b) same bytes, same result -------------------------------------------------------

TEST(StreamProperties, SameBytesLoadTheSameWhateverTheStream) {
  const std::vector<TFixture> files = Fixtures(12);
  ASSERT_GT(files.size(), 120u);
  testing_support::TempDir dir;
  TFaults faults;
  const std::vector<uint8_t> prefix(10, 0x5A);
  for (const TFixture& f : files) {
    const std::vector<uint8_t> bytes = ReadAll(f.Path);
    const std::string copy = dir.File("copy");
    WriteAll(copy, bytes);
    const std::string shifted = dir.File("shifted");
    WriteAll(shifted, Concat(prefix, bytes));
    const TLoaded byName = RunLoad([&](TVoradIrIO& io) { io.LoadFromFileFormat(f.Path, f.Type); });

    // Each stream: what it loads, by format id and by content, and where it is left.
    struct TFrom {
      const char* Name;
      std::function<TLoaded(TIEFileType, int64_t&)> Load;
    };
    // A file that starts past other data in a stream is read with positions counted from its
    // start: the library's setting for that, on while such a load runs.
    struct TRelative {
      explicit TRelative(bool On) : Was(IEBufferedReadRelativePositions) { IEBufferedReadRelativePositions = On; }
      ~TRelative() { IEBufferedReadRelativePositions = Was; }
      bool Was;
    };
    auto memory = [&](const std::vector<uint8_t>& Bytes, int64_t Start) {
      return [&, Start](TIEFileType Type, int64_t& After) {
        const TRelative relative(Start > 0);
        platform::TMemoryStream m;
        m.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
        m.SetPosition(Start);
        const TLoaded r = RunLoad([&](TVoradIrIO& io) { LoadStream(io, m, Type); });
        After = m.Position() - Start;
        return r;
      };
    };
    auto file = [&](const std::string& Name, int64_t Start) {
      return [&, Start](TIEFileType Type, int64_t& After) {
        const TRelative relative(Start > 0);
        platform::TFileStream s(Name, platform::fmOpenRead);
        s.SetPosition(Start);
        const TLoaded r = RunLoad([&](TVoradIrIO& io) { LoadStream(io, s, Type); });
        After = s.Position() - Start;
        return r;
      };
    };
    const std::vector<uint8_t> shiftedBytes = Concat(prefix, bytes);
    const TFrom froms[] = {
        {"memory", memory(bytes, 0)},
        {"caller's file stream", file(copy, 0)},
        {"stream that cannot seek",
         [&](TIEFileType Type, int64_t& After) {
           TPipeStream p(bytes);
           After = -1;
           return RunLoad([&](TVoradIrIO& io) { LoadStream(io, p, Type); });
         }},
        {"memory from position 10", memory(shiftedBytes, 10)},
        {"caller's file stream from position 10", file(shifted, 10)},
    };
    for (const bool byContent : {false, true}) {
      if (!byContent && !LoadsByFormatId(f.Type)) continue;
      const TIEFileType type = byContent ? ioUnknown : f.Type;
      // By format id the reference is the load by name; by content, what memory loads.
      TLoaded reference = byName;
      int64_t referenceAfter = -2;
      for (const TFrom& from : froms) {
        int64_t after = -1;
        const TLoaded r = from.Load(type, after);
        const std::string how = std::string(byContent ? "by content" : "by format id") + " from " + from.Name;
        // By content the first stream is the reference: detection may take a file for another
        // format than its name says.
        if (byContent && referenceAfter == -2) {
          reference = r;
          referenceAfter = after;
          continue;
        }
        std::ostringstream m;
        m << how << " gives " << r << ", but " << (byContent ? "from memory " : "by name ") << reference;
        faults.Check(r.SameOutcome(reference), f.Type, "same result", f.Name + ", " + how, m.str());
        if (after == -1) continue;
        if (referenceAfter == -2) {
          referenceAfter = after;
        } else if (!r.Failed()) {
          std::ostringstream p;
          p << how << " left the stream at " << after << " past its start, memory at " << referenceAfter;
          faults.Check(after == referenceAfter, f.Type, "same result", f.Name + ", position " + how, p.str());
        }
      }
    }
  }
  faults.ReportUnused("same result");
}

// A stream of the system that cannot seek: a FIFO opened as a file stream delivers every byte
// and answers -1 for its position and size. One file of each format goes through one.
TEST(StreamProperties, AFifoLoadsAsMemoryDoes) {
  const std::vector<TFixture> files = Fixtures(1);
  testing_support::TempDir dir;
  TFaults faults;
  for (const TFixture& f : files) {
    const std::vector<uint8_t> bytes = ReadAll(f.Path);
    const TLoaded byName = RunLoad([&](TVoradIrIO& io) { io.LoadFromFileFormat(f.Path, f.Type); });
    // By content, a FIFO gives what the same bytes give by content from memory (a format without
    // a detection test is not found either way).
    const TLoaded byContentFromMemory = RunLoad([&](TVoradIrIO& io) {
      platform::TPointerStream m(bytes.data(), int64_t(bytes.size()));
      io.LoadFromStream(m);
    });
    for (const bool byContent : {false, true}) {
      if (!byContent && !LoadsByFormatId(f.Type)) continue;
      const std::string fifo = dir.File(byContent ? "content.fifo" : "format.fifo");
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
      std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        size_t done = 0;
        while (done < bytes.size()) {
          const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
          if (n <= 0) break;
          done += size_t(n);
        }
        ::close(fd);
      });
      TLoaded r;
      {
        platform::TFileStream s(fifo, platform::fmOpenRead);
        r = RunLoad([&](TVoradIrIO& io) { LoadStream(io, s, byContent ? ioUnknown : f.Type); });
        // What the load left unread goes, so that the writer ends.
        uint8_t sink[4096];
        while (s.Read(sink, sizeof sink) > 0) {
        }
      }
      writer.join();
      ::unlink(fifo.c_str());
      std::ostringstream m;
      const TLoaded& expected = byContent ? byContentFromMemory : byName;
      m << (byContent ? "by content" : "by format id") << " from a FIFO gives " << r << ", from memory or by name "
        << expected;
      faults.Check(r.SameOutcome(expected), f.Type, "same result (FIFO)", f.Name, m.str());
    }
  }
  faults.ReportUnused("same result (FIFO)");
}

// --- (c) a cut file is flagged ---------------------------------------------------------

// Each file that loads whole is cut at a quarter, a half, three quarters and one byte short,
// and loaded from memory by format id; and cut to half (and to nothing) by another program at
// the first progress event of a load by name and of a load from the caller's file stream. A load
// that reports success must give the whole picture.
TEST(StreamProperties, ACutFileIsFlagged) {
  const std::vector<TFixture> files = Fixtures(12);
  testing_support::TempDir dir;
  TFaults faults;
  for (const TFixture& f : files) {
    if (!LoadsByFormatId(f.Type)) continue;
    const std::vector<uint8_t> bytes = ReadAll(f.Path);
    const TLoaded whole = RunLoad([&](TVoradIrIO& io) { io.LoadFromFileFormat(f.Path, f.Type); });
    if (whole.Failed() || bytes.size() < 8) continue;
    const int64_t size = int64_t(bytes.size());
    for (const int64_t left : {size / 4, size / 2, size * 3 / 4, size - 1}) {
      const TLoaded r = RunLoad([&](TVoradIrIO& io) { io.LoadFromBuffer(bytes.data(), left, f.Type); });
      std::ostringstream m;
      m << "cut to " << left << " of " << size << " gives " << r << ", whole " << whole;
      faults.Check(r.Failed() || r == whole, f.Type, "cut", f.Name + ", cut to " + std::to_string(left) + "/" +
                   std::to_string(size), m.str());
    }
    const std::string name = dir.File("cut" + fs::path(f.Path).extension().string());
    for (const int64_t left : {size / 2, int64_t(0)}) {
      for (const bool callers : {false, true}) {
        WriteAll(name, bytes);
        bool cut = false;
        auto setup = [&](TVoradIrIO& io) {
          io.OnProgress = TIEProgressEvent([&](platform::TObject*, int32_t) {
            if (!cut) cut = ::truncate(name.c_str(), off_t(left)) == 0;
          });
        };
        const TLoaded r = RunLoad(
            [&](TVoradIrIO& io) {
              if (callers) {
                platform::TFileStream s(name, platform::fmOpenRead);
                io.LoadFromStreamFormat(s, f.Type);
              } else {
                io.LoadFromFileFormat(name, f.Type);
              }
            },
            setup);
        std::ostringstream m;
        m << (callers ? "from the caller's file stream" : "by name") << ", cut to " << left
          << " at the first progress event, gives " << r << ", whole " << whole;
        faults.Check(r.Failed() || r == whole, f.Type, "cut while read",
                     f.Name + (callers ? ", caller's stream" : ", by name") + ", to " + std::to_string(left),
                     m.str());
      }
    }
  }
  faults.ReportUnused("cut");
  faults.ReportUnused("cut while read");
}

// --- (a) round trip, and two images in one stream ---------------------------------------

namespace {

// The formats the component writes and reads back, and how exact they are.
// A GIF with transparency keeps a palette entry for it: a picture of 256 colours loses one.
struct TWriter {
  TIEFileType Type;
  int32_t MeanError;  // the mean difference allowed per channel (lossy coders), in 1/100 levels
  bool Headers;       // takes a stream header (StreamHeaders)
  bool KeepsAlpha;    // stores an alpha channel
};

const TWriter KWriters[] = {
    {ioBMP, 0, false, false}, {ioPNG, 0, false, true},  {ioGIF, 50, false, false},  {ioJPEG, 600, true, false},
    {ioTIFF, 0, true, true},  {ioPCX, 0, true, false},  {ioTGA, 0, false, true},   {ioPXM, 0, false, false},
    {ioICO, 0, false, true},  {ioJP2, 300, false, false}, {ioJ2K, 300, false, false}, {ioWBMP, 0, false, false},
    {ioPSD, 0, false, true},  {ioHDP, 600, false, false}, {ioDCX, 0, false, false},
};

// A picture of W x H in Format: 24-bit colours from a 6 x 6 x 6 cube (so that a palette of 256
// holds them), black and white for ie1g, converted; with Alpha an alpha channel of a few levels.
// Smooth: gradients and blocks of 8 x 8 for the lossy coders.
std::unique_ptr<TIEBitmap> Picture(int32_t W, int32_t H, TIEPixelFormat Format, bool Alpha, bool Smooth = false) {
  auto b = std::make_unique<TIEBitmap>();
  b->Allocate(W, H, ie24RGB);
  for (int32_t y = 0; y < H; ++y) {
    auto* row = static_cast<uint8_t*>(b->ScanLine(y));
    for (int32_t x = 0; x < W; ++x) {
      const int32_t c = (x * 5 + y * 3) / 2;
      const bool white = Smooth ? ((x / 8) + (y / 8)) % 2 == 0 : ((x / 3) + (y / 2)) % 2 == 0;
      for (int32_t k = 0; k < 3; ++k) {
        const uint8_t smooth = uint8_t(k == 0 ? x * 255 / W : k == 1 ? y * 255 / H : (x + y) * 255 / (W + H));
        row[x * 3 + k] = Format == ie1g ? (white ? 255 : 0)
                                        : Smooth ? smooth : uint8_t(51 * ((c + k * (x + 2 * y) / 7) % 6));
      }
    }
  }
  if (Format != ie24RGB) b->ConvertToPixelFormat(Format);
  if (Alpha) {
    TIEBitmap* a = b->GetAlphaChannel();
    for (int32_t y = 0; y < H; ++y) {
      auto* row = static_cast<uint8_t*>(a->ScanLine(y));
      for (int32_t x = 0; x < W; ++x) row[x] = uint8_t((x + y) % 4 == 0 ? 0 : (x + y) % 4 == 1 ? 128 : 255);
    }
    a->SyncFull();
  }
  return b;
}

// Mean and largest difference per channel of the two pictures as 24-bit colours, in 1/100
// levels; -1 when their sizes differ.
std::pair<int64_t, int32_t> Difference(TIEBitmap& A, TIEBitmap& B) {
  // Where the picture is not opaque its colour need not survive (a GIF keeps one transparent
  // colour): only its opaque pixels are compared.
  TIEBitmap* alpha = A.HasAlphaChannel() ? A.GetAlphaChannel() : nullptr;
  if (A.Width() != B.Width() || A.Height() != B.Height() || A.Width() <= 0) return {-1, -1};
  TIEBitmap a, b;
  a.AssignImage(&A);
  b.AssignImage(&B);
  if (a.PixelFormat() != ie24RGB) a.ConvertToPixelFormat(ie24RGB);
  if (b.PixelFormat() != ie24RGB) b.ConvertToPixelFormat(ie24RGB);
  int64_t sum = 0;
  int32_t worst = 0;
  for (int32_t y = 0; y < a.Height(); ++y) {
    const auto* ra = static_cast<const uint8_t*>(a.ScanLine(y));
    const auto* rb = static_cast<const uint8_t*>(b.ScanLine(y));
    const auto* opaque = alpha ? static_cast<const uint8_t*>(alpha->ScanLine(y)) : nullptr;
    for (int32_t i = 0; i < a.Width() * 3; ++i) {
      if (opaque && opaque[i / 3] != 255) continue;
      const int32_t d = std::abs(int32_t(ra[i]) - int32_t(rb[i]));
      sum += d;
      worst = std::max(worst, d);
    }
  }
  return {sum * 100 / (int64_t(a.Width()) * a.Height() * 3), worst};
}

bool SameAlpha(TIEBitmap& Source, TIEBitmap& Loaded) {
  for (int32_t y = 0; y < Source.Height(); ++y)
    for (int32_t x = 0; x < Source.Width(); ++x) {
      const uint8_t want = Source.HasAlphaChannel() ? static_cast<const uint8_t*>(Source.GetAlphaChannel()->ScanLine(y))[x] : 255;
      const uint8_t got = Loaded.HasAlphaChannel() ? static_cast<const uint8_t*>(Loaded.GetAlphaChannel()->ScanLine(y))[x] : 255;
      if (want != got) return false;
    }
  return true;
}

// Saves a copy of Picture to Stream at its position; false when the writer refused it.
// An icon is written at the picture's size.
bool Save(platform::TStream& Stream, TIEBitmap& Picture, TIEFileType Type, bool Headers) {
  TVoradIrIO io(nullptr);
  io.IEBitmap()->Assign(&Picture);
  io.Params().ICOSizes = {};
  io.Params().ICOSizes[0] = {Picture.Width(), Picture.Height()};
  io.Params().ICOBitCount[0] = 32;
  io.StreamHeaders = Headers;
  io.SaveToStream(Stream, Type);
  return !io.Aborting;
}

struct TCaseName {
  std::string Text;
  TCaseName(TIEPixelFormat Format, bool Alpha, int32_t W, int32_t H, bool Headers) {
    static const char* const names[] = {"null", "ie1g", "ie8p", "ie8g", "ie16g", "ie24RGB", "ie32f", "ieCMYK", "ieRGB48", "ieCIELab", "ie32RGB"};
    Text = std::string(names[Format]) + (Alpha ? " with alpha" : "") + " " + std::to_string(W) + "x" + std::to_string(H) +
           (Headers ? ", stream headers" : "");
  }
};

}  // namespace

// Each writer's output for every pixel format, with and without alpha, with and without stream
// headers, loads back by content as the picture it was (lossy coders within their mean error,
// alpha kept where the format stores it). A writer may refuse a format (the abort flag), never
// raise. The last cases load under a budget of four bytes a pixel of their size, which every
// form a reader gives them fits (24-bit colour with alpha, a decoder's byte a pixel): a 1-bit
// picture of eight times the pixels of an 8-bit one is held to its bytes, not its pixels.
TEST(StreamProperties, WhatAWriterMakesLoadsBackEqual) {
  TFaults faults;
  struct TSize {
    int32_t W, H;
    int64_t Budget;  // 0: the default
    std::vector<TIEPixelFormat> Formats;
  };
  const std::vector<TIEPixelFormat> all = {ie1g, ie8p, ie8g, ie16g, ie24RGB, ie32f, ieCMYK, ieRGB48, ieCIELab, ie32RGB};
  const TSize sizes[] = {{37, 23, 0, all}, {64, 64, 64 * 64 * 4, {ie8g}}, {256, 128, 256 * 128 * 4, {ie1g}}};
  for (const TWriter& w : KWriters) {
    for (const TSize& size : sizes) {
      for (const TIEPixelFormat format : size.Formats) {
        for (const bool alpha : {false, true}) {
          for (const bool headers : {false, true}) {
            if (headers && !w.Headers) continue;
            if (alpha && size.Budget) continue;
            const std::string name = TCaseName(format, alpha, size.W, size.H, headers).Text;
            // A WBMP holds black and white only.
            if (w.Type == ioWBMP && format != ie1g) continue;
            std::unique_ptr<TIEBitmap> picture = Picture(size.W, size.H, format, alpha, w.MeanError >= 300);
            platform::TMemoryStream m;
            bool saved = false;
            try {
              saved = Save(m, *picture, w.Type, headers);
            } catch (const platform::Exception& e) {
              faults.Check(false, w.Type, "round trip", name, "the writer raised: " + e.Message());
              continue;
            }
            if (!saved) continue;
            struct TBudget {
              explicit TBudget(int64_t B) { IESetLoadBudget(B ? B : IEDefaultLoadBudget); }
              ~TBudget() { IESetLoadBudget(IEDefaultLoadBudget); }
            } budget(size.Budget);
            TVoradIrIO io(nullptr);
            io.StreamHeaders = headers;
            m.SetPosition(0);
            try {
              // Nothing in a WBMP tells it from other bytes: it is loaded by its id.
              if (w.Type == ioWBMP)
                io.LoadFromStreamFormat(m, ioWBMP);
              else
                io.LoadFromStream(m);
            } catch (const platform::Exception& e) {
              faults.Check(false, w.Type, "round trip", name, "the load raised: " + e.Message());
              continue;
            }
            TIEBitmap& got = *io.IEBitmap();
            const auto [mean, worst] = Difference(*picture, got);
            std::ostringstream msg;
            msg << "loads back " << (io.Aborting ? "aborted " : "") << got.Width() << "x" << got.Height() << " format "
                << int(got.PixelFormat()) << ", mean difference " << mean / 100.0 << ", largest " << worst;
            const bool equal = !io.Aborting && mean >= 0 && mean <= w.MeanError && (w.MeanError > 0 || worst == 0);
            faults.Check(equal, w.Type, "round trip", name, msg.str());
            if (equal && alpha && w.KeepsAlpha)
              faults.Check(SameAlpha(*picture, got), w.Type, "round trip", name + ", alpha", "the alpha channel differs");
          }
        }
      }
    }
  }
  faults.ReportUnused("round trip");
}

// A picture written after other data in a stream leaves that data as it was and loads back
// from where it was written, by content and by its id, in the library's default position mode.
TEST(StreamProperties, APictureWrittenAfterOtherDataLoadsFromThere) {
  TFaults faults;
  const std::vector<uint8_t> before(10, 0xA5);
  for (const TWriter& w : KWriters) {
    std::unique_ptr<TIEBitmap> picture = Picture(37, 23, w.Type == ioWBMP ? ie1g : ie24RGB, false, w.MeanError >= 300);
    for (const bool headers : {false, true}) {
      if (headers && !w.Headers) continue;
      platform::TMemoryStream m;
      m.WriteBuffer(before.data(), int64_t(before.size()));
      if (!Save(m, *picture, w.Type, headers)) continue;
      const bool kept = std::memcmp(m.Memory(), before.data(), before.size()) == 0;
      for (const bool byContent : {false, true}) {
        if (byContent && w.Type == ioWBMP) continue;
        m.SetPosition(10);
        TVoradIrIO io(nullptr);
        io.StreamHeaders = headers;
        try {
          LoadStream(io, m, byContent ? ioUnknown : w.Type);
        } catch (const platform::Exception&) {
          io.Aborting = true;
        }
        std::ostringstream msg;
        msg << (kept ? "" : "the bytes before were changed; ") << (byContent ? "by content" : "by format id")
            << " loads " << (io.Aborting ? "aborted " : "") << io.IEBitmap()->Width() << "x" << io.IEBitmap()->Height();
        const int64_t mean = Difference(*picture, *io.IEBitmap()).first;
        faults.Check(kept && !io.Aborting && mean >= 0 && mean <= w.MeanError, w.Type, "after other data",
                     std::string(headers ? "stream headers" : "plain") + (byContent ? ", by content" : ", by id"),
                     msg.str());
      }
    }
  }
  faults.ReportUnused("after other data");
}

// Two pictures written one after the other into one stream load one after the other by content
// from it, each loads leaving the stream at the end of its image: for every format whose data
// marks its end, and with stream headers for those that take them.
TEST(StreamProperties, TwoImagesInOneStreamLoadInTurn) {
  TFaults faults;
  std::unique_ptr<TIEBitmap> first = Picture(37, 23, ie24RGB, false);
  std::unique_ptr<TIEBitmap> second = Picture(19, 29, ie24RGB, false);
  for (const TWriter& w : KWriters) {
    for (const bool headers : {false, true}) {
      if (headers && !w.Headers) continue;
      // Without a header a TIFF or PCX file does not mark its end.
      if (!headers && (w.Type == ioTIFF || w.Type == ioPCX)) continue;
      const std::string name = headers ? "stream headers" : "plain";
      platform::TMemoryStream m;
      if (!Save(m, *first, w.Type, headers)) continue;
      const int64_t end = m.Position();
      ASSERT_TRUE(Save(m, *second, w.Type, headers)) << FormatName(w.Type);
      m.SetPosition(0);
      TVoradIrIO io(nullptr);
      io.StreamHeaders = headers;
      const TIEFileType by = w.Type == ioWBMP ? ioWBMP : ioUnknown;
      try {
        LoadStream(io, m, by);
        const int64_t after = m.Position();
        const bool one = !io.Aborting && io.IEBitmap()->Width() == 37 && io.IEBitmap()->Height() == 23;
        LoadStream(io, m, by);
        const bool two = !io.Aborting && io.IEBitmap()->Width() == 19 && io.IEBitmap()->Height() == 29;
        std::ostringstream msg;
        msg << "the first load left the stream at " << after << " (its end: " << end << "), the second loaded "
            << (io.Aborting ? "aborted " : "") << io.IEBitmap()->Width() << "x" << io.IEBitmap()->Height();
        faults.Check(one && two && after == end, w.Type, "second image", name, msg.str());
      } catch (const platform::Exception& e) {
        faults.Check(false, w.Type, "second image", name, "a load raised: " + e.Message());
      }
    }
  }
  faults.ReportUnused("second image");
}

// The per-format loaders called directly read a stream that cannot seek as memory too.
TEST(StreamProperties, PerFormatLoadersReadAStreamThatCannotSeek) {
  struct TCase {
    const char* File;
    std::function<void(TVoradIrIO&, platform::TStream&)> Load;
  };
  const TCase cases[] = {
      {"detect/sample.bmp", [](TVoradIrIO& io, platform::TStream& s) { io.LoadFromStreamBMP(s); }},
      {"detect/sample.png", [](TVoradIrIO& io, platform::TStream& s) { io.LoadFromStreamPNG(s); }},
      {"detect/sample.tif", [](TVoradIrIO& io, platform::TStream& s) { io.LoadFromStreamTIFF(s); }},
      {"detect/sample.gif", [](TVoradIrIO& io, platform::TStream& s) { io.LoadFromStreamGIF(s); }},
      {"detect/sample.jpg", [](TVoradIrIO& io, platform::TStream& s) { io.LoadFromStreamJPEG(s); }},
      {"detect/sample.pcx", [](TVoradIrIO& io, platform::TStream& s) { io.LoadFromStreamPCX(s); }},
      {"detect/sample.ppm", [](TVoradIrIO& io, platform::TStream& s) { io.LoadFromStreamPXM(s); }},
  };
  for (const TCase& c : cases) {
    const std::vector<uint8_t> bytes = ReadAll(testing_support::FixturePath("imaging/") + c.File);
    platform::TMemoryStream m;
    m.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    m.SetPosition(0);
    const TLoaded fromMemory = RunLoad([&](TVoradIrIO& io) { c.Load(io, m); });
    TPipeStream pipe(bytes);
    const TLoaded fromPipe = RunLoad([&](TVoradIrIO& io) { c.Load(io, pipe); });
    EXPECT_FALSE(fromMemory.Failed()) << c.File;
    EXPECT_EQ(fromPipe, fromMemory) << c.File;
    EXPECT_EQ(pipe.Delivered(), int64_t(bytes.size())) << c.File;
  }
}
