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
#include <cstdio>
#include <cstdlib>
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

#include "common/child_test.h"
#include "common/pipe_stream.h"
#include "common/sparse_fixture.h"
#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/codecs/tiff/tiff_probes.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/io/ie_format_detect.h"
#include "imaging/io/ie_format_registry.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "tests/common/read_calls.h"
#include "tests/imaging/ie_test_util.h"

using namespace imaging;
using imaging_test::HashRows;
using testing_support::TPipeStream;
using testing_support::Unpacked;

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
  // The layer and object files are read by a display control, not by the component alone: their
  // properties are io_stream_properties_views_test.cpp's.
  if (row->FileType == ioIEV || row->FileType == ioLYR || row->FileType == ioALL) return ioUnknown;
  return row->FileType;
}

struct TFixture {
  std::string Path, Name;  // Name: the path below the fixture folder, for messages and the known faults
  TIEFileType Type;        // by its name
};

// Every fixture of every format that has a reader: the committed fixtures whole and the shared
// ones, sorted by name.
const std::vector<TFixture>& AllFixtures() {
  static const std::vector<TFixture> all = [] {
    std::vector<TFixture> out;
    auto scan = [&](const std::string& Root, const std::string& Label) {
      std::error_code ec;
      if (!fs::is_directory(Root, ec)) return;
      for (const auto& e : fs::recursive_directory_iterator(Root)) {
        if (!e.is_regular_file()) continue;
        const TIEFileType t = TypeOf(e.path());
        if (t != ioUnknown) out.push_back({e.path().string(), Label + fs::relative(e.path(), Root).string(), t});
      }
    };
    scan(testing_support::FixturePath(""), "");
    scan(testing_support::SharedFixturePath(""), "shared/");
    std::sort(out.begin(), out.end(), [](const TFixture& a, const TFixture& b) { return a.Name < b.Name; });
    return out;
  }();
  return all;
}

// The fixtures of Type, the Shard-th of Shards parts of them.
std::vector<TFixture> FixturesOf(TIEFileType Type, int32_t Shard, int32_t Shards) {
  std::vector<TFixture> out;
  int32_t k = 0;
  for (const TFixture& f : AllFixtures())
    if (f.Type == Type && k++ % Shards == Shard) out.push_back(f);
  return out;
}

