// Placeholder for the grips of the selected objects, drawn by the picking code.
#include "imaging/display/vector/ie_voradir_vect.h"

namespace imaging {

void TVoradIrVect::DrawSelectionGrips(platform::TCanvas*) {}

}  // namespace imaging
