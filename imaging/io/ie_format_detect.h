// Format detection from leading bytes: a fixed chain of content tests, then the probes of
// the registry's rows. Neither function raises; the stream position is restored.
#pragma once

#include <string>

#include "imaging/core/ie_types.h"
#include "platform/rtl/stream.h"

namespace imaging {

// The format at the stream's current position, or 0 (ioUnknown).
TIEFileType FindStreamFormat(platform::TStream& Stream);
// Content first, then reconciled with the extension; with VerifyExtension a content that
// disagrees with the extension gives 0.
TIEFileType FindFileFormat(const std::string& FileName, bool VerifyExtension);
bool IsAVI(platform::TStream& Stream);

}  // namespace imaging
