// Start-up steps of the I/O and processing modules (format registry, hooks, clipboard
// format). Those modules are not built yet: the steps are named no-ops in their place.
#pragma once

namespace imaging {

void VoradIrIOUnitInit();
void VoradIrIOUnitFinal();
void VoradIrProcStaticInit();
void VoradIrProcStaticFree();

}  // namespace imaging
