#include "imaging/formats/ie_formats_startup.h"

namespace imaging {

void IEJ2000StaticInit() {}
void IEJ2000StaticFree() {}

}  // namespace imaging
