// Loading by file name reads the file in blocks: for every fixture of every format the image-file
// component reads, the read system calls the load makes (the process's count in /proc/self/io)
// stay within a few per 64 KB block of the file (and a few more for profiles and the like),
// however small the pieces its reader asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/shrunk_stream.h"
#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/core/streams/ie_streams.h"
#include "imaging/io/ie_format_registry.h"
#include "imaging/io/ie_io.h"
#include "imaging/metadata/ie_params.h"

using namespace imaging;

namespace {

namespace fs = std::filesystem;

// The process's read system calls so far, or -1 where the count cannot be had.
int64_t ReadCalls() {
  platform::TFileStream io("/proc/self/io", platform::fmOpenRead);
  std::string text(4096, '\0');
  text.resize(size_t(std::max<int64_t>(io.Read(text.data(), 4096), 0)));
  const size_t at = text.find("syscr: ");
  return at == std::string::npos ? -1 : int64_t(std::stoll(text.substr(at + 7)));
}

TIEFileType TypeOf(const fs::path& Path) {
  std::string ext = Path.extension().string();
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  // The camera RAW fixtures are kept under a neutral extension.
  if (ext == ".bin" && Path.parent_path().filename() == "raw") return ioRAW;
  const TIEFileFormatInfo* row = IEFileFormatGetFromExt(ext);
  return row ? row->FileType : ioUnknown;
}

}  // namespace

TEST(FileReads, EveryFormatReadsItsFileInBlocks) {
  if (ReadCalls() < 0) GTEST_SKIP() << "no read count in /proc/self/io";
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(testing_support::FixturePath("imaging")))
    if (e.is_regular_file() && TypeOf(e.path()) != ioUnknown) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 100u);
  std::vector<TIEFileType> formats;
  for (const fs::path& file : files) {
    const int64_t blocks = int64_t(fs::file_size(file)) / TIEWideFileStream::ReadAheadSize + 1;
    // By name, and from the caller's own file stream, which reads nothing ahead itself.
    for (const bool callers : {false, true}) {
      SCOPED_TRACE(file.string() + (callers ? " from the caller's file stream" : " by name"));
      TVoradIrIO io(nullptr);
      int64_t calls = 0;
      try {
        if (callers) {
          platform::TFileStream s(file.string(), platform::fmOpenRead);
          const int64_t before = ReadCalls();
          io.LoadFromStreamFormat(s, TypeOf(file));
          calls = ReadCalls() - before - 1;  // less the count's own read
        } else {
          const int64_t before = ReadCalls();
          io.LoadFromFileFormat(file.string(), TypeOf(file));
          calls = ReadCalls() - before - 1;
        }
      } catch (...) {
      }
      EXPECT_LE(calls, 24 + 4 * blocks);
    }
    formats.push_back(TypeOf(file));
  }
  std::sort(formats.begin(), formats.end());
  EXPECT_GE(std::unique(formats.begin(), formats.end()) - formats.begin(), 15);
}

// Fixtures of every format (six of each, spread over its files), read by their registry row's
// reader from a stream whose end moved back after it was opened, as a file another program cuts while it is read: the stream
// still gives the first length, and reads at the new end deliver nothing without moving. Every
// load must end, whatever loop its reader is in when the data stop (the stream raises after
// many reads that delivered nothing, which a reader may also swallow: the count tells), and a
// file cut inside its header is reported.
TEST(FileReads, EveryFormatEndsOnAFileCutWhileItIsRead) {
  std::map<TIEFileType, std::vector<fs::path>> byType;
  for (const auto& e : fs::recursive_directory_iterator(testing_support::FixturePath("imaging")))
    if (e.is_regular_file() && TypeOf(e.path()) != ioUnknown) byType[TypeOf(e.path())].push_back(e.path());
  ASSERT_GE(byType.size(), 15u);
  constexpr int64_t kLimit = 100000;
  for (auto& [type, all] : byType) {
    const TIEFileFormatInfo* row = IEFileFormatGetInfo(type);
    if (!row || !row->ReadFunction) continue;
    std::sort(all.begin(), all.end());
    for (size_t k = 0; k < std::min<size_t>(6, all.size()); ++k) {
      const fs::path& file = all[k * all.size() / std::min<size_t>(6, all.size())];
      std::vector<uint8_t> bytes(size_t(fs::file_size(file)));
      {
        platform::TFileStream f(file.string(), platform::fmOpenRead);
        f.ReadBuffer(bytes.data(), int64_t(bytes.size()));
      }
      const int64_t size = int64_t(bytes.size());
      for (const int64_t left : {std::min<int64_t>(40, size / 2), size / 3, size - 1}) {
        SCOPED_TRACE(file.string() + " cut to " + std::to_string(left));
        testing_support::TShrunkStream s(bytes, left, kLimit);
        TIEBitmap bitmap;
        TIOParamsVals params(nullptr);
        std::atomic<bool> aborting{false};
        TIEProgressRec rec;
        rec.Aborting = &aborting;
        try {
          row->ReadFunction(s, bitmap, params, false, rec);
        } catch (const platform::Exception& e) {
          EXPECT_EQ(e.Message().find("went round"), std::string::npos) << e.Message();
        }
        EXPECT_LE(s.EmptyReads, kLimit);
        if (left <= 40) {
          EXPECT_TRUE(aborting);
        }
      }
    }
  }
}
