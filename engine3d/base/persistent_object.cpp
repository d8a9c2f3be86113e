/*
 * Saves, loads and clones objects through the archive, and implements an object list that can
 * archive its items. The stream, file and string calls meet in SaveToStream and LoadFromStream,
 * which handle the signature and then hand over to the virtual WriteToArchive and ReadFromArchive.
 * Assign between objects of one class uses the same route through memory, and CreateClone builds
 * on Assign. The list recurses through its items' archive methods, with the nesting level kept in
 * the reader or writer. List changes pass through hooks such as BeforeItemAdded and ItemRemoved,
 * by which a list can claim and release its items.
 */
#include "engine3d/base/persistent_object.h"

#include <algorithm>

#include "engine3d/base/archive_text.h"
#include "engine3d/base/file_io.h"

namespace engine3d {

namespace {

// Keeps a reader's or a writer's nesting level in step with the recursion, on every exit
// path; both refuse the same depth.
class TNestingGuard {
public:
  explicit TNestingGuard(int32_t& Level) : FLevel(Level) {
    // Throwing before the increment keeps the level balanced, since the destructor does not run
    // for an object whose constructor threw.
    if (FLevel >= cMaxArchiveNesting) RaiseArchiveNestingError();
    ++FLevel;
  }
  ~TNestingGuard() { --FLevel; }
  TNestingGuard(const TNestingGuard&) = delete;
  TNestingGuard& operator=(const TNestingGuard&) = delete;

private:
  int32_t& FLevel;
};

// Frees what List holds and, at any depth, what the plain object lists (which own nothing)
// among its items hold, without recursion; List itself stays, empty. Lists of other classes
// free their own items.
void FreeListTree(TPersistentObjectList& List) {
  // Parents are listed before their items, and emptied after them.
  std::vector<TPersistentObjectList*> lists{&List};
  // The vector grows during the walk, so it is indexed; a push_back could invalidate an iterator.
  for (size_t k = 0; k < lists.size(); ++k) {
    TPersistentObjectList* l = lists[k];
    if (l->ClassType() != TPersistentObjectList::StaticClass()) continue;
    for (int32_t i = 0; i < l->Count(); ++i) {
      platform::TObject* item = l->GetItem(i);
      if (item && item->ClassType() == TPersistentObjectList::StaticClass())
        lists.push_back(static_cast<TPersistentObjectList*>(item));
    }
  }
  // Going backwards empties inner lists while their pointers are still valid. The parent then
  // deletes lists that are already empty, so their destructors have nothing left to lose and do
  // not recurse.
  for (auto it = lists.rbegin(); it != lists.rend(); ++it) (*it)->CleanFree();
}

}  // namespace

void RaiseArchiveNestingError() { throw EFilerException("ObjectList archive nested too deeply"); }

void RaiseFilerException(platform::TClass AClass, int32_t ArchiveVersion) {
  throw EFilerException(std::string(AClass->Name) + " : unknown archive version " + std::to_string(ArchiveVersion));
}

PLATFORM_CLASS_INFO(TPersistentObject, platform::TPersistent)

void TPersistentObject::RaiseArchiveVersionError(int32_t ArchiveVersion) const {
  RaiseFilerException(ClassType(), ArchiveVersion);
}

std::unique_ptr<TPersistentObject> TPersistentObject::CreateClone() const {
  std::unique_ptr<platform::TObject> obj(platform::CreateInstance(ClassType(), nullptr));
  std::unique_ptr<TPersistentObject> clone(dynamic_cast<TPersistentObject*>(obj.get()));
  PLATFORM_ASSERT(clone != nullptr);
  // Both smart pointers hold the same object at this point; without the release it would be freed
  // twice.
  obj.release();
  clone->Assign(this);
  return clone;
}

// Subclasses override these two as a pair, reading values in the order they were written. With the
// empty defaults, Assign between two objects of the class carries nothing over.
void TPersistentObject::WriteToArchive(TVirtualWriter&) const {}
void TPersistentObject::ReadFromArchive(TVirtualReader&) {}

void TPersistentObject::SaveToStream(platform::TStream& Stream, TVirtualWriterClass WriterClass) const {
  std::unique_ptr<TVirtualWriter> w = (WriterClass ? WriterClass : CreateBinaryWriter)(Stream);
  const std::string sig = FileSignature();
  if (!sig.empty()) {
    const std::string a = Utf8ToAnsi(sig);
    // The signature goes out raw, with no tag or length, so the loader relies on knowing its size
    // beforehand.
    w->Write(a.data(), static_cast<int64_t>(a.size()));
  }
  WriteToArchive(*w);
}

void TPersistentObject::LoadFromStream(platform::TStream& Stream, TVirtualReaderClass ReaderClass) {
  std::unique_ptr<TVirtualReader> r = (ReaderClass ? ReaderClass : CreateBinaryReader)(Stream);
  const std::string sig = FileSignature();
  if (!sig.empty()) {
    const std::string expected = Utf8ToAnsi(sig);
    std::string got(expected.size(), '\0');
    r->Read(got.data(), static_cast<int64_t>(got.size()));
    // A mismatch throws before ReadFromArchive, so the object keeps its content, although the
    // stream has already moved past the bytes compared.
    if (got != expected) throw EInvalidFileSignature("Invalid file signature");
  }
  ReadFromArchive(*r);
}

void TPersistentObject::SaveToFile(const std::string& FileName, TVirtualWriterClass WriterClass) const {
  std::unique_ptr<TBufferedDataStream> s = OpenBufferedDataStream(FileName, cDataStreamCreate);
  // A null WriterClass falls back to DefaultWriterClass() here, whereas SaveToStream called
  // directly falls back to the binary writer.
  SaveToStream(*s, WriterClass ? WriterClass : DefaultWriterClass());
  s->Flush();
}

void TPersistentObject::LoadFromFile(const std::string& FileName, TVirtualReaderClass ReaderClass) {
  std::unique_ptr<TBufferedDataStream> s = OpenBufferedDataStream(FileName, cDataStreamReadDenyWrite);
  LoadFromStream(*s, ReaderClass ? ReaderClass : DefaultReaderClass());
}

std::string TPersistentObject::SaveToString(TVirtualWriterClass WriterClass) const {
  platform::TStringStream s;
  SaveToStream(s, WriterClass);
  return s.DataString();
}

void TPersistentObject::LoadFromString(const std::string& Data, TVirtualReaderClass ReaderClass) {
  platform::TStringStream s(Data);
  LoadFromStream(s, ReaderClass);
}

void TPersistentObject::Assign(const platform::TPersistent* Source) {
  // The classes must match exactly, because the bytes written by one are read by the other. A null
  // source or one of another class, even a subclass, goes to the base Assign.
  if (Source && Source->ClassType() == ClassType()) {
    platform::TMemoryStream m;
    static_cast<const TPersistentObject*>(Source)->SaveToStream(m);
    // Writing leaves the position at the end, so the stream is rewound before loading.
    m.SetPosition(0);
    LoadFromStream(m);
    return;
  }
  platform::TPersistent::Assign(Source);
}

// ---------------------------------------------------------------------------

PLATFORM_CLASS_INFO(TPersistentObjectList, TPersistentObject)

TPersistentObjectList::~TPersistentObjectList() { TPersistentObjectList::Clear(); }

void TPersistentObjectList::Grow() {
  // The public delta may have been set to 0 or below; a full list still grows by one place.
  const int64_t cap = static_cast<int64_t>(Capacity()) + std::max<int32_t>(GrowthDelta, 1);
  if (cap > INT32_MAX) throw platform::EOutOfMemory("Out of memory");
  SetCapacity(static_cast<int32_t>(cap));
}

int32_t TPersistentObjectList::Add(platform::TObject* Item) {
  // Room is made before BeforeItemAdded, so a failed allocation leaves an item that has not yet
  // been told it belongs to this list. The count changes last, so a refusal by the hook leaves the
  // list's contents as they were.
  if (FCount == Capacity()) Grow();
  BeforeItemAdded(Item);
  FList[static_cast<size_t>(FCount)] = Item;
  return FCount++;
}

void TPersistentObjectList::Insert(int32_t Index, platform::TObject* Item) {
  if (Index < 0 || Index > FCount) RaiseIndexError();
  if (FCount == Capacity()) Grow();
  BeforeItemAdded(Item);
  // The ranges overlap and shift right, so the copy runs from the end. Inserting X at 1 into A, B,
  // C first gives A, B, B, C, and then X replaces the first B.
  std::move_backward(FList.begin() + Index, FList.begin() + FCount, FList.begin() + FCount + 1);
  FList[static_cast<size_t>(Index)] = Item;
  ++FCount;
}

// Takes the item out without freeing it. ItemRemoved runs last, when the list no longer contains
// the item. The vacated slot past the new count keeps its old pointer.
void TPersistentObjectList::Delete(int32_t Index) {
  if (Index < 0 || Index >= FCount) RaiseIndexError();
  platform::TObject* item = FList[static_cast<size_t>(Index)];
  std::move(FList.begin() + Index + 1, FList.begin() + FCount, FList.begin() + Index);
  --FCount;
  ItemRemoved(item);
}

// Linear search for the first match; passing null finds the first empty slot.
int32_t TPersistentObjectList::IndexOf(const platform::TObject* Item) const {
  for (int32_t i = 0; i < FCount; ++i)
    if (FList[static_cast<size_t>(i)] == Item) return i;
  return -1;
}

int32_t TPersistentObjectList::Remove(const platform::TObject* Item) {
  const int32_t i = IndexOf(Item);
  if (i >= 0) Delete(i);
  return i;
}

void TPersistentObjectList::Exchange(int32_t I, int32_t J) {
  std::swap(FList[static_cast<size_t>(I)], FList[static_cast<size_t>(J)]);
}

// Returns the last item unfreed. Null can mean either an empty list or an empty last slot.
platform::TObject* TPersistentObjectList::Pop() {
  if (FCount == 0) return nullptr;
  platform::TObject* item = FList[static_cast<size_t>(--FCount)];
  ItemRemoved(item);
  return item;
}

void TPersistentObjectList::FreeItems() {
  // The count is tested again at each step because an item's destructor may take items out of the
  // list. The slots are not cleared here, so CleanFree calls Clear straight after.
  for (int32_t i = FCount - 1; i >= 0; --i)
    if (i < FCount) delete FList[static_cast<size_t>(i)];
}

// Forgets the items without freeing them and without calling ItemRemoved; CleanFree is the variant
// that deletes them.
void TPersistentObjectList::Clear() {
  FCount = 0;
  FCapacity = 0;
  FList.clear();
  FList.shrink_to_fit();
}

void TPersistentObjectList::CleanFree() {
  FreeItems();
  Clear();
}

void TPersistentObjectList::CutCount(int32_t NewCount) {
  if (NewCount >= FCount) return;
  // Each item cut off leaves the list as Delete takes it out (it forgets the list), so that
  // its end does not reach the list, nor the list's end it.
  const std::vector<platform::TObject*> cut(FList.begin() + NewCount, FList.begin() + FCount);
  // The count drops before the hooks and destructors run, so they see a list that no longer
  // includes the cut items.
  FCount = NewCount;
  for (auto it = cut.rbegin(); it != cut.rend(); ++it) {
    if (!*it) continue;
    // Ownership has to be asked before ItemRemoved. A list using HoldsOwnedItem and
    // ReleaseOwnedItem would answer false afterwards, and the item would not be deleted.
    const bool owned = OwnsItem(*it);
    ItemRemoved(*it);
    if (owned) delete *it;
  }
}

void TPersistentObjectList::SetCount(int32_t NewCount) {
  PLATFORM_ASSERT(NewCount >= 0);
  CutCount(NewCount);
  if (NewCount > Capacity()) SetCapacity(NewCount);
  // Slots past the count may still hold pointers left by Delete or Pop, so growing must null them.
  // Going from 3 to 5 clears slots 3 and 4.
  for (int32_t i = FCount; i < NewCount; ++i) FList[static_cast<size_t>(i)] = nullptr;
  FCount = NewCount;
}

void TPersistentObjectList::SetCapacity(int32_t NewCapacity) {
  PLATFORM_ASSERT(NewCapacity >= 0);
  CutCount(NewCapacity);
  // The capacity is the one asked for, but the storage grows geometrically: growing by the
  // delta must not copy the whole array each time.
  if (static_cast<size_t>(NewCapacity) > FList.capacity())
    FList.reserve(std::max(static_cast<size_t>(NewCapacity), FList.capacity() * 2));
  // The vector's size equals the list's capacity, not its count, so Add can write to slot FCount
  // directly. If storage for 100 is full and 101 is asked for, 200 are reserved but the size
  // becomes 101.
  FList.resize(static_cast<size_t>(NewCapacity), nullptr);
  if (NewCapacity == 0) FList.shrink_to_fit();
  FCapacity = NewCapacity;
  if (FCount > NewCapacity) FCount = NewCapacity;
}

void TPersistentObjectList::CheckArchivableSlots() const {
  // A null EmptySlotName means the list accepts empty slots. The search stops at FCount because
  // spare slots beyond it may be null.
  if (const char* item = EmptySlotName())
    if (std::find(FList.begin(), FList.begin() + FCount, nullptr) != FList.begin() + FCount)
      throw EFilerException(ClassName() + " : empty " + item);
}

void TPersistentObjectList::RaiseIndexError() const { throw platform::EListError("Invalid list index"); }

// Writes version 0, then the items between list tags. An item's class is given by name the first
// time and by its index after that: classes A, B, A are written as "A", "B", 0, each followed by
// the item's content. The class table is local, so a nested list starts its own numbering.
void TPersistentObjectList::WriteToArchive(TVirtualWriter& Writer) const {
  TNestingGuard guard(Writer.NestingLevel);
  CheckArchivableSlots();
  Writer.WriteInteger(0);
  Writer.WriteListBegin();
  std::vector<platform::TClass> classes;
  for (int32_t i = 0; i < FCount; ++i) {
    platform::TObject* item = FList[static_cast<size_t>(i)];
    // An empty slot is stored as false and the integer 0; the boolean tag sets it apart from a
    // class index.
    if (!item) {
      Writer.WriteBoolean(false);
      Writer.WriteInteger(0);
      continue;
    }
    auto* obj = dynamic_cast<TPersistentObject*>(item);
    // Pointers are never written: an item that cannot archive itself stops the save.
    if (!obj) throw EFilerException(ClassName() + " : cannot archive an item of class " + item->ClassName());
    const auto it = std::find(classes.begin(), classes.end(), obj->ClassType());
    if (it == classes.end()) {
      Writer.WriteString(obj->ClassName());
      classes.push_back(obj->ClassType());
    } else {
      Writer.WriteInteger(static_cast<int32_t>(it - classes.begin()));
    }
    obj->WriteToArchive(Writer);
  }
  Writer.WriteListEnd();
}

void TPersistentObjectList::ReadFromArchive(TVirtualReader& Reader) {
  ReadFromArchiveWithEvent(Reader, platform::TEvent<void(platform::TObject*)>(
                                       [this](platform::TObject* o) { AfterObjectCreated(o); }));
}

void TPersistentObjectList::ReadFromArchiveWithEvent(TVirtualReader& Reader,
                                                     const platform::TEvent<void(platform::TObject*)>& AfterCreated) {
  TNestingGuard guard(Reader.NestingLevel);
  // The old items go before the version is checked, so a failed load does not bring them back.
  // Items read in full before a later failure stay in the list.
  CleanFree();
  const int32_t version = Reader.ReadInteger();
  if (version != 0) RaiseArchiveVersionError(version);
  Reader.ReadListBegin();
  std::vector<platform::TClass> classes;
  while (!Reader.EndOfList()) {
    const uint8_t tag = Reader.NextValue() & 0x7F;
    platform::TClass cls = nullptr;
    // The tag tells the three forms apart: an integer refers to a class already met, a string
    // introduces a new one, and a boolean marks an empty slot.
    switch (tag) {
      case vaInt8:
      case vaInt16:
      case vaInt32: {
        const int32_t index = Reader.ReadInteger();
        if (index < 0 || index >= static_cast<int32_t>(classes.size()))
          throw platform::EListError("List index out of bounds (" + std::to_string(index) + ")");
        cls = classes[static_cast<size_t>(index)];
        break;
      }
      case vaString:
      case vaLString:
      case vaWString:
      case vaUTF8String: {
        const std::string name = Reader.ReadString();
        cls = platform::FindClass(name);
        // Only archivable classes of the expected kind may be built from a file.
        if (!cls->InheritsFrom(ArchiveItemBaseClass()) || !cls->Create)
          throw EFilerException("Class " + name + " is not a valid item of " + ClassName());
        // Added only after the checks, so an index read later can pick only a class that passed
        // them. The order matches the writer's table.
        classes.push_back(cls);
        break;
      }
      case vaFalse:
      case vaTrue: {
        // Either boolean is accepted and its value ignored; the integer after it decides.
        Reader.ReadBoolean();
        // A stored pointer means nothing in this process: only null is accepted, and only by
        // a list whose walks expect empty slots.
        if (Reader.ReadInteger() != 0) throw platform::Exception("Broken ObjectList archive");
        if (const char* item = EmptySlotName()) throw EFilerException(ClassName() + " : empty " + item);
        Add(nullptr);
        continue;
      }
      default:
        throw platform::Exception("Broken ObjectList archive");
    }
    std::unique_ptr<platform::TObject> obj(platform::CreateInstance(cls, nullptr));
    auto* pobj = dynamic_cast<TPersistentObject*>(obj.get());
    if (!pobj) throw EFilerException("Class " + std::string(cls->Name) + " is not a valid item of " + ClassName());
    // The handler runs before the content is read and before the object joins the list, so it can
    // prepare the object for reading.
    AfterCreated(pobj);
    try {
      pobj->ReadFromArchive(Reader);
    } catch (...) {
      // A nested list does not free its items by itself; the half-read object is dropped whole,
      // with the lists read inside it.
      if (auto* nested = dynamic_cast<TPersistentObjectList*>(pobj)) FreeListTree(*nested);
      throw;
    }
    // The object joins the list only once fully read; until then obj owns it and frees it if an
    // exception is thrown.
    Add(obj.release());
  }
  // EndOfList only peeked at the end tag. It must be consumed here, or the next value read by an
  // enclosing object would start on it.
  Reader.ReadListEnd();
}

PLATFORM_CLASS_INFO(TGLOwnedPersistent, platform::TPersistent)
PLATFORM_CLASS_INFO(TGLInterfacedPersistent, platform::TPersistent)

void InitPersistentClasses() { platform::RegisterClass(TPersistentObjectList::StaticClass()); }

// Undoes InitPersistentClasses, which registers the list class so that FindClass can look up the
// name stored for a nested list.
void FinalPersistentClasses() { platform::UnRegisterClass(TPersistentObjectList::StaticClass()); }

}  // namespace engine3d
