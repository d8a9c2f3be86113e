// The format registry's read entries (and so the codecs' public stream readers behind them)
// called directly, without the image-file component's load frame: a file handed over in a
// stream that cannot seek (a pipe) reads as the same bytes do from memory (abort flag, size,
// pixel format, pixels, alpha), and the reader leaves the pipe where the load frame leaves it,
// so that a second file after the first is still there for the next read.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/pipe_stream.h"
#include "common/sparse_fixture.h"
#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/io/ie_format_registry.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"
#include "tests/imaging/ie_test_util.h"

using namespace imaging;
using imaging_test::HashRows;
using testing_support::TPipeStream;
using testing_support::Unpacked;

namespace {

namespace fs = std::filesystem;

struct TRead {
  bool Raised = false;
  bool Aborting = false;
  int32_t Width = 0, Height = 0;
  TIEPixelFormat Format = ieNull;
  uint64_t Pixels = 0;
  bool Alpha = false;
  uint64_t AlphaPixels = 0;

  bool Failed() const { return Raised || Aborting; }
  // Failed reads agree when both failed: what a failed read leaves is not compared.
  bool SameOutcome(const TRead& o) const {
    if (Failed() || o.Failed()) return Failed() == o.Failed();
    return Width == o.Width && Height == o.Height && Format == o.Format && Pixels == o.Pixels && Alpha == o.Alpha &&
           AlphaPixels == o.AlphaPixels;
  }
};

std::ostream& operator<<(std::ostream& os, const TRead& r) {
  if (r.Raised) return os << "raised";
  return os << (r.Aborting ? "aborted " : "read ") << r.Width << "x" << r.Height << " format " << int(r.Format)
            << " pixels " << std::hex << r.Pixels << (r.Alpha ? " alpha " : "") << (r.Alpha ? r.AlphaPixels : 0) << std::dec;
}

TRead Snapshot(TIEBitmap& b, bool Aborting) {
  TRead r;
  r.Aborting = Aborting;
  r.Width = b.Width();
  r.Height = b.Height();
  r.Format = b.PixelFormat();
  r.Pixels = HashRows(b);
  r.Alpha = b.HasAlphaChannel();
  if (r.Alpha) r.AlphaPixels = HashRows(*b.GetAlphaChannel());
  return r;
}

// The row's read entry on Stream, as a caller of the registry calls it.
TRead ReadEntry(const TIEFileFormatInfo& Row, platform::TStream& Stream) {
  TIEBitmap bitmap;
  TIOParamsVals params(nullptr);
  std::atomic<bool> aborting{false};
  TIEProgressRec rec;
  rec.Aborting = &aborting;
  try {
    Row.ReadFunction(Stream, bitmap, params, false, rec);
  } catch (...) {
    TRead r;
    r.Raised = true;
    return r;
  }
  return Snapshot(bitmap, aborting);
}

// The component's load of the format from Stream (its load frame).
TRead LoadFrame(TIEFileType Type, platform::TStream& Stream) {
  TVoradIrIO io(nullptr);
  try {
    io.LoadFromStreamFormat(Stream, Type);
  } catch (...) {
    TRead r;
    r.Raised = true;
    return r;
  }
  return Snapshot(*io.IEBitmap(), io.Aborting);
}

TRead FromMemory(const std::vector<uint8_t>& Bytes, const std::function<TRead(platform::TStream&)>& Read) {
  platform::TMemoryStream m;
  if (!Bytes.empty()) m.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
  m.SetPosition(0);
  return Read(m);
}

std::vector<uint8_t> ReadAll(const std::string& Name) {
  platform::TFileStream f(Name, platform::fmOpenRead);
  std::vector<uint8_t> bytes(size_t(std::max<int64_t>(f.Size(), 0)));
  if (!bytes.empty()) f.ReadBuffer(bytes.data(), int64_t(bytes.size()));
  return bytes;
}

// A picture of this many pixels or more is large.
constexpr int64_t KLargePixels = 1000000;

// The registry row whose read entry takes the file, by its extension; none for the layer and
// object files, which a display control reads.
const TIEFileFormatInfo* RowOf(const fs::path& Path) {
  std::string ext = Path.extension().string();
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".bin") return Path.parent_path().filename() == "raw" ? IEFileFormatGetInfo(ioRAW) : nullptr;
  if (ext.empty() || ext == ".sh" || ext == ".py" || ext == ".txt" || ext == ".md") return nullptr;
  const TIEFileFormatInfo* row = IEFileFormatGetFromExt(ext);
  if (!row || !row->ReadFunction || row->FileType == ioIEV || row->FileType == ioLYR || row->FileType == ioALL) return nullptr;
  return row;
}

