// Why a model file did not give the model it describes, and what the user is told.
// The readers keep their results (the default sphere for a file they cannot use); the
// report says why, so the window can say so instead of passing a failure off as a load.
#pragma once

#include <string>
#include <utility>

namespace app {

enum class TModelProblem {
  None,
  Unreadable,      // the file cannot be opened (Detail: the system's reason)
  NotAnImage,      // no image reader took it, or the reader gave up on damaged data
  NotASculptSize,  // an image whose size is not a sculpt map's (Detail: "W x H")
  ObjUnusable,     // an OBJ file the reader cannot use (Detail: where and why)
  NoTexCoords,     // an OBJ model whose faces carry no texture coordinates of their own
  NoFaces,         // an OBJ file without faces
};

struct TModelLoadReport {
  TModelProblem Problem = TModelProblem::None;
  std::string Detail;
  // The reader built the default sphere in place of the file's model.
  bool DefaultSphere() const {
    return Problem == TModelProblem::Unreadable || Problem == TModelProblem::NotAnImage ||
           Problem == TModelProblem::NotASculptSize || Problem == TModelProblem::ObjUnusable;
  }
};

// Records a problem when the caller asked for a report.
inline void NoteModelProblem(TModelLoadReport* Report, TModelProblem Problem, std::string Detail = {}) {
  if (!Report) return;
  Report->Problem = Problem;
  Report->Detail = std::move(Detail);
}

// What the status bar names instead of a file the default sphere stands in for.
inline constexpr const char* DefaultSphereName = "default sphere";

// The message the user reads about the file (named by Name); empty when all went well.
std::string ModelProblemMessage(const std::string& Name, const TModelLoadReport& Report);

}  // namespace app
