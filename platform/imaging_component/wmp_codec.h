// The component's objects for HD Photo and its format converter. Private to the component.
#pragma once

#include <chrono>
#include <memory>

#include "platform/imaging_component/imaging_component.h"

namespace platform::wic_detail {

// Null when the stream holds no HD Photo header the library accepts.
std::unique_ptr<TWICBitmapDecoder> CreateWmpDecoder(TStream& Stream);
std::unique_ptr<TWICBitmapEncoder> CreateWmpEncoder();
std::unique_ptr<TWICFormatConverter> CreateConverter();

// How the decoder's work is run in processes of its own: their CPU time is limited, and a
// process that waits instead (on a lock another thread of this one held at the fork, which no
// thread of the copy will release) is stopped after WallLimit. BeforeWork, when set, runs first
// in each such process (tests give it work that waits).
struct TWmpIsolation {
  std::chrono::milliseconds WallLimit{std::chrono::minutes(5)};
  void (*BeforeWork)() = nullptr;
};
TWmpIsolation& WmpIsolation();

}  // namespace platform::wic_detail
