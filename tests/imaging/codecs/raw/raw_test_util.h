// Helpers of the camera RAW tests: the synthetic files made by
// tests/fixtures/imaging/raw/make_raw_fixtures.py, a decoder state over them, and the ramp the
// script packs.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/codecs/raw/raw_identify.h"
#include "imaging/codecs/raw/raw_loaders.h"
#include "imaging/codecs/raw/raw_state.h"
#include "platform/rtl/stream.h"

namespace rawtest {

// The file's bytes (the fixtures are stored sparse).
std::vector<uint8_t> ReadRAWFixture(const std::string& Name);

// The script's test pattern.
inline uint32_t Ramp(int32_t Row, int32_t Col, int32_t Bits) {
  return uint32_t(Row * 37 + Col * 11 + 5) % (1u << Bits);
}

// One decode: the state over a file held in memory, with an abort flag.
struct TRAWRun {
  explicit TRAWRun(std::vector<uint8_t> Data);
  explicit TRAWRun(const std::string& Fixture) : TRAWRun(ReadRAWFixture(Fixture)) {}

  int32_t Identify() { return imaging::IdentifyRAW(*S); }
  // Gives Image the visible size (no half-size) and runs the loader from DataOffset.
  bool Load(imaging::TRAWLoadProc Loader = nullptr);
  // The value stored for sensor position (row, col), from the channel of its filter colour.
  uint16_t At(int32_t Row, int32_t Col) const;
  uint16_t Channel(int32_t Row, int32_t Col, int32_t C) const;

  std::vector<uint8_t> Bytes;
  std::unique_ptr<platform::TPointerStream> Stream;
  std::unique_ptr<imaging::TIERAWState> S;
  std::atomic<bool> Aborting{false};
};

// Compares every visible position with Expected(row, col); reports the first difference.
template <typename F>
::testing::AssertionResult ImageIs(const TRAWRun& R, F Expected) {
  for (int32_t row = 0; row < R.S->Height; ++row)
    for (int32_t col = 0; col < R.S->Width; ++col) {
      const uint32_t want = Expected(row, col), got = R.At(row, col);
      if (want != got)
        return ::testing::AssertionFailure() << "at row " << row << ", column " << col << ": " << got
                                             << " instead of " << want;
    }
  return ::testing::AssertionSuccess();
}

}  // namespace rawtest
