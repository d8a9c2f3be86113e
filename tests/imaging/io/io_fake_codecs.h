// Test helpers of the I/O tests: a registry row's codec routines swapped for fakes while a
// guard lives, and listeners that count the component's events.
#pragma once

#include <vector>

#include "imaging/io/ie_format_registry.h"
#include "imaging/io/ie_io.h"

namespace io_test {

using namespace imaging;

class RowCodecGuard {
public:
  RowCodecGuard(TIEFileType Id, TIEReadFunction Read, TIEWriteFunction Write) : FRow(IEFileFormatGetInfo(Id)) {
    FRead = FRow->ReadFunction;
    FWrite = FRow->WriteFunction;
    if (Read) FRow->ReadFunction = Read;
    if (Write) FRow->WriteFunction = Write;
  }
  ~RowCodecGuard() {
    FRow->ReadFunction = FRead;
    FRow->WriteFunction = FWrite;
  }
  RowCodecGuard(const RowCodecGuard&) = delete;
  RowCodecGuard& operator=(const RowCodecGuard&) = delete;

private:
  TIEFileFormatInfo* FRow;
  TIEReadFunction FRead;
  TIEWriteFunction FWrite;
};

// Counts OnFinishWork and records every OnProgress percent.
struct EventLog {
  int Finished = 0;
  std::vector<int32_t> Progress;
  void Attach(TVoradIrIO& io) {
    io.OnFinishWork = platform::TNotifyEvent([this](platform::TObject*) { ++Finished; });
    io.OnProgress = TIEProgressEvent([this](platform::TObject*, int32_t p) { Progress.push_back(p); });
  }
  bool Saw100() const {
    for (int32_t p : Progress)
      if (p == 100) return true;
    return false;
  }
};

}  // namespace io_test
