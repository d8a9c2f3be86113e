// Event delegates: an object and one of its methods, comparable and testable for "assigned".
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/rtl/scopes.h"

namespace platform {

class TObject;

template <class Sig>
class TEvent;

// TEvent<R(Args...)> binds an object and a member function (comparable by both), or a
// free callable (comparable only with copies of the same delegate). A default-constructed
// delegate is unassigned; calling it is a no-op returning R{}. Every event of every library is
// one of these, so a call site needs no copy of its own to survive what its handler does.
template <class R, class... Args>
class TEvent<R(Args...)> {
public:
  TEvent() = default;
  TEvent(std::nullptr_t) {}

  template <class C, class M>
  TEvent(C* Obj, M C::*Method) {
    using MPtr = M C::*;
    static_assert(sizeof(MPtr) <= sizeof(FMethod), "method pointer too large");
    FObj = Obj;
    std::memcpy(FMethod, &Method, sizeof(MPtr));
    FThunk = [](void* o, const unsigned char* m, Args... a) -> R {
      MPtr mp;
      std::memcpy(&mp, m, sizeof(MPtr));
      return (static_cast<C*>(o)->*mp)(std::forward<Args>(a)...);
    };
  }

  // Any callable: lambdas in tests and adapters.
  template <class F, class = std::enable_if_t<std::is_invocable_r_v<R, F&, Args...> &&
                                              !std::is_same_v<std::decay_t<F>, TEvent>>>
  TEvent(F&& Fn) {
    FFunc = std::make_shared<std::function<R(Args...)>>(std::forward<F>(Fn));
  }

  bool Assigned() const { return FThunk != nullptr || FFunc != nullptr; }
  explicit operator bool() const { return Assigned(); }

  // The call touches nothing of this delegate once the handler runs: a callable is held by a
  // reference of the call's own, and a method's pointer is copied out by the thunk before the
  // method starts. So a handler may unassign or replace the delegate it was called through, or
  // free the object holding it, and what it captured lives until it returns.
  //
  // Called from a destructor (inside a TDestructorScope, scopes.h), which no raise may leave,
  // the handler runs as it would anywhere else, and what it raises ends the handler alone: the
  // call returns as an unassigned delegate's would.
  R operator()(Args... a) const {
    if (RunningDestructors() == 0) return Invoke(std::forward<Args>(a)...);
    const TRollback<int> outside(RunningDestructors(), 0);
    try {
      return Invoke(std::forward<Args>(a)...);
    } catch (...) {
      if constexpr (!std::is_void_v<R>) return R{};
    }
  }

  void* Object() const { return FObj; }

  bool operator==(const TEvent& o) const {
    if (FFunc || o.FFunc) return FFunc == o.FFunc;
    return FObj == o.FObj && FThunk == o.FThunk && std::memcmp(FMethod, o.FMethod, sizeof FMethod) == 0;
  }
  bool operator!=(const TEvent& o) const { return !(*this == o); }

private:
  R Invoke(Args... a) const {
    if (FThunk) return FThunk(FObj, FMethod, std::forward<Args>(a)...);
    if (const std::shared_ptr<std::function<R(Args...)>> func = FFunc) return (*func)(std::forward<Args>(a)...);
    if constexpr (!std::is_void_v<R>) return R{};
  }

  void* FObj = nullptr;
  alignas(void*) unsigned char FMethod[2 * sizeof(void*)] = {};
  R (*FThunk)(void*, const unsigned char*, Args...) = nullptr;
  std::shared_ptr<std::function<R(Args...)>> FFunc;
};

using TNotifyEvent = TEvent<void(TObject* Sender)>;

}  // namespace platform
