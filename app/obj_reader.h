// Wavefront OBJ files read into the face model: positions, texture coordinates and
// faces (as fans of triangles), fitted into the sculpt range, with computed normals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/face_model.h"
#include "app/model_load_report.h"
#include "platform/rtl/float_format.h"

namespace app {

// The sculpt unit's start-up step makes the number format of OBJ files (the user's, with
// "." as the decimal separator); its shut-down step lets it go. Each runs once, however
// often it is called in pairs.
void InitSculptUnit();
void FinalizeSculptUnit();
const platform::TFormatSettings& SculptFormatSettings();

// The text as a number in SculptFormatSettings ("." as decimal separator whatever the
// locale); anything that is not a finite number reads as 0.
double ParseObjFloat(const std::string& Text);

// Reads the file into Model. A file that cannot be opened raises (Model is then empty);
// any error while parsing gives the default sphere. Report says why, and also notes a
// model without faces or without texture coordinates of its own.
void LoadObjFile(TOBJState& Model, const std::string& FileName, TProgressPump& Pump,
                 TModelLoadReport* Report = nullptr);
// The same from lines already in memory.
void LoadObjLines(TOBJState& Model, const std::vector<std::string>& Lines, TProgressPump& Pump,
                  TModelLoadReport* Report = nullptr);
// Splits a text at CR, LF or CR LF as a text file is read into lines.
std::vector<std::string> SplitTextLines(const std::string& Text);

}  // namespace app
