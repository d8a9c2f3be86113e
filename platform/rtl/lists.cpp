/*
 * Holds pointers and strings in vectors and adds to them index checks, change notices and text
 * forms. The pointer list sends its additions and deletions through a virtual notice that a
 * descendant can use to own the items. The string list brackets its edits with a before and an
 * after event, held back while an update is open, and can keep its items sorted so that lookups
 * bisect. Its text, delimited and stream forms are all built on the same add and clear steps. The
 * thread list puts a recursive lock round a pointer list.
 */
#include "platform/rtl/lists.h"

#include <algorithm>
#include <cstdio>

#include "platform/rtl/stream.h"
#include "platform/rtl/string_utils.h"
#include "platform/rtl/text_encoding.h"

namespace platform {

namespace {

// Upper bound for both lists' SetCapacity and for TList::SetCount. It is low enough that Grow's
// sum and the sorter's L + R in a TList stay inside int32_t.
constexpr int32_t kMaxListSize = INT32_MAX / 16;

// Formats the runtime's list messages: "%d" as decimal, "%x" as upper-case hexadecimal.
std::string ListMessage(const char* Format, int64_t Data) {
  // Reading p[1] is in bounds even at the last character, where it is the terminating zero. A "%"
  // followed by another letter is copied as it stands, and a format without a placeholder ignores
  // Data.
  std::string r;
  for (const char* p = Format; *p; ++p) {
    if (p[0] == '%' && (p[1] == 'd' || p[1] == 'x')) {
      char buf[32];
      if (p[1] == 'd')
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(Data));
      else
        std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(Data));
      r += buf;
      ++p;
    } else {
      r += *p;
    }
  }
  return r;
}

constexpr const char* kListIndexError = "List index out of bounds (%d)";
constexpr const char* kListCapacityError = "List capacity out of bounds (%d)";
constexpr const char* kListCountError = "List count out of bounds (%d)";
// The 0 stands in the text itself, before the digits: Data 255 gives "($0FF)".
constexpr const char* kDuplicateItem = "List does not allow duplicates ($0%x)";
constexpr const char* kDuplicateString = "String list does not allow duplicates";
constexpr const char* kSortedListError = "Operation not allowed on sorted list";

// Being noreturn, it lets the dupError case in AddObject end without a break.
[[noreturn]] void StringListError(const char* Format, int64_t Data) {
  throw EStringListError(ListMessage(Format, Data));
}

}  // namespace

// ---------------------------------------------------------------------------
// TList

PLATFORM_CLASS_INFO(TList, TObject)

TList::~TList() { Clear(); }

void TList::Error(const char* Format, int64_t Data) { throw EListError(ListMessage(Format, Data)); }

void TList::CheckIndex(int32_t Index) const {
  if (Index < 0 || Index >= Count()) Error(kListIndexError, Index);
}

// Growth is in small steps first, then by a quarter: from 0 the capacity runs 4, 8, 12, 28, 44,
// 60, 76, 95. Going through SetCapacity means that the size limit also applies to Add and Insert.
void TList::Grow() {
  int32_t delta = FCapacity > 64 ? FCapacity / 4 : FCapacity > 8 ? 16 : 4;
  SetCapacity(FCapacity + delta);
}

// The new index is the old count. Notify comes after the push, so an override already finds the
// item in the list; null items are stored without a notice.
int32_t TList::Add(void* Item) {
  const int32_t r = Count();
  if (r == FCapacity) Grow();
  FList.push_back(Item);
  if (Item) Notify(Item, TListNotification::lnAdded);
  return r;
}

void TList::Insert(int32_t Index, void* Item) {
  // Index may equal Count, which appends; CheckIndex would refuse that.
  if (Index < 0 || Index > Count()) Error(kListIndexError, Index);
  if (Count() == FCapacity) Grow();
  FList.insert(FList.begin() + Index, Item);
  if (Item) Notify(Item, TListNotification::lnAdded);
}

void TList::Delete(int32_t Index) {
  CheckIndex(Index);
  // The pointer is kept before the erase because Notify needs it afterwards. By then the list no
  // longer holds the item, so an override may free it.
  void* item = FList[static_cast<size_t>(Index)];
  FList.erase(FList.begin() + Index);
  if (item) Notify(item, TListNotification::lnDeleted);
}

