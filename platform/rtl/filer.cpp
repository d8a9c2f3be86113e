/*
 * Saves a tree of components to a binary stream and builds it again from one. After a four-byte
 * signature, each component is its class name, its name, a list of properties and a list of
 * children, and both lists end with a null tag; writer and reader recurse through WriteState and
 * ReadState in this same order. References to other components are stored as names, which the
 * reader collects as fixups and sets once the whole tree exists, before it calls Loaded. A read
 * runs inside a session, which records what was created so that a failure can free it.
 */
#include "platform/rtl/filer.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/binary_io.h"
#include "platform/rtl/string_utils.h"
#include "platform/rtl/text_encoding.h"

namespace platform {

const char cFilerSignature[4] = {'T', 'P', 'F', '0'};

namespace {

using enum TValueType;

[[noreturn]] void InvalidValue() { throw EReadError("Invalid property value"); }
[[noreturn]] void InvalidFormat() { throw EReadError("Invalid stream format"); }

// ASCII bytes are the same in UTF-8 and in the ANSI code pages, which is why WriteString may store
// such text without conversion.
bool IsAscii(const std::string& S) {
  return std::all_of(S.begin(), S.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Returns at least one part, even for an empty path, so callers may use back(). "Font.Size" gives
// "Font" and "Size"; a doubled point gives an empty part.
std::vector<std::string> SplitPath(const std::string& Path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = Path.find('.', start);
    parts.push_back(Path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) return parts;
    start = dot + 1;
  }
}

bool IsComponentClass(TClass C) { return C && C->InheritsFrom(TComponent::StaticClass()); }

// Puts a value back when the scope ends, however it ends.
template <class T>
class TRestore {
public:
  explicit TRestore(T& Slot) : FSlot(Slot), FSaved(Slot) {}
  ~TRestore() { FSlot = FSaved; }
  // A copy would write the old value back a second time.
  TRestore(const TRestore&) = delete;
  TRestore& operator=(const TRestore&) = delete;

private:
  T& FSlot;
  T FSaved;
};

}  // namespace

TFiler::~TFiler() = default;

void TComponent::ReadState(TReader& Reader) { Reader.ReadData(this); }

void TComponent::WriteState(TWriter& Writer) { Writer.WriteData(this); }

// ---------------------------------------------------------------------------
// Reader

// A reference to a component by name, set once the whole stream is read.
struct TReader::TFixup {
  TComponent* Component;  // whose properties hold it
  std::string PropPath;
  // The object the property is set on: Component itself, or a persistent or collection item inside
  // it.
  TPersistent* Instance;
  const TPropInfo* Prop;
  std::string Name;
  TComponent* Root;  // the root the name is relative to
  std::vector<ICollectionItems*> Collections;  // the collections whose items hold the instance
};

// What one read has made and still has to finish.
struct TReader::TSession {
  std::vector<TComponent*> Created;  // in creation order
  std::vector<TComponent*> Loaded;   // told Loaded at the end, in reading order
  std::vector<TFixup> Fixups;
  // Declared last and so destroyed first, while the lists its notifications change still exist.
  std::unique_ptr<TTracker> Tracker;

  // Drops every trace of a component that is going away, including references waiting to be set in
  // its properties.
  void Forget(TComponent* C) {
    Created.erase(std::remove(Created.begin(), Created.end(), C), Created.end());
    Loaded.erase(std::remove(Loaded.begin(), Loaded.end(), C), Loaded.end());
    Fixups.erase(std::remove_if(Fixups.begin(), Fixups.end(), [C](const TFixup& f) { return f.Component == C; }),
                 Fixups.end());
  }
};

// Hears of the end of every component the read created, so that nothing freed meanwhile (by
// its parent, say) is touched again.
class TReader::TTracker : public TComponent {
public:
  explicit TTracker(TSession& S) : TComponent(nullptr), FSession(S) {}
  void Track(TComponent* C) { FreeNotification(C); }
  void Untrack(TComponent* C) { RemoveFreeNotification(C); }

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove) FSession.Forget(AComponent);
  }

private:
  TSession& FSession;
};

