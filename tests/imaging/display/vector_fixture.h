// Small helpers of the vector control tests.
#pragma once

#include <cstdint>

#include "imaging/display/vector/ie_voradir_vect.h"

namespace vectortest {

// Appends an object of that kind and box to the control; its handle.
inline int32_t AppendObject(imaging::TVoradIrVect* To, imaging::TIEVObjKind Kind, int32_t X1, int32_t Y1, int32_t X2,
                            int32_t Y2) {
  imaging::TIEVObjectRec r;
  r.Kind = Kind;
  r.X1 = X1;
  r.Y1 = Y1;
  r.X2 = X2;
  r.Y2 = Y2;
  return To->AppendObject(r);
}

}  // namespace vectortest
