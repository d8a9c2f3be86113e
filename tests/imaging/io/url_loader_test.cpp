// Loading from addresses: address parsing, and downloads from a small HTTP server this test
// runs on 127.0.0.1.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/test_paths.h"
#include "imaging/core/ie_bitmap.h"
#include "imaging/io/ie_io.h"
#include "imaging/core/ie_load_budget.h"
#include "imaging/io/url_loader.h"
#include "imaging/io/url_response.h"
#include "platform/rtl/stream.h"

using namespace imaging;
using testing_support::FixturePath;

namespace {

// Answers each connection, one at a time, with what Handler returns for the request text;
// kHold keeps the connection open without an answer until the server stops.
class TLoopbackServer {
public:
  static constexpr const char* kHold = "\x01hold";
  explicit TLoopbackServer(std::function<std::string(const std::string&)> Handler) : FHandler(std::move(Handler)) {
    FListen = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(FListen, 8);
    socklen_t len = sizeof a;
    getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
    FPort = ntohs(a.sin_port);
    FThread = std::thread([this] { Run(); });
  }
  ~TLoopbackServer() {
    FStop = true;
    FThread.join();
    close(FListen);
  }
  int Port() const { return FPort; }
  std::string Url(const std::string& Path) const { return "http://127.0.0.1:" + std::to_string(FPort) + Path; }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> g(FLock);
    return FRequests;
  }

private:
  bool WaitReadable(int Fd, int Ms) {
    pollfd p{Fd, POLLIN, 0};
    return poll(&p, 1, Ms) > 0;
  }
  void Run() {
    while (!FStop) {
      if (!WaitReadable(FListen, 50)) continue;
      int c = accept(FListen, nullptr, nullptr);
      if (c < 0) continue;
      std::string req;
      char buf[4096];
      while (req.find("\r\n\r\n") == std::string::npos && WaitReadable(c, 2000)) {
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        req.append(buf, size_t(n));
      }
      {
        std::lock_guard<std::mutex> g(FLock);
        FRequests.push_back(req);
      }
      std::string resp = FHandler(req);
      if (resp == kHold) {
        while (!FStop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      } else {
        size_t sent = 0;
        while (sent < resp.size()) {
          ssize_t n = send(c, resp.data() + sent, resp.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) break;
          sent += size_t(n);
        }
      }
      shutdown(c, SHUT_RDWR);
      close(c);
    }
  }

  std::function<std::string(const std::string&)> FHandler;
  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::mutex FLock;
  std::vector<std::string> FRequests;
  std::thread FThread;
};

std::string FileBytes(const std::string& Name) {
  platform::TMemoryStream s;
  s.LoadFromFile(Name);
  return std::string(reinterpret_cast<char*>(s.Memory()), size_t(s.Size()));
}

std::string Response(const std::string& Body, const std::string& Type, bool WithLength, int Status = 200) {
  std::string r = "HTTP/1.1 " + std::to_string(Status) + (Status == 200 ? " OK" : " Not Found") + "\r\n";
  r += "Content-Type: " + Type + "\r\nConnection: close\r\n";
  if (WithLength) r += "Content-Length: " + std::to_string(Body.size()) + "\r\n";
  return r + "\r\n" + Body;
}

// Shortens the time limits for the duration of a test.
struct TShortTimeouts {
  TIEURLTimeouts Saved = IEURLTimeouts;
  TShortTimeouts() {
    IEURLTimeouts.Connect = 5;
    IEURLTimeouts.Stall = 1;
  }
  ~TShortTimeouts() { IEURLTimeouts = Saved; }
};

int ClosedPort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

}  // namespace

