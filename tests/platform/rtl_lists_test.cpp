/*
 * Drives a pointer list, a string list and a locked list through short edit sequences and compares
 * the whole outcome: item order, counts, error texts or a log of events. In the TList cases the
 * items are small integers cast to pointers and never dereferenced, so an expected order reads as
 * plain numbers. String lists are mostly flattened into one string for a single comparison. Steps
 * within a test build on each other, so adding or moving one shifts the indexes and counts
 * expected further down.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "common/test_paths.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/stream.h"

using namespace platform;

namespace {

// Runs f and returns the message of the E it throws. Another exception type is not caught and
// fails the test, while a call that throws nothing yields a text no expected message equals.
template <class E, class F>
std::string MessageOf(F f) {
  try {
    f();
  } catch (const E& e) {
    return e.Message();
  }
  return "<no exception>";
}

// An empty item shows as adjacent bars or a bar at either end. An empty list and a list holding
// one empty string both give "", so only Count tells those two apart.
std::string Joined(const TStringList& l) {
  std::string r;
  for (int32_t i = 0; i < l.Count(); ++i) r += (i ? "|" : "") + l[i];
  return r;
}

// Compares rather than subtracts, because the difference of two intptr_t values may not fit the
// int32_t result.
int32_t CompareInts(void* a, void* b) {
  const auto x = reinterpret_cast<intptr_t>(a), y = reinterpret_cast<intptr_t>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

class TRecordingList : public TList {
public:
  std::vector<std::pair<intptr_t, TListNotification>> Log;

protected:
  void Notify(void* Ptr, TListNotification Action) override { Log.emplace_back(reinterpret_cast<intptr_t>(Ptr), Action); }
};

// P(0) is the nil item, so a list filled from 0 upwards holds one entry that Pack would drop.
void* P(intptr_t v) { return reinterpret_cast<void*>(v); }

}  // namespace

TEST(TList, EditingAndIndexErrors) {
  TList l;
  for (intptr_t v : {5, 3, 9}) l.Add(P(v));
  l.Insert(1, nullptr);
  EXPECT_EQ(l.Count(), 4);
  EXPECT_EQ(l.IndexOf(P(9)), 3);
  // From 5, nil, 3, 9 the exchange gives 9, nil, 3, 5 and the move gives nil, 3, 9, 5; Pack then
  // leaves 3, 9, 5.
  l.Exchange(0, 3);
  l.Move(0, 2);
  EXPECT_EQ(l.First(), nullptr);
  l.Pack();
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l.Remove(P(42)), -1);
  EXPECT_EQ(l.Extract(P(3)), P(3));
  EXPECT_EQ(l.Count(), 2);
  // Only 9 and 5 are left, so index 2 is the first one out of range and a capacity of 1 is too
  // small for them.
  EXPECT_EQ(MessageOf<EListError>([&] { l.Items(2); }), "List index out of bounds (2)");
  EXPECT_EQ(MessageOf<EListError>([&] { l.Delete(-1); }), "List index out of bounds (-1)");
  EXPECT_EQ(MessageOf<EListError>([&] { l.Insert(3, nullptr); }), "List index out of bounds (3)");
  EXPECT_EQ(MessageOf<EListError>([&] { l.SetCapacity(1); }), "List capacity out of bounds (1)");
  EXPECT_EQ(MessageOf<EListError>([&] { l.SetCount(-1); }), "List count out of bounds (-1)");
  l.Clear();
  // With no items the last index, Count - 1, is -1, and that is the number reported.
  EXPECT_EQ(MessageOf<EListError>([&] { l.Last(); }), "List index out of bounds (-1)");
  EXPECT_EQ(l.Capacity(), 0);
}

TEST(TList, MoveAndExchangeKeepTheOtherItems) {
  TList l;
  for (intptr_t v = 0; v < 5; ++v) l.Add(P(v));
  l.Move(0, 3);
  std::vector<intptr_t> got;
  for (int32_t i = 0; i < l.Count(); ++i) got.push_back(reinterpret_cast<intptr_t>(l[i]));
  EXPECT_EQ(got, (std::vector<intptr_t>{1, 2, 3, 0, 4}));
  l.Exchange(0, 4);
  EXPECT_EQ(l.First(), P(4));
  EXPECT_EQ(l.Last(), P(1));
}

TEST(TList, SortOrdersByTheCompareFunctionAndSurvivesABadOne) {
  TList l;
  for (intptr_t v : {7, 1, 9, 3, 3, 8, 2, 6, 0, 5}) l.Add(P(v));
  l.Sort(CompareInts);
  for (int32_t i = 1; i < l.Count(); ++i) EXPECT_LE(CompareInts(l[i - 1], l[i]), 0);
  // A compare function that is no order must not run past the list.
  for (intptr_t v = 0; v < 200; ++v) l.Add(P(v));
  l.Sort([](void*, void*) -> int32_t { return -1; });
  l.Sort([](void*, void*) -> int32_t { return 1; });
  EXPECT_EQ(l.Count(), 210);
}

TEST(TList, NotificationsForNonNilItems) {
  TRecordingList l;
  l.Add(P(1));
  l.Add(nullptr);
  l.Add(P(2));
  l.Extract(P(1));
  l.Delete(0);  // the nil item: no notification
  // Clearing before the comparison puts the deletion of 2 in the log. The base destructor could
  // not do it, since a virtual call made there no longer reaches the override.
  l.Clear();
  using N = TListNotification;
  EXPECT_EQ(l.Log, (std::vector<std::pair<intptr_t, N>>{
                       {1, N::lnAdded}, {2, N::lnAdded}, {1, N::lnExtracted}, {2, N::lnDeleted}}));
}

TEST(TStringList, SortedListsAndDuplicates) {
  TStringList l;
  l.SetSorted(true);
  for (const char* s : {"pear", "Apple", "banana", "apple"}) l.Add(s);
  EXPECT_EQ(Joined(l), "Apple|banana|pear");  // case-insensitive: "apple" is a duplicate, ignored
  int32_t i;
  EXPECT_TRUE(l.Find("BANANA", i));
  EXPECT_EQ(i, 1);
  // A failed search still sets i, to the place where the string would go: "cherry" belongs between
  // "banana" at 1 and "pear" at 2.
  EXPECT_FALSE(l.Find("cherry", i));
  EXPECT_EQ(i, 2);
  EXPECT_EQ(l.IndexOf("PEAR"), 2);

  l.Duplicates = TDuplicates::dupError;
  EXPECT_EQ(MessageOf<EStringListError>([&] { l.Add("PEAR"); }), "String list does not allow duplicates");
  // These three calls name a position themselves, which could break the order, so they are refused
  // whatever the strings are.
  EXPECT_EQ(MessageOf<EStringListError>([&] { l.Insert(0, "x"); }), "Operation not allowed on sorted list");
  EXPECT_EQ(MessageOf<EStringListError>([&] { l.SetStrings(0, "x"); }), "Operation not allowed on sorted list");
  EXPECT_EQ(MessageOf<EStringListError>([&] { l.Move(0, 1); }), "Operation not allowed on sorted list");
  EXPECT_EQ(Joined(l), "Apple|banana|pear");  // nothing was lost on the way
  EXPECT_EQ(MessageOf<EStringListError>([&] { l.Strings(3); }), "List index out of bounds (3)");

  l.Duplicates = TDuplicates::dupAccept;
  l.Add("BANANA");
  EXPECT_EQ(l.Count(), 4);
  EXPECT_TRUE(l.Find("banana", i));
  EXPECT_EQ(i, 1);  // the first of the equal ones

  l.SetCaseSensitive(true);
  EXPECT_EQ(l.IndexOf("apple"), -1);
  EXPECT_EQ(l.IndexOf("Apple"), 0);
}

TEST(TStringList, SortingAnUnsortedList) {
  TStringList l;
  l.SetCommaText("delta,Alpha,charlie,Echo,bravo");
  l.Sort();
  EXPECT_EQ(l.CommaText(), "Alpha,bravo,charlie,delta,Echo");
  l.SetCommaText("delta,Alpha,charlie,alpha,Bravo");
  // Case only breaks ties here: "alpha" comes before "Alpha", yet both precede "Bravo". Plain byte
  // order would put "Bravo" before "alpha".
  l.SetCaseSensitive(true);
  l.Sort();
  EXPECT_EQ(l.CommaText(), "alpha,Alpha,Bravo,charlie,delta");
}

TEST(TStringList, NamesAndValues) {
  TStringList l;
  l.SetText("Width=10\r\nheight=20\nnovalue\rEmpty=\nKey=a=b");
  EXPECT_EQ(l.Count(), 5);
  EXPECT_EQ(l.Names(0), "Width");
  EXPECT_EQ(l.Names(2), "");
  EXPECT_EQ(l.Values("HEIGHT"), "20");
  // The name ends at the first equals sign; later ones belong to the value.
  EXPECT_EQ(l.Values("Key"), "a=b");
  EXPECT_EQ(l.Values("novalue"), "");
  EXPECT_EQ(l.ValueFromIndex(2), "");
  EXPECT_EQ(l.IndexOfName("empty"), 3);
  l.SetValues("Width", "11");
  l.SetValues("Depth", "5");
  // Setting an empty value removes the line, whereas "Empty=" loaded as text stays. An existing
  // name is rewritten in place and a new one goes to the end.
  l.SetValues("height", "");
  EXPECT_EQ(l.Text(), "Width=11\r\nnovalue\r\nEmpty=\r\nKey=a=b\r\nDepth=5\r\n");
  l.SetValueFromIndex(0, "12");
  EXPECT_EQ(l[0], "Width=12");

  TStringList s;
  s.SetSorted(true);
  s.Add("b=1");
  s.Add("c=1");
  // SetStrings is refused on a sorted list, but SetValues must work and keep the order, so "a=3"
  // lands in front.
  s.SetValues("b", "2");  // rewriting an entry of a sorted list
  s.SetValues("a", "3");
  EXPECT_EQ(Joined(s), "a=3|b=2|c=1");
}

TEST(TStringList, TextSplitsEveryLineBreakStyle) {
  TStringList l;
  l.SetText("a\r\n\r\nb\rc\n");
  // A CR LF pair counts as one break, and the break at the very end closes "c" without starting
  // another item.
  EXPECT_EQ(Joined(l), "a||b|c");
  l.SetText("");
  EXPECT_EQ(l.Count(), 0);
  l.SetText("x");
  EXPECT_EQ(l.Text(), "x\r\n");
}

TEST(TStringList, CommaAndDelimitedText) {
  TStringList l;
  l.Add("plain");
  l.Add("with space");
  l.Add("say \"hi\"");
  l.Add("");
  l.Add("a,b");
  const std::string comma = l.CommaText();
  EXPECT_EQ(comma, "plain,\"with space\",\"say \"\"hi\"\"\",,\"a,b\"");
  TStringList back;
  back.SetCommaText(comma);
  EXPECT_EQ(Joined(back), Joined(l));

  // Without quotes, blanks separate items too; a trailing delimiter adds an empty item.
  back.SetCommaText(" one two , three,");
  EXPECT_EQ(Joined(back), "one|two|three|");

  // A lone empty string is written as a pair of quotes, because an empty text could not be told
  // from a list without items.
  TStringList one;
  one.Add("");
  EXPECT_EQ(one.CommaText(), "\"\"");

  TStringList d;
  d.Delimiter = ';';
  d.QuoteChar = '\'';
  // Only the delimiter splits now, so blanks stay part of " c " and no longer call for quotes when
  // writing; "x;y" still needs them.
  d.StrictDelimiter = true;
  d.SetDelimitedText("a b; c ;'x;y'");
  EXPECT_EQ(Joined(d), "a b| c |x;y");
  EXPECT_EQ(d.DelimitedText(), "a b; c ;'x;y'");
}

TEST(TStringList, FilesAndStreams) {
  testing_support::TempDir dir;
  TStringList l;
  l.Add("Grüße");
  l.Add("second");
  l.SaveToFile(dir.File("a.txt"));
  TMemoryStream m;
  m.LoadFromFile(dir.File("a.txt"));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.Memory()), static_cast<size_t>(m.Size())),
            "Gr\xC3\xBC\xC3\x9F" "e\r\nsecond\r\n");

  TStringList r;
  r.LoadFromFile(dir.File("a.txt"));
  EXPECT_TRUE(r.Equals(l));

  struct Case {
    // The UTF-16 inputs give their length, 10 = 2 bytes of mark + 4 units of 2 bytes, since a
    // plain C string would end at the first zero byte.
    std::string Bytes;
    std::string First;
  } cases[] = {
      {"\xEF\xBB\xBFx\xC3\xA9\nz", "x\xC3\xA9"},                   // UTF-8 with its mark
      {std::string("\xFF\xFEx\x00\xE9\x00\n\x00z\x00", 10), "x\xC3\xA9"},  // UTF-16 LE
      {std::string("\xFE\xFF\x00x\x00\xE9\x00\n\x00z", 10), "x\xC3\xA9"},  // UTF-16 BE
      {"x\xE9\nz", "x\xC3\xA9"},                                   // not UTF-8: Windows-1252
  };
  for (const Case& c : cases) {
    TStringStream s(c.Bytes);
    r.LoadFromStream(s);
    // Stops the test on a wrong count, as the index 1 read below would otherwise be out of range.
    ASSERT_EQ(r.Count(), 2);
    EXPECT_EQ(r[0], c.First);
    EXPECT_EQ(r[1], "z");
  }
  EXPECT_THROW(r.LoadFromFile(dir.File("missing.txt")), EFOpenError);
}

TEST(TStringList, ChangeEventsOncePerUpdate) {
  TStringList l;
  std::vector<std::string> log;
  l.OnChanging = [&](TObject* s) { log.push_back(s == &l ? "changing" : "?"); };
  l.OnChange = [&](TObject*) { log.push_back("change"); };
  l.Add("a");
  // Everything up to the matching EndUpdate yields a single pair of events; the inner EndUpdate
  // must stay silent. With the Add before and the SetText after, that makes three pairs.
  l.BeginUpdate();
  l.Add("b");
  l.BeginUpdate();
  l.Delete(0);
  l.EndUpdate();
  l.SetCommaText("x,y,z");  // nested inside our update
  l.EndUpdate();
  l.SetText("p\nq");
  EXPECT_EQ(log, (std::vector<std::string>{"changing", "change", "changing", "change", "changing", "change"}));
}

TEST(TStringList, AssignCopiesStringsObjectsAndSettings) {
  TStringList a, b;
  TObject tag;
  a.SetSorted(true);
  a.Duplicates = TDuplicates::dupAccept;
  a.AddObject("b", &tag);
  a.Add("a");
  a.Add("A");
  a.Delimiter = ';';
  b.Add("old");
  b.Assign(&a);
  // Compared with a rather than a literal, so the test does not depend on how the equal strings
  // "a" and "A" are ordered.
  EXPECT_EQ(Joined(b), Joined(a));
  EXPECT_TRUE(b.Sorted());
  EXPECT_EQ(b.Objects(b.IndexOf("b")), &tag);
  EXPECT_EQ(b.Delimiter, ';');
  TPersistent other;
  EXPECT_EQ(MessageOf<EConvertError>([&] { b.Assign(&other); }), "Cannot assign a TPersistent to a TStringList");
}

TEST(TThreadList, DuplicatesAndLocking) {
  TThreadList t;
  int x = 0, y = 0;
  t.Add(&x);
  t.Add(&x);  // ignored
  t.Add(&y);
  {
    TList* l = t.LockList();
    EXPECT_EQ(l->Count(), 2);
    t.Add(nullptr);  // the lock is recursive: the owner thread may add while holding it
    EXPECT_EQ(l->Count(), 3);
    t.UnlockList();
  }
  t.Duplicates = TDuplicates::dupError;
  EXPECT_THROW(t.Add(&x), EListError);

  TThreadList shared;
  std::vector<std::thread> threads;
  // Sized up front so the addresses stay put while the threads run. Thread k adds items k * 100 to
  // k * 100 + 99, giving 400 distinct pointers in total.
  std::vector<int> items(400);
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([&, k] {
      for (int i = 0; i < 100; ++i) {
        shared.Add(&items[static_cast<size_t>(k * 100 + i)]);
        shared.Add(&items[0]);  // a duplicate from every thread
      }
    });
  for (auto& th : threads) th.join();
  // A failed EXPECT carries on, so the unlock below still runs; an ASSERT would return with the
  // list locked.
  EXPECT_EQ(shared.LockList()->Count(), 400);
  shared.UnlockList();
}
