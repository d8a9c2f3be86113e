// TIEIOThread: runs one operation of a TVoradIrIO on a thread of its own. It registers with
// the component when created, frees itself when it ends, and leaves the component's list
// last, signalling the component when the list becomes empty. The threads of one component
// run their operations one at a time, in the order they were created: each works on the
// component's one bitmap and parameters.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/system/thread.h"

namespace imaging {

class TVoradIrIO;

class TIEIOThread : public platform::TThread {
public:
  // The operation captures its arguments (file names by value, streams by reference).
  // Create with platform::TThread::Create<TIEIOThread>(...).
  TIEIOThread(TVoradIrIO* IO, std::function<void()> Operation);

protected:
  void Execute() override;

private:
  TVoradIrIO* FIO;
  std::function<void()> FOperation;
  uint64_t FTicket;
};

}  // namespace imaging
