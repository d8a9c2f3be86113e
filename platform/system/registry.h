// The registry-backed settings store of the class library: one key of the per-user
// registry, its sub-keys used as sections, values read with defaults.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/stream.h"
#include "platform/system/registry_store.h"

namespace platform {

// Reads see the values as loaded at creation plus this object's own writes. Writes are
// kept until UpdateFile() or destruction, then replayed onto what the store holds at that
// moment, so objects on the same key do not undo each other's other values.
//
// Call UpdateFile() where a failure to save must be seen: it raises ERegistryException.
// The destructor saves what is left but cannot report a failure.
class TRegistryIniFile {
public:
  // FileName is the key path, e.g. "\Software\VENDRIL PROJECT\RAVELT".
  explicit TRegistryIniFile(const std::string& FileName);
  ~TRegistryIniFile();
  TRegistryIniFile(const TRegistryIniFile&) = delete;
  TRegistryIniFile& operator=(const TRegistryIniFile&) = delete;

  const std::string& FileName() const { return FFileName; }

  // A value of another type than asked reads as the default, except that Booleans and
  // integers read as each other (false 0, true 1, any non-zero integer true), as the
  // class library stores Booleans as integers.
  int32_t ReadInteger(const std::string& Section, const std::string& Ident, int32_t Default) const;
  void WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value);
  std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) const;
  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
  double ReadFloat(const std::string& Section, const std::string& Ident, double Default) const;
  void WriteFloat(const std::string& Section, const std::string& Ident, double Value);
  bool ReadBool(const std::string& Section, const std::string& Ident, bool Default) const;
  void WriteBool(const std::string& Section, const std::string& Ident, bool Value);
  // Writes the stored bytes at Value's position, moves the position back to where it was
  // and returns the count; 0 when the value is missing or not binary.
  int64_t ReadBinaryStream(const std::string& Section, const std::string& Ident, TStream& Value) const;
  // Stores the bytes from Value's position to its end.
  void WriteBinaryStream(const std::string& Section, const std::string& Ident, TStream& Value);

  bool ValueExists(const std::string& Section, const std::string& Ident) const;
  // True for a section that exists or has sub-keys.
  bool SectionExists(const std::string& Section) const;
  // Value names of the section, in stored order.
  std::vector<std::string> ReadSection(const std::string& Section) const;
  std::vector<std::string> ReadSections() const;
  // Removes the section with its values and sub-keys.
  void EraseSection(const std::string& Section);
  // Removes one value.
  void DeleteKey(const std::string& Section, const std::string& Ident);
  // Saves the pending changes now.
  void UpdateFile();

private:
  struct TChange {
    enum class Kind { Put, Delete, EraseSection } What;
    std::string Section;
    TRegValue Value;
  };
  static void Apply(TRegKeyData& Data, const TChange& Change);
  void Change(TChange C);
  const TRegValue* Find(const std::string& Section, const std::string& Ident) const;

  std::string FFileName;
  std::shared_ptr<TRegistryStore> FStore;
  TRegKeyData FData;
  std::vector<TChange> FPending;
};

}  // namespace platform
