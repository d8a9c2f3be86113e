// The large binary fixtures (camera RAW files) are stored sparse: "SPRS", the size, the chunk
// count, then chunks of offset, length (its top bit set: a repeat count follows) and bytes; the
// rest of the file is zero.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace testing_support {

inline bool IsSparse(const std::vector<uint8_t>& Bytes) {
  return Bytes.size() >= 12 && std::memcmp(Bytes.data(), "SPRS", 4) == 0;
}

// The file a sparse fixture stands for; any other file as it is. A damaged one gives nothing.
inline std::vector<uint8_t> Unpacked(std::vector<uint8_t> Bytes) {
  if (!IsSparse(Bytes)) return Bytes;
  const uint8_t* p = Bytes.data();
  const int64_t size = int64_t(Bytes.size());
  auto le32 = [&](int64_t At) {
    return uint32_t(p[At]) | uint32_t(p[At + 1]) << 8 | uint32_t(p[At + 2]) << 16 | uint32_t(p[At + 3]) << 24;
  };
  std::vector<uint8_t> out(le32(4));
  const uint32_t chunks = le32(8);
  int64_t at = 12;
  for (uint32_t i = 0; i < chunks && at + 8 <= size; ++i) {
    const uint32_t off = le32(at);
    uint32_t len = le32(at + 4), repeat = 1;
    at += 8;
    if (len & 0x80000000u) {
      if (at + 4 > size) return {};
      len &= 0x7FFFFFFFu;
      repeat = le32(at);
      at += 4;
    }
    if (at + len > size || uint64_t(off) + uint64_t(len) * repeat > out.size()) return {};
    for (uint32_t k = 0; k < repeat; ++k) std::memcpy(out.data() + off + uint64_t(k) * len, p + at, len);
    at += len;
  }
  return out;
}

}  // namespace testing_support
