// The colour engine switched off for one scope, as on a machine without one; the library's
// engine handle is dropped both ways so that the next load sees the switch.
#pragma once

#include "imaging/metadata/ie_icc.h"
#include "platform/color/color_engine.h"

namespace color_test {

struct TColorEngineOff {
  TColorEngineOff() {
    platform::cms::SetColorEnginePresent(false);
    imaging::IEFreeColorManagement();
  }
  ~TColorEngineOff() {
    platform::cms::SetColorEnginePresent(true);
    imaging::IEFreeColorManagement();
  }
  TColorEngineOff(const TColorEngineOff&) = delete;
  TColorEngineOff& operator=(const TColorEngineOff&) = delete;
};

}  // namespace color_test