TReader::TReader(TStream& Stream) : TFiler(Stream) {}

TReader::~TReader() = default;

void TReader::BeginSession() {
  // One reader runs one session at a time. ReadData checks for a running one and joins it instead
  // of coming here.
  if (FSession) throw EReadError("Invalid stream format");
  FSession = std::make_unique<TSession>();
  FSession->Tracker = std::make_unique<TTracker>(*FSession);
}

void TReader::EndSession(bool Succeeded) {
  TSession& s = *FSession;
  if (!Succeeded) {
    // The newest first: a component's children were made after it, and freeing one may
    // free others, which the tracker then forgets.
    while (!s.Created.empty()) {
      // Deleting c normally lets the tracker take it off the list; the check after it removes c if
      // that did not happen, so the loop always moves on.
      TComponent* c = s.Created.back();
      delete c;
      if (!s.Created.empty() && s.Created.back() == c) s.Created.pop_back();
    }
    // The created components are gone from this list by now. What is left belongs to the caller,
    // such as a root passed in, and must not stay marked as loading.
    for (TComponent* c : s.Loaded)
      c->FComponentState = c->FComponentState - TComponentState{TComponentStateItem::csLoading,
                                                                 TComponentStateItem::csReading};
  }
  // These components live on, so their link to the tracker is cut before it is destroyed. After a
  // failure the list is already empty.
  for (TComponent* c : s.Created) s.Tracker->Untrack(c);
  FSession.reset();
  // An exception skips the matching Leave and pop_back calls, so the counters and stacks are reset
  // here for the next read.
  FComponent = nullptr;
  FNesting = 0;
  FPropertyDepth = 0;
  FPropName.clear();
  FCollections.clear();
}

void TReader::RunSession(const std::function<void()>& Body) {
  // Outside the try block: if a session is already running, the error must not end that one.
  BeginSession();
  try {
    Body();
    // References come first, so that a Loaded method finds them set.
    ResolveFixups();
    // Walked by index because a Loaded method may free components, and the tracker then shortens
    // this list.
    for (size_t i = 0; i < FSession->Loaded.size(); ++i) FSession->Loaded[i]->Loaded();
  } catch (...) {
    EndSession(false);
    throw;
  }
  EndSession(true);
}

void TReader::TrackCreated(TComponent* C) {
  FSession->Created.push_back(C);
  FSession->Tracker->Track(C);
}

TComponent* TReader::ReadRootComponent(TComponent* Root) {
  // Checked before the session opens, so a wrong signature changes nothing in Root.
  ReadSignature();
  TComponent* result = Root;
  RunSession([&] {
    TFilerFlags flags;
    int32_t childPos = 0;
    std::string className, name;
    ReadHeader(flags, childPos, className, name);
    // With a root passed in, the class name in the stream is read but not used. A root created
    // here has no owner and goes to the caller; on failure the session deletes it.
    if (!result) result = CreateComponent(className, nullptr);
    SetRoot(result);
    FOwner = result;
    result->FComponentState.Include(TComponentStateItem::csLoading).Include(TComponentStateItem::csReading);
    FSession->Loaded.push_back(result);
    result->SetName(name);
    result->ReadState(*this);
    result->FComponentState.Exclude(TComponentStateItem::csReading);
  });
  return result;
}

// ReadState leads here. Inside a running read the component joins the session; a direct call from
// outside gets a session of its own, with its own fixups and Loaded calls.
void TReader::ReadData(TComponent* Instance) {
  if (FSession)
    ReadDataInner(Instance);
  else
    RunSession([&] { ReadDataInner(Instance); });
}

void TReader::ReadDataInner(TComponent* Instance) {
  // FComponent names the component in error messages and fixups. Children overwrite it while they
  // are read, so each level puts the old value back.
  TRestore<TComponent*> current(FComponent);
  FComponent = Instance;
  while (!EndOfList()) ReadProperty(Instance);
  ReadListEnd();
  TRestore<TComponent*> parent(FParent), owner(FOwner);
  FParent = Instance->GetChildParent();
  FOwner = Instance->GetChildOwner();
  // Children need an owner: the one the component names, else the root, else the component itself
  // when there is no root.
  if (!FOwner) FOwner = Root() ? Root() : Instance;
  while (!EndOfList()) ReadComponent();
  ReadListEnd();
}

