#include "imaging/core/ie_io_startup.h"

namespace imaging {

void VoradIrIOUnitInit() {}
void VoradIrIOUnitFinal() {}
void VoradIrProcStaticInit() {}
void VoradIrProcStaticFree() {}

}  // namespace imaging
