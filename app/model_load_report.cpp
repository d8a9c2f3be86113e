/*
 * Builds the one message the user reads after a model load from the file's name, the recorded
 * problem and its detail text.
 */
#include "app/model_load_report.h"

namespace app {

std::string ModelProblemMessage(const std::string& Name, const TModelLoadReport& Report) {
  const std::string Quoted = "\"" + Name + "\"";
  // Added only for the problems where DefaultSphere() is true; the last two cases keep the file's
  // own model.
  const std::string Sphere = " The default sphere is shown instead.";
  switch (Report.Problem) {
    case TModelProblem::None: return {};
    case TModelProblem::Unreadable: return "Cannot read " + Quoted + ": " + Report.Detail + "." + Sphere;
    case TModelProblem::NotAnImage:
      return Quoted + " is not an image RAVELT can read, or it is damaged." + Sphere;
    case TModelProblem::NotASculptSize:
      return Quoted + " is " + Report.Detail + " pixels, which is not a sculpt map size." + Sphere;
    case TModelProblem::ObjUnusable: return Quoted + " cannot be used as a model: " + Report.Detail + "." + Sphere;
    case TModelProblem::NoTexCoords:
      return Quoted + " has no texture coordinates: every face takes the same texel, so a bake cannot paint it.";
    case TModelProblem::NoFaces: return Quoted + " has no faces: there is nothing to show or bake.";
  }
  // Reached only by a value outside the enumerators, as each has its case above.
  return {};
}

}  // namespace app
