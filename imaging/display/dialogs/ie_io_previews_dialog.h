// Opening the parameters preview dialog for an I/O component (TVoradIrIO::DoPreviews goes
// through IEPreviewsDialogHook, which the display module's start-up points here).
#pragma once

#include <cstdint>

namespace imaging {

class TVoradIrIO;

// Creates, fills and shows the dialog modally over IO's working image and parameters;
// true when it closed with OK.
bool IEShowPreviewsDialog(TVoradIrIO* IO, uint16_t Pages);

}  // namespace imaging
