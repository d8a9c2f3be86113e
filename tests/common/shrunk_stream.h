// A stream whose end moved back after it was opened, as a file another program cuts while a
// reader has it open: Size() still gives the length it had, reads stop at the new end and
// deliver nothing there, without moving. A reader loop that goes round on such reads without
// progress would never end: past Limit reads that delivered nothing the stream raises, so that
// the test fails instead of hanging. Header only: only the tests include it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/rtl/stream.h"
#include "platform/rtl/sysutils.h"

namespace testing_support {

class TShrunkStream : public platform::TStream {
public:
  // Data as it was when opened, and the length left of it.
  TShrunkStream(std::vector<uint8_t> Data, int64_t Left, int64_t Limit = 100000)
      : FData(std::move(Data)), FLeft(std::clamp<int64_t>(Left, 0, int64_t(FData.size()))), FLimit(Limit) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    const int64_t n = FPosition < 0 || Count <= 0 ? 0 : std::clamp<int64_t>(FLeft - FPosition, 0, Count);
    if (n > 0) std::memcpy(Buffer, FData.data() + FPosition, size_t(n));
    FPosition += n;
    if (n == 0 && Count > 0 && ++EmptyReads > FLimit)
      throw platform::Exception("a reader went round on reads that delivered nothing");
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t Offset, platform::TSeekOrigin Origin) override {
    switch (Origin) {
      case platform::soBeginning: FPosition = Offset; break;
      case platform::soCurrent: FPosition += Offset; break;
      case platform::soEnd: FPosition = int64_t(FData.size()) + Offset; break;
    }
    return FPosition;
  }
  int64_t Size() override { return int64_t(FData.size()); }
  // Moves the end back again, as a second cut.
  void Cut(int64_t Left) { FLeft = std::clamp<int64_t>(Left, 0, FLeft); }
  int64_t EmptyReads = 0;

private:
  std::vector<uint8_t> FData;
  int64_t FLeft;
  int64_t FLimit;
  int64_t FPosition = 0;
};

}  // namespace testing_support
