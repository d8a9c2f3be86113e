/*
 * Splits and joins file names purely as text at the last "/", and asks the file system about files
 * and directories. The text functions don't check that a path exists, and the file functions
 * answer false for an empty name or a failed system call.
 */
#include "platform/rtl/file_utils.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
size_t LastDelimiter(std::string_view s) { return s.rfind(PathDelim); }
}  // namespace

std::string IncludeTrailingPathDelimiter(std::string_view S) {
  std::string r(S);
  // An empty path becomes "/", the root.
  if (r.empty() || r.back() != PathDelim) r += PathDelim;
  return r;
}

std::string ExcludeTrailingPathDelimiter(std::string_view S) {
  std::string r(S);
  // Removes one delimiter only: "a//" becomes "a/", and "/" becomes empty.
  if (!r.empty() && r.back() == PathDelim) r.pop_back();
  return r;
}

std::string ExtractFileName(std::string_view FileName) {
  const size_t d = LastDelimiter(FileName);
  return std::string(d == std::string_view::npos ? FileName : FileName.substr(d + 1));
}

std::string ExtractFilePath(std::string_view FileName) {
  const size_t d = LastDelimiter(FileName);
  return d == std::string_view::npos ? std::string() : std::string(FileName.substr(0, d + 1));
}

std::string ExtractFileDir(std::string_view FileName) {
  const size_t d = LastDelimiter(FileName);
  if (d == std::string_view::npos) return {};
  if (d == 0) return std::string(1, PathDelim);
  return std::string(FileName.substr(0, d));
}

std::string ExtractFileExt(std::string_view FileName) {
  const size_t d = LastDelimiter(FileName);
  const size_t p = FileName.rfind('.');
  // The last point counts, so "a.tar.gz" gives ".gz" and ".profile" is all extension.
  if (p == std::string_view::npos || (d != std::string_view::npos && p < d)) return {};
  return std::string(FileName.substr(p));
}

std::string ChangeFileExt(std::string_view FileName, std::string_view Extension) {
  const std::string ext = ExtractFileExt(FileName);
  // Extension is appended as given, so it has to bring its own point.
  std::string r(FileName.substr(0, FileName.size() - ext.size()));
  r += Extension;
  return r;
}

bool FileExists(const std::string& FileName) {
  struct stat st {};
  return !FileName.empty() && ::stat(FileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& Directory) {
  struct stat st {};
  return !Directory.empty() && ::stat(Directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// unlink removes a symbolic link itself, not its target.
bool DeleteFile(const std::string& FileName) { return !FileName.empty() && ::unlink(FileName.c_str()) == 0; }

}  // namespace platform