// Up to PerFormat fixtures of each format with a read entry (the committed ones and the shared
// ones), spread over its sorted list.
std::map<TIEFileType, std::vector<fs::path>> FixturesByFormat(size_t PerFormat) {
  std::map<TIEFileType, std::vector<fs::path>> all;
  for (const std::string& root : {testing_support::FixturePath(""), testing_support::SharedFixturePath("")}) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.is_regular_file())
        if (const TIEFileFormatInfo* row = RowOf(e.path())) all[row->FileType].push_back(e.path());
  }
  std::map<TIEFileType, std::vector<fs::path>> out;
  for (auto& [type, files] : all) {
    std::sort(files.begin(), files.end());
    const size_t n = std::min(PerFormat, files.size());
    for (size_t k = 0; k < n; ++k) out[type].push_back(files[k * files.size() / n]);
  }
  return out;
}

}  // namespace

TEST(RegistryPipeReads, EveryReadEntryTakesAPipeAsMemory) {
  const auto byFormat = FixturesByFormat(6);
  ASSERT_GE(byFormat.size(), 15u);
  for (const auto& [type, files] : byFormat) {
    const TIEFileFormatInfo& row = *IEFileFormatGetInfo(type);
    for (const fs::path& file : files) {
      const std::vector<uint8_t> bytes = Unpacked(ReadAll(file.string()));
      const std::string name = row.Extensions + " " + file.filename().string();
      auto direct = [&row](platform::TStream& s) { return ReadEntry(row, s); };
      const TRead reference = FromMemory(bytes, direct);
      // A large picture costs the most to read and shows nothing its format's small files do not.
      if (int64_t(reference.Width) * reference.Height >= KLargePixels) continue;

      std::ostringstream faults;
      // The file alone.
      {
        TPipeStream pipe(bytes);
        const TRead got = ReadEntry(row, pipe);
        if (!got.SameOutcome(reference)) faults << " from a pipe " << got << ", from memory " << reference << ";";
      }

      // The file twice in one pipe: the entry leaves the pipe where the load frame does, and the
      // second file reads as the first where the load frame finds it.
      std::vector<uint8_t> twice = bytes;
      twice.insert(twice.end(), bytes.begin(), bytes.end());
      TPipeStream byEntry(twice), byFrame(twice);
      const TRead entry1 = ReadEntry(row, byEntry);
      const int64_t entryAt = byEntry.Delivered();
      const TRead entry2 = ReadEntry(row, byEntry);
      const TRead frameReference = FromMemory(bytes, [type](platform::TStream& s) { return LoadFrame(type, s); });
      const TRead frame1 = LoadFrame(type, byFrame);
      const int64_t frameAt = byFrame.Delivered();
      const TRead frame2 = LoadFrame(type, byFrame);
      if (!reference.Failed() && !frame1.Failed()) {
        if (!entry1.SameOutcome(reference)) faults << " the first of two " << entry1 << ";";
        if (entryAt != frameAt) faults << " the entry left the pipe at " << entryAt << ", the load frame at " << frameAt << ";";
        if (frame2.SameOutcome(frameReference) && !frameReference.Failed() && !entry2.SameOutcome(reference))
          faults << " the second of two " << entry2 << ";";
      }
      if (!faults.str().empty()) ADD_FAILURE() << name << " (" << bytes.size() << " bytes):" << faults.str();
    }
  }
}