TComponent* TReader::ReadComponent() {
  // A throw below skips Leave; EndSession resets the count.
  Enter();
  TFilerFlags flags;
  int32_t childPos = 0;
  std::string className, name;
  ReadHeader(flags, childPos, className, name);
  TComponent* result = CreateComponent(className, FOwner);
  result->FComponentState.Include(TComponentStateItem::csLoading);
  result->SetName(name);
  result->FComponentState.Include(TComponentStateItem::csReading);
  // The parent is in place before the properties are read.
  if (FParent) result->SetParentComponent(FParent);
  // Added before the children are read, so a parent is told Loaded ahead of them.
  FSession->Loaded.push_back(result);
  result->ReadState(*this);
  result->FComponentState.Exclude(TComponentStateItem::csReading);
  // The position is applied only after the component has its own state and children.
  if (flags.Contains(TFilerFlag::ffChildPos) && FParent) FParent->SetChildOrder(result, childPos);
  Leave();
  return result;
}

void TReader::ReadHeader(TFilerFlags& Flags, int32_t& ChildPos, std::string& ClassName, std::string& Name) {
  ReadPrefix(Flags, ChildPos);
  // Child position is the only flag this reader accepts; a stream with another one is refused
  // rather than misread.
  if (!(Flags - TFilerFlag::ffChildPos).Empty()) InvalidFormat();
  ClassName = ReadStr();
  Name = ReadStr();
}

TComponent* TReader::CreateComponent(const std::string& ClassName, TComponent* Owner) {
  const TClass c = FindClass(ClassName);
  // Makes the cast below valid: a registered class that is no component is reported as not found.
  if (!IsComponentClass(c)) throw EClassNotFound("Class " + ClassName + " not found");
  auto* result = static_cast<TComponent*>(CreateInstance(c, Owner));
  // Recorded at once, so that an error in anything that follows still frees it.
  TrackCreated(result);
  return result;
}

void TReader::ReadProperty(TPersistent* Instance) {
  const std::string path = ReadStr();
  // Properties nest through collection items. Only the outermost path is kept, for messages about
  // references set later.
  if (FPropertyDepth++ == 0) FPropertyPath = path;
  try {
    const std::vector<std::string> parts = SplitPath(path);
    TPersistent* obj = Instance;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      // Only owned persistents are reached through a path, never another component.
      const TPropInfo* p = obj->ClassType()->FindProperty(parts[i]);
      if (!p || p->Kind != TTypeKind::tkClass) throw EPropertyError("Invalid property path");
      auto* next = dynamic_cast<TPersistent*>(VariantToObject(p->Get(*obj), p->Name));
      if (!next || dynamic_cast<TComponent*>(next)) throw EPropertyError("Invalid property path");
      obj = next;
    }
    const std::string& last = parts.back();
    if (const TPropInfo* p = obj->ClassType()->FindProperty(last)) {
      ReadPropValue(obj, *p);
    } else {
      // FPropName offers the name to DefineProperties. The DefineProperty call that matches clears
      // it and reads the value; if it is still set afterwards, nobody took the value and the
      // stream position is useless.
      FPropName = last;
      obj->DefineProperties(*this);
      if (!FPropName.empty()) throw EPropertyError("Property " + last + " does not exist");
    }
  } catch (const Exception& e) {
    FPropName.clear();
    // Inner levels pass the error on unchanged, so the text is added once, by the outermost
    // property. A bad value in an item of Columns on Grid1 reads "Error reading Grid1.Columns:
    // ...".
    if (--FPropertyDepth > 0) throw;
    throw EReadError("Error reading " + (FComponent ? FComponent->Name() : std::string()) + "." + path + ": " +
                     e.Message());
  }
  --FPropertyDepth;
}

