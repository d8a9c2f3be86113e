// What a download receives, apart from the transfer itself: the response's header lines
// and its body, moved to the caller's stream in the chunk sizes the loader reports by
// (64 KiB with progress when the length is known, 1024 bytes otherwise) and held to a
// limit, so that a server cannot make the download grow without end.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/ie_types.h"
#include "platform/rtl/stream.h"

namespace imaging {

class TIEURLResponse {
public:
  platform::TMemoryStream* Out = nullptr;
  std::atomic<bool>* Aborting = nullptr;
  TIEProgressEvent OnProgress;
  platform::TObject* Sender = nullptr;
  // Most body bytes taken (IEMaxLoadBytes by default).
  int64_t Limit = 0;

  TIEURLResponse();
  // One header line as received (with its line end); each response of a redirect chain
  // starts again with its status line. False once the declared length is over Limit.
  bool HeaderLine(const char* Data, size_t Size);
  // A piece of the body. False once the transfer is to stop.
  bool Body(const char* Data, size_t Size);
  // Moves what is still pending to the stream.
  void Finish();

  int64_t Length() const { return FLength; }
  int64_t Received() const { return FReceived; }
  bool Stopped() const { return FStopped; }
  // The body (or its declared length) passed Limit; the stream holds no more than Limit.
  bool OverLimit() const { return FOverLimit; }
  // The part after "/" of the content type, without parameters; empty when unknown.
  std::string TypeText() const;

private:
  bool Aborted() const { return Aborting && *Aborting; }
  bool Flush(bool Final);
  void StopOverLimit();

  int64_t FLength = 0;
  int64_t FReceived = 0;
  std::string FContentType;
  std::vector<uint8_t> FPending;
  bool FStopped = false;
  bool FOverLimit = false;
};

}  // namespace imaging
