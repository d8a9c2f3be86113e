// A stream that hands its bytes over once, front to back, and can neither tell nor move its
// position: Seek, and so Position and Size, answer -1, as a pipe's do. Delivered() counts what
// its reader took, so a test sees whether a load read past its file. TPipeSink is the writing
// end. Header only: only the tests include it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/rtl/stream.h"

namespace testing_support {

class TPipeStream : public platform::TStream {
public:
  explicit TPipeStream(std::vector<uint8_t> Bytes) : FBytes(std::move(Bytes)) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    const int64_t n = std::clamp<int64_t>(int64_t(FBytes.size()) - FAt, 0, std::max<int64_t>(Count, 0));
    if (n > 0) std::memcpy(Buffer, FBytes.data() + FAt, size_t(n));
    FAt += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t, platform::TSeekOrigin) override { return -1; }
  int64_t Delivered() const { return FAt; }

private:
  std::vector<uint8_t> FBytes;
  int64_t FAt = 0;
};

// The writing end of a pipe: takes bytes once, front to back, and can neither tell nor move its
// position (Seek, Position and Size answer -1) nor give anything back. Written() is what went in.
class TPipeSink : public platform::TStream {
public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* Buffer, int64_t Count) override {
    if (Count <= 0) return 0;
    const auto* p = static_cast<const uint8_t*>(Buffer);
    FBytes.insert(FBytes.end(), p, p + Count);
    return Count;
  }
  int64_t Seek(int64_t, platform::TSeekOrigin) override { return -1; }
  const std::vector<uint8_t>& Written() const { return FBytes; }

private:
  std::vector<uint8_t> FBytes;
};

}  // namespace testing_support