void TReader::ReadPropValue(TPersistent* Instance, const TPropInfo& Prop) {
  const auto set = [&](const TVariant& V) {
    // The argument is evaluated first, so the value has been read from the stream by the time this
    // raises.
    if (!Prop.Set) throw EPropertyError("Property is read-only");
    Prop.Set(*Instance, V);
  };
  switch (Prop.Kind) {
    case TTypeKind::tkInteger: set(static_cast<int64_t>(ReadInteger())); break;
    case TTypeKind::tkInt64: set(ReadInt64()); break;
    case TTypeKind::tkBool:
    // Both kinds are handed over as text: a stored true arrives as "True".
    case TTypeKind::tkEnumeration: set(ReadIdent()); break;
    case TTypeKind::tkSet: set(ReadSetText()); break;
    case TTypeKind::tkFloat: set(static_cast<double>(ReadFloat())); break;
    case TTypeKind::tkString: set(ReadString()); break;
    case TTypeKind::tkClass: {
      const TValueType t = NextValue();
      if (t == vaCollection) {
        // A collection is filled in place, so the property needs no setter, but its object must
        // already exist.
        auto* items = dynamic_cast<ICollectionItems*>(VariantToObject(Prop.Get(*Instance), Prop.Name));
        if (!items) InvalidValue();
        ReadCollection(*items);
      } else if (IsComponentClass(Prop.PropClass())) {
        if (!Prop.Set) throw EPropertyError("Property is read-only");
        if (t == vaNil) {
          ReadValue();
          Prop.Set(*Instance, static_cast<TObject*>(nullptr));
        } else {
          // The named component may come later in the stream, so only the name is noted. Instance
          // and Prop are kept as pointers and have to live until the fixups are set.
          FSession->Fixups.push_back({FComponent, FPropertyPath, Instance, &Prop, ReadIdent(), Root(), FCollections});
        }
      } else {
        // An owned persistent is read through its own properties, never replaced.
        InvalidValue();
      }
      break;
    }
    default: InvalidValue();
  }
}

void TReader::ReadCollection(ICollectionItems& Collection) {
  // Takes the collection tag that ReadPropValue only looked at.
  ReadValue();
  Enter();
  FCollections.push_back(&Collection);
  // An empty list in the stream leaves the existing items as they are; only a list with items
  // replaces them.
  if (!EndOfList()) {
    // References waiting inside the items that go are dropped with them.
    auto& fixups = FSession->Fixups;
    // Their Instance pointers would dangle after the clear. Nested collections are covered too,
    // since a fixup lists every collection around it.
    fixups.erase(std::remove_if(fixups.begin(), fixups.end(),
                                [&Collection](const TFixup& f) {
                                  return std::find(f.Collections.begin(), f.Collections.end(), &Collection) !=
                                         f.Collections.end();
                                }),
                 fixups.end());
    Collection.CollectionClear();
  }
  while (!EndOfList()) {
    const TValueType t = NextValue();
    if (t == vaInt8 || t == vaInt16 || t == vaInt32) ReadInteger();  // an item index: items come in order
    ReadListBegin();
    TPersistent* item = Collection.CollectionAdd();
    while (!EndOfList()) ReadProperty(item);
    ReadListEnd();
  }
  ReadListEnd();
  FCollections.pop_back();
  Leave();
}

std::string TReader::ReadSetText() {
  if (ReadValue() != vaSet) InvalidValue();
  std::string text = "[";
  // Names follow each other until an empty one. Two names a and b give "[a,b]", an empty set "[]".
  for (bool first = true;; first = false) {
    const std::string name = ReadStr();
    if (name.empty()) break;
    if (!first) text += ",";
    text += name;
  }
  return text + "]";
}

void TReader::ResolveFixups() {
  TSession& s = *FSession;
  for (size_t i = 0; i < s.Fixups.size(); ++i) {
    // A copy, because the setter may free a component, and the tracker then erases from this list.
    const TFixup f = s.Fixups[i];
    const std::string where = (f.Component ? f.Component->Name() : std::string()) + "." + f.PropPath;
    TComponent* target = FindReference(f.Root, f.Name);
    if (!target) throw EReadError("Error reading " + where + ": Component " + f.Name + " not found");
    try {
      f.Prop->Set(*f.Instance, static_cast<TObject*>(target));
    } catch (const Exception& e) {
      throw EReadError("Error reading " + where + ": " + e.Message());
    }
  }
  s.Fixups.clear();
}

