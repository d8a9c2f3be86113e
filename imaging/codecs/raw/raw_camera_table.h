// Pieces of the camera table shared by its files.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "imaging/codecs/raw/raw_state.h"

namespace imaging {

// Sets PreMul[0..3]; a value of 0 keeps that colour at its default 1.
void RAWSetPreMul(TIERAWState& S, float c0, float c1, float c2, float c3);
// The named colour matrices (rows red, green, blue; columns sensor colours 0..3); UseCoeff on.
void RAWSetMatrixE950(TIERAWState& S);
void RAWSetMatrixF828(TIERAWState& S);
void RAWSetMatrixDC20(TIERAWState& S, float Blend);
void RAWSetMatrixFoveon(TIERAWState& S);
// The coefficients of a four-colour sensor without its own matrix.
void CMYGCoefficients(TIERAWState& S);
// Reads four big-endian 16-bit values a, b, c, d at Offset (-1: where the stream stands):
// CameraRed a / c, CameraBlue b / d.
void RAWReadKDWhiteBalance(TIERAWState& S, int64_t Offset);

// The rows for makers other than the table's first part: the small makers (Rollei, SIGMA,
// Casio, Creative, Nucore) and the Kodak block. False when no row matched; Unsupported is
// set when the row refuses the file.
bool RAWSmallMakerRows(TIERAWState& S);
bool RAWKodakRows(TIERAWState& S, bool& Unsupported);

// The final adjustments after a row matched: raw size defaults, coefficients, four-colour RGB.
void RAWFinishIdentification(TIERAWState& S);

bool RAWModelIs(const TIERAWState& S, std::initializer_list<const char*> Names);
inline bool RAWMakeIs(const TIERAWState& S, const char* Name) { return std::strcmp(S.Make, Name) == 0; }
inline void RAWSetSize(TIERAWState& S, int32_t Height, int32_t Width) {
  S.Height = Height;
  S.Width = Width;
}

}  // namespace imaging