TEST(URLParse, Addresses) {
  struct Case {
    const char* Url;
    bool Ok;
    int32_t Scheme, Port;
    const char *Host, *User, *Password, *Path;
  } cases[] = {
      {"http://example.org/a/b.png", true, 1, 80, "example.org", "", "", "/a/b.png"},
      {"https://example.org:8443/x", true, 2, 8443, "example.org", "", "", "/x"},
      {"ftp://bob:s3cret@files.example.org/dir/f.PNG", true, 3, 21, "files.example.org", "bob", "s3cret",
       "/dir/f.PNG"},
      {"HTTP://Example.org/x", true, 1, 80, "Example.org", "", "", "/x"},
      {"https://h/", true, 2, 443, "h", "", "", "/"},
      {"http://h:abc/x", true, 1, 80, "h", "", "", "/x"},
      {"http://h:26360000000000/x", true, 1, 80, "h", "", "", "/x"},  // no overflow on the way
      {"http://example.org", false, 0, 0, "", "", "", ""},
      {"http://bob@example.org/x", false, 0, 0, "", "", "", ""},
      {"gopher://example.org/x", false, 0, 0, "", "", "", ""},
      {"example.org/x", false, 0, 0, "", "", "", ""},
  };
  for (const Case& c : cases) {
    TIEURLParts p;
    ASSERT_EQ(IEParseURL(c.Url, p), c.Ok) << c.Url;
    if (!c.Ok) continue;
    EXPECT_EQ(p.Scheme, c.Scheme) << c.Url;
    EXPECT_EQ(p.Port, c.Port) << c.Url;
    EXPECT_EQ(p.Host, c.Host) << c.Url;
    EXPECT_EQ(p.User, c.User) << c.Url;
    EXPECT_EQ(p.Password, c.Password) << c.Url;
    EXPECT_EQ(p.Path, c.Path) << c.Url;
  }
}

TEST(URLDownload, ChunksProgressAndType) {
  TShortTimeouts t;
  std::string body(200000, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = char(i * 7 + (i >> 9));
  for (bool withLength : {true, false}) {
    TLoopbackServer server([&](const std::string&) { return Response(body, "image/x-test", withLength); });
    platform::TMemoryStream s;
    std::string type;
    std::atomic<bool> abort{false};
    std::vector<int32_t> progress;
    TIEProgressEvent ev([&](platform::TObject*, int32_t p) { progress.push_back(p); });
    ASSERT_TRUE(DownloadFromURL(server.Url("/dir/pic.bin"), s, "", type, &abort, ev, nullptr, "", ""));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.Memory()), size_t(s.Size())), body);
    EXPECT_EQ(type, "x-test");
    if (withLength)
      EXPECT_EQ(progress, (std::vector<int32_t>{32, 65, 98, 100}));
    else
      EXPECT_TRUE(progress.empty());
    std::vector<std::string> req = server.Requests();
    ASSERT_EQ(req.size(), 1u);
    EXPECT_EQ(req[0].rfind("GET /dir/pic.bin HTTP/1.1\r\n", 0), 0u) << req[0];
    EXPECT_NE(req[0].find("User-Agent: Mozilla/4.*\r\n"), std::string::npos);
  }
}

TEST(URLDownload, AbortStopsAfterTheChunk) {
  TShortTimeouts t;
  std::string body(300000, 'x');
  TLoopbackServer server([&](const std::string&) { return Response(body, "image/png", true); });
  platform::TMemoryStream s;
  std::string type;
  std::atomic<bool> abort{false};
  TIEProgressEvent ev([&](platform::TObject*, int32_t) { abort = true; });
  EXPECT_TRUE(DownloadFromURL(server.Url("/a"), s, "", type, &abort, ev, nullptr, "", ""));
  EXPECT_EQ(s.Size(), 65536);
}

TEST(URLDownload, FailuresEndWithoutHanging) {
  TShortTimeouts t;
  platform::TMemoryStream s;
  std::string type;
  std::atomic<bool> abort{false};
  EXPECT_FALSE(DownloadFromURL("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/a.png", s, "", type, &abort,
                               TIEProgressEvent(), nullptr, "", ""));
  EXPECT_FALSE(DownloadFromURL("http://127.0.0.1", s, "", type, &abort, TIEProgressEvent(), nullptr, "", ""));
  // A server that never answers is given up after the stall limit.
  TLoopbackServer silent([](const std::string&) { return std::string(TLoopbackServer::kHold); });
  const auto start = std::chrono::steady_clock::now();
  DownloadFromURL(silent.Url("/a.png"), s, "", type, &abort, TIEProgressEvent(), nullptr, "", "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(s.Size(), 0);
}

TEST(URLLoad, PNGWithAndWithoutLengthGivesTheFilePixels) {
  TShortTimeouts t;
  const std::string file = FixturePath("imaging/png/basn2c08.png");
  const std::string png = FileBytes(file);
  TVoradIrIO ref(nullptr);
  ref.LoadFromFile(file);
  ASSERT_FALSE(ref.Aborting);
  for (bool withLength : {true, false}) {
    TLoopbackServer server([&](const std::string&) { return Response(png, "image/png", withLength); });
    TVoradIrIO io(nullptr);
    io.LoadFromFile(server.Url("/images/basn2c08.png"));
    ASSERT_FALSE(io.Aborting) << withLength;
    TIEBitmap& a = *io.IEBitmap();
    TIEBitmap& b = *ref.IEBitmap();
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    ASSERT_EQ(a.PixelFormat(), b.PixelFormat());
    for (int32_t y = 0; y < a.Height(); ++y)
      ASSERT_EQ(std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(a.RowLen())), 0) << "row " << y;
  }
}

