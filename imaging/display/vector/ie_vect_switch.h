// A switch of the vector control set for the length of a call that may run the user's
// handlers (or a user object's code): the value it had comes back however the call ends, a
// handler's raise included.
#pragma once

#include <utility>

namespace imaging {

template <class T>
class TVectSwitch {
public:
  TVectSwitch(T& Field, T Value) : FField(Field), FSaved(std::exchange(Field, std::move(Value))) {}
  ~TVectSwitch() { FField = FSaved; }
  TVectSwitch(const TVectSwitch&) = delete;
  TVectSwitch& operator=(const TVectSwitch&) = delete;

private:
  T& FField;
  T FSaved;
};

}  // namespace imaging
