// The parameters dialog lives in the display layer; its start-up installs the routine that
// shows it, and TVoradIrIO::DoPreviews calls it through this hook.
#pragma once

#include <cstdint>

namespace imaging {

class TVoradIrIO;

// Shows the dialog for IO with the pages of Pages; true when the user confirmed it.
using TIEPreviewsDialogFunc = bool (*)(TVoradIrIO* IO, uint16_t Pages);
extern TIEPreviewsDialogFunc IEPreviewsDialogHook;

}  // namespace imaging
