// Sculpt maps (RGB images whose pixels are the vertex positions of a regular grid) read
// into the face model, and the default sphere that stands in for any model that cannot
// be read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/face_model.h"
#include "app/model_load_report.h"
#include "platform/graphics/bitmap.h"

namespace app {

inline constexpr const char* VendrilAuthor = "VENDRIL PROJECT";

// Control points indexed [column][row].
using TCtrlPt = std::vector<std::vector<TDbl3D>>;

// A pixel as a colour value: red in the low byte, green next, blue in the third.
TDbl3D DecodeSculptPixel(uint32_t Color);
// The decoding of maps this program saved (TGA files with the author "VENDRIL PROJECT").
TDbl3D DecodeTaggedSculptPixel(uint32_t Color);

// The quad grid chosen by the width-to-height ratio and the sampling step chosen by the
// width; false when either is not in the table.
bool SculptGridFor(int32_t Width, int32_t Height, int32_t& Columns, int32_t& Rows, int32_t& Step);

void AllocControlGrid(TCtrlPt& Grid, int32_t Columns, int32_t Rows);

// Loads the image through the imaging library into a 32-bit Bitmap of its size: 1 when
// loaded and its TGA author is "VENDRIL PROJECT", 0 when loaded otherwise, -1 on any error
// (noted in Report: the file cannot be opened, or it is not an image the library reads).
int32_t LoadImageToBitmap(const std::string& FileName, platform::TBitmap& Bitmap, TModelLoadReport* Report = nullptr);
// Fills Model from a sculpt map file, or with the default sphere when it cannot be used;
// Report says why.
void LoadSculptMap(TOBJState& Model, const std::string& FileName, TProgressPump& Pump,
                   TModelLoadReport* Report = nullptr);
// The same from a 32-bit bitmap already in memory; Tagged selects the decoding.
void LoadSculptBitmap(TOBJState& Model, platform::TBitmap& Bitmap, bool Tagged, TProgressPump& Pump,
                      TModelLoadReport* Report = nullptr);

void SpherePoint(int32_t A, int32_t B, TDbl3D& Position, TDbl2D& TexCoord);
// 2048 faces of a 32 x 32 sphere, with normals.
void MakeDefaultSphere(TOBJState& Model, TProgressPump& Pump);

}  // namespace app