TComponent* TReader::FindReference(TComponent* root, const std::string& Name) {
  if (!root || Name.empty()) return nullptr;
  const std::vector<std::string> parts = SplitPath(Name);
  TComponent* c = nullptr;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i == 0)
      c = SameText(parts[0], root->Name()) ? root : root->FindReferencedComponent(parts[0]);
    else
      c = c->FindReferencedComponent(parts[i]);
    if (!c) return nullptr;
  }
  return c;
}

void TReader::Enter() {
  // Components and collections share this count, which bounds the recursion a stream can cause.
  if (++FNesting > cMaxNesting) InvalidFormat();
}

int64_t TReader::BytesLeft() {
  const int64_t left = Stream().Size() - Stream().Position();
  // Clipped at zero, since CheckLength casts the result to unsigned and a negative number would
  // turn into a huge one.
  return left < 0 ? 0 : left;
}

void TReader::CheckLength(uint64_t Bytes) {
  // A length beyond the bytes present is a truncated or hostile stream: fail before allocating.
  if (Bytes > static_cast<uint64_t>(BytesLeft())) throw EReadError("Stream read error");
}

void TReader::ReadSignature() {
  char sig[4];
  Read(sig, 4);
  if (std::memcmp(sig, cFilerSignature, 4) != 0) InvalidFormat();
}

void TReader::ReadPrefix(TFilerFlags& Flags, int32_t& ChildPos) {
  Flags = {};
  ChildPos = 0;
  // A prefix byte has 0xF in its upper half, flags in its lower half. Otherwise the byte is the
  // length of the class name: for "TButton" it is 7, and it stays unread for ReadHeader.
  if ((static_cast<uint8_t>(NextValue()) & 0xF0) != 0xF0) return;
  Flags = TFilerFlags::FromBits(static_cast<uint8_t>(ReadValue()) & 0x0F);
  if (Flags.Contains(TFilerFlag::ffChildPos)) ChildPos = ReadInteger();
}

TValueType TReader::ReadValue() { return static_cast<TValueType>(ReadByte(Stream())); }

TValueType TReader::NextValue() {
  const TValueType v = ReadValue();
  // Looks ahead by stepping back one byte, so the stream must be able to seek.
  Stream().Seek(-1, soCurrent);
  return v;
}

void TReader::ReadListBegin() {
  if (ReadValue() != vaList) InvalidValue();
}

void TReader::ReadListEnd() {
  if (ReadValue() != vaNull) InvalidValue();
}

int32_t TReader::ReadInteger() {
  switch (ReadValue()) {
    // The signed casts keep the sign: byte 0xFF is read as -1.
    case vaInt8: return static_cast<int8_t>(ReadByte(Stream()));
    case vaInt16: return static_cast<int16_t>(ReadLE16(Stream()));
    case vaInt32: return static_cast<int32_t>(ReadLE32(Stream()));
    default: InvalidValue();
  }
}

int64_t TReader::ReadInt64() {
  if (NextValue() == vaInt64) {
    ReadValue();
    return static_cast<int64_t>(ReadLE64(Stream()));
  }
  // The writer stores small 64-bit values in the shorter forms, so those are accepted here too.
  return ReadInteger();
}

bool TReader::ReadBoolean() {
  switch (ReadValue()) {
    case vaFalse: return false;
    case vaTrue: return true;
    default: InvalidValue();
  }
}

long double TReader::ReadFloat() {
  switch (NextValue()) {
    case vaExtended: {
      ReadValue();
      uint8_t b[10];
      Read(b, 10);
      return GetExtended80(b);
    }
    case vaSingle: ReadValue(); return ReadLEFloat(Stream());
    case vaDouble: ReadValue(); return ReadLEDouble(Stream());
    // A whole number stored with an integer tag also counts as a float.
    default: return static_cast<long double>(ReadInt64());
  }
}