// Takes out the first match only, and through Delete, so the lnDeleted notice is sent.
int32_t TList::Remove(void* Item) {
  const int32_t i = IndexOf(Item);
  if (i >= 0) Delete(i);
  return i;
}

// Erases directly rather than through Delete, so that an owning descendant can tell an item handed
// back to the caller from one to dispose of.
void* TList::Extract(void* Item) {
  const int32_t i = IndexOf(Item);
  if (i < 0) return nullptr;
  FList.erase(FList.begin() + i);
  Notify(Item, TListNotification::lnExtracted);
  return Item;
}

int32_t TList::IndexOf(void* Item) const {
  auto it = std::find(FList.begin(), FList.end(), Item);
  return it == FList.end() ? -1 : static_cast<int32_t>(it - FList.begin());
}

void TList::Exchange(int32_t Index1, int32_t Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  std::swap(FList[static_cast<size_t>(Index1)], FList[static_cast<size_t>(Index2)]);
}

void TList::Move(int32_t CurIndex, int32_t NewIndex) {
  if (CurIndex == NewIndex) return;
  CheckIndex(CurIndex);
  CheckIndex(NewIndex);
  void* item = FList[static_cast<size_t>(CurIndex)];
  // NewIndex is the final position, counted after the item is taken out: moving 0 to 2 in a, b, c,
  // d gives b, c, d and then b, c, a, d. No notice is sent, as the item never leaves the list for
  // good.
  FList.erase(FList.begin() + CurIndex);
  FList.insert(FList.begin() + NewIndex, item);
}

// The remaining items keep their order. Nulls carry no notice, and FCapacity stays as it was.
void TList::Pack() { FList.erase(std::remove(FList.begin(), FList.end(), nullptr), FList.end()); }

void TList::Clear() {
  // The count must drop first, since SetCapacity refuses a value below Count. Going through
  // SetCount sends lnDeleted for each non-null item.
  SetCount(0);
  SetCapacity(0);
}

void TList::Sort(TListSortCompare Compare) {
  if (Count() < 2 || !Compare) return;
  // Hoare quicksort on a pivot value. The scans are bounded so that a compare function
  // that is not a strict order cannot walk past the range.
  struct Sorter {
    std::vector<void*>& a;
    TListSortCompare cmp;
    void Run(int32_t L, int32_t R) {
      while (L < R) {
        int32_t I = L, J = R;
        // The pivot is held by value, so swaps that move it do no harm. For 3, 1, 2 the pivot is
        // 1: the first swap gives 1, 3, 2, and the right part 3, 2 is sorted in the next round.
        void* P = a[static_cast<size_t>((L + R) >> 1)];
        do {
          while (I < R && cmp(a[static_cast<size_t>(I)], P) < 0) ++I;
          while (J > L && cmp(a[static_cast<size_t>(J)], P) > 0) --J;
          if (I <= J) {
            std::swap(a[static_cast<size_t>(I)], a[static_cast<size_t>(J)]);
            ++I;
            --J;
          }
        } while (I <= J);
        // Recurse into the smaller part so the depth stays logarithmic.
        if (J - L < R - I) {
          if (L < J) Run(L, J);
          L = I;
        } else {
          if (I < R) Run(I, R);
          R = J;
        }
      }
    }
  } s{FList, Compare};
  s.Run(0, Count() - 1);
}

void TList::Assign(const TList& Source) {
  // Without this test Clear would empty the source before it is read.
  if (&Source == this) return;
  Clear();
  // Matching the source's capacity up front means that Add does not have to grow; each non-null
  // item still gets its lnAdded notice.
  SetCapacity(Source.Capacity());
  for (void* p : Source.FList) Add(p);
}

void* TList::First() const { return Items(0); }
void* TList::Last() const { return Items(Count() - 1); }

void* TList::Items(int32_t Index) const {
  CheckIndex(Index);
  return FList[static_cast<size_t>(Index)];
}

void TList::SetItems(int32_t Index, void* Item) {
  CheckIndex(Index);
  void* old = FList[static_cast<size_t>(Index)];
  // Storing the same pointer again must not send lnDeleted, or an owning descendant would free an
  // item that stays in the list.
  if (old == Item) return;
  // The slot is overwritten before either notice, so an override told of the old item finds the
  // new one in its place.
  FList[static_cast<size_t>(Index)] = Item;
  if (old) Notify(old, TListNotification::lnDeleted);
  if (Item) Notify(Item, TListNotification::lnAdded);
}

