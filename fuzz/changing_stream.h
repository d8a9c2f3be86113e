// A stream over the fuzzer's bytes that a reader's progress handler changes under it, as
// another program may change a file while it is read. The input's last byte picks what happens:
//   bits 0-1  the progress event (first to fourth) at which the stream changes;
//   bits 2-3  what happens: nothing, cut short, emptied, or the bytes from the reader's place
//             on overwritten (each byte taken from the input eight places further on);
//   bits 4-6  where the cut or the overwritten part ends, in eighths of what lies past the
//             reader's place;
//   bit 7     whether the size follows a cut (a file stream's does once a read finds the new end);
//             otherwise it stays the size the stream had, and reads past the cut deliver nothing
//             without moving.
// The last byte is also part of the data the reader gets, as in the other targets.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/core/ie_types.h"
#include "platform/rtl/stream.h"

class TChangingStream : public platform::TStream {
public:
  TChangingStream(const uint8_t* Data, size_t Size)
      : FData(Data, Data + Size), FLeft(int64_t(Size)), FFullSize(int64_t(Size)),
        FControl(Size ? Data[Size - 1] : 0) {}

  int64_t Read(void* Buffer, int64_t Count) override {
    if (Count <= 0 || FPosition < 0 || FPosition >= FLeft) return 0;
    const int64_t n = std::min(Count, FLeft - FPosition);
    std::memcpy(Buffer, FData.data() + FPosition, size_t(n));
    FPosition += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t Offset, platform::TSeekOrigin Origin) override {
    switch (Origin) {
      case platform::soBeginning: FPosition = Offset; break;
      case platform::soCurrent: FPosition += Offset; break;
      case platform::soEnd: FPosition = Size() + Offset; break;
    }
    return FPosition;
  }
  int64_t Size() override { return FControl & 0x80 ? FLeft : FFullSize; }

  // The handler to give the reader's progress record.
  imaging::TIEProgressEvent Handler() {
    return imaging::TIEProgressEvent([this](platform::TObject*, int32_t) { Event(); });
  }

private:
  void Event() {
    if (FEvents++ != (FControl & 3)) return;
    const int64_t at = std::clamp<int64_t>(FPosition, 0, FLeft);
    const int64_t end = at + (FLeft - at) * ((FControl >> 4) & 7) / 8;
    switch ((FControl >> 2) & 3) {
      case 1: FLeft = end; break;
      case 2: FLeft = 0; break;
      case 3:
        for (int64_t i = at; i < end; ++i) FData[size_t(i)] = FData[size_t((i + 8) % FFullSize)];
        break;
      default: break;
    }
  }

  std::vector<uint8_t> FData;
  int64_t FLeft;
  int64_t FFullSize;
  uint8_t FControl;
  int64_t FPosition = 0;
  int32_t FEvents = 0;
};