std::string TReader::ReadString() {
  switch (ReadValue()) {
    case vaString: return ReadStr();
    case vaLString: {
      const uint32_t n = ReadLE32(Stream());
      CheckLength(n);
      std::string s(n, '\0');
      if (n) Read(s.data(), n);
      return AnsiToUtf8(s);
    }
    case vaWString: {
      const uint32_t n = ReadLE32(Stream());
      // n counts 16-bit units. The product is taken in 64 bits, because 0x80000000 * 2 would wrap
      // to 0 in 32 and pass the check.
      CheckLength(uint64_t(n) * 2);
      std::string raw(size_t(n) * 2, '\0');
      if (n) Read(raw.data(), static_cast<int64_t>(raw.size()));
      std::u16string u(n, u'\0');
      const auto* units = reinterpret_cast<const uint8_t*>(raw.data());
      // Units are put together from bytes, so the result does not depend on the byte order of the
      // machine.
      for (uint32_t i = 0; i < n; ++i) u[i] = static_cast<char16_t>(GetLE16(units + 2 * i));
      return Utf16ToUtf8(u);
    }
    case vaUTF8String: {
      const uint32_t n = ReadLE32(Stream());
      CheckLength(n);
      std::string s(n, '\0');
      if (n) Read(s.data(), n);
      return IsValidUtf8(s) ? s : Utf16ToUtf8(Utf8ToUtf16(s));
    }
    default: InvalidValue();
  }
}

std::string TReader::ReadIdent() {
  switch (ReadValue()) {
    case vaIdent: return ReadStr();
    case vaFalse: return "False";
    case vaTrue: return "True";
    case vaNil: return "nil";
    case vaNull: return "Null";
    default: InvalidValue();
  }
}

std::string TReader::ReadStr() {
  // One length byte limits the text to 255 bytes, so no length check is needed before allocating.
  const uint8_t n = ReadByte(Stream());
  std::string s(n, '\0');
  if (n) Read(s.data(), n);
  return AnsiToUtf8(s);
}

void TReader::DefineProperty(const std::string& Name, const std::function<void(TReader&)>& ReadData,
                             const std::function<void(TWriter&)>&, bool) {
  if (FPropName.empty() || !ReadData || !SameText(Name, FPropName)) return;
  // Cleared before the value is read: this marks the name as taken, and later calls from the same
  // DefineProperties then return at once.
  FPropName.clear();
  ReadData(*this);
}

void TReader::DefineBinaryProperty(const std::string& Name, const std::function<void(TStream&)>& ReadData,
                                   const std::function<void(TStream&)>&, bool) {
  if (FPropName.empty() || !ReadData || !SameText(Name, FPropName)) return;
  FPropName.clear();
  if (ReadValue() != vaBinary) InvalidValue();
  const uint32_t n = ReadLE32(Stream());
  CheckLength(n);
  // The callback gets a copy of the block, so however much it reads, the main stream stands right
  // behind the block.
  TMemoryStream data;
  data.SetSize(n);
  if (n) Read(data.Memory(), n);
  data.SetPosition(0);
  ReadData(data);
}

// ---------------------------------------------------------------------------
// Writer

TWriter::~TWriter() = default;

void TWriter::WriteRootComponent(TComponent* Root) {
  SetRoot(Root);
  WriteSignature();
  WriteComponent(Root);
}

void TWriter::WriteComponent(TComponent* Component) {
  Component->FComponentState.Include(TComponentStateItem::csWriting);
  try {
    Component->WriteState(*this);
  } catch (...) {
    // The flag is cleared on both ways out, so a failed write does not leave the component marked
    // as writing.
    Component->FComponentState.Exclude(TComponentStateItem::csWriting);
    throw;
  }
  Component->FComponentState.Exclude(TComponentStateItem::csWriting);
}

// The counterpart of ReadHeader and ReadDataInner; the order here and there must stay the same.
void TWriter::WriteData(TComponent* Instance) {
  WriteStr(Instance->ClassName());
  WriteStr(Instance->Name());
  WriteProperties(Instance);
  WriteListEnd();
  Instance->GetChildren([this](TComponent* Child) { WriteComponent(Child); }, Root());
  WriteListEnd();
}

