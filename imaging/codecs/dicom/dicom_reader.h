// The DICOM file structure: the reader entry point (declared with the other formats', and
// the probe IsDICOM, in imaging/formats/ie_formats_services.h) and the routines of the
// element walk.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/codecs/dicom/dicom_context.h"
#include "imaging/formats/ie_formats_services.h"

namespace imaging {

bool DICOMIsUpperLetter(uint8_t C);
// The first of several values ("\"-separated) as a number, a decimal comma accepted.
double DICOMParseDecimal(const std::string& Text, double Default);
// Image attributes into the parameters, then the pixels unless previewing; the stream
// stands at the pixel data value.
void DICOMApplyImageParams(TDICOMContext& C);

}  // namespace imaging
