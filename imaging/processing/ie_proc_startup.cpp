/*
 * Holds a registered clipboard format's id in one global between init and free.
 */
#include "imaging/processing/ie_proc_startup.h"

#include "platform/system/clipboard.h"

namespace imaging {

uint32_t IEClipboardRawFormat = 0;

void VoradIrProcStaticInit() { IEClipboardRawFormat = platform::RegisterClipboardFormat("VORADIR RAW FORMAT"); }

// Forgets the id without unregistering the format.
void VoradIrProcStaticFree() { IEClipboardRawFormat = 0; }

}  // namespace imaging
