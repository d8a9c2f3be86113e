// Wavefront OBJ files read into the face model: positions, texture coordinates and
// faces (as fans of triangles), fitted into the sculpt range, with computed normals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/face_model.h"

namespace app {

// The text as a number with "." as decimal separator whatever the locale; anything that
// is not a finite number reads as 0.
double ParseObjFloat(const std::string& Text);

// Reads the file into Model. A file that cannot be opened raises (Model is then empty);
// any error while parsing gives the default sphere.
void LoadObjFile(TOBJState& Model, const std::string& FileName, TProgressPump& Pump);
// The same from lines already in memory.
void LoadObjLines(TOBJState& Model, const std::vector<std::string>& Lines, TProgressPump& Pump);
// Splits a text at CR, LF or CR LF as a text file is read into lines.
std::vector<std::string> SplitTextLines(const std::string& Text);

}  // namespace app