void TList::SetCount(int32_t NewCount) {
  if (NewCount < 0 || NewCount > kMaxListSize) Error(kListCountError, NewCount);
  if (NewCount > FCapacity) SetCapacity(NewCount);
  if (NewCount > Count()) {
    FList.resize(static_cast<size_t>(NewCount), nullptr);
  } else {
    // Deletes from the end one by one, so nothing is shifted and each non-null item gets its
    // notice. When the count is unchanged the loop does not run.
    for (int32_t i = Count() - 1; i >= NewCount; --i) Delete(i);
  }
}

// Keeps Count <= FCapacity <= kMaxListSize. FCapacity is the list's own figure: reserve may
// allocate more and does not shrink, so a lower value changes the figure but releases no memory.
void TList::SetCapacity(int32_t NewCapacity) {
  if (NewCapacity < Count() || NewCapacity > kMaxListSize) Error(kListCapacityError, NewCapacity);
  FCapacity = NewCapacity;
  FList.reserve(static_cast<size_t>(NewCapacity));
}

// Does nothing here; it is the hook for descendants.
void TList::Notify(void*, TListNotification) {}

// ---------------------------------------------------------------------------
// TStringList

PLATFORM_CLASS_INFO(TStringList, TPersistent)

TStringList::~TStringList() = default;

void TStringList::CheckIndex(int32_t Index) const {
  if (Index < 0 || Index >= Count()) StringListError(kListIndexError, Index);
}

void TStringList::Changed() {
  if (FUpdateCount == 0) OnChange(this);
}

void TStringList::Changing() {
  if (FUpdateCount == 0) OnChanging(this);
}

void TStringList::BeginUpdate() {
  // Must come before the increment, since Changing is silent once the count is above zero.
  // EndUpdate mirrors this by decrementing before it calls Changed.
  if (FUpdateCount == 0) Changing();
  ++FUpdateCount;
}

void TStringList::EndUpdate() {
  // An EndUpdate without its BeginUpdate is ignored, so the count cannot go negative and silence
  // later events.
  if (FUpdateCount <= 0) return;
  --FUpdateCount;
  if (FUpdateCount == 0) Changed();
}

// Find, Sort, IndexOf and IndexOfName all compare through here. An override that changes its order
// while the list is sorted must have the items sorted again, or bisection misses entries.
int32_t TStringList::CompareStrings(const std::string& S1, const std::string& S2) const {
  return FCaseSensitive ? AnsiCompareStr(S1, S2) : AnsiCompareText(S1, S2);
}

int32_t TStringList::Add(const std::string& S) { return AddObject(S, nullptr); }

int32_t TStringList::AddObject(const std::string& S, TObject* AObject) {
  // For an unsorted list this appends. For a sorted one Find replaces it with the insertion place,
  // so Duplicates has an effect only on sorted lists.
  int32_t index = Count();
  if (FSorted) {
    if (Find(S, index)) {
      switch (Duplicates) {
        // The existing entry stays untouched: its index is returned and AObject is not attached.
        case TDuplicates::dupIgnore: return index;
        case TDuplicates::dupError: StringListError(kDuplicateString, 0);
        case TDuplicates::dupAccept: break;
      }
    }
  }
  // Goes to InsertItem and not InsertObject, which refuses sorted lists.
  InsertItem(index, S, AObject);
  return index;
}

