// The class library's lists: TList of pointers, TStringList of strings with attached
// objects, and TThreadList guarded by a recursive lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/rtl/classes.h"
#include "platform/rtl/events.h"
#include "platform/rtl/sysutils.h"

namespace platform {

class TStream;

enum class TListNotification { lnAdded, lnExtracted, lnDeleted };
enum class TDuplicates { dupIgnore, dupAccept, dupError };

// Compare function of TList::Sort: <0, 0, >0.
using TListSortCompare = int32_t (*)(void* Item1, void* Item2);

// A list of untyped pointers. Index errors raise EListError "List index out of bounds (<i>)".
class TList : public TObject {
  PLATFORM_CLASS(TList, TObject)
public:
  TList() = default;
  ~TList() override;

  int32_t Add(void* Item);
  void Insert(int32_t Index, void* Item);
  void Delete(int32_t Index);
  // Index the item had, or -1.
  int32_t Remove(void* Item);
  // Removes the item without the lnDeleted notification; returns it, or null when absent.
  void* Extract(void* Item);
  int32_t IndexOf(void* Item) const;
  void Exchange(int32_t Index1, int32_t Index2);
  void Move(int32_t CurIndex, int32_t NewIndex);
  // Drops the nil items.
  void Pack();
  void Clear();
  // Quicksort; a compare function that is not a consistent order gives some order, never a fault.
  void Sort(TListSortCompare Compare);
  // Empties this list and copies Source's items.
  void Assign(const TList& Source);

  void* First() const;
  void* Last() const;
  void* Items(int32_t Index) const;
  void SetItems(int32_t Index, void* Item);
  void* operator[](int32_t Index) const { return Items(Index); }
  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  // A larger count adds nil items; a smaller one deletes from the end.
  void SetCount(int32_t NewCount);
  int32_t Capacity() const { return FCapacity; }
  // EListError "List capacity out of bounds (<n>)" below Count.
  void SetCapacity(int32_t NewCapacity);
  const std::vector<void*>& List() const { return FList; }

  [[noreturn]] static void Error(const char* Format, int64_t Data);

protected:
  // Told after an item is added, extracted or deleted (for owning descendants). C++ does
  // not dispatch to a descendant from ~TList, so an owning descendant calls Clear() in its
  // own destructor.
  virtual void Notify(void* Ptr, TListNotification Action);

private:
  void CheckIndex(int32_t Index) const;
  void Grow();
  std::vector<void*> FList;
  int32_t FCapacity = 0;
};

// Strings with an object pointer each. Case-insensitive by default; sorted lists keep
// their order on Add and search by bisection. Errors raise EStringListError with the
// runtime's texts.
class TStringList : public TPersistent {
  PLATFORM_CLASS(TStringList, TPersistent)
public:
  // Compare function of CustomSort: items by index.
  using TStringListSortCompare = int32_t (*)(TStringList& List, int32_t Index1, int32_t Index2);

  TStringList() = default;
  ~TStringList() override;

  int32_t Add(const std::string& S);
  int32_t AddObject(const std::string& S, TObject* AObject);
  void AddStrings(const TStringList& Strings);
  // EStringListError "Operation not allowed on sorted list" when sorted.
  void Insert(int32_t Index, const std::string& S);
  void InsertObject(int32_t Index, const std::string& S, TObject* AObject);
  void Delete(int32_t Index);
  void Clear();
  void Exchange(int32_t Index1, int32_t Index2);
  void Move(int32_t CurIndex, int32_t NewIndex);

  int32_t IndexOf(const std::string& S) const;
  int32_t IndexOfObject(const TObject* AObject) const;
  // Index of the first "Name=..." entry, or -1.
  int32_t IndexOfName(const std::string& Name) const;
  // Bisection on a sorted list: true when found; Index is where S is or would go.
  bool Find(const std::string& S, int32_t& Index) const;
  void Sort();
  void CustomSort(TStringListSortCompare Compare);

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  int32_t Capacity() const { return static_cast<int32_t>(FItems.capacity()); }
  void SetCapacity(int32_t NewCapacity);
  const std::string& Strings(int32_t Index) const;
  const std::string& operator[](int32_t Index) const { return Strings(Index); }
  void SetStrings(int32_t Index, const std::string& S);
  TObject* Objects(int32_t Index) const;
  void SetObjects(int32_t Index, TObject* AObject);

  // Name=Value access. A name without "=" has an empty value; setting an empty value
  // removes the entry.
  std::string Names(int32_t Index) const;
  std::string Values(const std::string& Name) const;
  void SetValues(const std::string& Name, const std::string& Value);
  std::string ValueFromIndex(int32_t Index) const;
  void SetValueFromIndex(int32_t Index, const std::string& Value);
  char NameValueSeparator() const { return FNameValueSeparator; }
  void SetNameValueSeparator(char C) { FNameValueSeparator = C; }

  // Every string followed by LineBreak ("\r\n", as the system's files have). Setting
  // splits at CR, LF or CR LF.
  std::string Text() const;
  void SetText(const std::string& Value);
  std::string LineBreak = "\r\n";
  // Delimiter- and quote-separated form; CommaText always uses "," and '"'.
  std::string CommaText() const;
  void SetCommaText(const std::string& Value);
  std::string DelimitedText() const;
  void SetDelimitedText(const std::string& Value);
  char Delimiter = ',';
  char QuoteChar = '"';
  // When set, only the delimiter separates items (spaces are part of them).
  bool StrictDelimiter = false;

  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);
  TDuplicates Duplicates = TDuplicates::dupIgnore;
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);

  // Reading takes a UTF-8 or UTF-16 text with its byte-order mark, UTF-8 without one,
  // and anything else as Windows-1252. Writing gives UTF-8 without a mark.
  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream) const;
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName) const;

  // OnChanging fires before and OnChange after a change, once per outermost
  // BeginUpdate/EndUpdate pair.
  void BeginUpdate();
  void EndUpdate();
  int32_t UpdateCount() const { return FUpdateCount; }
  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

  // Copies strings, objects and the text settings of another TStringList.
  void Assign(const TPersistent* Source) override;
  bool Equals(const TStringList& Other) const;

protected:
  virtual int32_t CompareStrings(const std::string& S1, const std::string& S2) const;
  virtual void Changed();
  virtual void Changing();

private:
  struct TItem {
    std::string S;
    TObject* Obj = nullptr;
  };
  void CheckIndex(int32_t Index) const;
  void InsertItem(int32_t Index, const std::string& S, TObject* AObject);
  void QuickSort(int32_t L, int32_t R, TStringListSortCompare Compare);
  std::string GetDelimitedText(char Delim, char Quote, bool Strict) const;
  void SetDelimitedText(const std::string& Value, char Delim, char Quote, bool Strict);

  std::vector<TItem> FItems;
  bool FSorted = false;
  bool FCaseSensitive = false;
  char FNameValueSeparator = '=';
  int32_t FUpdateCount = 0;
};

// A TList behind a recursive lock, for lists shared between threads.
class TThreadList : public TObject {
  PLATFORM_CLASS(TThreadList, TObject)
public:
  TThreadList() = default;
  ~TThreadList() override;
  // Adds unless the item is present (dupIgnore); dupError raises EListError
  // "List does not allow duplicates ($<hex>)".
  void Add(void* Item);
  void Remove(void* Item);
  void Clear();
  // Locks and returns the list; every LockList needs one UnlockList.
  TList* LockList();
  void UnlockList();
  TDuplicates Duplicates = TDuplicates::dupIgnore;

private:
  std::recursive_mutex FLock;
  TList FList;
};

}  // namespace platform
