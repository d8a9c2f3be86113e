// Registration of the animation classes for archive reading by class name.
#pragma once

namespace engine3d {

void InitAnimationClasses();
void FinalAnimationClasses();

}  // namespace engine3d
