// The file store of the registry stand-in.
//
// Each top-level key path is one file under the user's configuration folder
// ($XDG_CONFIG_HOME when it is an absolute path, else ~/.config): a leading "Software"
// component is dropped, the remaining components become folders and the last one names
// the file, so "\Software\VENDRIL PROJECT\RAVELT" is "<config>/VENDRIL PROJECT/RAVELT.ini".
// In a component, '%', '/', control bytes and a leading '.' are written as "%HH", so no key
// can name a path outside its folder. Sections of the key are [sections] of the file
// (see registry_text.h).
//
// A save writes a temporary file in the same folder, flushes it to disk and renames it
// over the old file, so a crash leaves either the old or the new settings. A file that
// cannot be read or parsed loads as empty and stays untouched until the next save.
#pragma once

#include <string>

#include "platform/system/registry_store.h"

namespace platform {

class TFileRegistryStore : public TRegistryStore {
public:
  // ConfigDir empty: the user's configuration folder, looked up at each use.
  explicit TFileRegistryStore(std::string ConfigDir = {});
  TRegKeyData Load(const std::string& KeyPath) override;
  void Save(const std::string& KeyPath, const TRegKeyData& Data) override;
  std::string FilePath(const std::string& KeyPath) const;

private:
  std::string FConfigDir;
};

std::string UserConfigDir();
std::string RegistryFilePath(const std::string& ConfigDir, const std::string& KeyPath);

}  // namespace platform
