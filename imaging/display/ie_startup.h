// The library-wide start-up and shut-down: reference counted under a critical section,
// running every module's step in a fixed order on the first start and in reverse order on
// the last stop. No module does work of its own at load time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/ie_utils_values.h"
#include "platform/rtl/events.h"

namespace imaging {

void IEStaticInit();
void IEStaticFinal();
// Starts not yet matched by a stop.
int32_t IEStaticUseCount();

// The "ieutils" step and its defaults.
void IEUtilsUnitInit();
void IEUtilsUnitFinal();

// Test hook: when set, the name of every start-up and shut-down step is appended as it runs.
void IESetStartupLog(std::vector<std::string>* Log);
// Test hook: called with each step's name before the step runs; what it raises, the step
// raises.
void IESetStartupStepHook(platform::TEvent<void(const char*)> Hook);

}  // namespace imaging
