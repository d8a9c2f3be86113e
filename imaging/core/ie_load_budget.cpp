/*
 * Answers whether a load may allocate a block, from a process-wide budget and a per-thread chain
 * of open scopes. With no scope open the allocation checks pass; otherwise the innermost scope
 * decides whether the budget applies. Refusals and notes go outward through the whole chain.
 * Scopes are linked by raw pointers, so they must close on their own thread in reverse order of
 * opening.
 */
#include "imaging/core/ie_load_budget.h"

#include <atomic>
#include <climits>

namespace imaging {

namespace {
std::atomic<int64_t> GLoadBudget{IEDefaultLoadBudget};
thread_local TIELoadBudgetScope* GInnermost = nullptr;

// Within the budget: always in a lifted scope.
bool Within(int64_t Bytes) {
  const int64_t budget = IELoadBudgetInForce();
  return budget <= 0 || Bytes <= budget;
}
}  // namespace

int64_t IEGetLoadBudget() { return GLoadBudget.load(); }
void IESetLoadBudget(int64_t Bytes) { GLoadBudget = Bytes; }

int64_t IEPictureBytes(int64_t Width, int64_t Height, int32_t BitsPerPixel) {
  if (Width <= 0 || Height <= 0 || BitsPerPixel <= 0) return 0;
  if (Width > INT64_MAX / BitsPerPixel) return INT64_MAX;
  // Rows round up to 4 bytes: 5 pixels of 24 bits are 120 bits and take 16 bytes.
  const int64_t rowBytes = (Width * BitsPerPixel + 31) / 32 * 4;
  return rowBytes > INT64_MAX / Height ? INT64_MAX : rowBytes * Height;
}

int64_t IELoadBudgetPixels(int32_t BitsPerPixel) {
  const int64_t budget = IEGetLoadBudget();
  if (budget <= 0 || BitsPerPixel <= 0) return INT64_MAX;
  // The remainder restores pixels the first division drops: 100 bytes at 24 bits give 32 + 1 = 33.
  // Row padding is not counted.
  return budget / BitsPerPixel * 8 + budget % BitsPerPixel * 8 / BitsPerPixel;
}

int64_t IEMaxLoadBytes() {
  // A picture within the budget coded at most 8 bytes a pixel (16-bit RGBA, uncompressed) for
  // the 6 of its widest form in memory, and room for the metadata around it.
  const int64_t budget = IEGetLoadBudget();
  constexpr int64_t metadata = int64_t(64) << 20;
  if (budget <= 0 || budget > (INT64_MAX - metadata) / 8 * 6) return INT64_MAX;
  // The default budget of 1080000000 gives 1440000000 plus 64 MiB.
  return budget / 6 * 8 + metadata;
}

std::string IELoadBudgetWarning(int64_t Width, int64_t Height, int64_t Bytes) {
  return "Image of " + std::to_string(Width) + " x " + std::to_string(Height) + " pixels not loaded: its " +
         std::to_string(Bytes) + " bytes are over the limit of " + std::to_string(IEGetLoadBudget()) + " bytes";
}

std::string IELoadBudgetTotalWarning(int64_t Bytes) {
  return "Images of " + std::to_string(Bytes) + " bytes in all not loaded: they are over the limit of " +
         std::to_string(IEGetLoadBudget()) + " bytes";
}

TIELoadBudgetScope::TIELoadBudgetScope(bool Lifted) : FOuter(GInnermost), FLifted(Lifted) { GInnermost = this; }

TIELoadBudgetScope::~TIELoadBudgetScope() { GInnermost = FOuter; }

// Hiding the chain, not lifting it, also gives a load begun inside a null FOuter, so its refusals
// stop short of the hidden scopes.
TIELoadBudgetHandlerScope::TIELoadBudgetHandlerScope() : FLoad(GInnermost) { GInnermost = nullptr; }

TIELoadBudgetHandlerScope::~TIELoadBudgetHandlerScope() { GInnermost = FLoad; }

void IELoadBudgetRefuse(const std::string& Warning) {
  for (TIELoadBudgetScope* s = GInnermost; s; s = s->FOuter) {
    ++s->FRefusals;
    // Later refusals only add to the count. The first one replaces a warning left by an earlier
    // note.
    if (s->FRefused) continue;
    s->FRefused = true;
    s->FWarning = Warning;
  }
}

void IELoadBudgetNote(const std::string& Warning) {
  for (TIELoadBudgetScope* s = GInnermost; s; s = s->FOuter)
    if (s->FWarning.empty()) s->FWarning = Warning;
}

int64_t IELoadBudgetInForce() { return GInnermost && GInnermost->Lifted() ? 0 : IEGetLoadBudget(); }

bool IEIsOwnState(const platform::TStream& Stream) { return dynamic_cast<const TIEOwnStateStream*>(&Stream) != nullptr; }

bool IELoadBudgetWouldAllow(int64_t Width, int64_t Height, int32_t BitsPerPixel) {
  return !GInnermost || Within(IEPictureBytes(Width, Height, BitsPerPixel));
}

bool IELoadBudgetAllowsBlock(int64_t Width, int64_t Height, int64_t Bytes) {
  if (!GInnermost || Within(Bytes)) return true;
  IELoadBudgetRefuse(IELoadBudgetWarning(Width, Height, Bytes));
  return false;
}

bool IELoadBudgetAllows(int64_t Width, int64_t Height, int32_t BitsPerPixel) {
  return IELoadBudgetAllowsBlock(Width, Height, IEPictureBytes(Width, Height, BitsPerPixel));
}

bool TIELoadBudgetTotal::Add(int64_t Bytes) {
  if (Bytes <= 0 || !GInnermost) return true;
  // A refused sum is not kept, so a smaller picture may still fit: under a budget of 100, 60
  // passes, 50 is refused with Asked at 110, and 30 then passes.
  const int64_t sum = Bytes > INT64_MAX - FBytes ? INT64_MAX : FBytes + Bytes;
  if (!Within(sum)) {
    FAsked = sum;
    return false;
  }
  FBytes = sum;
  return true;
}

}  // namespace imaging
