// Downloading an image from an "http://", "https://" or "ftp://" address into memory, on
// libcurl. Certificates of HTTPS servers are verified; connections and stalled transfers
// time out.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "imaging/core/ie_types.h"
#include "platform/rtl/stream.h"

namespace imaging {

// The parts of an address; Scheme 1 http, 2 https, 3 ftp, 0 unknown.
struct TIEURLParts {
  int32_t Scheme = 0;
  std::string Host;
  int32_t Port = 0;
  std::string User;
  std::string Password;
  // From the first "/" after the host, inclusive.
  std::string Path;
};

// False for an unknown scheme, no "/" after the host, or credentials without ":".
bool IEParseURL(const std::string& URL, TIEURLParts& Parts);

// Time limits of a download, in seconds; tests shorten them.
struct TIEURLTimeouts {
  int32_t Connect = 30;
  // A transfer that moves no byte for this long is stopped.
  int32_t Stall = 60;
};
extern TIEURLTimeouts IEURLTimeouts;

// Fetches URL into Stream (appending). True when a transfer ran (an error page included);
// the stream then holds the bytes received. TypeText receives the part after "/" of the
// HTTP content type, or for FTP the lower-case extension of the remote file (at most 10
// characters); empty when unknown. Progress (a known length only) goes to OnProgress; a
// set Aborting stops the transfer after the current chunk. With a proxy address,
// ProxyUser and ProxyPassword are the proxy's credentials. A body (or declared length) over
// IEMaxLoadBytes stops the transfer: False, with OverLimit set.
bool DownloadFromURL(const std::string& URL, platform::TMemoryStream& Stream, const std::string& ProxyAddress,
                     std::string& TypeText, std::atomic<bool>* Aborting, const TIEProgressEvent& OnProgress,
                     platform::TObject* Sender, const std::string& ProxyPassword, const std::string& ProxyUser,
                     bool* OverLimit = nullptr);

// Start-up and shut-down of the Internet client library.
void IEURLLoaderInit();
void IEURLLoaderFinal();

}  // namespace imaging
