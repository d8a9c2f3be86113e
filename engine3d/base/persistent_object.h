// Archivable objects: TPersistentObject with save and load to stream, file and string,
// the object list that recreates its items by class name, and two small persistent bases.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/base/free_watch.h"
#include "engine3d/base/persistent_archive.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/stream.h"

namespace engine3d {

// Object lists inside object lists (a bone is the list of its children) are read and written
// recursively, a few hundred bytes of stack a level (some 3 KB with the address sanitizer, so
// the deepest archive takes about 3 MB of a thread's 8): archives nested deeper are refused by
// both, the writer before it writes a list the reader would refuse.
inline constexpr int32_t cMaxArchiveNesting = 1024;
// EFilerException "ObjectList archive nested too deeply".
[[noreturn]] void RaiseArchiveNestingError();

// Every archivable class writes the inherited data, then its version (an Integer), then
// its data; readers raise this for a version they do not know.
[[noreturn]] void RaiseFilerException(platform::TClass AClass, int32_t ArchiveVersion);

class TPersistentObject : public platform::TPersistent, public TFreeWatchable {
  PLATFORM_CLASS(TPersistentObject, platform::TPersistent)
public:
  TPersistentObject() = default;

  // Written raw (no tag) before the archive when not empty; checked exactly on load.
  virtual std::string FileSignature() const { return {}; }
  virtual TVirtualWriterClass DefaultWriterClass() const { return CreateBinaryWriter; }
  virtual TVirtualReaderClass DefaultReaderClass() const { return CreateBinaryReader; }

  // A copy of this object: same class through its virtual constructor, then Assign.
  virtual std::unique_ptr<TPersistentObject> CreateClone() const;
  virtual void WriteToArchive(TVirtualWriter& Writer) const;
  virtual void ReadFromArchive(TVirtualReader& Reader);

  virtual void SaveToStream(platform::TStream& Stream, TVirtualWriterClass WriterClass = nullptr) const;
  virtual void LoadFromStream(platform::TStream& Stream, TVirtualReaderClass ReaderClass = nullptr);
  virtual void SaveToFile(const std::string& FileName, TVirtualWriterClass WriterClass = nullptr) const;
  virtual void LoadFromFile(const std::string& FileName, TVirtualReaderClass ReaderClass = nullptr);
  // The archive bytes, one character per byte.
  virtual std::string SaveToString(TVirtualWriterClass WriterClass = nullptr) const;
  virtual void LoadFromString(const std::string& Data, TVirtualReaderClass ReaderClass = nullptr);

  // Same class: copied through an in-memory archive; otherwise the inherited assignment.
  void Assign(const platform::TPersistent* Source) override;

  template <class T>
  static std::unique_ptr<T> CreateFromArchive(TVirtualReader& Reader) {
    auto obj = std::make_unique<T>();
    obj->ReadFromArchive(Reader);
    return obj;
  }

  // EFilerException "<class name> : unknown archive version <n>".
  [[noreturn]] void RaiseArchiveVersionError(int32_t ArchiveVersion) const;
};

// A list of object pointers that owns nothing by itself: whoever fills it calls CleanFree
// before destroying it. Archived items are recreated by registered class name.
class TPersistentObjectList : public TPersistentObject {
  PLATFORM_CLASS(TPersistentObjectList, TPersistentObject)
public:
  TPersistentObjectList() = default;
  ~TPersistentObjectList() override;

  int32_t Add(platform::TObject* Item);
  void Insert(int32_t Index, platform::TObject* Item);
  void Delete(int32_t Index);
  // Direct access, no range check.
  platform::TObject* GetItem(int32_t Index) const { return FList[static_cast<size_t>(Index)]; }
  void SetItem(int32_t Index, platform::TObject* Item) { FList[static_cast<size_t>(Index)] = Item; }
  platform::TObject* operator[](int32_t Index) const { return GetItem(Index); }
  int32_t IndexOf(const platform::TObject* Item) const;
  int32_t Remove(const platform::TObject* Item);
  void Exchange(int32_t I, int32_t J);
  platform::TObject* Pop();
  // Frees the items from the last to the first; the slots keep their stale pointers.
  void FreeItems();
  virtual void Clear();
  virtual void CleanFree();

