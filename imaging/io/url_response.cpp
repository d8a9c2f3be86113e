/*
 * Collects one download's headers and body and passes the body on to Out in chunks. HeaderLine
 * records length and type, Body queues bytes in FPending, and Flush writes them out, reports
 * progress and notices an abort; Finish writes the remainder once the transfer is over. FStopped
 * is final: after it is set, no more body is accepted.
 */
#include "imaging/io/url_response.h"

#include <algorithm>

#include "imaging/core/ie_load_budget.h"
#include "platform/rtl/string_utils.h"

namespace imaging {

TIEURLResponse::TIEURLResponse() : Limit(IEMaxLoadBytes()) {}

void TIEURLResponse::StopOverLimit() {
  FOverLimit = true;
  FStopped = true;
  FPending.clear();
}

bool TIEURLResponse::HeaderLine(const char* Data, size_t Size) {
  const std::string line(Data, Size);
  if (line.rfind("HTTP/", 0) == 0) {
    // Forgets the length and type of a redirect, so that they are not applied to the response that
    // follows.
    FLength = 0;
    FContentType.clear();
    return !FOverLimit;
  }
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return !FOverLimit;
  const std::string key = platform::LowerCase(platform::Trim(line.substr(0, colon)));
  const std::string value = platform::Trim(line.substr(colon + 1));
  if (key == "content-type") {
    FContentType = value;
  } else if (key == "content-length") {
    int64_t v = 0;
    bool ok = !value.empty();
    for (char c : value) {
      // The bound is checked before multiplying, so v * 10 + 9 still fits. A malformed length
      // counts as unknown (0).
      if (c < '0' || c > '9' || v > (INT64_MAX - 9) / 10) {
        ok = false;
        break;
      }
      v = v * 10 + (c - '0');
    }
    FLength = ok ? v : 0;
    // Refused before a byte of the body arrives.
    if (FLength > Limit) StopOverLimit();
  }
  return !FOverLimit;
}

bool TIEURLResponse::Body(const char* Data, size_t Size) {
  if (FStopped) return false;
  // Bytes already written plus those still waiting. With 1000 declared and 900 held, a piece of
  // 300 is cut to 100 and the flush is final.
  const int64_t held = FReceived + int64_t(FPending.size());
  // Bytes past a declared length are not kept.
  if (FLength > 0) Size = size_t(std::min<int64_t>(int64_t(Size), FLength - held));
  if (int64_t(Size) > Limit - held) {
    StopOverLimit();
    return false;
  }
  FPending.insert(FPending.end(), Data, Data + Size);
  return Flush(FLength > 0 && held + int64_t(Size) >= FLength);
}

void TIEURLResponse::Finish() {
  if (!FStopped) Flush(true);
}

bool TIEURLResponse::Flush(bool Final) {
  const size_t chunk = FLength > 0 ? 65536 : 1024;
  size_t used = 0;
  // Without Final only whole chunks leave: 2500 pending bytes of unknown length give two writes of
  // 1024 and leave 452 waiting.
  while (!FStopped && (FPending.size() - used >= chunk || (Final && used < FPending.size()))) {
    size_t n = std::min(chunk, FPending.size() - used);
    if (FLength > 0) n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), FLength - FReceived));
    if (n > 0) Out->WriteBuffer(FPending.data() + used, static_cast<int64_t>(n));
    used += n;
    FReceived += static_cast<int64_t>(n);
    if (FLength > 0) {
      if (OnProgress.Assigned()) OnProgress(Sender, static_cast<int32_t>(FReceived * 100 / FLength));
      if (FReceived >= FLength) FStopped = true;
    }
    if (Aborted()) FStopped = true;
    if (n == 0) break;
  }
  FPending.erase(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(used));
  return !FStopped;
}

std::string TIEURLResponse::TypeText() const {
  const size_t slash = FContentType.find('/');
  if (slash == std::string::npos) return {};
  // "image/jpeg; q=1" gives "jpeg"; without a ";" the count is huge and substr stops at the end.
  return platform::Trim(FContentType.substr(slash + 1, FContentType.find(';') - slash - 1));
}

}  // namespace imaging
