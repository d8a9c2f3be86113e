// Loads arbitrary bytes the way the program does: an I/O component working on the caller's
// image, the storage settings left as they are (temporary-file fallback on, no allocation
// limit), the file chosen by its extension (the first byte picks one) and then the same bytes
// through a stream by content. The memory budget and the readers' own bounds are all that keep
// memory in check, so run it with -malloc_limit_mb and -rss_limit_mb (fuzz/<name>.options):
// an allocation beyond them is a finding.
// A load ends in the abort flag or a picture; a picture saved as PNG and read back gives the
// same pixels.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "imaging/core/ie_bitmap.h"
#include "imaging/display/ie_startup.h"
#include "imaging/io/ie_io.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"
#include "png_round_trip.h"

namespace {

const char* const kExtensions[] = {"png", "tga", "bmp", "jpg", "ico", "cur", "gif", "tif", "pcx", "dcx",
                                   "psd", "ppm", "pgm", "pbm", "jp2", "j2k", "wbmp", "dcm", "crw", "rle"};
constexpr size_t kExtensionCount = sizeof kExtensions / sizeof kExtensions[0];
std::string GDir;

template <class F>
void Load(F&& Run) {
  imaging::TIEBitmap image;
  std::unique_ptr<imaging::TVoradIrIO> io(imaging::TVoradIrIO::CreateFromBitmap(&image));
  try {
    Run(*io);
  } catch (const platform::Exception&) {
    return;
  }
  if (!io->Aborting) fuzz_support::ExpectPNGRoundTrip(image);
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
