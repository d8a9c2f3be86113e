// Drives the buffered read stream and the stream routines that read untrusted bytes
// (length-prefixed strings, Base64 of the rest) with arbitrary input and seeks. The buffered
// stream also reads a source cut after it was opened (its size still the old one): every byte
// it hands out is the source's own byte at that place, none lies past the cut.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imaging/core/ie_routines.h"
#include "imaging/core/streams/ie_streams.h"

namespace {

// The fuzzer's bytes as a file another program cut after it was opened: Size() keeps the
// length it had, reads stop at the cut.
class TCutSource : public platform::TStream {
public:
  TCutSource(const uint8_t* Data, int64_t Size, int64_t Cut) : FData(Data), FSize(Size), FCut(Cut) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    const int64_t n = FPosition < 0 || Count <= 0 ? 0 : std::clamp<int64_t>(FCut - FPosition, 0, Count);
    if (n > 0) std::memcpy(Buffer, FData + FPosition, size_t(n));
    FPosition += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t Offset, platform::TSeekOrigin Origin) override {
    switch (Origin) {
      case platform::soBeginning: FPosition = Offset; break;
      case platform::soCurrent: FPosition += Offset; break;
      case platform::soEnd: FPosition = FSize + Offset; break;
    }
    return FPosition;
  }
  int64_t Size() override { return FSize; }

private:
  const uint8_t* FData;
  int64_t FSize, FCut;
  int64_t FPosition = 0;
};

void ReadACutSource(const uint8_t* Data, size_t Size) {
  const int64_t cut = Data[0] * int64_t(Size) / 256;
  const int64_t start = Data[1] % Size;
  TCutSource src(Data, int64_t(Size), cut);
  src.SetPosition(start);
  const bool relative = (Data[1] & 1) != 0;
  const int64_t base = relative ? start : 0;
  imaging::TIEBufferedReadStream s(src, relative, 1 + Data[0] % 64);
  uint8_t buf[300];
  for (size_t i = 2; i + 1 < Size && i < 64; i += 2) {
    const int64_t n = int64_t(int8_t(Data[i + 1])) * 3;
    switch (Data[i] % 4) {
      case 0: {
        const int64_t at = base + s.Position();
        const int64_t got = s.Read(buf, std::clamp<int64_t>(n, 0, 300));
        if (got < 0 || (got > 0 && (at < 0 || at + got > cut || std::memcmp(buf, Data + at, size_t(got)) != 0)))
          std::abort();
        break;
      }
      case 1: s.Seek(n, platform::soBeginning); break;
      case 2: s.Seek(n, platform::soCurrent); break;
      default: s.Seek(n, platform::soEnd); break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 2) return 0;
  const int32_t bufSize = 1 + Data[0] % 64;
  imaging::TIEMemStream src(Data + 1, int64_t(Size - 1));
  src.SetPosition(Data[1] % Size);
  imaging::TIEBufferedReadStream s(src, (Data[1] & 1) != 0, bufSize);
  uint8_t buf[300];
  for (size_t i = 2; i + 1 < Size && i < 64; i += 2) {
    const int op = Data[i] % 4;
    const int64_t n = int64_t(int8_t(Data[i + 1])) * 3;
    if (op == 0) s.Read(buf, n < 0 ? 0 : (n > 300 ? 300 : n));
    if (op == 1) s.Seek(n, platform::soBeginning);
    if (op == 2) s.Seek(n, platform::soCurrent);
    if (op == 3) s.Seek(n, platform::soEnd);
  }
  std::string str;
  src.SetPosition(0);
  imaging::IEStreamReadAnsiString(src, str);
  platform::TStringStream text;
  imaging::IEWriteBase64Text(s, text, 76);
  ReadACutSource(Data, Size);
  return 0;
}
