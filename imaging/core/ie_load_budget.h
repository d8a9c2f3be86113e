// The pixel budget of loads: while a load runs on a thread, no picture it allocates may have
// more pixels than the budget, so that a forged header of a few bytes cannot ask for
// gigabytes. The I/O component opens a TIELoadBudgetScope around every reader it runs; the
// bitmap allocation asks IELoadBudgetAllows, so every reader (and every bitmap a reader makes
// for itself) is held to the one budget without code of its own.
#pragma once

#include <cstdint>
#include <string>

namespace imaging {

// About 180 megapixels: a 13,400-pixel square, more than any camera or scanner gives.
constexpr int64_t IEDefaultMaxLoadPixels = 180000000;

// The budget in pixels; 0 or less turns it off. Read at every allocation of a load.
int64_t IEGetMaxLoadPixels();
void IESetMaxLoadPixels(int64_t Pixels);

// The most bytes a load may take in before the reader sees them (a download's body): a file
// holding no more pixels than the budget is smaller than this, however it is coded.
int64_t IEMaxLoadBytes();

// The text the load reports when the budget refused a picture.
std::string IELoadBudgetWarning(int64_t Width, int64_t Height);
// The text the load reports when a file's pictures together (Pixels) were over the budget.
std::string IELoadBudgetTotalWarning(int64_t Pixels);

// A load in progress on this thread. Scopes nest; a refusal is seen by every open scope.
class TIELoadBudgetScope {
public:
  TIELoadBudgetScope();
  ~TIELoadBudgetScope();
  TIELoadBudgetScope(const TIELoadBudgetScope&) = delete;
  TIELoadBudgetScope& operator=(const TIELoadBudgetScope&) = delete;

  bool Refused() const { return FRefused; }
  // The warning of the first refusal, empty when none.
  const std::string& Warning() const { return FWarning; }
  // How many times the budget said no while this scope was open: a reader gives up on a
  // picture once it was refused, so a load of one hostile file sees few refusals.
  int32_t Refusals() const { return FRefusals; }

private:
  friend void IELoadBudgetRefuse(const std::string& Warning);
  TIELoadBudgetScope* FOuter;
  bool FRefused = false;
  int32_t FRefusals = 0;
  std::string FWarning;
};

// False (and the refusal recorded in the open scopes) when a load is in progress on this
// thread and Width x Height is over the budget; always true outside a load.
bool IELoadBudgetAllows(int64_t Width, int64_t Height);
// The same answer without recording a refusal: for a work image the caller can do without.
bool IELoadBudgetWouldAllow(int64_t Width, int64_t Height);

// The pictures one file makes together (the layers of a document, the pages or frames a reader
// keeps): the budget holds for their sum, not only for each. A reader adds each picture before
// it decodes or allocates it; a refusal is recorded in the open scopes as IELoadBudgetAllows
// records one, and, like it, happens only while a load is in progress on this thread.
class TIELoadBudgetTotal {
public:
  // False when Width x Height more would take the file over the budget; the pixels are
  // counted only when allowed.
  bool Add(int64_t Width, int64_t Height);
  int64_t Pixels() const { return FPixels; }

private:
  int64_t FPixels = 0;
};

// Records a refusal in every open scope (the first warning of each is kept).
void IELoadBudgetRefuse(const std::string& Warning);

// What the program wrote itself while it runs (a view's undo snapshots, a layer image the
// layers writer reads back to check it) is not a file's bytes and is read back whole: while a
// lift is open on a thread, no load on that thread is held to the budget. Lifts nest.
class TIELoadBudgetLift {
public:
  TIELoadBudgetLift();
  ~TIELoadBudgetLift();
  TIELoadBudgetLift(const TIELoadBudgetLift&) = delete;
  TIELoadBudgetLift& operator=(const TIELoadBudgetLift&) = delete;
};
// True while a lift is open on this thread: readers that hold what they make to the budget
// themselves (object and layer streams) take it as off.
bool IELoadBudgetLifted();

}  // namespace imaging
