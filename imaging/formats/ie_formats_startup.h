// Start-up and shut-down steps of the additional image format modules (not built yet:
// each is a named no-op in its place in the library's start-up order).
#pragma once

namespace imaging {

void IEJ2000StaticInit();
void IEJ2000StaticFree();

}  // namespace imaging