void TWriter::WriteSignature() { Write(cFilerSignature, 4); }

void TWriter::WriteProperties(TPersistent* Instance) {
  const TClass cls = Instance->ClassType();
  for (const TPropInfo* p : cls->AllProperties())
    if (cls->FindProperty(p->Name) == p) WriteProperty(Instance, *p);  // a redeclared property once
  Instance->DefineProperties(*this);
}

void TWriter::WriteProperty(TPersistent* Instance, const TPropInfo& Prop) {
  // A property without a Stored function counts as stored.
  if (Prop.Stored && !Prop.Stored(*Instance)) return;
  const TVariant value = Prop.Get(*Instance);
  if (Prop.Kind == TTypeKind::tkClass) {
    TObject* obj = VariantToObject(value, Prop.Name);
    // An empty reference is left out, not written as nil.
    if (!obj) return;
    if (IsComponentClass(Prop.PropClass())) {
      // A reference without a setter could not be read back, and one without a usable name could
      // not be found; both are left out.
      const std::string name = Prop.Set ? ReferenceName(static_cast<TComponent*>(obj)) : std::string();
      if (name.empty()) return;
      WritePropName(Prop.Name);
      WriteIdent(name);
    } else if (auto* items = dynamic_cast<ICollectionItems*>(obj)) {
      WritePropName(Prop.Name);
      WriteCollection(*items);
    } else if (auto* sub = dynamic_cast<TPersistent*>(obj)) {
      // Owned persistents write their properties under this property's name.
      if (std::count(FPropPath.begin(), FPropPath.end(), '.') >= TReader::cMaxNesting)
        throw EWriteError("Stream write error");
      TRestore<std::string> path(FPropPath);
      FPropPath += Prop.Name + ".";
      WriteProperties(sub);
    }
    return;
  }
  // Comes after the class branch on purpose: collections and owned persistents are filled in place
  // and are written even without a setter.
  if (!Prop.Set) return;
  // A monostate default means none is declared, so the value is written whatever it is.
  if (!std::holds_alternative<std::monostate>(Prop.Default) && value == Prop.Default) return;
  WritePropName(Prop.Name);
  switch (Prop.Kind) {
    case TTypeKind::tkInteger: WriteInteger(static_cast<int32_t>(std::get<int64_t>(value))); break;
    case TTypeKind::tkInt64: WriteInteger(std::get<int64_t>(value)); break;
    case TTypeKind::tkBool: WriteBoolean(std::get<bool>(value)); break;
    case TTypeKind::tkEnumeration: WriteIdent(std::get<std::string>(value)); break;
    case TTypeKind::tkFloat: WriteFloat(std::get<double>(value)); break;
    case TTypeKind::tkString: WriteString(std::get<std::string>(value)); break;
    case TTypeKind::tkSet: {
      WriteValue(vaSet);
      std::string body = std::get<std::string>(value);
      // Strips the brackets, so the text must have both. "[a,b]" is written as a, b and an empty
      // name; "[]" as the empty name alone.
      body = body.substr(1, body.size() - 2);  // "[a,b]"
      size_t start = 0;
      while (start < body.size()) {
        size_t comma = body.find(',', start);
        if (comma == std::string::npos) comma = body.size();
        WriteStr(body.substr(start, comma - start));
        start = comma + 1;
      }
      WriteStr({});
      break;
    }
    default: throw EWriteError("Stream write error");
  }
}

void TWriter::WriteCollection(const ICollectionItems& Collection) {
  WriteValue(vaCollection);
  TRestore<std::string> path(FPropPath);
  // Inside an item, names start afresh, as ReadCollection resolves them from the item. The outer
  // path returns at the end of the scope.
  FPropPath.clear();
  for (int32_t i = 0; i < Collection.CollectionCount(); ++i) {
    WriteListBegin();
    WriteProperties(Collection.CollectionItem(i));
    WriteListEnd();
  }
  WriteListEnd();
}

