// Decoding HD Photo through the library. The library is not safe on hostile data: its header
// parser stops the process on failed assertions and its entropy decoder reads and writes out
// of bounds. So every call into its decoder runs in a forked process of its own, with its CPU
// and wall-clock time limited, that hands its results back through memory shared with ours: once to read the
// header, once (at the first row asked for) to decode the pixels in bands of one macroblock
// row (16 pixel rows) from the top down, counting the rows done. A crash, failure or runaway
// loop there costs the load or the rows not yet done, never this process. Where no process
// can be made the work runs here.
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/imaging_component/wmp_codec.h"
#include "platform/imaging_component/wmp_stream.h"

namespace platform::wic_detail {

namespace {

constexpr int32_t kBandRows = 16;
// CPU time a decoding process may take before it is stopped.
constexpr rlim_t kDecodeSeconds = 60;
constexpr size_t kTextBytes = 256;

// What the header process reports.
struct THeader {
  uint32_t Width, Height;
  TWICPixelFormat Format;
  float ResX, ResY;
  char Make[kTextBytes], Model[kTextBytes];
};

// Head of the block the pixel process fills: how many rows are whole.
struct TRowsDone {
  std::atomic<int32_t> Rows;
};

// A block of memory shared with the processes forked after it was made.
class TSharedBlock {
public:
  explicit TSharedBlock(size_t Bytes) : FBytes(Bytes) {
    void* p = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    FData = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
  }
  ~TSharedBlock() {
    if (FData) munmap(FData, FBytes);
  }
  TSharedBlock(const TSharedBlock&) = delete;
  TSharedBlock& operator=(const TSharedBlock&) = delete;
  uint8_t* Data() const { return FData; }

private:
  uint8_t* FData;
  size_t FBytes;
};

// Waits for a decoding process; one still running after the wall-clock limit is stopped. The
// wait is woken by the process's end (a descriptor of the process, polled with the time left),
// not by a pause that doubles: that overshot a short decode by up to its own length. Where no
// such descriptor can be had, the pauses remain.
bool WaitForChild(pid_t Child) {
  const auto deadline = std::chrono::steady_clock::now() + WmpIsolation().WallLimit;
  auto pause = std::chrono::microseconds(100);
  const int handle = int(syscall(SYS_pidfd_open, Child, 0));
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(Child, &status, WNOHANG);
    if (r == Child || (r < 0 && errno != EINTR)) {
      if (handle >= 0) close(handle);
      return r == Child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      kill(Child, SIGKILL);
      while (waitpid(Child, &status, 0) < 0 && errno == EINTR) {
      }
      if (handle >= 0) close(handle);
      return false;
    }
    if (handle >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
      pollfd ended{handle, POLLIN, 0};
      poll(&ended, 1, int(std::min<int64_t>(left, 1000)));
      continue;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
}

// Runs Work in a child process and answers whether it ended well. The stream's position is
// put back afterwards: a file stream shares its offset with the child. Work is told whether it
// runs in this process, where it must free what it took.
template <class TWork>
bool RunIsolated(TStream& Stream, TWork&& Work) {
  const int64_t position = Stream.Position();
  const pid_t child = fork();
  if (child == 0) {
    // A fault in the library ends the copy as the system ends a process: no handler the
    // program installed (a crash report, a sanitizer's) runs in it or writes anything.
    for (const int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) signal(sig, SIG_DFL);
    rlimit cpu{kDecodeSeconds, kDecodeSeconds};
    setrlimit(RLIMIT_CPU, &cpu);
    if (void (*before)() = WmpIsolation().BeforeWork) before();
    _exit(Work(false) ? 0 : 1);
  }
  const bool ok = child < 0 ? Work(true) : WaitForChild(child);
  Stream.SetPosition(position);
  return ok;
}

// The library's decoder over a stream from its current position, for work inside RunIsolated.
// In a child what it took goes with the process; here it is freed.
class TOpenDecoder {
public:
  TOpenDecoder(TStream& Stream, bool InProcess) : FInProcess(InProcess), FRecord(CreateWmpStream(Stream)) {
    if (PKImageDecode_Create_WMP(&FDecoder) < 0) FDecoder = nullptr;
    if (!FDecoder) return;
    FDecoder->fStreamOwner = FALSE;
    FOk = FDecoder->Initialize(FDecoder, FRecord) >= 0 && FDecoder->uWidth > 0 && FDecoder->uHeight > 0;
  }
  ~TOpenDecoder() {
    if (!FInProcess) return;
    if (FDecoder) FDecoder->Release(&FDecoder);
    FRecord->Close(&FRecord);
  }
  TOpenDecoder(const TOpenDecoder&) = delete;
  TOpenDecoder& operator=(const TOpenDecoder&) = delete;
  // Null when the header was refused.
  PKImageDecode* Get() const { return FOk ? FDecoder : nullptr; }

private:
  bool FInProcess;
  WMPStream* FRecord;
  PKImageDecode* FDecoder = nullptr;
  bool FOk = false;
};

void CopyText(const DPKPROPVARIANT& V, char* Out) {
  if (V.vt == DPKVT_LPSTR && V.VT.pszVal) std::strncpy(Out, V.VT.pszVal, kTextBytes - 1);
}

// Whether the image data the container declares runs past the end of the stream. Only the
// start of a planar alpha channel is weighed: the reference encoder records the size of the
// whole file as the alpha channel's byte count.
bool CutShort(PKImageDecode* Decoder) {
  const auto& misc = Decoder->WMP.wmiDEMisc;
  const int64_t size = WmpStreamSize(Decoder->pStream);
  return int64_t(misc.uImageOffset) + misc.uImageByteCount > size ||
         (misc.uAlphaByteCount > 0 && int64_t(misc.uAlphaOffset) >= size);
}

class TWmpMetadataReader : public TWICMetadataQueryReader {
public:
  TWmpMetadataReader(std::string Make, std::string Model) : FMake(std::move(Make)), FModel(std::move(Model)) {}
  bool GetMetadataByName(const std::string& Name, std::string& Value) override {
    const std::string* v = Name == "/ifd/{ushort=271}" ? &FMake : Name == "/ifd/{ushort=272}" ? &FModel : nullptr;
    if (!v || v->empty()) return false;
    Value = *v;
    return true;
  }

private:
  std::string FMake, FModel;
};

class TWmpFrame : public TWICBitmapFrameDecode {
public:
  TWmpFrame(TStream& Stream, int64_t Start, const THeader& Header)
      : FStream(Stream), FStart(Start), FHeader(Header), FBits(WICBitsPerPixel(Header.Format)) {}

  TWICPixelFormat GetPixelFormat() override { return FHeader.Format; }
  void GetSize(uint32_t& Width, uint32_t& Height) override {
    Width = FHeader.Width;
    Height = FHeader.Height;
  }
  void GetResolution(double& DpiX, double& DpiY) override {
    DpiX = FHeader.ResX;
    DpiY = FHeader.ResY;
  }
  std::unique_ptr<TWICBitmapSource> GetThumbnail() override { return nullptr; }
  std::unique_ptr<TWICMetadataQueryReader> GetMetadataQueryReader() override {
    return std::make_unique<TWmpMetadataReader>(FHeader.Make, FHeader.Model);
  }

  // Zero bits for formats without a mapping: their pixels cannot be copied.
  bool CopyPixels(const TWICRect& Rect, uint32_t Stride, uint32_t BufferSize, uint8_t* Buffer) override {
    const int64_t width = FHeader.Width, height = FHeader.Height;
    if (FBits == 0 || Rect.X != 0 || Rect.Width != width || Rect.Y < 0 || Rect.Height < 0 ||
        Rect.Y + int64_t(Rect.Height) > height)
      return false;
    const uint32_t rowBytes = RowBytes();
    if (Stride < rowBytes || (Rect.Height > 0 && uint64_t(Stride) * (Rect.Height - 1) + rowBytes > BufferSize))
      return false;
    if (!FPixels) Decode();
    if (!FPixels || !FPixels->Data()) return false;
    for (int32_t i = 0; i < Rect.Height; ++i) {
      const int32_t y = Rect.Y + i;
      if (y >= FRowsDone) return false;
      std::memcpy(Buffer + size_t(i) * Stride, FPixels->Data() + sizeof(TRowsDone) + size_t(y) * rowBytes, rowBytes);
    }
    return true;
  }

private:
  uint32_t RowBytes() const { return static_cast<uint32_t>((int64_t(FHeader.Width) * FBits + 7) / 8); }

  void Decode() {
    FPixels = std::make_unique<TSharedBlock>(sizeof(TRowsDone) + size_t(RowBytes()) * FHeader.Height);
    if (!FPixels->Data()) return;
    auto* done = new (FPixels->Data()) TRowsDone{};
    FStream.SetPosition(FStart);
    RunIsolated(FStream, [&](bool InProcess) {
      TOpenDecoder decoder(FStream, InProcess);
      return decoder.Get() && DecodeBands(decoder.Get(), done);
    });
    FRowsDone = done->Rows.load();
  }

  // Decodes bands of rows from the top down into the shared block; false when one failed.
  bool DecodeBands(PKImageDecode* Decoder, TRowsDone* Done) {
    const int32_t width = static_cast<int32_t>(FHeader.Width), height = static_cast<int32_t>(FHeader.Height);
    const uint32_t rowBytes = RowBytes();
    // The library writes whole 32-bit words at the row end for some formats: leave room.
    const uint32_t bandStride = (rowBytes + 15) & ~uint32_t(15);
    std::vector<uint8_t> band(size_t(bandStride) * kBandRows, 0);
    uint8_t* out = FPixels->Data() + sizeof(TRowsDone);
    for (int32_t top = 0; top < height; top += kBandRows) {
      const int32_t rows = std::min(kBandRows, height - top);
      PKRect r{0, top, width, rows};
      WmpStreamClearReadFailed(Decoder->pStream);
      // The library reads its data in blocks and shrugs off a short read, which the last block
      // of a sound file is too: only in a file cut short does a short read mean lost data.
      if (Decoder->Copy(Decoder, &r, band.data(), bandStride) < 0 ||
          (WmpStreamReadFailed(Decoder->pStream) && CutShort(Decoder)))
        return false;
      for (int32_t i = 0; i < rows; ++i)
        std::memcpy(out + size_t(top + i) * rowBytes, band.data() + size_t(i) * bandStride, rowBytes);
      Done->Rows.store(top + rows);
    }
    return true;
  }

  TStream& FStream;
  int64_t FStart;
  THeader FHeader;
  uint32_t FBits;
  std::unique_ptr<TSharedBlock> FPixels;
  int32_t FRowsDone = 0;
};

class TWmpDecoder : public TWICBitmapDecoder {
public:
  TWmpDecoder(TStream& Stream, int64_t Start, const THeader& Header)
      : FStream(Stream), FStart(Start), FHeader(Header) {}
  uint32_t GetFrameCount() override { return 1; }
  std::unique_ptr<TWICBitmapFrameDecode> GetFrame(uint32_t Index) override {
    if (Index != 0) return nullptr;
    return std::make_unique<TWmpFrame>(FStream, FStart, FHeader);
  }

private:
  TStream& FStream;
  int64_t FStart;
  THeader FHeader;
};

}  // namespace

TWmpIsolation& WmpIsolation() {
  static TWmpIsolation isolation;
  return isolation;
}

std::unique_ptr<TWICBitmapDecoder> CreateWmpDecoder(TStream& Stream) {
  TSharedBlock block(sizeof(THeader));
  if (!block.Data()) return nullptr;
  auto* header = new (block.Data()) THeader{};
  const int64_t start = Stream.Position();
  const bool ok = RunIsolated(Stream, [&](bool InProcess) {
    TOpenDecoder open(Stream, InProcess);
    PKImageDecode* decoder = open.Get();
    if (!decoder) return false;
    header->Width = decoder->uWidth;
    header->Height = decoder->uHeight;
    header->Format = FormatOfWmpPixel(decoder->guidPixFormat);
    header->ResX = decoder->fResX;
    header->ResY = decoder->fResY;
    DESCRIPTIVEMETADATA meta;
    std::memset(&meta, 0, sizeof meta);
    if (decoder->GetDescriptiveMetadata(decoder, &meta) >= 0) {
      CopyText(meta.pvarCameraMake, header->Make);
      CopyText(meta.pvarCameraModel, header->Model);
    }
    return true;
  });
  if (!ok) return nullptr;
  return std::make_unique<TWmpDecoder>(Stream, start, *header);
}

}  // namespace platform::wic_detail
