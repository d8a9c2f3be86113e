// The display control driven through its public calls while its own handlers act: every
// event takes a fuzzer-chosen action (view_calls.h says which calls and which actions). Its
// seeds are the faults the audits found, written by tools/make_view_calls_seeds.cpp.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_view_support.h"
#include "view_calls.h"

namespace {
imaging::TIEBitmap* External = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitViewFuzzing();
  External = viewcalls::InitViewCalls();
  // VIEW_CALLS_TRACE=1 prints every action a handler takes, =2 every value taken as well (to
  // follow a finding).
  if (getenv("VIEW_CALLS_TRACE"))
    viewcalls::ActionTrace() = [](const std::string& Event, int64_t Action) {
      std::fprintf(stderr, "action %lld in %s\n", (long long)Action, Event.c_str());
    };
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  viewcalls::TInput in(Data, Size);
  if (getenv("VIEW_CALLS_TRACE") && std::string(getenv("VIEW_CALLS_TRACE")) == "2")
    in.Trace = [](const std::string& Label, int64_t Value) {
      std::fprintf(stderr, "%s = %lld\n", Label.c_str(), (long long)Value);
    };
  viewcalls::RunViewCalls(in, External);
  return 0;
}
