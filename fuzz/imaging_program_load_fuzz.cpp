// Loads arbitrary bytes the way the program does: an I/O component working on the caller's
// image, the storage settings left as they are (temporary-file fallback on, no allocation
// limit), the file chosen by its extension (the first byte picks one) and then the same bytes
// through a stream by content. The pixel budget and the readers' own bounds are all that keep
// memory in check, so run it with -malloc_limit_mb and -rss_limit_mb (fuzz/<name>.options):
// an allocation beyond them is a finding.
// A load ends in the abort flag or a picture; a picture saved as PNG and read back gives the
// same pixels.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "imaging/core/ie_bitmap.h"
#include "imaging/display/ie_startup.h"
#include "imaging/io/ie_io.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"

namespace {

const char* const kExtensions[] = {"png", "tga", "bmp", "jpg", "ico", "cur", "gif", "tif", "pcx", "dcx",
                                   "psd", "ppm", "pgm", "pbm", "jp2", "j2k", "wbmp", "dcm", "crw", "rle"};
constexpr size_t kExtensionCount = sizeof kExtensions / sizeof kExtensions[0];
// Round trips of larger pictures only cost time.
constexpr int64_t kRoundTripPixels = 1 << 20;

std::string GDir;

void ExpectSamePixels(imaging::TIEBitmap& A, imaging::TIEBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) std::abort();
  const size_t rowBytes = size_t(A.Width()) * 3;
  for (int32_t y = 0; y < A.Height(); ++y)
    if (std::memcmp(A.ScanLine(y), B.ScanLine(y), rowBytes) != 0) std::abort();
  // An alpha channel marked full is opaque by contract and not written.
  const bool alphaA = A.HasAlphaChannel() && !A.GetAlphaChannel()->Full;
  const bool alphaB = B.HasAlphaChannel() && !B.GetAlphaChannel()->Full;
  if (!alphaA && !alphaB) return;
  for (int32_t y = 0; y < A.Height(); ++y) {
    const auto* a = alphaA ? static_cast<const uint8_t*>(A.GetAlphaChannel()->ScanLine(y)) : nullptr;
    const auto* b = alphaB ? static_cast<const uint8_t*>(B.GetAlphaChannel()->ScanLine(y)) : nullptr;
    for (int32_t x = 0; x < A.Width(); ++x)
      if ((a ? a[x] : 255) != (b ? b[x] : 255)) std::abort();
  }
}

void RoundTrip(imaging::TIEBitmap& Loaded) {
  if (int64_t(Loaded.Width()) * Loaded.Height() > kRoundTripPixels) return;
  imaging::TIEBitmap rgb;
  rgb.Assign(&Loaded);
  if (rgb.PixelFormat() != imaging::ie24RGB && !rgb.ConvertToPixelFormat(imaging::ie24RGB)) return;
  platform::TMemoryStream png;
  {
    std::unique_ptr<imaging::TVoradIrIO> io(imaging::TVoradIrIO::CreateFromBitmap(&rgb));
    io->SaveToStreamPNG(png);
    if (io->Aborting) std::abort();
  }
  png.SetPosition(0);
  imaging::TIEBitmap back;
  std::unique_ptr<imaging::TVoradIrIO> io(imaging::TVoradIrIO::CreateFromBitmap(&back));
  io->LoadFromStreamPNG(png);
  if (io->Aborting) std::abort();
  ExpectSamePixels(rgb, back);
}

template <class F>
void Load(F&& Run) {
  imaging::TIEBitmap image;
  std::unique_ptr<imaging::TVoradIrIO> io(imaging::TVoradIrIO::CreateFromBitmap(&image));
  try {
    Run(*io);
  } catch (const platform::Exception&) {
    return;
  }
  if (!io->Aborting && !image.IsEmpty()) RoundTrip(image);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  imaging::IEStaticInit();
  char dir[] = "/tmp/ravelt-load-fuzz-XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  GDir = dir;
  std::atexit([] {
    for (const char* ext : kExtensions) unlink((GDir + "/in." + ext).c_str());
    rmdir(GDir.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  const std::string file = GDir + "/in." + kExtensions[Data[0] % kExtensionCount];
  {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(Data + 1), std::streamsize(Size - 1));
  }
  Load([&](imaging::TVoradIrIO& io) { io.LoadFromFile(file); });
  unlink(file.c_str());
  Load([&](imaging::TVoradIrIO& io) {
    platform::TMemoryStream s;
    if (Size > 1) s.WriteBuffer(Data + 1, int64_t(Size - 1));
    s.SetPosition(0);
    io.LoadFromStream(s);
  });
  return 0;
}
