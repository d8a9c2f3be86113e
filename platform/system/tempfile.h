// Temporary files: created exclusively, unlinked as soon as they are open, so they are
// gone when closed and also when the process is killed.
#pragma once

#include <memory>
#include <string>

#include "platform/rtl/stream.h"

namespace platform {

// The system's temporary folder, with a trailing '/': $TMPDIR if set and usable, else /tmp/.
std::string GetTempPath();

// A file stream over a fresh temporary file "<Dir>/<Prefix>-XXXXXXXX.tmp" (X = random hex
// digits drawn until the name is unused), created with O_EXCL, mode 0600, not following
// symlinks, and unlinked at once. Dir empty means GetTempPath(). Raises EFCreateError
// when no file can be created. FileName() keeps the name the file had.
std::unique_ptr<TFileStream> CreateTempFileStream(const std::string& Prefix, const std::string& Dir = {});

}  // namespace platform
