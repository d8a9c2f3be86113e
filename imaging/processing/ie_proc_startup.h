// Start-up and shut-down of the processing module. Its named filters and bit-expansion table
// are constant data; the step registers the clipboard format of raw images.
#pragma once

#include <cstdint>

namespace imaging {

// The clipboard format "VORADIR RAW FORMAT", 0 while the module is stopped.
extern uint32_t IEClipboardRawFormat;

void VoradIrProcStaticInit();
void VoradIrProcStaticFree();

}  // namespace imaging