std::string TWriter::ReferenceName(const TComponent* Component) const {
  if (Component->Name().empty()) return {};
  const TComponent* owner = Component->Owner();
  // The root, a component without an owner and one owned by the root go by their own name. Others
  // get one owner level, as in "Frame1.Edit1", and an unnamed owner gives no name at all.
  if (Component == Root() || !owner || owner == Root()) return Component->Name();
  if (owner->Name().empty()) return {};
  return owner->Name() + "." + Component->Name();
}

void TWriter::WriteValue(TValueType Value) { WriteByte(Stream(), static_cast<uint8_t>(Value)); }

void TWriter::WriteInteger(int32_t Value) {
  // Takes the shortest form that holds the value: 127 needs one byte, 200 two and 40000 four.
  if (Value >= -128 && Value <= 127) {
    WriteValue(vaInt8);
    WriteByte(Stream(), static_cast<uint8_t>(Value));
  } else if (Value >= -32768 && Value <= 32767) {
    WriteValue(vaInt16);
    WriteLE16(Stream(), static_cast<uint16_t>(Value));
  } else {
    WriteValue(vaInt32);
    WriteLE32(Stream(), static_cast<uint32_t>(Value));
  }
}

void TWriter::WriteInteger(int64_t Value) {
  if (Value >= INT32_MIN && Value <= INT32_MAX) {
    // The cast selects the 32-bit overload; without it the function would call itself forever.
    WriteInteger(static_cast<int32_t>(Value));
    return;
  }
  WriteValue(vaInt64);
  WriteLE64(Stream(), static_cast<uint64_t>(Value));
}

void TWriter::WriteFloat(long double Value) {
  // One tag byte and the ten bytes of the extended format, which ReadFloat takes apart again.
  uint8_t b[11];
  b[0] = static_cast<uint8_t>(vaExtended);
  PutExtended80(b + 1, Value);
  Write(b, 11);
}

void TWriter::WriteString(const std::string& Value) {
  // ASCII of 255 bytes or fewer fits a length byte; longer ASCII gets a 32-bit length. Text with
  // any other character goes out as UTF-8 whatever its length, so no ANSI conversion can lose it.
  if (IsAscii(Value) && Value.size() < 256) {
    WriteValue(vaString);
    WriteStr(Value);
    return;
  }
  WriteValue(IsAscii(Value) ? vaLString : vaUTF8String);
  WriteLE32(Stream(), static_cast<uint32_t>(Value.size()));
  if (!Value.empty()) Write(Value.data(), static_cast<int64_t>(Value.size()));
}

void TWriter::WriteIdent(const std::string& Value) {
  WriteValue(vaIdent);
  WriteStr(Value);
}

void TWriter::WriteStr(const std::string& Value) {
  const std::string bytes = Utf8ToAnsi(Value);
  // Measured after the conversion, because the length byte counts the bytes written. Longer text
  // raises instead of being cut.
  if (bytes.size() > 255) throw EWriteError("Stream write error");
  WriteByte(Stream(), static_cast<uint8_t>(bytes.size()));
  if (!bytes.empty()) Write(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TWriter::DefineProperty(const std::string& Name, const std::function<void(TReader&)>&,
                             const std::function<void(TWriter&)>& WriteData, bool HasData) {
  // Nothing is written without data, not even the name, as a name without a value would put the
  // reader out of step.
  if (!HasData || !WriteData) return;
  WritePropName(Name);
  WriteData(*this);
}

void TWriter::DefineBinaryProperty(const std::string& Name, const std::function<void(TStream&)>&,
                                   const std::function<void(TStream&)>& WriteData, bool HasData) {
  if (!HasData || !WriteData) return;
  // Collected in memory first because the length precedes the bytes. If WriteData raises, the name
  // has not been written either.
  TMemoryStream data;
  WriteData(data);
  WritePropName(Name);
  WriteValue(vaBinary);
  WriteLE32(Stream(), static_cast<uint32_t>(data.Size()));
  if (data.Size()) Write(data.Memory(), data.Size());
}

}  // namespace platform
