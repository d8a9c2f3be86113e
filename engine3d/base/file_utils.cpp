#include "engine3d/base/file_utils.h"

#include <cerrno>
#include <cmath>
#include <chrono>
#include <memory>
#include <mutex>

#include "engine3d/base/file_io.h"
#include "engine3d/base/scalar_math.h"
#include "platform/rtl/stream.h"

namespace engine3d {

int32_t NextPowerOfTwo(int32_t N) {
  int32_t r = 1;
  while (r < N && r < (1 << 30)) r <<= 1;
  return r;
}

void WriteBytesToFile(const std::string& FileName, const std::string& Bytes) {
  std::unique_ptr<platform::TStream> s = OpenDataStream(FileName, cDataStreamCreate);
  if (s && !Bytes.empty()) s->WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
}

std::string ReadBytesFromFile(const std::string& FileName) {
  std::string r;
  if (!DataStreamExists(FileName)) return r;
  std::unique_ptr<platform::TStream> s = OpenDataStream(FileName, cDataStreamRead);
  if (!s) return r;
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
  std::call_once(once, [] {
    for (int i = 0; i < 256; ++i) {
      const float v = static_cast<float>(std::sqrt(static_cast<TExt>(i) / 255) * 255);
      table[i] = static_cast<uint8_t>(TruncSingle(v));
    }
  });
  return table;
}

void RaiseLastSystemError() {
  const int code = errno;
  throw platform::EOSError("OS Error : " + platform::SysErrorMessage(code));
}

bool PerformanceCounter(int64_t& Value) {
  Value = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  return true;
}

bool PerformanceFrequency(int64_t& Value) {
  Value = 1000000000;
  return true;
}

}  // namespace engine3d
