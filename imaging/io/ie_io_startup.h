// Start-up steps of the I/O and processing modules. The I/O step builds the format
// registry; the processing module is not built yet and its steps are named no-ops.
#pragma once

namespace imaging {

void VoradIrIOUnitInit();
void VoradIrIOUnitFinal();
void VoradIrProcStaticInit();
void VoradIrProcStaticFree();

}  // namespace imaging
