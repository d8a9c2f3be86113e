/*
 * Serves typed settings reads from a snapshot of one key and collects writes as a list of changes.
 * A write goes through Change, which updates the snapshot at once and queues the same change;
 * UpdateFile later loads the key afresh, replays the queue in order and saves the result. Apply
 * carries out a change in both places, so the snapshot and the saved data follow the same rules.
 */
#include "platform/system/registry.h"

namespace platform {

namespace {
TRegValue NewValue(const std::string& Name, TRegDataType Type) {
  TRegValue v;
  v.Name = Name;
  v.Type = Type;
  return v;
}
}  // namespace

// Members are initialised in declaration order: FStore must come before FData, which loads through
// it. The store is kept for the object's life, so a later switch of the current store does not
// affect this object.
TRegistryIniFile::TRegistryIniFile(const std::string& FileName)
    : FFileName(FileName), FStore(CurrentRegistryStore()), FData(FStore->Load(FileName)) {}

TRegistryIniFile::~TRegistryIniFile() {
  try {
    UpdateFile();
  } catch (...) {
    // Nothing can be reported from here; UpdateFile() is the place to see the error.
  }
}

void TRegistryIniFile::Apply(TRegKeyData& Data, const TChange& C) {
  switch (C.What) {
    // Put creates a missing section, while Delete only looks it up, so deleting from an absent
    // section adds nothing.
    case TChange::Kind::Put: Data.Get(C.Section).Put(C.Value); break;
    case TChange::Kind::Delete:
      if (TRegSection* s = Data.Find(C.Section)) s->Remove(C.Value.Name);
      break;
    case TChange::Kind::EraseSection: Data.Erase(C.Section); break;
  }
}

void TRegistryIniFile::Change(TChange C) {
  // Must precede the move below, which would leave C without its contents.
  Apply(FData, C);
  FPending.push_back(std::move(C));
}

void TRegistryIniFile::UpdateFile() {
  if (FPending.empty()) return;
  // If another object has saved B=2 since this one loaded, and A=1 is pending here, the saved
  // result holds both.
  TRegKeyData data = FStore->Load(FFileName);
  for (const TChange& c : FPending) Apply(data, c);
  // If this throws, the queue and FData are still intact, so a later call can try again. After
  // success FData also takes in what other objects saved meanwhile.
  FStore->Save(FFileName, data);
  FPending.clear();
  FData = std::move(data);
}

// The pointer leads into FData, so use it before the next write or UpdateFile.
const TRegValue* TRegistryIniFile::Find(const std::string& Section, const std::string& Ident) const {
  const TRegSection* s = FData.Find(Section);
  return s ? s->Find(Ident) : nullptr;
}

int32_t TRegistryIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int32_t Default) const {
  const TRegValue* v = Find(Section, Ident);
  if (!v) return Default;
  if (v->Type == TRegDataType::rdInteger) return v->Integer;
  if (v->Type == TRegDataType::rdBoolean) return v->Boolean ? 1 : 0;
  return Default;
}

void TRegistryIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value) {
  TRegValue v = NewValue(Ident, TRegDataType::rdInteger);
  v.Integer = Value;
  Change({TChange::Kind::Put, Section, std::move(v)});
}

std::string TRegistryIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                         const std::string& Default) const {
  const TRegValue* v = Find(Section, Ident);
  return v && v->Type == TRegDataType::rdString ? v->Data : Default;
}

void TRegistryIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) {
  TRegValue v = NewValue(Ident, TRegDataType::rdString);
  v.Data = Value;
  Change({TChange::Kind::Put, Section, std::move(v)});
}

double TRegistryIniFile::ReadFloat(const std::string& Section, const std::string& Ident, double Default) const {
  const TRegValue* v = Find(Section, Ident);
  return v && v->Type == TRegDataType::rdReal ? v->Real : Default;
}

void TRegistryIniFile::WriteFloat(const std::string& Section, const std::string& Ident, double Value) {
  TRegValue v = NewValue(Ident, TRegDataType::rdReal);
  v.Real = Value;
  Change({TChange::Kind::Put, Section, std::move(v)});
}

bool TRegistryIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) const {
  const TRegValue* v = Find(Section, Ident);
  if (!v) return Default;
  if (v->Type == TRegDataType::rdBoolean) return v->Boolean;
  if (v->Type == TRegDataType::rdInteger) return v->Integer != 0;
  return Default;
}

void TRegistryIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
  TRegValue v = NewValue(Ident, TRegDataType::rdBoolean);
  v.Boolean = Value;
  Change({TChange::Kind::Put, Section, std::move(v)});
}

int64_t TRegistryIniFile::ReadBinaryStream(const std::string& Section, const std::string& Ident, TStream& Value) const {
  const TRegValue* v = Find(Section, Ident);
  if (!v || v->Type != TRegDataType::rdBinary || v->Data.empty()) return 0;
  const int64_t n = static_cast<int64_t>(v->Data.size());
  Value.WriteBuffer(v->Data.data(), n);
  Value.Seek(-n, soCurrent);
  return n;
}

void TRegistryIniFile::WriteBinaryStream(const std::string& Section, const std::string& Ident, TStream& Value) {
  TRegValue v = NewValue(Ident, TRegDataType::rdBinary);
  // With nothing left to read, an empty binary value is still stored: ValueExists then says true,
  // but ReadBinaryStream returns 0. Otherwise the read leaves Value at its end.
  const int64_t n = Value.Size() - Value.Position();
  if (n > 0) {
    v.Data.resize(static_cast<size_t>(n));
    Value.ReadBuffer(v.Data.data(), n);
  }
  Change({TChange::Kind::Put, Section, std::move(v)});
}

bool TRegistryIniFile::ValueExists(const std::string& Section, const std::string& Ident) const {
  return Find(Section, Ident) != nullptr;
}

bool TRegistryIniFile::SectionExists(const std::string& Section) const {
  for (const TRegSection& s : FData.Sections) {
    if (SameRegName(s.Name, Section)) return true;
    // With "Forms\Main" stored, asking for "Forms" finds a backslash at index 5 and an equal
    // prefix, so the answer is true; "FormsOld" has no backslash there. The size test comes first
    // to keep the index in range.
    if (s.Name.size() > Section.size() && s.Name[Section.size()] == '\\' &&
        SameRegName(s.Name.substr(0, Section.size()), Section))
      return true;
  }
  return false;
}

std::vector<std::string> TRegistryIniFile::ReadSection(const std::string& Section) const {
  std::vector<std::string> names;
  if (const TRegSection* s = FData.Find(Section))
    for (const TRegValue& v : s->Values) names.push_back(v.Name);
  return names;
}

std::vector<std::string> TRegistryIniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const TRegSection& s : FData.Sections) names.push_back(s.Name);
  return names;
}

void TRegistryIniFile::EraseSection(const std::string& Section) {
  // Queued even when the snapshot lacks the section, so one that another object has saved since
  // loading is removed on replay too.
  Change({TChange::Kind::EraseSection, Section, TRegValue{}});
}

void TRegistryIniFile::DeleteKey(const std::string& Section, const std::string& Ident) {
  Change({TChange::Kind::Delete, Section, NewValue(Ident, TRegDataType::rdString)});
}

}  // namespace platform
