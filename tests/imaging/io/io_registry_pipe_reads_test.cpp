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
#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/ie_pixel_helpers.h"
#include "imaging/io/ie_format_registry.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"

using namespace imaging;

using testing_support::TPipeStream;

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

// The camera RAW fixtures are stored sparse: "SPRS", the size, the chunk count, then chunks of
// offset, length (its top bit set: a repeat count follows) and bytes; the rest of the file is
// zero. Other files are returned as they are.
std::vector<uint8_t> Unpacked(std::vector<uint8_t> Bytes) {
  if (Bytes.size() < 12 || std::memcmp(Bytes.data(), "SPRS", 4) != 0) return Bytes;
  const uint8_t* p = Bytes.data();
  const int64_t size = int64_t(Bytes.size());
  auto le32 = [&](int64_t At) { return uint32_t(p[At]) | uint32_t(p[At + 1]) << 8 | uint32_t(p[At + 2]) << 16 | uint32_t(p[At + 3]) << 24; };
  std::vector<uint8_t> out(le32(4));
  const uint32_t chunks = le32(8);
  int64_t at = 12;
  for (uint32_t i = 0; i < chunks && at + 8 <= size; ++i) {
    const uint32_t off = le32(at);
    uint32_t len = le32(at + 4), repeat = 1;
    at += 8;
    if (len & 0x80000000u) {
      if (at + 4 > size) return {};
      len &= 0x7FFFFFFFu;
      repeat = le32(at);
      at += 4;
    }
    if (at + len > size || uint64_t(off) + uint64_t(len) * repeat > out.size()) return {};
    for (uint32_t k = 0; k < repeat; ++k) std::memcpy(out.data() + off + uint64_t(k) * len, p + at, len);
    at += len;
  }
  return out;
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