void TStringList::AddStrings(const TStringList& Strings) {
  BeginUpdate();
  try {
    // A copy first, so that adding a list to itself is well defined.
    const std::vector<TItem> items = Strings.FItems;
    for (const TItem& it : items) AddObject(it.S, it.Obj);
  } catch (...) {
    // Balances BeginUpdate before the exception goes on; otherwise the list would stay silent from
    // then on. Strings added up to that point remain.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStringList::Insert(int32_t Index, const std::string& S) { InsertObject(Index, S, nullptr); }

void TStringList::InsertObject(int32_t Index, const std::string& S, TObject* AObject) {
  if (FSorted) StringListError(kSortedListError, 0);
  if (Index < 0 || Index > Count()) StringListError(kListIndexError, Index);
  InsertItem(Index, S, AObject);
}

// Does no checks: callers pass an index from 0 to Count that fits the order of a sorted list. The
// temporary item copies S before the vector shifts its elements.
void TStringList::InsertItem(int32_t Index, const std::string& S, TObject* AObject) {
  Changing();
  FItems.insert(FItems.begin() + Index, TItem{S, AObject});
  Changed();
}

// Only the object pointer is dropped; this class does not free the objects attached to its
// strings.
void TStringList::Delete(int32_t Index) {
  CheckIndex(Index);
  Changing();
  FItems.erase(FItems.begin() + Index);
  Changed();
}

void TStringList::Clear() {
  // An empty list raises no events.
  if (FItems.empty()) return;
  Changing();
  FItems.clear();
  Changed();
}

void TStringList::Exchange(int32_t Index1, int32_t Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  Changing();
  std::swap(FItems[static_cast<size_t>(Index1)], FItems[static_cast<size_t>(Index2)]);
  Changed();
}

void TStringList::Move(int32_t CurIndex, int32_t NewIndex) {
  if (CurIndex == NewIndex) return;
  // Checked before anything moves: a sorted list must not lose the item half way.
  if (FSorted) StringListError(kSortedListError, 0);
  CheckIndex(CurIndex);
  CheckIndex(NewIndex);
  Changing();
  TItem item = std::move(FItems[static_cast<size_t>(CurIndex)]);
  FItems.erase(FItems.begin() + CurIndex);
  FItems.insert(FItems.begin() + NewIndex, std::move(item));
  Changed();
}

int32_t TStringList::IndexOf(const std::string& S) const {
  if (FSorted) {
    int32_t i;
    return Find(S, i) ? i : -1;
  }
  for (int32_t i = 0; i < Count(); ++i)
    if (CompareStrings(FItems[static_cast<size_t>(i)].S, S) == 0) return i;
  return -1;
}

int32_t TStringList::IndexOfObject(const TObject* AObject) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (FItems[static_cast<size_t>(i)].Obj == AObject) return i;
  return -1;
}

// Scans every entry even when sorted, because the order is that of whole strings and not of names.
// The name ends at the first separator, so "a=b=c" has the name "a"; entries without a separator
// are passed over.
int32_t TStringList::IndexOfName(const std::string& Name) const {
  for (int32_t i = 0; i < Count(); ++i) {
    const std::string& s = FItems[static_cast<size_t>(i)].S;
    const size_t p = s.find(FNameValueSeparator);
    if (p != std::string::npos && CompareStrings(s.substr(0, p), Name) == 0) return i;
  }
  return -1;
}

// Needs items ordered by CompareStrings but does not check FSorted. Items before L compare below S
// and items after H do not, so L ends as the insertion place: "b" in a, c gives 1 and false, and
// an empty list gives 0.
bool TStringList::Find(const std::string& S, int32_t& Index) const {
  bool found = false;
  int32_t L = 0, H = Count() - 1;
  while (L <= H) {
    const int32_t I = (L + H) >> 1;
    const int32_t C = CompareStrings(FItems[static_cast<size_t>(I)].S, S);
    if (C < 0) {
      L = I + 1;
    } else {
      H = I - 1;
      // Setting L to I, with H already I - 1, ends the loop at this match. For "c" in c, c, c that
      // returns 1; with dupAccept the search goes on left and returns 0.
      if (C == 0) {
        found = true;
        // With accepted duplicates keep searching left for the first equal one.
        if (Duplicates != TDuplicates::dupAccept) L = I;
      }
    }
  }
  Index = L;
  return found;
}

void TStringList::QuickSort(int32_t L, int32_t R, TStringListSortCompare Compare) {
  while (L < R) {
    // Compare takes indexes, so the pivot is known by its position P and not by a value. Sorting
    // 3, 1, 2 starts with P = 1; swapping positions 0 and 1 moves the pivot, and P becomes 0.
    int32_t I = L, J = R, P = (L + R) >> 1;
    do {
      while (I < R && Compare(*this, I, P) < 0) ++I;
      while (J > L && Compare(*this, J, P) > 0) --J;
      if (I <= J) {
        if (I != J) std::swap(FItems[static_cast<size_t>(I)], FItems[static_cast<size_t>(J)]);
        // The pivot is followed by its index as it moves.
        if (P == I)
          P = J;
        else if (P == J)
          P = I;
        ++I;
        --J;
      }
    } while (I <= J);
    if (J - L < R - I) {
      if (L < J) QuickSort(L, J, Compare);
      L = I;
    } else {
      if (I < R) QuickSort(I, R, Compare);
      R = J;
    }
  }
}

void TStringList::CustomSort(TStringListSortCompare Compare) {
  // A sorted list is left alone, since another order would break the bisection in Find.
  if (FSorted || Count() < 2 || !Compare) return;
  Changing();
  QuickSort(0, Count() - 1, Compare);
  Changed();
}

void TStringList::Sort() {
  CustomSort([](TStringList& L, int32_t a, int32_t b) {
    return L.CompareStrings(L.FItems[static_cast<size_t>(a)].S, L.FItems[static_cast<size_t>(b)].S);
  });
}

void TStringList::SetSorted(bool Value) {
  if (FSorted == Value) return;
  // Sorting comes before the flag is set, because CustomSort returns at once on a sorted list.
  // Equal strings already present are kept whatever Duplicates says; clearing the flag leaves the
  // order as it is.
  if (Value) Sort();
  FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
  if (FCaseSensitive == Value) return;
  FCaseSensitive = Value;
  if (FSorted) {
    // The new case rule can change the order, so the items are sorted again; the flag is lowered
    // meanwhile or Sort would do nothing.
    FSorted = false;
    Sort();
    FSorted = true;
  }
}

void TStringList::SetCapacity(int32_t NewCapacity) {
  if (NewCapacity < Count() || NewCapacity > kMaxListSize) StringListError(kListCapacityError, NewCapacity);
  FItems.reserve(static_cast<size_t>(NewCapacity));
}

// The reference points into the list and is good only until the list is next changed.
const std::string& TStringList::Strings(int32_t Index) const {
  CheckIndex(Index);
  return FItems[static_cast<size_t>(Index)].S;
}

void TStringList::SetStrings(int32_t Index, const std::string& S) {
  if (FSorted) StringListError(kSortedListError, 0);
  CheckIndex(Index);
  Changing();
  FItems[static_cast<size_t>(Index)].S = S;
  Changed();
}

TObject* TStringList::Objects(int32_t Index) const {
  CheckIndex(Index);
  return FItems[static_cast<size_t>(Index)].Obj;
}

// Allowed on a sorted list, as objects play no part in the order.
void TStringList::SetObjects(int32_t Index, TObject* AObject) {
  CheckIndex(Index);
  Changing();
  FItems[static_cast<size_t>(Index)].Obj = AObject;
  Changed();
}

std::string TStringList::Names(int32_t Index) const {
  const std::string& s = Strings(Index);
  const size_t p = s.find(FNameValueSeparator);
  return p == std::string::npos ? std::string() : s.substr(0, p);
}

// A missing name and an entry with an empty value give the same empty result.
std::string TStringList::Values(const std::string& Name) const {
  const int32_t i = IndexOfName(Name);
  return i >= 0 ? ValueFromIndex(i) : std::string();
}

void TStringList::SetValues(const std::string& Name, const std::string& Value) {
  const int32_t i = IndexOfName(Name);
  if (Value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  // Uses Name as passed in, so in a case-insensitive list setting "KEY" over "key=1" also changes
  // the spelling of the stored name.
  const std::string entry = Name + FNameValueSeparator + Value;
  if (i < 0) {
    Add(entry);
  } else if (FSorted) {
    // A sorted list cannot be written in place: the entry goes where it now sorts.
    BeginUpdate();
    // The delete and the add share one update, so listeners see a single change.
    try {
      Delete(i);
      Add(entry);
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
  } else {
    SetStrings(i, entry);
  }
}

std::string TStringList::ValueFromIndex(int32_t Index) const {
  // A negative index, such as a failed search returns, gives an empty string, while one past the
  // end raises an error in Strings.
  if (Index < 0) return {};
  const std::string& s = Strings(Index);
  const size_t p = s.find(FNameValueSeparator);
  return p == std::string::npos ? std::string() : s.substr(p + 1);
}

void TStringList::SetValueFromIndex(int32_t Index, const std::string& Value) {
  if (Value.empty()) {
    if (Index >= 0) Delete(Index);
    return;
  }
  // With a negative index a non-empty value is added as an entry with an empty name: "x" becomes
  // "=x" under the default separator.
  if (Index < 0) {
    Add(std::string(1, FNameValueSeparator) + Value);
    return;
  }
  // Built before the sorted branch deletes the item, since Names reads the old name from it.
  const std::string entry = Names(Index) + FNameValueSeparator + Value;
  if (FSorted) {
    BeginUpdate();
    Delete(Index);
    Add(entry);
    EndUpdate();
  } else {
    SetStrings(Index, entry);
  }
}

std::string TStringList::Text() const {
  std::string r;
  for (const TItem& it : FItems) {
    r += it.S;
    // The last string gets a break too: a, b gives "a\r\nb\r\n". SetText adds no extra item for
    // that final break.
    r += LineBreak;
  }
  return r;
}

void TStringList::SetText(const std::string& Value) {
  BeginUpdate();
  try {
    Clear();
    size_t p = 0;
    while (p < Value.size()) {
      size_t e = p;
      while (e < Value.size() && Value[e] != '\n' && Value[e] != '\r') ++e;
      Add(Value.substr(p, e - p));
      // CR followed by LF is one break, while LF followed by CR is two. "a\r\n\nb" gives "a", an
      // empty string and "b".
      if (e < Value.size() && Value[e] == '\r') ++e;
      if (e < Value.size() && Value[e] == '\n') ++e;
      p = e;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

std::string TStringList::GetDelimitedText(char Delim, char Quote, bool Strict) const {
  // Written plainly, a single empty string would look the same as an empty list, so it becomes a
  // pair of quotes.
  if (Count() == 1 && FItems[0].S.empty()) return std::string(2, Quote);
  std::string r;
  for (size_t i = 0; i < FItems.size(); ++i) {
    const std::string& s = FItems[i].S;
    bool quote = false;
    for (char ch : s) {
      // The unsigned value matters: where char is signed, UTF-8 bytes above 127 would be negative
      // and count as blanks.
      const auto c = static_cast<uint8_t>(ch);
      // Quotes are needed where the reader would otherwise split. "a b" is quoted in the loose
      // form, but with Strict it is written bare because spaces do not separate there.
      if (ch == Quote || ch == Delim || c == 0 || (!Strict && c <= ' ')) {
        quote = true;
        break;
      }
    }
    if (i > 0) r += Delim;
    r += quote ? AnsiQuotedStr(s, Quote) : s;
  }
  return r;
}

void TStringList::SetDelimitedText(const std::string& Value, char Delim, char Quote, bool Strict) {
  auto isBlank = [](char ch) {
    const auto c = static_cast<uint8_t>(ch);
    return c >= 1 && c <= ' ';
  };
  BeginUpdate();
  try {
    Clear();
    size_t p = 0;
    const size_t n = Value.size();
    if (!Strict)
      while (p < n && isBlank(Value[p])) ++p;
    while (p < n) {
      std::string s;
      if (Value[p] == Quote) {
        s = AnsiExtractQuotedStr(Value, p, Quote);
      } else {
        const size_t start = p;
        // Strict reads up to the delimiter, so "a b,c" gives "a b" and "c". The loose form also
        // stops at blanks and gives "a", "b" and "c".
        if (Strict)
          while (p < n && Value[p] != Delim) ++p;
        else
          while (p < n && static_cast<uint8_t>(Value[p]) > ' ' && Value[p] != Delim) ++p;
        s = Value.substr(start, p - start);
      }
      Add(s);
      if (!Strict)
        while (p < n && isBlank(Value[p])) ++p;
      if (p < n && Value[p] == Delim) {
        // A delimiter as the very last character means one more, empty item: "a," gives "a" and an
        // empty string. The loop would end before adding it.
        if (p + 1 == n) Add(std::string());
        ++p;
        if (!Strict)
          while (p < n && isBlank(Value[p])) ++p;
      } else if (p < n && !isBlank(Value[p]) && Value[p] != Quote && static_cast<uint8_t>(Value[p]) <= ' ') {
        ++p;  // a NUL byte: step over it so the scan always advances
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

std::string TStringList::CommaText() const {
  return GetDelimitedText(',', '"', false);
}

void TStringList::SetCommaText(const std::string& Value) { SetDelimitedText(Value, ',', '"', false); }

std::string TStringList::DelimitedText() const { return GetDelimitedText(Delimiter, QuoteChar, StrictDelimiter); }

void TStringList::SetDelimitedText(const std::string& Value) {
  SetDelimitedText(Value, Delimiter, QuoteChar, StrictDelimiter);
}

void TStringList::LoadFromStream(TStream& Stream) {
  // Reads from the current position to the end, not the whole stream; a negative difference counts
  // as nothing to read.
  const int64_t size = Stream.Size() - Stream.Position();
  std::string bytes(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
  if (!bytes.empty()) Stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  std::string text;
  // The marks are tested before plain UTF-8 validity: the UTF-8 mark is itself valid UTF-8 and
  // would otherwise end up at the start of the first string.
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text = Utf16ToUtf8(Utf8ToUtf16(std::string_view(bytes).substr(3)));
  } else if (bytes.size() >= 2 && (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0)) {
    const uint32_t cp = bytes[0] == '\xFF' ? CP_UTF16LE : CP_UTF16BE;
    CodePageToUtf8(cp, std::string_view(bytes).substr(2), text);
  } else if (IsValidUtf8(bytes)) {
    text = std::move(bytes);
  } else {
    text = AnsiToUtf8(bytes);
  }
  SetText(text);
}

void TStringList::SaveToStream(TStream& Stream) const {
  const std::string t = Text();
  Stream.WriteBuffer(t.data(), static_cast<int64_t>(t.size()));
}

void TStringList::LoadFromFile(const std::string& FileName) {
  TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(f);
}

void TStringList::SaveToFile(const std::string& FileName) const {
  TFileStream f(FileName, fmCreate);
  SaveToStream(f);
}

void TStringList::Assign(const TPersistent* Source) {
  const auto* src = dynamic_cast<const TStringList*>(Source);
  // Also taken for a null Source, as the cast then gives null; the base class decides what
  // happens.
  if (!src) {
    TPersistent::Assign(Source);
    return;
  }
  if (src == this) return;
  BeginUpdate();
  // Items are copied as they stand instead of through Add. Their order stays right because the
  // sorted flag and the case rule come along. The event handlers and the update count remain this
  // list's own, and the objects are then shared by both lists.
  FItems = src->FItems;
  FSorted = src->FSorted;
  FCaseSensitive = src->FCaseSensitive;
  Duplicates = src->Duplicates;
  FNameValueSeparator = src->FNameValueSeparator;
  Delimiter = src->Delimiter;
  QuoteChar = src->QuoteChar;
  StrictDelimiter = src->StrictDelimiter;
  LineBreak = src->LineBreak;
  EndUpdate();
}

// Compares the strings exactly, whatever the case setting: "a" and "A" differ. Objects and text
// settings do not count.
bool TStringList::Equals(const TStringList& Other) const {
  if (Count() != Other.Count()) return false;
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].S != Other.FItems[i].S) return false;
  return true;
}

// ---------------------------------------------------------------------------
// TThreadList

PLATFORM_CLASS_INFO(TThreadList, TObject)

TThreadList::~TThreadList() = default;

void TThreadList::Add(void* Item) {
  // The search and the add happen under one lock, so two threads cannot both find the item absent
  // and add it twice. The guard also releases the lock when Error throws.
  std::lock_guard<std::recursive_mutex> g(FLock);
  if (Duplicates == TDuplicates::dupAccept || FList.IndexOf(Item) < 0)
    FList.Add(Item);
  else if (Duplicates == TDuplicates::dupError)
    TList::Error(kDuplicateItem, static_cast<int64_t>(reinterpret_cast<uintptr_t>(Item)));
}

void TThreadList::Remove(void* Item) {
  std::lock_guard<std::recursive_mutex> g(FLock);
  FList.Remove(Item);
}

void TThreadList::Clear() {
  std::lock_guard<std::recursive_mutex> g(FLock);
  FList.Clear();
}

// The pointer may be used only until UnlockList, which must be called on the same thread. As the
// lock is recursive, that thread can still call Add, Remove or Clear in between.
TList* TThreadList::LockList() {
  FLock.lock();
  return &FList;
}

void TThreadList::UnlockList() { FLock.unlock(); }

}  // namespace platform
