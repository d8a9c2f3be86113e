// Loading a file by name against loading the same bytes from memory, for every format the
// image-file component reads: the fixtures under tests/fixtures/imaging of a readable extension
// (the camera RAW ones as RAW) of 16 KB or more, and pictures of 1500 x 1000 written here in each
// format the component saves (with a 1500 x 1000 text anymap, and a GIF of 2000 small frames
// whose last one is composed). Reading a file must not cost more than half as much again as
// reading memory: readers that take a few bytes at a time go through the file stream's
// read-ahead. Smaller files are left out: opening and closing a file costs more than decoding
// them, whatever the reader does (tests/imaging/io/io_file_reads_test.cpp counts their read
// calls instead). Each file is also loaded from the caller's own file stream, which reads
// nothing ahead itself, against memory, and from a FIFO (a file stream over a descriptor that
// cannot seek, its writer writing the whole file at once) against reading the same FIFO into
// memory and loading that: the pipe's own cost is the limit, and a load that read the FIFO a
// byte at a time would cost a system call a byte. The read calls the FIFO loads make are
// counted against the file's 4 KB blocks. Each row is the sum over a format's files of the
// medians of alternate rounds (file, memory), and their ratio.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "imaging/codecs/gif/gif_lzw.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/io/ie_io.h"
#include "imaging/io/ie_format_registry.h"
#include "imaging/metadata/ie_params.h"
#include "imaging_bench_support.h"
#include "peer_compare.h"
#include "platform/rtl/stream.h"
#include "tests/common/read_calls.h"

namespace {

namespace fs = std::filesystem;

struct TCase {
  std::string Path;
  imaging::TIEFileType Type = 0;
  std::vector<uint8_t> Bytes;
};

std::vector<uint8_t> ReadAll(const std::string& Path) {
  std::vector<uint8_t> out;
  if (FILE* f = std::fopen(Path.c_str(), "rb")) {
    uint8_t block[65536];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0) out.insert(out.end(), block, block + n);
    std::fclose(f);
  }
  return out;
}

imaging::TIEFileType TypeOf(const std::string& Path) {
  std::string ext = fs::path(Path).extension().string();
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".bin" && fs::path(Path).parent_path().filename() == "raw") return imaging::ioRAW;
  const imaging::TIEFileFormatInfo* row = imaging::IEFileFormatGetFromExt(ext);
  return row ? row->FileType : 0;
}

// A text anymap of W x H (P3), a few characters per sample.
void WriteTextAnymap(const std::string& Path, int32_t W, int32_t H) {
  FILE* f = std::fopen(Path.c_str(), "w");
  if (!f) return;
  std::fprintf(f, "P3\n%d %d\n255\n", W, H);
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) std::fprintf(f, "%d %d %d ", (x * 7) & 255, (y * 3) & 255, (x ^ y) & 255);
    std::fputc('\n', f);
  }
  std::fclose(f);
}

// A GIF of Frames frames of 4 x 4 pixels, one colour each, on a 16 x 16 screen.
void WriteManyFrameGIF(const std::string& Path, int32_t Frames) {
  std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a', 16, 0, 16, 0, 0x81, 0, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  for (int32_t i = 0; i < Frames; ++i) {
    b.insert(b.end(), {0x21, 0xF9, 4, 8, 1, 0, 0, 0});
    b.insert(b.end(), {0x2C, uint8_t((i % 4) * 4), 0, uint8_t((i / 4 % 4) * 4), 0, 4, 0, 4, 0, 0});
    const std::vector<uint8_t> px(16, uint8_t(i % 3));
    platform::TMemoryStream m;
    imaging::GIFLZWCompress(m, 4, 4, false, px.data(), 2);
    b.insert(b.end(), m.Memory(), m.Memory() + m.Size());
  }
  b.push_back(0x3B);
  if (FILE* f = std::fopen(Path.c_str(), "wb")) {
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
  }
}