  int32_t Count() const { return FCount; }
  void SetCount(int32_t NewCount);
  int32_t Capacity() const { return FCapacity; }
  void SetCapacity(int32_t NewCapacity);
  int32_t GrowthDelta = 16;

  void WriteToArchive(TVirtualWriter& Writer) const override;
  void ReadFromArchive(TVirtualReader& Reader) override;
  // Reads the archive, passing each new object to AfterCreated before it reads itself.
  void ReadFromArchiveWithEvent(TVirtualReader& Reader, const platform::TEvent<void(platform::TObject*)>& AfterCreated);

  // EListError "Invalid list index".
  [[noreturn]] virtual void RaiseIndexError() const;
  // EFilerException "<class> : empty <item>" when the list holds an empty slot it would
  // refuse to read back (see EmptySlotName); the writer calls it before it writes the list.
  void CheckArchivableSlots() const;

protected:
  // Called by Add and Insert before the item goes in; a list that owns its items refuses
  // (by raising) one it cannot own, and the list is left unchanged.
  virtual void BeforeItemAdded(platform::TObject* Item) { (void)Item; }
  // Called by Delete, Remove and Pop with the item taken out, and with each item that a
  // smaller count or capacity cuts off.
  virtual void ItemRemoved(platform::TObject* Item) { (void)Item; }
  // Whether the list owns the item (its Clear frees it): a smaller count or capacity frees
  // the items it cuts off that the list owned, once they have left it, as nothing else holds
  // them. An item moved to another list meanwhile is that list's.
  virtual bool OwnsItem(const platform::TObject* Item) const {
    (void)Item;
    return false;
  }
  // Called with every object the archive reader creates, before it reads itself.
  virtual void AfterObjectCreated(platform::TObject* Obj) { (void)Obj; }
  // Classes an archive may name for an item; a name of any other class is refused.
  virtual platform::TClass ArchiveItemBaseClass() const { return TPersistentObject::StaticClass(); }
  // What a list that refuses empty slots calls an item ("bone": "<class> : empty bone"), or
  // null for a list that takes them. The reader's refusal is its own; the writer raises the
  // same before it writes anything of the list.
  virtual const char* EmptySlotName() const { return nullptr; }

private:
  void Grow();
  void CutCount(int32_t NewCount);
  std::vector<platform::TObject*> FList;  // sized to the capacity
  int32_t FCount = 0;
  int32_t FCapacity = 0;
};

// A persistent owned by another persistent given at construction.
class TGLOwnedPersistent : public platform::TPersistent, public TFreeWatchable {
  PLATFORM_CLASS(TGLOwnedPersistent, platform::TPersistent)
public:
  explicit TGLOwnedPersistent(platform::TPersistent* AOwner = nullptr) : FOwner(AOwner) {}

protected:
  platform::TPersistent* GetOwner() const override { return FOwner; }

private:
  platform::TPersistent* FOwner;
};

// A persistent that offers interfaces without reference counting: lifetime follows the
// owner, never interface references.
class TGLInterfacedPersistent : public platform::TPersistent, public TFreeWatchable {
  PLATFORM_CLASS(TGLInterfacedPersistent, platform::TPersistent)
public:
  virtual int32_t _AddRef() { return -1; }
  virtual int32_t _Release() { return -1; }
  // The interface when this object implements it, else null.
  template <class I>
  I* QueryInterface() {
    return dynamic_cast<I*>(this);
  }
};

void InitPersistentClasses();
void FinalPersistentClasses();

}  // namespace engine3d