// Up to PerFormat files of each format, spread over its list (the FIFO test).
std::vector<TFixture> Fixtures(size_t PerFormat) {
  std::map<TIEFileType, std::vector<TFixture>> byType;
  for (const TFixture& f : AllFixtures()) byType[f.Type].push_back(f);
  std::vector<TFixture> out;
  for (auto& [type, all] : byType) {
    const size_t n = std::min(PerFormat, all.size());
    for (size_t k = 0; k < n; ++k) out.push_back(all[k * all.size() / n]);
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

}  // namespace

// --- the sweep over every fixture --------------------------------------------------------

namespace {

// A per-format stream loader of the component, as its public call for Id.
void LoadPerFormat(TVoradIrIO& io, platform::TStream& S, TIEFileType Id) {
  switch (Id) {
    case ioTIFF: io.LoadFromStreamTIFF(S); return;
    case ioGIF: io.LoadFromStreamGIF(S); return;
    case ioJPEG: io.LoadFromStreamJPEG(S); return;
    case ioPCX: io.LoadFromStreamPCX(S); return;
    case ioBMP: io.LoadFromStreamBMP(S); return;
    case ioICO: io.LoadFromStreamICO(S); return;
    case ioCUR: io.LoadFromStreamCUR(S); return;
    case ioPNG: io.LoadFromStreamPNG(S); return;
    case ioWMF:
    case ioEMF: io.ImportMetafileStream(S, -1, -1, true); return;
    case ioTGA: io.LoadFromStreamTGA(S); return;
    case ioDCX: io.LoadFromStreamDCX(S); return;
    case ioDICOM: io.LoadFromStreamDICOM(S); return;
    case ioWBMP: io.LoadFromStreamWBMP(S); return;
    case ioPXM: io.LoadFromStreamPXM(S); return;
    case ioJP2: io.LoadFromStreamJP2(S); return;
    case ioJ2K: io.LoadFromStreamJ2K(S); return;
    case ioRAW: io.LoadFromStreamRAW(S); return;
    case ioPSD: io.LoadFromStreamPSD(S); return;
    case ioHDP: io.LoadFromStreamHDP(S); return;
    default: io.LoadFromStreamCodec(S, Id); return;
  }
}

// A public load from a stream, and the format id of the load by name it must agree with.
struct TRoute {
  enum TKind { ByContent, ById, PerFormat };
  std::string Name;
  TIEFileType Id;
  TKind Kind;
  std::function<void(TVoradIrIO&, platform::TStream&)> Load;
};

enum class TFrom { Memory, File, Pipe };
const char* FromName(TFrom From) {
  return From == TFrom::Memory ? "memory" : From == TFrom::File ? "a caller's file stream" : "a stream that cannot seek";
}

// A picture of this many pixels or more (all its images) makes a file large: its loads cost
// the most, and what they check is checked the same on the small files of its format.
constexpr int64_t KLargePixels = 4000000;

// One fixture in the sweep: its bytes (unpacked), a file that holds them for the loads by name,
// and what every load by name gives.
struct TSweepFile {
  const TFixture& F;
  std::vector<uint8_t> Bytes;
  std::string ByName;        // the file loaded by name: the fixture, or its unpacked copy
  TIEFileType Detected;      // the format its content is taken for
  std::map<TIEFileType, TLoaded> Reference;  // by name, per format id
  std::map<TIEFileType, int32_t> Images;     // the images the file holds, per format id
  bool Large = false;                        // its pictures hold KLargePixels or more

  TSweepFile(const TFixture& Fixture, const testing_support::TempDir& Dir) : F(Fixture) {
    const std::vector<uint8_t> stored = ReadAll(F.Path);
    Bytes = Unpacked(stored);
    ByName = F.Path;
    if (Bytes != stored) {
      ByName = Dir.File("unpacked" + fs::path(F.Path).extension().string());
      WriteAll(ByName, Bytes);
    }
    {
      TIEMemStream m(Bytes.data(), int64_t(Bytes.size()));
      Detected = Bytes.empty() ? ioUnknown : FindStreamFormat(m);
      const TIEFileFormatInfo* row = IEFileFormatGetInfo(Detected);
      if (!row || !row->ReadFunction || Detected == ioIEV || Detected == ioLYR || Detected == ioALL) Detected = ioUnknown;
    }
    for (const TIEFileType id : Ids()) {
      Reference[id] = RunLoad([&](TVoradIrIO& io) {
        io.LoadFromFileFormat(ByName, id);
        Images[id] = io.Params().ImageCount;
      });
      const TLoaded& r = Reference[id];
      Large = Large || int64_t(r.Width) * r.Height * std::max(Images[id], 1) >= KLargePixels;
    }
  }

  // The format ids the file answers to: its name's and its content's.
  std::vector<TIEFileType> Ids() const {
    std::vector<TIEFileType> ids = {F.Type};
    if (Detected != ioUnknown && Detected != F.Type) ids.push_back(Detected);
    return ids;
  }

  std::vector<TRoute> Routes() const {
    std::vector<TRoute> routes;
    if (Detected != ioUnknown)
      routes.push_back({"LoadFromStream", Detected, TRoute::ByContent,
                        [](TVoradIrIO& io, platform::TStream& s) { io.LoadFromStream(s); }});
    for (const TIEFileType id : Ids()) {
      routes.push_back({"LoadFromStreamFormat(" + FormatName(id) + ")", id, TRoute::ById,
                        [id](TVoradIrIO& io, platform::TStream& s) { io.LoadFromStreamFormat(s, id); }});
      routes.push_back({"the " + FormatName(id) + " stream loader", id, TRoute::PerFormat,
                        [id](TVoradIrIO& io, platform::TStream& s) { LoadPerFormat(io, s, id); }});
    }
    return routes;
  }

  // Whether Route is taken from a stream of the kind From. LoadFromStreamFormat hands a stream
  // that can seek to the format's stream loader as it is, so that loader is taken from a pipe
  // only, where the two differ (each makes the forward view itself). A large file takes every
  // route from memory; from a caller's file stream its load by its name's id, and from a pipe
  // its load by content and its format's stream loader.
  bool Takes(const TRoute& Route, TFrom From) const {
    if (Route.Kind == TRoute::PerFormat && From != TFrom::Pipe) return false;
    if (!Large || From == TFrom::Memory) return true;
    if (From == TFrom::File) return Route.Kind == TRoute::ById && Route.Id == F.Type;
    return Route.Kind == TRoute::ByContent || (Route.Kind == TRoute::PerFormat && Route.Id == F.Type);
  }
};

// A camera RAW file does not mark its end (some kinds are known by their size alone): a load
// of one is not asked to stop there.
bool MarksItsEnd(TIEFileType Type) { return Type != ioRAW; }

// The offsets of a TIFF after another file in a stream count from its own start: the position
// mode says so while this lives.
class TRelativePositions {
public:
  explicit TRelativePositions(bool On) : FWas(IEBufferedReadRelativePositions) { IEBufferedReadRelativePositions = On; }
  ~TRelativePositions() { IEBufferedReadRelativePositions = FWas; }

private:
  bool FWas;
};

bool EndsWith(const std::vector<uint8_t>& Bytes, const char* Tail, size_t Length) {
  return Bytes.size() >= Length && std::memcmp(Bytes.data() + Bytes.size() - Length, Tail, Length) == 0;
}

// Whether a load that left the stream at After of the file's bytes stopped at its end. Between
// anymap images there may be whitespace, which belongs to neither: the raster ends the image.
// Bytes after a DICOM data set too few for an element's header belong to no element.
bool AtItsEnd(const std::vector<uint8_t>& Bytes, TIEFileType Type, int64_t After) {
  if (After == int64_t(Bytes.size())) return true;
  if (After < 0 || After > int64_t(Bytes.size())) return false;
  if (Type == ioDICOM) return int64_t(Bytes.size()) - After < 8;
  if (Type != ioPXM) return false;
  return std::all_of(Bytes.begin() + After, Bytes.end(), [](uint8_t c) { return std::isspace(c); });
}

// Whether the file's end can be found without reading past it, as a stream that cannot seek
// needs: a TGA without a footer is told from one with a footer only by the bytes after its
// pixels, and a DICOM data set may go on after its pixel data (docs/imaging.md): one that does
// is one whose load from a pipe stops before its end, where an element follows whose tag comes
// after the pixel data's (read either way round).
bool EndFoundWithoutReadingPast(const std::vector<uint8_t>& Bytes, TIEFileType Type) {
  if (Type == ioTGA) return EndsWith(Bytes, "TRUEVISION-XFILE.", 18);
  if (Type == ioDICOM) {
    TPipeStream pipe(Bytes);
    TVoradIrIO io(nullptr);
    try {
      io.LoadFromStreamFormat(pipe, ioDICOM);
    } catch (...) {
      return true;
    }
    const int64_t at = pipe.Delivered();
    if (at + 8 > int64_t(Bytes.size())) return true;
    const uint8_t* b = Bytes.data() + at;
    const uint32_t little = uint32_t(b[1]) << 24 | uint32_t(b[0]) << 16 | uint32_t(b[3]) << 8 | b[2];
    const uint32_t big = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    return little <= 0x7FE00010u && big <= 0x7FE00010u;
  }
  // A TIFF whose structure ends at an odd offset may be padded with a zero byte to a word
  // boundary: only that byte tells.
  if (Type == ioTIFF) {
    TPipeStream pipe(Bytes);
    TIEForwardReadStream view(pipe);
    return TIFFStructureEnd(view) != int64_t(Bytes.size()) - 1 || Bytes.back() != 0;
  }
  return true;
}

// Loads Data through Route from a stream of the kind From, Times times one after the other;
// gives each load's result and where each left the stream (-1 for a pipe).
std::vector<std::pair<TLoaded, int64_t>> LoadInTurn(const TRoute& Route, TFrom From, const std::vector<uint8_t>& Data,
                                                    const std::string& FileWithData, int32_t Times,
                                                    const std::function<void(TVoradIrIO&)>& Setup = {}) {
  std::unique_ptr<platform::TStream> s;
  TPipeStream* pipe = nullptr;
  if (From == TFrom::Memory) {
    auto m = std::make_unique<platform::TMemoryStream>();
    if (!Data.empty()) m->WriteBuffer(Data.data(), int64_t(Data.size()));
    m->SetPosition(0);
    s = std::move(m);
  } else if (From == TFrom::File) {
    s = std::make_unique<platform::TFileStream>(FileWithData, platform::fmOpenRead);
  } else {
    auto p = std::make_unique<TPipeStream>(Data);
    pipe = p.get();
    s = std::move(p);
  }
  std::vector<std::pair<TLoaded, int64_t>> out;
  for (int32_t k = 0; k < Times; ++k) {
    const TLoaded r = RunLoad([&](TVoradIrIO& io) { Route.Load(io, *s); }, Setup);
    out.push_back({r, pipe ? -1 : s->Position()});
  }
  return out;
}

struct TSweepCase {
  const char* Ext;  // names the format
  int32_t Shard, Shards;
};

std::ostream& operator<<(std::ostream& os, const TSweepCase& c) { return os << c.Ext << " " << c.Shard << "/" << c.Shards; }

class FixtureSweep : public ::testing::TestWithParam<TSweepCase> {
protected:
  TIEFileType Type() const {
    const TIEFileFormatInfo* row = IEFileFormatGetFromExt(GetParam().Ext);
    return row ? row->FileType : ioUnknown;
  }
  std::vector<TFixture> Files() const { return FixturesOf(Type(), GetParam().Shard, GetParam().Shards); }
};

}  // namespace

// Every route from every kind of stream gives what the load by name with the same format id
// gives; memory and a caller's file stream are left at the same place, the file's end where the
// load succeeded.
TEST_P(FixtureSweep, SameBytesLoadTheSameByEveryRouteAndStream) {
  const std::vector<TFixture> files = Files();
  ASSERT_FALSE(files.empty()) << GetParam();
  testing_support::TempDir dir;
  TFaults faults;
  for (const TFixture& f : files) {
    const TSweepFile file(f, dir);
    const int64_t size = int64_t(file.Bytes.size());
    for (const TRoute& route : file.Routes()) {
      const TLoaded& reference = file.Reference.at(route.Id);
      int64_t memoryAfter = -2;
      for (const TFrom from : {TFrom::Memory, TFrom::File, TFrom::Pipe}) {
        if (!file.Takes(route, from)) continue;
        const auto [r, after] = LoadInTurn(route, from, file.Bytes, file.ByName, 1)[0];
        const std::string how = route.Name + " from " + FromName(from);
        std::ostringstream m;
        m << how << " gives " << r << ", by name " << reference;
        faults.Check(r.SameOutcome(reference), f.Type, "same result", f.Name + ", " + how, m.str());
        if (r.Failed() || from == TFrom::Pipe || !MarksItsEnd(route.Id) || !MarksItsEnd(f.Type)) continue;
        std::ostringstream p;
        p << how << " left the stream at " << after << " of " << size;
        if (from == TFrom::Memory) memoryAfter = after;
        if (from == TFrom::File && memoryAfter != -2) p << ", memory at " << memoryAfter;
        faults.Check(AtItsEnd(file.Bytes, route.Id, after) && (from == TFrom::Memory || memoryAfter == -2 || after == memoryAfter), f.Type,
                     "position", f.Name + ", " + how, p.str());
      }
    }
  }
  faults.ReportUnused("same result");
  faults.ReportUnused("position");
}

// The file written twice into one stream loads twice in turn by every route from every kind of
// stream, a pipe's included: the first load leaves the stream at its file's end. A file of
// several images does so also when it is loaded for its last image.
TEST_P(FixtureSweep, ASecondImageAfterTheFirstLoads) {
  const std::vector<TFixture> files = Files();
  ASSERT_FALSE(files.empty()) << GetParam();
  testing_support::TempDir dir;
  TFaults faults;
  for (const TFixture& f : files) {
    const TSweepFile file(f, dir);
    const int64_t size = int64_t(file.Bytes.size());
    const std::vector<uint8_t> twice = Concat(file.Bytes, file.Bytes);
    const std::string twiceFile = dir.File("twice");
    WriteAll(twiceFile, twice);
    // Per format id: whether the file's end is found without reading past it, and whether its
    // bytes end in a tail that belongs to no image (told by the first route from memory).
    std::map<TIEFileType, bool> endFound, tail;
    for (const TRoute& route : file.Routes()) {
      const TLoaded& reference = file.Reference.at(route.Id);
      if (reference.Failed() || !MarksItsEnd(route.Id) || !MarksItsEnd(f.Type) || tail[route.Id]) continue;
      if (!endFound.count(route.Id)) endFound[route.Id] = EndFoundWithoutReadingPast(file.Bytes, route.Id);
      const int32_t images = file.Images.at(route.Id);
      for (const int32_t index : {0, images - 1}) {
        if (index < 0) continue;
        if (index > 0 && route.Name == "LoadFromStream") continue;
        auto setup = [index](TVoradIrIO& io) { io.Params().ImageIndex = index; };
        for (const TFrom from : {TFrom::Memory, TFrom::File, TFrom::Pipe}) {
          if (!file.Takes(route, from) || (index > 0 && from == TFrom::File)) continue;
          if (from == TFrom::Pipe && !endFound[route.Id]) continue;
          const TRelativePositions relative(route.Id == ioTIFF);
          const auto got = LoadInTurn(route, from, twice, twiceFile, 2, setup);
          // A file whose own bytes end in a tail that belongs to no image (AtItsEnd: bytes too
          // few for a DICOM element) puts that tail before the second copy, where no load
          // starts: it has no second image to check (anymap loads skip their whitespace tail).
          if (from == TFrom::Memory && !got[0].first.Failed() && got[0].second < size && route.Id != ioPXM &&
              AtItsEnd(file.Bytes, route.Id, got[0].second)) {
            tail[route.Id] = true;
            break;
          }
          const std::string how = route.Name + " from " + FromName(from) + (index > 0 ? ", image " + std::to_string(index) : "");
          std::ostringstream m;
          m << how << ": the first gives " << got[0].first << ", left the stream at " << got[0].second << " of " << size
            << ", the second gives " << got[1].first;
          const bool first = index > 0 ? !got[0].first.Failed() : got[0].first == reference;
          const bool second = index > 0 ? !got[1].first.Failed() : got[1].first == reference;
          faults.Check(first && second && (from == TFrom::Pipe || AtItsEnd(file.Bytes, route.Id, got[0].second)), f.Type, "second image",
                       f.Name + ", " + how, m.str());
        }
        if (images <= 1) break;  // its one image is image 0
      }
    }
  }
  faults.ReportUnused("second image");
}

namespace {

// Where a file of Size bytes is cut: at every power of two up to 64 KB (from its first byte
// through its headers, directories and tables), halfway, and one byte short.
std::vector<int64_t> CutPoints(int64_t Size) {
  std::set<int64_t> at = {Size / 2, Size - 1};
  for (int64_t p = 1; p < Size && p <= 65536; p *= 2) at.insert(p);
  std::vector<int64_t> out;
  for (const int64_t a : at)
    if (a > 0 && a < Size) out.push_back(a);
  return out;
}

}  // namespace

// Each file that loads whole, cut at the points above, loads from memory by its format id with
// the abort flag or an exception, or as the whole picture; cut to half (and to nothing) by
// another program at the first progress event of a load by name and of a load from the caller's
// file stream, likewise.
TEST_P(FixtureSweep, ACutFileIsFlagged) {
  const std::vector<TFixture> files = Files();
  ASSERT_FALSE(files.empty()) << GetParam();
  testing_support::TempDir dir;
  TFaults faults;
  for (const TFixture& f : files) {
    const TSweepFile file(f, dir);
    const std::vector<uint8_t>& bytes = file.Bytes;
    const TLoaded& whole = file.Reference.at(f.Type);
    if (whole.Failed() || bytes.size() < 8) continue;
    const int64_t size = int64_t(bytes.size());
    for (const int64_t left : CutPoints(size)) {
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

// The formats, the larger sets in parts (each part its own test, so that they run side by side).
INSTANTIATE_TEST_SUITE_P(
    EveryFormat, FixtureSweep,
    ::testing::Values(TSweepCase{".bmp", 0, 1}, TSweepCase{".png", 0, 2}, TSweepCase{".png", 1, 2},
                      TSweepCase{".gif", 0, 1}, TSweepCase{".jpg", 0, 1}, TSweepCase{".tif", 0, 2},
                      TSweepCase{".tif", 1, 2}, TSweepCase{".pcx", 0, 1}, TSweepCase{".tga", 0, 1},
                      TSweepCase{".ppm", 0, 4}, TSweepCase{".ppm", 1, 4}, TSweepCase{".ppm", 2, 4},
                      TSweepCase{".ppm", 3, 4}, TSweepCase{".ico", 0, 1}, TSweepCase{".jp2", 0, 1},
                      TSweepCase{".j2k", 0, 1}, TSweepCase{".psd", 0, 1}, TSweepCase{".wdp", 0, 2},
                      TSweepCase{".wdp", 1, 2}, TSweepCase{".dcx", 0, 1}, TSweepCase{".dcm", 0, 2},
                      TSweepCase{".dcm", 1, 2}, TSweepCase{".raw", 0, 2}, TSweepCase{".raw", 1, 2},
                      TSweepCase{".wmf", 0, 1}, TSweepCase{".emf", 0, 1},
                      TSweepCase{".wbmp", 0, 1}),
    [](const ::testing::TestParamInfo<TSweepCase>& Info) {
      return std::string(Info.param.Ext + 1) + "_" + std::to_string(Info.param.Shard);
    });

// Every format of the registry that reads has fixtures, and the sweep names each.
TEST(StreamProperties, TheSweepCoversEveryFormatOfTheFixtures) {
  std::set<TIEFileType> swept;
  for (const char* ext : {".bmp", ".png", ".gif", ".jpg", ".tif", ".pcx", ".tga", ".ppm", ".ico", ".jp2", ".j2k", ".psd",
                          ".wdp", ".dcx", ".dcm", ".raw", ".wmf", ".emf", ".wbmp"})
    swept.insert(IEFileFormatGetFromExt(ext)->FileType);
  for (const TFixture& f : AllFixtures()) EXPECT_TRUE(swept.count(f.Type)) << f.Name << " is of a format the sweep leaves out";
}

namespace {

// How far the process's peak resident memory rose over what it held when this was made, in
// KiB (0 where the peak cannot be reset).
class TPeakGrowth {
public:
  TPeakGrowth() : FOn(testing_support::ResetPeakMemory()), FBefore(testing_support::ProcessStatusKB("VmRSS")) {}
  int64_t KiB() const { return FOn ? std::max<int64_t>(testing_support::ProcessStatusKB("VmHWM") - FBefore, 0) : 0; }

private:
  bool FOn;
  int64_t FBefore;
};

struct TCosted {
  TLoaded Result;
  int32_t Refusals = 0;  // times the memory budget was asked for more than it allows
  int64_t GrowthKiB = 0;
};

TCosted LoadCosted(const std::function<void(TVoradIrIO&)>& Load) {
  TIELoadBudgetScope outer;
  TPeakGrowth growth;
  TCosted c;
  c.Result = RunLoad(Load);
  c.GrowthKiB = growth.KiB();
  c.Refusals = outer.Refusals();
  return c;
}

}  // namespace

// A stream of the system that cannot seek: a FIFO opened as a file stream delivers every byte
// and answers -1 for its position and size. One file of each format goes through one, written
// twice: the two load in turn as the load by name does.
TEST(StreamProperties, AFifoLoadsAsMemoryDoes) {
  const std::vector<TFixture> files = Fixtures(1);
  testing_support::TempDir dir;
  TFaults faults;
  for (const TFixture& f : files) {
    const TSweepFile file(f, dir);
    const std::vector<uint8_t> bytes = Concat(file.Bytes, file.Bytes);
    const TLoaded& byName = file.Reference.at(f.Type);
    for (const bool byContent : {false, true}) {
      if (byContent && file.Detected == ioUnknown) continue;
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
      TLoaded r[2];
      int64_t calls = 0;
      {
        platform::TFileStream s(fifo, platform::fmOpenRead);
        const int64_t before = testing_support::ThreadReadCalls();
        for (TLoaded& one : r) one = RunLoad([&](TVoradIrIO& io) { LoadStream(io, s, byContent ? ioUnknown : f.Type); });
        calls = before < 0 ? 0 : testing_support::ThreadReadCalls() - before;
        // What the loads left unread goes, so that the writer ends.
        uint8_t sink[4096];
        while (s.Read(sink, sizeof sink) > 0) {
        }
      }
      writer.join();
      ::unlink(fifo.c_str());
      std::ostringstream m;
      m << (byContent ? "by content" : "by format id") << " from a FIFO gives " << r[0] << ", then " << r[1] << ", by name "
        << byName;
      // The second copy loads where the first's end is found without reading past it.
      const bool noSecond = byName.Failed() || !EndFoundWithoutReadingPast(file.Bytes, byContent ? file.Detected : f.Type);
      faults.Check(r[0].SameOutcome(byName) && (noSecond || r[1].SameOutcome(byName)), f.Type,
                   "same result (FIFO)", f.Name, m.str());
      // The FIFO is read in blocks, never a byte at a time: beyond the read calls the same two
      // loads make from memory (a reader may read other files), a call per 4 KB of what they
      // can have taken at most, and a few for their ends.
      int64_t own = 0;
      {
        TIEMemStream s(bytes.data(), int64_t(bytes.size()));
        const int64_t before = testing_support::ThreadReadCalls();
        for (int32_t k = 0; k < 2; ++k) RunLoad([&](TVoradIrIO& io) { LoadStream(io, s, byContent ? ioUnknown : f.Type); });
        own = before < 0 ? 0 : testing_support::ThreadReadCalls() - before;
      }
      EXPECT_LE(calls - own, int64_t(bytes.size()) / 4096 + 8)
          << f.Name << (byContent ? " by content" : " by format id") << ": " << calls << " read calls from a FIFO, "
          << own << " from memory, for " << bytes.size() << " bytes";
    }
  }
  faults.ReportUnused("same result (FIFO)");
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
  EXPECT_TRUE(b->Allocate(W, H, ie24RGB));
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
  if (Format != ie24RGB) {
    EXPECT_TRUE(b->ConvertToPixelFormat(Format));
  }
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
  EXPECT_TRUE(a.AssignImage(&A));
  EXPECT_TRUE(b.AssignImage(&B));
  if (a.PixelFormat() != ie24RGB) {
    EXPECT_TRUE(a.ConvertToPixelFormat(ie24RGB));
  }
  if (b.PixelFormat() != ie24RGB) {
    EXPECT_TRUE(b.ConvertToPixelFormat(ie24RGB));
  }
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
  EXPECT_TRUE(io.IEBitmap()->Assign(&Picture));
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
// marks its end, and with stream headers for those that take them. From a stream that cannot
// seek (a pipe) they load in turn as well: the first load takes no more of the pipe than its
// picture.
TEST(StreamProperties, TwoImagesInOneStreamLoadInTurn) {
  TFaults faults;
  std::unique_ptr<TIEBitmap> first = Picture(30, 20, ie24RGB, false);
  std::unique_ptr<TIEBitmap> second = Picture(17, 11, ie24RGB, false);
  for (const TWriter& w : KWriters) {
    for (const bool headers : {false, true}) {
      if (headers && !w.Headers) continue;
      // Without a header a TIFF or PCX file does not mark its end.
      if (!headers && (w.Type == ioTIFF || w.Type == ioPCX)) continue;
      platform::TMemoryStream m;
      if (!Save(m, *first, w.Type, headers)) continue;
      const int64_t end = m.Position();
      ASSERT_TRUE(Save(m, *second, w.Type, headers)) << FormatName(w.Type);
      const std::vector<uint8_t> bytes(m.Memory(), m.Memory() + m.Size());
      // A TIFF's offsets count from the stream's start in the default position mode, and from a
      // pipe, which does not tell how much came before, from where the load began
      // (docs/imaging.md): the pipe gets a second TIFF written on its own.
      std::vector<uint8_t> piped = bytes;
      if (w.Type == ioTIFF) {
        platform::TMemoryStream alone;
        ASSERT_TRUE(Save(alone, *second, w.Type, headers));
        piped.resize(size_t(end));
        piped.insert(piped.end(), alone.Memory(), alone.Memory() + alone.Size());
      }
      for (const bool pipe : {false, true}) {
        const std::string name = std::string(headers ? "stream headers" : "plain") + (pipe ? ", pipe" : "");
        m.SetPosition(0);
        TPipeStream p(piped);
        platform::TStream& s = pipe ? static_cast<platform::TStream&>(p) : m;
        TVoradIrIO io(nullptr);
        io.StreamHeaders = headers;
        const TIEFileType by = w.Type == ioWBMP ? ioWBMP : ioUnknown;
        try {
          LoadStream(io, s, by);
          const int64_t after = pipe ? p.Delivered() : m.Position();
          const bool one = !io.Aborting && io.IEBitmap()->Width() == 30 && io.IEBitmap()->Height() == 20;
          LoadStream(io, s, by);
          const bool two = !io.Aborting && io.IEBitmap()->Width() == 17 && io.IEBitmap()->Height() == 11;
          std::ostringstream msg;
          msg << "the first load " << (one ? "loaded" : "failed") << " and left the stream at " << after
              << " (its end: " << end << "), the second loaded " << (io.Aborting ? "aborted " : "")
              << io.IEBitmap()->Width() << "x" << io.IEBitmap()->Height();
          faults.Check(one && two && after == end, w.Type, "second image", name, msg.str());
        } catch (const platform::Exception& e) {
          faults.Check(false, w.Type, "second image", name, "a load raised: " + e.Message());
        }
      }
    }
  }
  faults.ReportUnused("second image");
}

// Files the load from a pipe once took otherwise than the load from memory; each is loaded by
// content and for its parameters alone.
TEST(StreamProperties, FilesLoadFromAPipeAsFromMemory) {
  // A 1 x 1 PCX of 8 bits whose coded row is followed by a pad byte, then the byte 12 and its
  // palette, which gives index 5 the colour 10, 20, 30: without the byte 12 right after the rows
  // the palette is the data's last 768 bytes.
  std::vector<uint8_t> paddedPCX(128, 0);
  paddedPCX[0] = 10, paddedPCX[1] = 5, paddedPCX[2] = 1, paddedPCX[3] = 8;  // coded, 8 bits
  paddedPCX[65] = 1, paddedPCX[66] = 1;                                     // one plane of 1 byte a line
  paddedPCX.insert(paddedPCX.end(), {0x05, 0x00, 12});
  paddedPCX.resize(paddedPCX.size() + 768, 0);
  paddedPCX[131 + 15] = 10, paddedPCX[131 + 16] = 20, paddedPCX[131 + 17] = 30;
  const std::vector<std::vector<uint8_t>> files = {
      paddedPCX,
      // A GIF of an unknown version, 26368 x 1799, without a colour table, whose data stops
      // inside its first block.
      {0x47, 0x49, 0x46, 0x1f, 0xdd, 0xdd, 0x00, 0x67, 0x07, 0x07, 0x07, 0x00, 0x00, 0x00, 0x23, 0x22, 0x26, 0xa9, 0x81,
       0xdd, 0x07},
  };
  for (const std::vector<uint8_t>& bytes : files) {
    for (const bool paramsOnly : {false, true}) {
      auto load = [paramsOnly](platform::TStream& S) {
        return RunLoad([&](TVoradIrIO& io) { paramsOnly ? io.ParamsFromStream(S) : io.LoadFromStream(S); });
      };
      TIEMemStream memory(bytes.data(), int64_t(bytes.size()));
      TPipeStream pipe(bytes);
      const TLoaded fromMemory = load(memory), fromPipe = load(pipe);
      EXPECT_TRUE(fromPipe.SameOutcome(fromMemory)) << (paramsOnly ? "parameters: " : "") << "from memory " << fromMemory
                                                    << ", from a pipe " << fromPipe;
    }
  }
  TIEMemStream memory(paddedPCX.data(), int64_t(paddedPCX.size()));
  TVoradIrIO io(nullptr);
  io.LoadFromStream(memory);
  ASSERT_FALSE(io.Aborting);
  const uint8_t* px = static_cast<const uint8_t*>(io.IEBitmap()->ScanLine(0));
  EXPECT_EQ((std::vector<int>{px[0], px[1], px[2]}), (std::vector<int>{30, 20, 10}));  // blue, green, red
}

// Small files one after another in a pipe load in turn, by content and by format id: neither
// detection nor a reader takes a byte of the next file (a TGA without a footer comes last: the
// bytes after its pixels are read to look for one).
TEST(StreamProperties, SmallFilesOneAfterAnotherInAPipeLoadInTurn) {
  auto text = [](const std::string& T) { return std::vector<uint8_t>(T.begin(), T.end()); };
  std::vector<uint8_t> pbm = text("P4\n1 1\n");
  pbm.push_back(0x80);
  const std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 10, 20, 30};
  struct TPart {
    std::vector<uint8_t> Bytes;
    TIEFileType Type;
    bool ByContent;  // detection knows it
    int32_t Width, Height;
  };
  const std::vector<TPart> parts = {
      {pbm, ioPXM, true, 1, 1},
      {{0, 0, 1, 1, 0x80}, ioWBMP, false, 1, 1},
      {text("P2\n2 1\n255\n7 200\n"), ioPXM, true, 2, 1},
      {pbm, ioPXM, true, 1, 1},
      {ReadAll(testing_support::FixturePath("imaging/png/gray-gradient.png")), ioPNG, true, -1, -1},
      {ReadAll(testing_support::FixturePath("imaging/gif/bw.gif")), ioGIF, true, -1, -1},
      {ReadAll(testing_support::FixturePath("imaging/bmp/im_bw.bmp")), ioBMP, true, -1, -1},
      {tga, ioTGA, true, 1, 1},
  };
  std::vector<uint8_t> all;
  for (const TPart& p : parts) all = Concat(all, p.Bytes);
  for (const bool byContent : {true, false}) {
    TPipeStream pipe(all);
    int64_t end = 0;
    for (const TPart& p : parts) {
      end += int64_t(p.Bytes.size());
      TVoradIrIO io(nullptr);
      LoadStream(io, pipe, byContent && p.ByContent ? ioUnknown : p.Type);
      const std::string what = FormatName(p.Type) + " ending at " + std::to_string(end) + (byContent ? ", by content" : ", by id");
      EXPECT_FALSE(io.Aborting) << what;
      if (p.Width > 0) {
        EXPECT_EQ(io.IEBitmap()->Width(), p.Width) << what;
        EXPECT_EQ(io.IEBitmap()->Height(), p.Height) << what;
      }
      EXPECT_LE(pipe.Delivered(), end) << what << ": the load took bytes of the next file";
    }
  }
}

// A DICOM file whose preamble holds a TIFF header, its directory offset past the file, is known
// by its "DICM" before a directory walk reads to that offset: from a pipe, by content, the first
// of two such files leaves the second unread. (The fixture's trailing padding element, which a
// pipe load leaves unread, is dropped.)
TEST(StreamProperties, ADICOMWithATIFFHeaderInItsPreambleLeavesTheNextFileInAPipe) {
  std::vector<uint8_t> dcm = ReadAll(testing_support::FixturePath("imaging/dicom/shared/CT_small.dcm"));
  ASSERT_EQ(dcm.size(), 39206u);
  ASSERT_EQ(std::memcmp(dcm.data(), "II*", 3), 0);
  dcm.resize(dcm.size() - 138);
  TVoradIrIO whole(nullptr);
  whole.LoadFromBuffer(dcm.data(), int64_t(dcm.size()), ioDICOM);
  ASSERT_FALSE(whole.Aborting);
  const TLoaded reference = Snapshot(whole);
  TPipeStream pipe(Concat(dcm, dcm));
  for (int32_t k = 0; k < 2; ++k) {
    const TLoaded r = RunLoad([&](TVoradIrIO& io) { io.LoadFromStream(pipe); });
    EXPECT_EQ(r, reference) << "load " << k;
    EXPECT_EQ(pipe.Delivered(), int64_t(dcm.size()) * (k + 1)) << "load " << k;
  }
}

// A TGA without a footer followed by one with a footer: the first ends with its pixels (the
// footer at the stream's end is the second's, its extension area not the first's), and the
// second loads from there.
TEST(StreamProperties, ATGAWithoutAFooterLeavesTheNextOnesFooterAlone) {
  const std::vector<uint8_t> first = ReadAll(testing_support::FixturePath("imaging/tga/im_none.tga"));
  const std::vector<uint8_t> second = ReadAll(testing_support::FixturePath("app/plane_64x64_vendril.tga"));
  const std::vector<uint8_t> both = Concat(first, second);
  platform::TMemoryStream m;
  m.WriteBuffer(both.data(), int64_t(both.size()));
  m.SetPosition(0);
  TVoradIrIO io(nullptr);
  io.LoadFromStreamTGA(m);
  EXPECT_FALSE(io.Aborting);
  EXPECT_EQ(io.Params().TGAAuthor, "");
  EXPECT_EQ(m.Position(), int64_t(first.size()));
  const int32_t width = io.IEBitmap()->Width();
  io.LoadFromStreamTGA(m);
  EXPECT_FALSE(io.Aborting);
  EXPECT_EQ(io.IEBitmap()->Width(), 64);
  EXPECT_EQ(io.IEBitmap()->Height(), 64);
  EXPECT_NE(width, 0);
  EXPECT_EQ(m.Position(), int64_t(both.size()));
}

// A camera RAW file cut inside its directory or maker note is flagged, at every byte of the
// first ones where its directories lie: identification took zeros for the bytes past the cut.
TEST(StreamProperties, ACameraRAWFileCutInItsDirectoriesIsFlagged) {
  const std::vector<uint8_t> bytes = Unpacked(ReadAll(testing_support::FixturePath("imaging/raw/nef_d70.bin")));
  ASSERT_GT(bytes.size(), 1000u);
  TVoradIrIO whole(nullptr);
  whole.LoadFromBuffer(bytes.data(), int64_t(bytes.size()), ioRAW);
  ASSERT_FALSE(whole.Aborting);
  const TLoaded reference = Snapshot(whole);
  for (int64_t left = 8; left < 400; ++left) {
    const TLoaded r = RunLoad([&](TVoradIrIO& io) { io.LoadFromBuffer(bytes.data(), left, ioRAW); });
    EXPECT_TRUE(r.Failed() || r == reference) << "cut to " << left << " gives " << r;
  }
}

// --- forged counts and lengths, the raw record ------------------------------------------


// Files of every format whose counts and lengths declare far more than they hold (a picture of
// hundreds of megabytes, tag arrays of millions of values, sections, boxes, elements and chunks
// longer than the file; tests/fixtures/imaging/forged) load from a pipe as from memory, by
// content and by their format's id, and cost the same: the memory budget is asked for nothing
// more (a reader that takes a bound for the pipe's size allocates what memory refuses at the
// header), and the peak memory rises no more than from memory, give or take the pipe's view.
// Under a budget of 64 MB a picture such a reader asks for is refused (and counted), under the
// default one it is allocated (and its rows touched).
TEST(StreamProperties, ForgedCountsCostFromAPipeWhatTheyCostFromMemory) {
  std::vector<TFixture> forged;
  for (const TFixture& f : AllFixtures())
    if (f.Name.rfind("imaging/forged/", 0) == 0) forged.push_back(f);
  ASSERT_GE(forged.size(), 20u);
  std::set<TIEFileType> formats;
  for (const TFixture& f : forged) {
    formats.insert(f.Type);
    const std::vector<uint8_t> bytes = ReadAll(f.Path);
    for (const int64_t limit : {int64_t(64) << 20, IEDefaultLoadBudget}) {
      for (const TIEFileType by : {ioUnknown, f.Type}) {
        struct TBudget {
          explicit TBudget(int64_t Bytes) { IESetLoadBudget(Bytes); }
          ~TBudget() { IESetLoadBudget(IEDefaultLoadBudget); }
        } budget(limit);
        const std::string how = f.Name + (by == ioUnknown ? ", by content" : ", by id") + ", budget " + std::to_string(limit);
        const TCosted memory = LoadCosted([&](TVoradIrIO& io) {
          TIEMemStream s(bytes.data(), int64_t(bytes.size()));
          LoadStream(io, s, by);
        });
        const TCosted pipe = LoadCosted([&](TVoradIrIO& io) {
          TPipeStream s(bytes);
          LoadStream(io, s, by);
        });
        EXPECT_TRUE(pipe.Result.SameOutcome(memory.Result)) << how << ": from memory " << memory.Result << ", from a pipe "
                                                            << pipe.Result;
        EXPECT_EQ(pipe.Refusals, memory.Refusals) << how << ": the budget refused a picture from one and not the other";
        EXPECT_LE(pipe.GrowthKiB, memory.GrowthKiB + 24 * 1024) << how << ": the peak memory rose by " << pipe.GrowthKiB
                                                                << " KiB from a pipe, " << memory.GrowthKiB << " from memory";
      }
    }
  }
  // Every format the sweep takes has its forged file, the camera RAW files aside (they are
  // read whole, from a pipe too).
  for (const char* ext : {".bmp", ".png", ".gif", ".jpg", ".tif", ".pcx", ".tga", ".ppm", ".ico", ".jp2", ".j2k", ".psd",
                          ".wdp", ".dcx", ".dcm", ".wmf", ".emf", ".wbmp"})
    EXPECT_TRUE(formats.count(IEFileFormatGetFromExt(ext)->FileType)) << ext << " has no forged file";
}

// The raw bitmap record (what SaveRawToStream writes) of pictures of every pixel format, with
// and without alpha, loads the same from memory, a file stream and a pipe, twice in turn from
// one stream: each load leaves the stream after its record.
TEST(StreamProperties, TheRawRecordLoadsFromEveryKindOfStream) {
  testing_support::TempDir dir;
  for (const TIEPixelFormat format : {ie1g, ie8p, ie8g, ie16g, ie24RGB, ie32f, ieCMYK, ieRGB48, ieCIELab, ie32RGB}) {
    for (const bool alpha : {false, true}) {
      std::unique_ptr<TIEBitmap> picture = Picture(37, 23, format, alpha);
      platform::TMemoryStream m;
      picture->SaveRawToStream(nullptr, &m);
      picture->SaveRawToStream(nullptr, &m);
      const std::vector<uint8_t> twice(m.Memory(), m.Memory() + m.Size());
      const std::string name = dir.File("twice.raw");
      WriteAll(name, twice);
      const std::string what = TCaseName(format, alpha, 37, 23, false).Text;
      for (const TFrom from : {TFrom::Memory, TFrom::File, TFrom::Pipe}) {
        std::unique_ptr<platform::TStream> s;
        TPipeStream* pipe = nullptr;
        if (from == TFrom::Memory) {
          s = std::make_unique<TIEMemStream>(twice.data(), int64_t(twice.size()));
        } else if (from == TFrom::File) {
          s = std::make_unique<platform::TFileStream>(name, platform::fmOpenRead);
        } else {
          auto p = std::make_unique<TPipeStream>(twice);
          pipe = p.get();
          s = std::move(p);
        }
        for (int32_t k = 1; k <= 2; ++k) {
          TIEBitmap got;
          const bool loaded = got.LoadRawFromStream(nullptr, s.get());
          const int64_t at = pipe ? pipe->Delivered() : s->Position();
          EXPECT_TRUE(loaded && at == int64_t(twice.size()) / 2 * k && got.PixelFormat() == format &&
                      HashRows(got) == HashRows(*picture) && got.HasAlphaChannel() == alpha &&
                      (!alpha || HashRows(*got.GetAlphaChannel()) == HashRows(*picture->GetAlphaChannel())))
              << what << " from " << FromName(from) << ", record " << k << (loaded ? " loaded" : " refused")
              << ", the stream left at " << at << " of " << twice.size();
        }
      }
    }
  }
}
