/*
 * Splits an address into its parts and downloads it with libcurl into a memory stream.
 * DownloadFromURL sets up one transfer whose callbacks hand header lines and body pieces to a
 * TIEURLResponse, which does the buffering, limit checks and progress; the outcome is then judged
 * from the curl code, the server's status and the bytes received. IEURLLoaderInit must have
 * succeeded first, otherwise every download returns false.
 */
#include "imaging/io/url_loader.h"

#include <curl/curl.h>

#include "imaging/io/url_response.h"
#include "platform/rtl/string_utils.h"

namespace imaging {

TIEURLTimeouts IEURLTimeouts;

namespace {

// True only between a successful curl_global_init and its matching cleanup.
bool GCurlReady = false;

// libcurl takes a return value other than the byte count as an order to stop the transfer.
// Exceptions end here because they must not unwind through libcurl's C code.
size_t WriteBody(char* Data, size_t Size, size_t Count, void* User) {
  auto* r = static_cast<TIEURLResponse*>(User);
  const size_t n = Size * Count;
  try {
    return r->Body(Data, n) ? n : 0;
  } catch (...) {
    return 0;
  }
}

size_t ReadHeader(char* Data, size_t Size, size_t Count, void* User) {
  const size_t n = Size * Count;
  return static_cast<TIEURLResponse*>(User)->HeaderLine(Data, n) ? n : 0;
}

// The folder part is cut off first, so a dot in a folder name is not taken for an extension:
// "/a.b/Photo.JPEG" gives "jpeg", "/a.b/photo" gives nothing.
std::string TypeFromFileName(const std::string& Path) {
  const size_t slash = Path.find_last_of('/');
  const std::string name = slash == std::string::npos ? Path : Path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return {};
  return platform::LowerCase(name.substr(dot + 1, 10));
}

struct TCurlHandle {
  CURL* H = curl_easy_init();
  ~TCurlHandle() {
    if (H) curl_easy_cleanup(H);
  }
};

}  // namespace

// The scheme is matched on a lower-cased copy, but the parts are cut from URL itself, so path and
// password keep their case. After the scheme, "u:a@b@host:81/x.png" gives user "u", password
// "a@b", host "host", port 81 and path "/x.png". When the result is false, Parts may be partly
// filled.
bool IEParseURL(const std::string& URL, TIEURLParts& Parts) {
  Parts = TIEURLParts();
  const std::string lower = platform::LowerCase(URL);
  std::string rest;
  if (lower.rfind("http://", 0) == 0) {
    Parts.Scheme = 1;
    rest = URL.substr(7);
  } else if (lower.rfind("https://", 0) == 0) {
    Parts.Scheme = 2;
    rest = URL.substr(8);
  } else if (lower.rfind("ftp://", 0) == 0) {
    Parts.Scheme = 3;
    rest = URL.substr(6);
  } else {
    return false;
  }
  const size_t slash = rest.find('/');
  if (slash == std::string::npos) return false;
  std::string host = rest.substr(0, slash);
  Parts.Path = rest.substr(slash);
  // The credentials end at the last "@"; the password may not hold a colon of its own
  // reading, so the first ":" before it splits user and password.
  const size_t at = host.rfind('@');
  if (at != std::string::npos) {
    const std::string cred = host.substr(0, at);
    const size_t colon = cred.find(':');
    if (colon == std::string::npos) return false;
    Parts.User = cred.substr(0, colon);
    Parts.Password = cred.substr(colon + 1);
    host = host.substr(at + 1);
  }
  const size_t colon = host.find(':');
  if (colon != std::string::npos) {
    const std::string port = host.substr(colon + 1);
    int32_t v = 0;
    // At most five digits are accepted, which keeps v at 99999 or below.
    bool ok = !port.empty() && port.size() <= 5;
    for (size_t i = 0; ok && i < port.size(); ++i) {
      const char c = port[i];
      if (c < '0' || c > '9') ok = false;
      else v = v * 10 + (c - '0');
    }
    Parts.Port = ok ? v : 80;
    host = host.substr(0, colon);
  } else {
    Parts.Port = Parts.Scheme == 1 ? 80 : Parts.Scheme == 2 ? 443 : 21;
  }
  Parts.Host = host;
  return true;
}

void IEURLLoaderInit() {
  if (GCurlReady) return;
  GCurlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

void IEURLLoaderFinal() {
  if (!GCurlReady) return;
  curl_global_cleanup();
  GCurlReady = false;
}

bool DownloadFromURL(const std::string& URL, platform::TMemoryStream& Stream, const std::string& ProxyAddress,
                     std::string& TypeText, std::atomic<bool>* Aborting, const TIEProgressEvent& OnProgress,
                     platform::TObject* Sender, const std::string& ProxyPassword, const std::string& ProxyUser,
                     bool* OverLimit) {
  TypeText.clear();
  if (OverLimit) *OverLimit = false;
  TIEURLParts parts;
  if (!IEParseURL(URL, parts)) return false;
  if (!GCurlReady || parts.Host.empty()) return false;
  TCurlHandle curl;
  if (!curl.H) return false;
  CURL* h = curl.H;

  std::string path = parts.Path;
  if (parts.Scheme == 3) {
    // The remote file is opened by its name without the leading "/" (relative to the
    // login folder), which is what a single "/" after the host means to libcurl.
    TypeText = TypeFromFileName(path);
  }
  // The address is rebuilt without the credentials, which go to libcurl as separate options below;
  // a password holding "@" therefore needs no escaping.
  const char* scheme = parts.Scheme == 1 ? "http://" : parts.Scheme == 2 ? "https://" : "ftp://";
  const bool ipv6 = parts.Host.find(':') != std::string::npos;
  const std::string target =
      scheme + (ipv6 ? "[" + parts.Host + "]" : parts.Host) + ":" + std::to_string(parts.Port) + path;

  TIEURLResponse t;
  t.Out = &Stream;
  t.Aborting = Aborting;
  t.OnProgress = OnProgress;
  t.Sender = Sender;
  const bool http = parts.Scheme != 3;

  curl_easy_setopt(h, CURLOPT_URL, target.c_str());
  // Keeps libcurl from using signals for its timeouts, which do not mix with threads; a download
  // may run on an I/O thread.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Mozilla/4.*");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(IEURLTimeouts.Connect));
  // Together with the next option: a transfer averaging under 1 byte per second for Stall seconds
  // is ended.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(IEURLTimeouts.Stall));
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
  if (!ProxyAddress.empty()) {
    curl_easy_setopt(h, CURLOPT_PROXY, ProxyAddress.c_str());
    if (!ProxyUser.empty()) {
      curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, ProxyUser.c_str());
      curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, ProxyPassword.c_str());
    }
  } else {
    curl_easy_setopt(h, CURLOPT_PROXY, "");
  }
  if (!parts.User.empty() || !parts.Password.empty()) {
    curl_easy_setopt(h, CURLOPT_USERNAME, parts.User.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, parts.Password.c_str());
  }
  // Only HTTP feeds header lines to the response. An FTP transfer therefore has no known length:
  // it reports no progress, and its size is checked only as the body arrives.
  if (http) {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, ReadHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    // Redirects are followed, also between http and https, never to another protocol.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Certificates stay verified: an unverified image download could be replaced on its
    // way by anyone on the network path.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  } else {
    // Binary mode; a text transfer could convert line ends and damage the image.
    curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, 0L);
  }

  const CURLcode rc = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  try {
    // Has to come before Received() is read: a 500-byte body of unknown length is still wholly
    // pending here and would count as nothing received.
    t.Finish();
  } catch (...) {
  }
  if (http) TypeText = t.TypeText();
  // Tested ahead of rc, since a refusal by the callbacks reaches rc only as a general transfer
  // error.
  if (t.OverLimit()) {
    if (OverLimit) *OverLimit = true;
    return false;
  }
  // No answer at all counts as a failed connection; a transfer that broke off keeps the
  // bytes received so far.
  if (rc != CURLE_OK && status == 0 && t.Received() == 0) return false;
  // An FTP server that refuses the file has still answered, so status is not 0 and the test above
  // lets it through. An rc error alone is no failure: Body also returns false once the declared
  // length is complete, which libcurl reports as a write error.
  if (parts.Scheme == 3 && rc != CURLE_OK && t.Received() == 0) return false;
  return true;
}

}  // namespace imaging
