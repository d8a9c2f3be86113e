/*
 * Collects small independent helpers: whole-file reads and writes through the data-stream
 * functions, so that host hooks apply to them too, a lazily built square-root table, and thin
 * wrappers over platform calls.
 */
#include "engine3d/base/file_utils.h"

#include <cerrno>
#include <cmath>
#include <memory>
#include <mutex>

#include "engine3d/base/file_io.h"
#include "engine3d/base/scalar_math.h"
#include "platform/graphics/bitmap.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/stream.h"
#include "platform/system/sysinfo.h"

namespace engine3d {

int32_t NextPowerOfTwo(int32_t N) {
  // Doubles from 1, so 100 gives 128. It stops at 1 << 30, as another shift would not fit in
  // int32_t; a larger N gets that value.
  int32_t r = 1;
  while (r < N && r < (1 << 30)) r <<= 1;
  return r;
}

void WriteBytesToFile(const std::string& FileName, const std::string& Bytes) {
  std::unique_ptr<platform::TStream> s = OpenRequiredDataStream(FileName, cDataStreamCreate);
  if (!Bytes.empty()) s->WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
}

std::string ReadBytesFromFile(const std::string& FileName) {
  std::string r;
  if (!DataStreamExists(FileName)) return r;
  std::unique_ptr<platform::TStream> s = OpenDataStream(FileName, cDataStreamRead);
  if (!s) return r;
  // Sized from the current position, since a hook may return a stream that does not start at 0.
  r.resize(static_cast<size_t>(s->Size() - s->Position()));
  if (!r.empty()) s->ReadBuffer(r.data(), static_cast<int64_t>(r.size()));
  return r;
}

int64_t FileSizeOf(const std::string& FileName) {
  if (!DataStreamExists(FileName)) return 0;
  std::unique_ptr<platform::TStream> s = OpenDataStream(FileName, cDataStreamRead);
  return s ? s->Size() : 0;
}

const uint8_t* SqrtByteTable() {
  static uint8_t table[256];
  static std::once_flag once;
  // Filled once, on first use, even when several threads ask together.
  std::call_once(once, [] {
    for (int i = 0; i < 256; ++i) {
      const float v = static_cast<float>(std::sqrt(static_cast<TExt>(i) / 255) * 255);
      // The fraction is cut, not rounded: entry 64 is about 127.75 and is stored as 127.
      table[i] = static_cast<uint8_t>(TruncSingle(v));
    }
  });
  return table;
}

void RaiseLastSystemError() {
  // Read before anything else, because building the message may change errno.
  const int code = errno;
  throw platform::EOSError("OS Error : " + platform::SysErrorMessage(code));
}

uint8_t* BitmapScanLine(platform::TBitmap& Bitmap, int32_t Row) { return Bitmap.ScanLine(Row); }

bool PerformanceCounter(int64_t& Value) {
  Value = platform::QueryPerformanceCounter();
  return true;
}

bool PerformanceFrequency(int64_t& Value) {
  Value = platform::QueryPerformanceFrequency();
  return Value != 0;
}

bool IsSubComponent(const platform::TComponent* Component) {
  return Component && Component->ComponentStyle().Contains(platform::TComponentStyleItem::csSubComponent);
}

}  // namespace engine3d
