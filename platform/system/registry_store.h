// Storage behind the per-user registry stand-in: typed values in sections, kept per
// top-level key path by a pluggable store (a file store for the program, a memory store
// for tests).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

enum class TRegDataType { rdInteger, rdString, rdReal, rdBoolean, rdBinary };

struct TRegValue {
  std::string Name;
  TRegDataType Type = TRegDataType::rdString;
  int32_t Integer = 0;
  double Real = 0;
  bool Boolean = false;
  std::string Data;  // the text of a string (UTF-8), the bytes of a binary value

  bool operator==(const TRegValue&) const = default;
};

// Names of sections and values compare without regard to ASCII case and keep the case
// they were first written with, as registry names do.
bool SameRegName(const std::string& A, const std::string& B);

// A sub-key of the top-level key; the name may hold '\' for deeper sub-keys ("" is the
// key itself).
struct TRegSection {
  std::string Name;
  std::vector<TRegValue> Values;

  const TRegValue* Find(const std::string& ValueName) const;
  void Put(TRegValue Value);
  bool Remove(const std::string& ValueName);
  bool operator==(const TRegSection&) const = default;
};

// Everything stored under one top-level key path, sections in the order first written.
struct TRegKeyData {
  std::vector<TRegSection> Sections;

  const TRegSection* Find(const std::string& SectionName) const;
  TRegSection* Find(const std::string& SectionName);
  TRegSection& Get(const std::string& SectionName);  // adds the section when missing
  // Removes the section and its sub-keys ("A" also removes "A\B").
  void Erase(const std::string& SectionName);
  bool operator==(const TRegKeyData&) const = default;
};

class TRegistryStore {
public:
  virtual ~TRegistryStore();
  // What is stored under KeyPath. Absent, unreadable or corrupt data reads as empty and
  // is left as it is.
  virtual TRegKeyData Load(const std::string& KeyPath) = 0;
  // Replaces what is stored under KeyPath; raises ERegistryException when it cannot.
  virtual void Save(const std::string& KeyPath, const TRegKeyData& Data) = 0;
};

// Key paths in canonical form: components split at '\', empty ones dropped.
std::vector<std::string> SplitRegKeyPath(const std::string& KeyPath);

// Keeps everything in memory, for tests.
class TMemoryRegistryStore : public TRegistryStore {
public:
  TRegKeyData Load(const std::string& KeyPath) override;
  void Save(const std::string& KeyPath, const TRegKeyData& Data) override;
  size_t SaveCount() const;

private:
  static std::string Canonical(const std::string& KeyPath);
  mutable std::mutex FMutex;
  std::map<std::string, TRegKeyData> FKeys;
  size_t FSaveCount = 0;
};

// The store TRegistryIniFile objects use from their creation on: the file store under the
// user's configuration folder, unless a test installed another (null restores it).
std::shared_ptr<TRegistryStore> CurrentRegistryStore();
void SetRegistryStoreForTesting(std::shared_ptr<TRegistryStore> Store);

}  // namespace platform
