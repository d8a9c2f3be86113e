#include "imaging/core/ie_load_budget.h"

#include <atomic>

namespace imaging {

namespace {
std::atomic<int64_t> GMaxLoadPixels{IEDefaultMaxLoadPixels};
thread_local TIELoadBudgetScope* GInnermost = nullptr;
thread_local int32_t GLifts = 0;
}  // namespace

int64_t IEGetMaxLoadPixels() { return GMaxLoadPixels.load(); }
void IESetMaxLoadPixels(int64_t Pixels) { GMaxLoadPixels = Pixels; }

int64_t IEMaxLoadBytes() {
  // Eight bytes a pixel (16-bit RGBA uncompressed) and room for the metadata around them.
  const int64_t pixels = IEGetMaxLoadPixels();
  if (pixels <= 0) return INT64_MAX;
  if (pixels > (INT64_MAX - (int64_t(64) << 20)) / 8) return INT64_MAX;
  return pixels * 8 + (int64_t(64) << 20);
}

std::string IELoadBudgetWarning(int64_t Width, int64_t Height) {
  return "Image of " + std::to_string(Width) + " x " + std::to_string(Height) +
         " pixels not loaded: it is over the limit of " + std::to_string(IEGetMaxLoadPixels()) + " pixels";
}

std::string IELoadBudgetTotalWarning(int64_t Pixels) {
  return "Images of " + std::to_string(Pixels) + " pixels in all not loaded: they are over the limit of " +
         std::to_string(IEGetMaxLoadPixels()) + " pixels";
}

TIELoadBudgetScope::TIELoadBudgetScope() : FOuter(GInnermost) { GInnermost = this; }

TIELoadBudgetScope::~TIELoadBudgetScope() { GInnermost = FOuter; }

void IELoadBudgetRefuse(const std::string& Warning) {
  for (TIELoadBudgetScope* s = GInnermost; s; s = s->FOuter) {
    ++s->FRefusals;
    if (s->FRefused) continue;
    s->FRefused = true;
    s->FWarning = Warning;
  }
}

TIELoadBudgetLift::TIELoadBudgetLift() { ++GLifts; }
TIELoadBudgetLift::~TIELoadBudgetLift() { --GLifts; }
bool IELoadBudgetLifted() { return GLifts > 0; }

bool IELoadBudgetWouldAllow(int64_t Width, int64_t Height) {
  if (!GInnermost || GLifts > 0) return true;
  const int64_t budget = IEGetMaxLoadPixels();
  return budget <= 0 || Width <= 0 || Height <= 0 || Width <= budget / Height;
}

bool IELoadBudgetAllows(int64_t Width, int64_t Height) {
  if (IELoadBudgetWouldAllow(Width, Height)) return true;
  IELoadBudgetRefuse(IELoadBudgetWarning(Width, Height));
  return false;
}

bool TIELoadBudgetTotal::Add(int64_t Width, int64_t Height) {
  if (Width <= 0 || Height <= 0) return true;
  if (!GInnermost || GLifts > 0) return true;
  const int64_t budget = IEGetMaxLoadPixels();
  if (budget <= 0) return true;
  // Width x Height fits in what is left without overflowing: both are checked by division.
  const int64_t left = budget - FPixels;
  if (left >= 0 && Width <= left / Height) {
    FPixels += Width * Height;
    return true;
  }
  const int64_t total = Width > (INT64_MAX - FPixels) / Height ? INT64_MAX : FPixels + Width * Height;
  IELoadBudgetRefuse(IELoadBudgetTotalWarning(total));
  return false;
}

}  // namespace imaging