double LoadFile(imaging::TVoradIrIO& Io, const TCase& C) {
  Io.LoadFromFileFormat(C.Path, C.Type);
  return Io.IEBitmap()->Width();
}

// The caller's own file stream, which reads nothing ahead itself.
double LoadCallersFile(imaging::TVoradIrIO& Io, const TCase& C) {
  platform::TFileStream s(C.Path, platform::fmOpenRead);
  Io.LoadFromStreamFormat(s, C.Type);
  return Io.IEBitmap()->Width();
}

double LoadMemory(imaging::TVoradIrIO& Io, const TCase& C) {
  platform::TPointerStream s(C.Bytes.data(), int64_t(C.Bytes.size()));
  Io.LoadFromStreamFormat(s, C.Type);
  return Io.IEBitmap()->Width();
}

// Reads the FIFO at Path through Reader while a writer thread writes the case's bytes into it
// at once; what the reader leaves is drained, so that the writer ends.
template <class F>
double ThroughFifo(const std::string& Path, const TCase& C, F Reader) {
  std::thread writer([&] {
    const int fd = ::open(Path.c_str(), O_WRONLY);
    if (fd < 0) return;
    size_t done = 0;
    while (done < C.Bytes.size()) {
      const ssize_t n = ::write(fd, C.Bytes.data() + done, C.Bytes.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    ::close(fd);
  });
  double r = 0;
  {
    platform::TFileStream s(Path, platform::fmOpenRead);
    r = Reader(s);
    uint8_t sink[65536];
    while (s.Read(sink, sizeof sink) > 0) {
    }
  }
  writer.join();
  return r;
}

double LoadFifo(imaging::TVoradIrIO& Io, const TCase& C, const std::string& Fifo) {
  return ThroughFifo(Fifo, C, [&](platform::TStream& S) {
    Io.LoadFromStreamFormat(S, C.Type);
    return double(Io.IEBitmap()->Width());
  });
}

// The pipe's own cost and the load from memory: the FIFO read whole into memory, then loaded.
double ReadFifoThenLoadMemory(imaging::TVoradIrIO& Io, const TCase& C, const std::string& Fifo) {
  return ThroughFifo(Fifo, C, [&](platform::TStream& S) {
    platform::TMemoryStream m;
    uint8_t block[65536];
    for (int64_t n; (n = S.Read(block, sizeof block)) > 0;) m.WriteBuffer(block, n);
    m.SetPosition(0);
    Io.LoadFromStreamFormat(m, C.Type);
    return double(Io.IEBitmap()->Width());
  });
}

}  // namespace

int main(int argc, char** argv) {
  imaging::IEStaticInit();
  benchmark::Initialize(&argc, argv);
  const fs::path temp = fs::temp_directory_path() / ("ravelt-file-vs-memory-" + std::to_string(getpid()));
  fs::create_directories(temp);

  std::vector<std::string> paths;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(RAVELT_SOURCE_DIR) / "tests/fixtures/imaging"))
    if (e.is_regular_file() && TypeOf(e.path().string()) != 0 && e.file_size() >= 16384)
      paths.push_back(e.path().string());
  {
    auto picture = imaging_bench::BarkTexture(1500, 1000, 4);
    imaging::TVoradIrIO io(nullptr);
    io.SetAttachedIEBitmap(picture.get());
    for (const char* ext : {".bmp", ".png", ".jpg", ".tif", ".tga", ".pcx", ".dcx", ".ppm", ".pgm", ".pbm", ".gif",
                            ".psd", ".jp2", ".j2k", ".wdp", ".ico", ".dcm"}) {
      const std::string name = (temp / (std::string("picture") + ext)).string();
      try {
        io.SaveToFile(name);
      } catch (...) {
      }
      if (fs::exists(name) && fs::file_size(name) > 0) paths.push_back(name);
    }
  }
  WriteTextAnymap((temp / "text.ppm").string(), 1500, 1000);
  paths.push_back((temp / "text.ppm").string());
  WriteManyFrameGIF((temp / "frames.gif").string(), 2000);
  paths.push_back((temp / "frames.gif").string());

  const std::string fifo = (temp / "load.fifo").string();
  if (::mkfifo(fifo.c_str(), 0600) != 0) return 1;
  // Per format: the sums of the medians of its files, by name, from the caller's stream and
  // from a FIFO; the FIFO loads' read calls and the files' 4 KB blocks.
  std::map<std::string, peer_compare::TMedians> rows, callers, fifos;
  std::map<std::string, std::pair<int64_t, int64_t>> calls;
  const int rounds = peer_compare::Rounds(7);
  imaging::TVoradIrIO io(nullptr);
  for (const std::string& path : paths) {
    TCase c{path, TypeOf(path), ReadAll(path)};
    if (c.Bytes.empty()) continue;
    const bool frames = fs::path(path).filename() == "frames.gif";
    io.Params().ImageIndex = frames ? 1999 : 0;
    std::string key = c.Type == imaging::ioRAW ? std::string("camera raw") : fs::path(path).extension().string().substr(1);
    if (path.rfind(temp.string(), 0) == 0) key += " " + fs::path(path).stem().string() + " (" +
                                                  std::to_string(c.Bytes.size() / 1024) + " KB)";
    else key += " fixtures";
    double sink = 0;
    const peer_compare::TMedians m = peer_compare::TimeAlternately(
        rounds, [&] { sink += LoadFile(io, c); }, [&] { sink += LoadMemory(io, c); });
    const peer_compare::TMedians k = peer_compare::TimeAlternately(
        rounds, [&] { sink += LoadCallersFile(io, c); }, [&] { sink += LoadMemory(io, c); });
    const peer_compare::TMedians q = peer_compare::TimeAlternately(
        rounds, [&] { sink += LoadFifo(io, c, fifo); }, [&] { sink += ReadFifoThenLoadMemory(io, c, fifo); });
    // Read calls on the FIFO: those of its load beyond those of the load from memory (a reader
    // may read other files), against the file's 4 KB blocks and the read that finds the end.
    const int64_t before = testing_support::ThreadReadCalls();
    sink += LoadFifo(io, c, fifo);
    const int64_t between = testing_support::ThreadReadCalls();
    sink += LoadMemory(io, c);
    const int64_t after = testing_support::ThreadReadCalls();
    calls[key].first += before < 0 ? 0 : std::max<int64_t>((between - before) - (after - between), 0);
    calls[key].second += (int64_t(c.Bytes.size()) + 4095) / 4096 + 1;
    fifos[key].Ours += q.Ours;
    fifos[key].Peer += q.Peer;
    benchmark::DoNotOptimize(sink);
    rows[key].Ours += m.Ours;
    rows[key].Peer += m.Peer;
    callers[key].Ours += k.Ours;
    callers[key].Peer += k.Peer;
    io.Params().ImageIndex = 0;
  }
  for (const auto& [key, m] : rows)
    peer_compare::PrintRow("load " + key + ": file against memory", m.Ours * 1e3, m.Peer * 1e3, "ms", 1.5);
  for (const auto& [key, m] : callers)
    peer_compare::PrintRow("load " + key + ": caller's file stream against memory", m.Ours * 1e3, m.Peer * 1e3,
                           "ms", 1.5);
  for (const auto& [key, m] : fifos)
    peer_compare::PrintRow("load " + key + ": FIFO against reading it into memory and loading that", m.Ours * 1e3,
                           m.Peer * 1e3, "ms", 1.5);
  for (const auto& [key, n] : calls)
    peer_compare::PrintRow("load " + key + ": read calls on the FIFO against its 4 KB blocks", double(n.first),
                           double(n.second), "calls", 1.0);
  fs::remove_all(temp);
  benchmark::Shutdown();
  return 0;
}
