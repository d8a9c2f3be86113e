#include "imaging/io/ie_io_threads.h"

#include "imaging/io/ie_io.h"

namespace imaging {

TIEIOThread::TIEIOThread(TVoradIrIO* IO, std::function<void()> Operation)
    : platform::TThread(false), FIO(IO), FOperation(std::move(Operation)) {
  FreeOnTerminate = true;
  FTicket = FIO->RegisterThread(this);
}

void TIEIOThread::Execute() {
  FIO->WaitTurn(FTicket);
  try {
    FOperation();
  } catch (...) {
    // Nothing escapes an I/O thread: the caller learns of the failure through Aborting.
    FIO->Aborting = true;
  }
  FOperation = nullptr;
  FIO->EndTurn();
  // The component may be destroyed as soon as the list is empty: nothing touches it after.
  FIO->UnregisterThread(this);
}

}  // namespace imaging
