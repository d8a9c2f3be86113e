// File-name helpers and file questions of the runtime. The path delimiter is "/".
#pragma once

#include <string>
#include <string_view>

namespace platform {

constexpr char PathDelim = '/';

std::string IncludeTrailingPathDelimiter(std::string_view S);
std::string ExcludeTrailingPathDelimiter(std::string_view S);
// "dir/name.ext" -> "name.ext"; "dir/name.ext" -> "dir/" (with its delimiter).
std::string ExtractFileName(std::string_view FileName);
std::string ExtractFilePath(std::string_view FileName);
// "dir/name.ext" -> "dir" (no trailing delimiter, except for the root).
std::string ExtractFileDir(std::string_view FileName);
// The extension with its point (".ext"), or empty; a point inside a folder name is no extension.
std::string ExtractFileExt(std::string_view FileName);
// Replaces (or adds, or with an empty Extension removes) the extension.
std::string ChangeFileExt(std::string_view FileName, std::string_view Extension);

// True for an existing entry that is not a directory (symbolic links followed).
bool FileExists(const std::string& FileName);
bool DirectoryExists(const std::string& Directory);
// False when the file could not be removed (or is a directory).
bool DeleteFile(const std::string& FileName);

}  // namespace platform
