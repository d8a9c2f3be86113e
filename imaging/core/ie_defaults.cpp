/*
 * Holds shared defaults that start at zero until IEDefsUnitInit runs.
 */
#include "imaging/core/ie_defaults.h"

namespace imaging {

int32_t IEGrayWeightR = 0;
int32_t IEGrayWeightG = 0;
int32_t IEGrayWeightB = 0;
int32_t IEDialogsBackgroundStyle = 0;

void IEDefsUnitInit() {
  // The weights total 100; a repeated call discards a caller's changes.
  IEGrayWeightR = 21;
  IEGrayWeightG = 71;
  IEGrayWeightB = 8;
  IEDialogsBackgroundStyle = 0;
}

void IEDefsUnitFinal() {}

}  // namespace imaging
