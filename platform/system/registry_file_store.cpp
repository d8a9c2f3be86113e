/*
 * Maps a registry key path to one file and moves the key's data to and from it as text. Load and
 * Save both start from FilePath, which picks the configuration folder and escapes the components,
 * so they agree on the file. Their failures differ: loading falls back to empty data without a
 * word, while saving raises an exception that carries the path and the system's message.
 */
#include "platform/system/registry_file_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/rtl/stream.h"
#include "platform/system/registry_text.h"

namespace platform {

namespace {

// Settings files are small; anything far larger is not one of ours.
constexpr off_t kMaxFileSize = 64 << 20;

std::string EscapeComponent(const std::string& C) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < C.size(); ++i) {
    // Unsigned, so bytes of 0x80 and above are not taken for negative control characters and pass
    // through unchanged.
    const unsigned char c = static_cast<unsigned char>(C[i]);
    // '%' is escaped too, so different names cannot give the same result: '/' (0x2F) becomes
    // "%2F", while a literal "%2F" becomes "%252F". A component ".." turns into "%2E." and no
    // longer means the parent folder.
    if (c < 0x20 || c == 0x7F || c == '%' || c == '/' || (i == 0 && c == '.')) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool ReadWholeFile(const std::string& Path, std::string& Text) {
  const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFileSize;
  if (ok) {
    Text.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < Text.size()) {
      const ssize_t n = ::read(fd, Text.data() + done, Text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // A file that shrinks during the read ends the loop early and counts as a failure; Text may
    // then hold partial data, which Load ignores.
    ok = done == Text.size();
  }
  ::close(fd);
  return ok;
}

bool MakeDirs(const std::string& Dir, int& Err) {
  std::string cur;
  size_t pos = 0;
  // For "/home/u" the rounds give an empty string (skipped), "/home" and "/home/u".
  while (pos <= Dir.size()) {
    size_t next = Dir.find('/', pos);
    if (next == std::string::npos) next = Dir.size();
    cur = Dir.substr(0, next);
    pos = next + 1;
    if (cur.empty()) continue;
    if (::mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST) {
      Err = errno;
      return false;
    }
  }
  struct stat st {};
  // mkdir also reports EEXIST for a plain file of that name, so the full path is checked to be a
  // folder.
  if (::stat(Dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    Err = ENOTDIR;
    return false;
  }
  return true;
}

bool WriteAll(int Fd, const std::string& Text) {
  size_t done = 0;
  while (done < Text.size()) {
    const ssize_t n = ::write(Fd, Text.data() + done, Text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

[[noreturn]] void RaiseSaveError(const std::string& Path, int Err) {
  throw ERegistryException("Cannot save settings to \"" + Path + "\". " + SysErrorMessage(Err));
}

}  // namespace

std::string UserConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Relative values are invalid by the base-directory rules and are ignored.
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  std::string h = home && *home ? home : "";
  if (h.empty()) {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) h = pw->pw_dir;
  }
  if (h.empty()) h = "/tmp";
  return h + "/.config";
}

std::string RegistryFilePath(const std::string& ConfigDir, const std::string& KeyPath) {
  std::vector<std::string> parts = SplitRegKeyPath(KeyPath);
  // A lone "Software" is kept, since dropping it would leave nothing to name the file; it and an
  // empty path both give "Software.ini".
  if (parts.size() > 1 && SameRegName(parts[0], "Software")) parts.erase(parts.begin());
  if (parts.empty()) parts.push_back("Software");
  std::string path = ConfigDir;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  for (size_t i = 0; i < parts.size(); ++i) path += "/" + EscapeComponent(parts[i]);
  return path + ".ini";
}

TFileRegistryStore::TFileRegistryStore(std::string ConfigDir) : FConfigDir(std::move(ConfigDir)) {}

std::string TFileRegistryStore::FilePath(const std::string& KeyPath) const {
  return RegistryFilePath(FConfigDir.empty() ? UserConfigDir() : FConfigDir, KeyPath);
}

TRegKeyData TFileRegistryStore::Load(const std::string& KeyPath) {
  TRegKeyData data;
  std::string text;
  if (ReadWholeFile(FilePath(KeyPath), text)) DecodeRegistryText(text, data);
  return data;
}

void TFileRegistryStore::Save(const std::string& KeyPath, const TRegKeyData& Data) {
  const std::string path = FilePath(KeyPath);
  const size_t slash = path.rfind('/');
  const std::string dir = path.substr(0, slash);
  int err = 0;
  if (!MakeDirs(dir, err)) RaiseSaveError(path, err);

  // rename replaces a file in one step only within one file system, hence the same folder. For
  // RAVELT.ini the name starts as ".RAVELT.ini.XXXXXX", and mkostemp fills in the last six
  // characters.
  std::string tmp = dir + "/." + path.substr(slash + 1) + ".XXXXXX";
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) RaiseSaveError(path, errno);
  const std::string text = EncodeRegistryText(Data);
  bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  // Taken at once, because close and unlink may change errno. A close error counts only when
  // nothing failed before it.
  err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    RaiseSaveError(path, err);
  }
  // The rename itself must reach the disk too.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place, so a failure to open or flush the folder is not reported.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace platform