TEST(URLLoad, FailuresSetTheAbortFlag) {
  TShortTimeouts t;
  TLoopbackServer notFound(
      [](const std::string&) { return Response("<html>no such image</html>", "text/html", true, 404); });
  const std::string addresses[] = {
      notFound.Url("/missing.png"),
      "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/a.png",
      "https://127.0.0.1",
      "ftp://user@127.0.0.1/a.png",
  };
  for (const std::string& a : addresses) {
    TVoradIrIO io(nullptr);
    int32_t finished = 0;
    io.OnFinishWork = platform::TNotifyEvent([&](platform::TObject*) { ++finished; });
    io.LoadFromURL(a);
    EXPECT_TRUE(io.Aborting) << a;
    EXPECT_EQ(finished, 1) << a;
  }
}

// An HTTPS server with a self-signed certificate is refused: certificates are verified.
TEST(URLDownload, UntrustedCertificateIsRefused) {
  TShortTimeouts t;
  testing_support::TempDir dir;
  const std::string key = dir.File("k.pem"), cert = dir.File("c.pem"), script = dir.File("s.py");
  ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 1 -keyout " + key +
                         " -out " + cert + " > /dev/null 2>&1")
                            .c_str()),
            0);
  {
    std::ofstream f(script);
    f << "import http.server, ssl, sys\n"
         "s = http.server.HTTPServer(('127.0.0.1', 0), http.server.SimpleHTTPRequestHandler)\n"
         "c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
         "c.load_cert_chain('" << cert << "', '" << key << "')\n"
         "s.socket = c.wrap_socket(s.socket, server_side=True)\n"
         "s.timeout = 10\n"
         "print(s.server_address[1], flush=True)\n"
         "s.handle_request()\n";
  }
  FILE* p = popen(("timeout 20 python3 " + script + " 2>/dev/null").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[32] = {};
  ASSERT_NE(fgets(line, sizeof line, p), nullptr);
  const int port = std::atoi(line);
  platform::TMemoryStream s;
  std::string type;
  std::atomic<bool> abort{false};
  EXPECT_FALSE(DownloadFromURL("https://127.0.0.1:" + std::to_string(port) + "/", s, "", type, &abort,
                               TIEProgressEvent(), nullptr, "", ""));
  EXPECT_EQ(s.Size(), 0);
  pclose(p);
}

// A server cannot make a download grow without end: the body is held to the load budget's
// byte limit, declared or not.
TEST(URLDownload, BodiesOverTheLimitStopTheTransfer) {
  TShortTimeouts t;
  TLoopbackServer server([](const std::string&) {
    return std::string("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n") +
           "Content-Length: 1000000000000\r\n\r\n" + std::string(100000, 'x');
  });
  platform::TMemoryStream s;
  std::string type;
  std::atomic<bool> abort{false};
  bool over = false;
  EXPECT_FALSE(DownloadFromURL(server.Url("/big.png"), s, "", type, &abort, TIEProgressEvent(), nullptr, "", "",
                               &over));
  EXPECT_TRUE(over);
  EXPECT_EQ(s.Size(), 0);

  TVoradIrIO io(nullptr);
  io.LoadFromURL(server.Url("/big.png"));
  EXPECT_TRUE(io.Aborting);
  EXPECT_NE(io.LastWarning.find("over the limit of " + std::to_string(IEMaxLoadBytes()) + " bytes"),
            std::string::npos)
      << io.LastWarning;

  // Without a declared length the body is cut where it passes the limit.
  for (int64_t length : {0, 100}) {
    platform::TMemoryStream out;
    TIEURLResponse r;
    r.Out = &out;
    r.Limit = 5000;
    if (length) {
      const std::string line = "Content-Length: " + std::to_string(length) + "\r\n";
      EXPECT_TRUE(r.HeaderLine(line.data(), line.size()));
    }
    const std::string piece(1500, 'y');
    int pieces = 0;
    while (r.Body(piece.data(), piece.size())) ++pieces;
    r.Finish();
    if (length) {
      EXPECT_FALSE(r.OverLimit());  // the declared length was reached first
      EXPECT_EQ(out.Size(), 100);
    } else {
      EXPECT_TRUE(r.OverLimit());
      EXPECT_EQ(pieces, 3);
      EXPECT_LE(out.Size(), 5000);
    }
  }
}
