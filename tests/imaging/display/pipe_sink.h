// A stream that takes what is written to it once, front to back, and can neither tell nor move
// its position: Seek, and so Position and Size, answer -1, as a pipe's do. Bytes() is what went
// through it. Header only: only the tests include it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/stream.h"

namespace testing_support {

class TPipeSink : public platform::TStream {
public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* Buffer, int64_t Count) override {
    if (Count <= 0) return 0;
    const auto* b = static_cast<const uint8_t*>(Buffer);
    FBytes.insert(FBytes.end(), b, b + Count);
    return Count;
  }
  int64_t Seek(int64_t, platform::TSeekOrigin) override { return -1; }
  const std::vector<uint8_t>& Bytes() const { return FBytes; }

private:
  std::vector<uint8_t> FBytes;
};

}  // namespace testing_support
