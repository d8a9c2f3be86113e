// A stream over the fuzzer's bytes that hands them over once, front to back, and can neither
// tell nor move its position (Seek, and so Position and Size, answer -1), as a pipe does.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/rtl/stream.h"

class TPipeStream : public platform::TStream {
public:
  TPipeStream(const uint8_t* Data, size_t Size) : FData(Data), FSize(int64_t(Size)) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    const int64_t n = std::clamp<int64_t>(FSize - FAt, 0, std::max<int64_t>(Count, 0));
    if (n > 0) std::memcpy(Buffer, FData + FAt, size_t(n));
    FAt += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t, platform::TSeekOrigin) override { return -1; }

private:
  const uint8_t* FData;
  int64_t FSize;
  int64_t FAt = 0;
};
