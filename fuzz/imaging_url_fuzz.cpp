// Address parsing and response handling of downloads, without a network: the first line of
// the input is an address; the rest is a response, header lines up to the first empty one,
// then the body in pieces of the sizes the following bytes give. The body kept is the
// prefix of what was sent, never more than the declared length or the limit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "imaging/io/url_loader.h"
#include "imaging/io/url_response.h"
#include "platform/rtl/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const char* p = reinterpret_cast<const char*>(Data);
  const char* end = p + Size;
  const char* eol = std::find(p, end, '\n');
  imaging::TIEURLParts parts;
  if (imaging::IEParseURL(std::string(p, eol), parts)) {
    if (parts.Scheme < 1 || parts.Scheme > 3 || parts.Port < 0 || parts.Port > 99999) std::abort();
    if (parts.Path.empty() || parts.Path[0] != '/') std::abort();
  }
  p = eol == end ? end : eol + 1;

  platform::TMemoryStream out;
  imaging::TIEURLResponse r;
  r.Out = &out;
  r.Limit = 1 << 16;  // small enough to be reached
  bool go = true;
  while (go && p < end) {
    const char* line = p;
    p = std::find(p, end, '\n');
    if (p < end) ++p;
    if (p - line <= 2 && (line[0] == '\r' || line[0] == '\n')) break;
    go = r.HeaderLine(line, size_t(p - line));
  }
  std::string sent;
  while (go && p < end) {
    const size_t piece = size_t(uint8_t(*p++)) * 97 + 1;
    const size_t n = std::min<size_t>(piece, size_t(end - p));
    sent.append(p, n);
    go = r.Body(p, n);
    p += n;
  }
  r.Finish();
  const std::string kept(reinterpret_cast<const char*>(out.Memory()), size_t(out.Size()));
  if (kept.size() > size_t(r.Limit) || sent.compare(0, kept.size(), kept) != 0) std::abort();
  if (r.Length() > 0 && int64_t(kept.size()) > r.Length()) std::abort();
  if (!r.OverLimit() && !r.Stopped() && kept != sent) std::abort();
  (void)r.TypeText();
  return 0;
}
