#include "platform/system/tempfile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace platform {

namespace {

// Opens the descriptor on behalf of TFileStream's protected constructor.
class TTempFileStream : public TFileStream {
public:
  TTempFileStream(int Handle, std::string FileName) : TFileStream(Handle, std::move(FileName)) {}
};

uint32_t RandomName() {
  uint32_t v = 0;
  if (getrandom(&v, sizeof v, 0) == static_cast<ssize_t>(sizeof v)) return v;
  // No entropy source: the exclusive create still keeps names unique, only less unpredictable.
  static thread_local std::mt19937 gen(std::random_device{}());
  return gen();
}

bool IsUsableDir(const std::string& Path) {
  struct stat st {};
  return ::stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(Path.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

std::string GetTempPath() {
  const char* env = std::getenv("TMPDIR");
  if (env && *env && IsUsableDir(env)) {
    std::string dir = env;
    if (dir.back() != '/') dir += '/';
    return dir;
  }
  return "/tmp/";
}

std::unique_ptr<TFileStream> CreateTempFileStream(const std::string& Prefix, const std::string& Dir) {
  std::string dir = Dir.empty() ? GetTempPath() : Dir;
  if (dir.back() != '/') dir += '/';
  // Each try has a 2^-32 chance per existing file of colliding; a few hundred tries only
  // run out when something else is wrong with the folder.
  constexpr int kTries = 256;
  std::string name;
  int err = EEXIST;
  for (int i = 0; i < kTries; ++i) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(RandomName()));
    name = dir + Prefix + "-" + hex + ".tmp";
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // Unlinked while open: the data lives until the descriptor closes, even if the
      // process dies without cleaning up.
      ::unlink(name.c_str());
      return std::make_unique<TTempFileStream>(fd, name);
    }
    err = errno;
    if (err != EEXIST) break;
  }
  throw EFCreateError("Cannot create file \"" + ExpandFileName(name) + "\". " + SysErrorMessage(err));
}

}  // namespace platform
