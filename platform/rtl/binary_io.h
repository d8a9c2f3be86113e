// Explicit byte order for binary records: values are taken from and put into byte
// buffers or streams one field at a time, little- or big-endian, whatever the host.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/rtl/stream.h"

namespace platform {

inline uint16_t GetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint16_t GetBE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t GetLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint32_t GetBE32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline uint64_t GetLE64(const uint8_t* p) { return uint64_t(GetLE32(p)) | (uint64_t(GetLE32(p + 4)) << 32); }
inline uint64_t GetBE64(const uint8_t* p) { return (uint64_t(GetBE32(p)) << 32) | uint64_t(GetBE32(p + 4)); }

inline void PutLE16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void PutBE16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline void PutLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void PutBE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}
inline void PutLE64(uint8_t* p, uint64_t v) {
  PutLE32(p, uint32_t(v));
  PutLE32(p + 4, uint32_t(v >> 32));
}
inline void PutBE64(uint8_t* p, uint64_t v) {
  PutBE32(p, uint32_t(v >> 32));
  PutBE32(p + 4, uint32_t(v));
}

// IEEE single and double by their bit patterns.
inline float GetLEFloat(const uint8_t* p) {
  const uint32_t u = GetLE32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
inline float GetBEFloat(const uint8_t* p) {
  const uint32_t u = GetBE32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
inline double GetLEDouble(const uint8_t* p) {
  const uint64_t u = GetLE64(p);
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}
inline double GetBEDouble(const uint8_t* p) {
  const uint64_t u = GetBE64(p);
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}
inline void PutLEFloat(uint8_t* p, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  PutLE32(p, u);
}
inline void PutBEFloat(uint8_t* p, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  PutBE32(p, u);
}
inline void PutLEDouble(uint8_t* p, double d) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  PutLE64(p, u);
}
inline void PutBEDouble(uint8_t* p, double d) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  PutBE64(p, u);
}

// The 80-bit x87 extended format (64-bit mantissa with explicit integer bit, 15-bit
// exponent, sign), little-endian in 10 bytes, whatever long double is on the host.
void PutExtended80(uint8_t* p, long double v);
long double GetExtended80(const uint8_t* p);

// Stream forms: reads raise EReadError "Stream read error" on a short read, writes
// EWriteError "Stream write error" on a short write.
inline uint8_t ReadByte(TStream& S) {
  uint8_t b;
  S.ReadBuffer(&b, 1);
  return b;
}
inline void WriteByte(TStream& S, uint8_t v) { S.WriteBuffer(&v, 1); }

#define PLATFORM_BINARY_IO(Suffix, Type, Size)   \
  inline Type Read##Suffix(TStream& S) {         \
    uint8_t b[Size];                             \
    S.ReadBuffer(b, Size);                       \
    return Get##Suffix(b);                       \
  }                                              \
  inline void Write##Suffix(TStream& S, Type v) { \
    uint8_t b[Size];                             \
    Put##Suffix(b, v);                           \
    S.WriteBuffer(b, Size);                      \
  }

PLATFORM_BINARY_IO(LE16, uint16_t, 2)
PLATFORM_BINARY_IO(BE16, uint16_t, 2)
PLATFORM_BINARY_IO(LE32, uint32_t, 4)
PLATFORM_BINARY_IO(BE32, uint32_t, 4)
PLATFORM_BINARY_IO(LE64, uint64_t, 8)
PLATFORM_BINARY_IO(BE64, uint64_t, 8)
PLATFORM_BINARY_IO(LEFloat, float, 4)
PLATFORM_BINARY_IO(BEFloat, float, 4)
PLATFORM_BINARY_IO(LEDouble, double, 8)
PLATFORM_BINARY_IO(BEDouble, double, 8)

#undef PLATFORM_BINARY_IO

}  // namespace platform
