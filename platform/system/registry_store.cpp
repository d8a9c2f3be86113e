/*
 * Holds the in-memory form of a key, a list of sections with their values, and the process-wide
 * choice of store. Lookups scan the lists through SameRegName, so names match in any ASCII case
 * while the stored order and spelling stay. CurrentRegistryStore hands out the store in use and
 * makes a file store when none is set. The in-memory store offers the same Load and Save and
 * counts its saves.
 */
#include "platform/system/registry_store.h"

#include <algorithm>

#include "platform/system/registry_file_store.h"

namespace platform {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsSubKeyOf(const std::string& Name, const std::string& Parent) {
  return Name.size() > Parent.size() && Name[Parent.size()] == '\\' && SameRegName(Name.substr(0, Parent.size()), Parent);
}

struct TStoreSlot {
  std::mutex Mutex;
  std::shared_ptr<TRegistryStore> Store;
};

TStoreSlot& Slot() {
  static TStoreSlot* slot = new TStoreSlot;
  return *slot;
}

}  // namespace

// Only A to Z fold, so accented letters of different case stay different. The size test must come
// first: std::equal reads as many characters from B as A has.
bool SameRegName(const std::string& A, const std::string& B) {
  return A.size() == B.size() &&
         std::equal(A.begin(), A.end(), B.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

const TRegValue* TRegSection::Find(const std::string& ValueName) const {
  for (const TRegValue& v : Values)
    if (SameRegName(v.Name, ValueName)) return &v;
  return nullptr;
}

void TRegSection::Put(TRegValue Value) {
  for (TRegValue& v : Values) {
    if (SameRegName(v.Name, Value.Name)) {
      Value.Name = v.Name;  // the first spelling stays
      v = std::move(Value);
      return;
    }
  }
  Values.push_back(std::move(Value));
}

bool TRegSection::Remove(const std::string& ValueName) {
  auto it = std::find_if(Values.begin(), Values.end(), [&](const TRegValue& v) { return SameRegName(v.Name, ValueName); });
  if (it == Values.end()) return false;
  Values.erase(it);
  return true;
}

const TRegSection* TRegKeyData::Find(const std::string& SectionName) const {
  for (const TRegSection& s : Sections)
    if (SameRegName(s.Name, SectionName)) return &s;
  return nullptr;
}

TRegSection* TRegKeyData::Find(const std::string& SectionName) {
  // The cast to const selects the const overload; without it this function would call itself
  // forever.
  return const_cast<TRegSection*>(static_cast<const TRegKeyData*>(this)->Find(SectionName));
}

// The reference leads into Sections, so it may dangle once a later call adds a section or Erase
// removes one.
TRegSection& TRegKeyData::Get(const std::string& SectionName) {
  for (TRegSection& s : Sections)
    if (SameRegName(s.Name, SectionName)) return s;
  Sections.push_back(TRegSection{SectionName, {}});
  return Sections.back();
}

void TRegKeyData::Erase(const std::string& SectionName) {
  std::erase_if(Sections, [&](const TRegSection& s) {
    // Erasing "Forms" also drops "Forms\Main" but keeps "FormsOld", which has no backslash after
    // the prefix.
    return SameRegName(s.Name, SectionName) || IsSubKeyOf(s.Name, SectionName);
  });
}

TRegistryStore::~TRegistryStore() = default;

std::vector<std::string> SplitRegKeyPath(const std::string& KeyPath) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : KeyPath) {
    if (c == '\\') {
      // Empty components are dropped, so "\A\\B\" gives just "A" and "B". Clearing after the move
      // puts cur back into a known state.
      if (!cur.empty()) parts.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(std::move(cur));
  return parts;
}

std::string TMemoryRegistryStore::Canonical(const std::string& KeyPath) {
  // "Software\RAVELT" and "\software\ravelt\" both become "\software\ravelt" and so reach the same
  // entry.
  std::string key;
  for (const std::string& p : SplitRegKeyPath(KeyPath)) {
    key += '\\';
    for (char c : p) key += LowerAscii(c);
  }
  return key;
}

TRegKeyData TMemoryRegistryStore::Load(const std::string& KeyPath) {
  std::lock_guard<std::mutex> lock(FMutex);
  auto it = FKeys.find(Canonical(KeyPath));
  // Returned as a copy, so a caller's edits reach the store only through Save.
  return it == FKeys.end() ? TRegKeyData{} : it->second;
}

void TMemoryRegistryStore::Save(const std::string& KeyPath, const TRegKeyData& Data) {
  std::lock_guard<std::mutex> lock(FMutex);
  FKeys[Canonical(KeyPath)] = Data;
  ++FSaveCount;
}

size_t TMemoryRegistryStore::SaveCount() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FSaveCount;
}

std::shared_ptr<TRegistryStore> CurrentRegistryStore() {
  std::lock_guard<std::mutex> lock(Slot().Mutex);
  if (!Slot().Store) Slot().Store = std::make_shared<TFileRegistryStore>();
  return Slot().Store;
}

void SetRegistryStoreForTesting(std::shared_ptr<TRegistryStore> Store) {
  std::lock_guard<std::mutex> lock(Slot().Mutex);
  // After null, the next CurrentRegistryStore call creates a file store. Objects that already took
  // the earlier store keep it alive and go on using it.
  Slot().Store = std::move(Store);
}

}  // namespace platform
