/*
 * Tests a loopback HTTP file server by starting a FileServer, writing files into a per-process
 * temporary folder and talking to it over raw sockets with a hand-made HTTP/1.1 client. Each
 * request is addressed as /token/ followed by an absolute path with every byte except the
 * unreserved ASCII set percent-encoded. The tests check the token and Host checks, the method
 * limits, byte ranges, HEAD, the closing of idle connections, bounded memory for a huge file, the
 * opened-file callback and the text channel's origin rules. The fixture's helpers read the
 * server's port and token, so they work only after SetUp has started it.
 */
#include "shell/gtk/file_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <map>
#include <mutex>
#include <vector>
#include <sstream>
#include <thread>

namespace vorlint::shell::gtk {
namespace {

// Stays all-default (status 0) when the connection fails or the status line is too short, so any
// status expectation fails instead of crashing; body_bytes counts body bytes even when the body is
// thrown away.
struct Response {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::uint64_t body_bytes = 0;
};

// A bare HTTP/1.1 client, so that each test controls every header it sends.
// With `keep_body` false the body is counted and thrown away.
Response send(std::uint16_t port, const std::string& request, bool keep_body = true) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return {};
  }
  (void)::write(fd, request.data(), request.size());
  std::string head;
  Response r;
  char buffer[64 * 1024];
  bool in_body = false;
  // Header bytes pile up in head until the blank line is found; the bytes after it in that same
  // read start the body, and every later read goes straight to the body.
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    if (in_body) {
      r.body_bytes += static_cast<std::uint64_t>(n);
      if (keep_body) r.body.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    head.append(buffer, static_cast<std::size_t>(n));
    const auto end = head.find("\r\n\r\n");
    if (end == std::string::npos) continue;
    in_body = true;
    r.body = head.substr(end + 4);
    r.body_bytes = r.body.size();
    if (!keep_body) r.body.clear();
    // Cut at the blank line so that the parse below sees only the status line and header lines.
    head.resize(end);
  }
  ::close(fd);
  std::istringstream lines(head);
  std::string line;
  std::getline(lines, line);
  // For "HTTP/1.1 206 Partial Content" the code starts at offset 9 and is 3 long, giving 206.
  if (line.size() > 12) r.status = std::stoi(line.substr(9, 3));
  while (std::getline(lines, line)) {
    // getline splits on '\n' only, so the '\r' of each CRLF is dropped here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    // Lower-cased so that lookups such as headers["content-range"] match whatever case the server
    // writes; a repeated name keeps its last value.
    std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
    r.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
  }
  return r;
}

// Encodes '/' too, so a whole absolute path becomes one segment: "/tmp/a b" becomes
// "%2Ftmp%2Fa%20b".
std::string percent_encoded(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High nibble first, then low: byte 0x2F gives "2F".
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Reads the VmRSS line of /proc/self/status, in KiB. stol skips the spaces after the colon and
// stops at the unit. Returns 0 if no such line exists.
long rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

class FileServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body, so no test runs without a server.
    auto started = FileServer::start();
    ASSERT_TRUE(started) << started.error();
    server_ = std::move(*started);
    // Named after the process id so that parallel runs of the binary use separate folders.
    dir_ = std::filesystem::temp_directory_path() / ("vorlint_serve_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    // The space and the non-ASCII letter in the name make every test exercise percent-decoding of
    // the path.
    file_ = (dir_ / "proxy ä 1.mp4").string();
    std::ofstream(file_, std::ios::binary) << content_;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string host() const { return "127.0.0.1:" + std::to_string(server_->port()); }
  // "/<token>/<encoded absolute path>", the form that serves a file.
  std::string target(const std::string& path) const { return "/" + server_->token() + "/" + percent_encoded(path); }
  // `extra` must end with its own CRLF; the final CRLF closes the header block.
  Response get(const std::string& path, const std::string& extra = "", const std::string& method = "GET") {
    return send(server_->port(),
                method + " " + target(path) + " HTTP/1.1\r\nHost: " + host() + "\r\nConnection: close\r\n" + extra +
                    "\r\n");
  }

  std::unique_ptr<FileServer> server_;
  std::filesystem::path dir_;
  std::string file_;
  // 20 bytes, so every Content-Range in these tests ends in "/20".
  const std::string content_ = "0123456789abcdefghij";
};

TEST_F(FileServerTest, UrlsCarryARandomToken) {
  EXPECT_GE(server_->token().size(), 32u);  // 128 bits in hex
  EXPECT_EQ(server_->url_base(), "http://" + host() + "/" + server_->token() + "/");
  // A second server in the same process must get a different token.
  auto other = FileServer::start();
  ASSERT_TRUE(other);
  EXPECT_NE((*other)->token(), server_->token());
}

// The core learns which file the media element reads, once per change.
TEST(FileServerOpened, ReportsEachNewFileOnce) {
  const auto dir = std::filesystem::temp_directory_path() / ("vorlint_opened_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string a = (dir / "a.mp4").string(), b = (dir / "b.mp4").string();
  std::ofstream(a) << "a";
  std::ofstream(b) << "b";
  std::mutex lock;
  std::vector<std::string> opened;
  // The callback may run off the test's thread, so the mutex guards the vector.
  auto server = FileServer::start([&](std::string path) {
    std::lock_guard g(lock);
    opened.push_back(std::move(path));
  });
  ASSERT_TRUE(server);
  const auto get = [&](const std::string& path) {
    return send((*server)->port(), "GET /" + (*server)->token() + "/" + percent_encoded(path) +
                                       " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string((*server)->port()) +
                                       "\r\nConnection: close\r\n\r\n");
  };
  // For a, a, b, b, a the expected reports are a, b, a: a repeat of the same file reports nothing,
  // a return to a reports again, and the 404 below reports nothing.
  for (const auto& p : {a, a, b, b, a}) EXPECT_EQ(get(p).status, 200);
  EXPECT_EQ(get((dir / "missing.mp4").string()).status, 404);
  // The server is torn down before the vector is read, so no callback can still be appending
  // during the comparison.
  server->reset();
  EXPECT_EQ(opened, (std::vector<std::string>{a, b, a}));
  std::filesystem::remove_all(dir);
}

// A kept-alive connection that stays idle is closed by the server; one that
// keeps asking stays open.
TEST(FileServerIdle, ClosesIdleConnections) {
  // Started with 1 as the second argument. The test expects a connection asking every 400 ms to
  // stay open, and the same connection once idle to be closed well within the 10 s read limit.
  auto server = FileServer::start({}, 1);
  ASSERT_TRUE(server);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons((*server)->port());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Without Connection: close the socket stays open between requests; the path names no file, so
  // each answer is a short 404.
  const std::string request = "GET /" + (*server)->token() + "/%2Fnone HTTP/1.1\r\nHost: 127.0.0.1:" +
                              std::to_string((*server)->port()) + "\r\n\r\n";
  char buffer[4096];
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    ASSERT_GT(::read(fd, buffer, sizeof buffer), 0) << "request " << i;  // a 404, the connection kept
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
  // If the server never closed, read would fail with -1 after 10 s rather than return 0, so the
  // expectation tells the two apart.
  timeval wait{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  EXPECT_EQ(::read(fd, buffer, sizeof buffer), 0) << "closed by the server, not by our own time limit";
  ::close(fd);
}

TEST_F(FileServerTest, ServesTheWholeFile) {
  Response r = get(file_);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, content_);
  EXPECT_EQ(r.headers["content-length"], "20");
  EXPECT_EQ(r.headers["accept-ranges"], "bytes");
  EXPECT_EQ(r.headers["content-type"], "video/mp4");
  // A path sent without encoding its slashes names the same file.
  const Response plain = send(server_->port(), "GET /" + server_->token() + "/" + dir_.string() +
                                                   "/proxy%20%C3%A4%201.mp4 HTTP/1.1\r\nHost: " + host() +
                                                   "\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.body, content_);
}

TEST_F(FileServerTest, RefusesRequestsWithoutTheTokenOrFromElsewhere) {
  const std::string good_target = target(file_);
  std::string wrong_token = good_target;
  // Index 1 is the token's first character (index 0 is '/'); it always becomes a different letter,
  // 'a' or 'b'.
  wrong_token[1] = wrong_token[1] == 'a' ? 'b' : 'a';
  struct Case {
    std::string request;
    int status;
  };
  const std::string tail = " HTTP/1.1\r\nConnection: close\r\n";
  const std::vector<Case> cases{
      {"GET /" + percent_encoded(file_) + tail + "Host: " + host() + "\r\n\r\n", 404},
      {"GET " + wrong_token + tail + "Host: " + host() + "\r\n\r\n", 404},
      {"GET /" + server_->token() + tail + "Host: " + host() + "\r\n\r\n", 404},
      {"GET /" + server_->token() + "/relative.mp4" + tail + "Host: " + host() + "\r\n\r\n", 404},
      {"GET " + target(file_ + ".missing") + tail + "Host: " + host() + "\r\n\r\n", 404},
      {"GET " + target(dir_.string()) + tail + "Host: " + host() + "\r\n\r\n", 404},
      // DNS rebinding: a page of another site that resolves its name to 127.0.0.1.
      {"GET " + good_target + tail + "Host: evil.example:" + std::to_string(server_->port()) + "\r\n\r\n", 403},
      {"GET " + good_target + tail + "Host: localhost:" + std::to_string(server_->port()) + "\r\n\r\n", 403},
      {"POST " + good_target + tail + "Host: " + host() + "\r\nContent-Length: 0\r\n\r\n", 405},
      {"PUT " + good_target + tail + "Host: " + host() + "\r\nContent-Length: 0\r\n\r\n", 405},
      {"DELETE " + good_target + tail + "Host: " + host() + "\r\n\r\n", 405},
  };
  for (const Case& c : cases) {
    const Response r = send(server_->port(), c.request);
    EXPECT_EQ(r.status, c.status) << c.request;
    // No refusal may leak the file's content in its body.
    EXPECT_EQ(r.body.find("0123"), std::string::npos) << c.request;
  }
  // PUT and DELETE must leave the file in place.
  EXPECT_TRUE(std::filesystem::exists(file_));
}

TEST_F(FileServerTest, AnswersRanges) {
  struct Case {
    std::string range;
    int status;
    std::string content_range;
    std::string body;
  };
  const std::vector<Case> cases{
      {"bytes=0-3", 206, "bytes 0-3/20", "0123"},
      {"bytes=10-", 206, "bytes 10-19/20", "abcdefghij"},
      {"bytes=-4", 206, "bytes 16-19/20", "ghij"},
      {"bytes=18-100", 206, "bytes 18-19/20", "ij"},
      {"bytes=20-", 416, "bytes */20", ""},
      {"bytes=-0", 416, "bytes */20", ""},
  };
  for (const Case& c : cases) {
    Response r = get(file_, "Range: " + c.range + "\r\n");
    EXPECT_EQ(r.status, c.status) << c.range;
    EXPECT_EQ(r.headers["content-range"], c.content_range) << c.range;
    EXPECT_EQ(r.headers["accept-ranges"], "bytes") << c.range;
    EXPECT_EQ(r.body, c.body) << c.range;
  }
}

TEST_F(FileServerTest, HeadSendsHeadersOnly) {
  // HEAD gets the headers of the range GET (5 bytes, 5-9) but the client counts no body byte.
  Response r = get(file_, "Range: bytes=5-9\r\n", "HEAD");
  EXPECT_EQ(r.status, 206);
  EXPECT_EQ(r.headers["content-length"], "5");
  EXPECT_EQ(r.headers["content-range"], "bytes 5-9/20");
  EXPECT_EQ(r.body_bytes, 0u);
}

// A 2 GiB file (sparse, so the disk stays empty) goes out in bounded chunks:
// serving it must not hold it in memory.
TEST_F(FileServerTest, LargeFileStreamsInBoundedMemory) {
  const std::string big = (dir_ / "big.mov").string();
  // 2ull << 30 is 2147483648 bytes; ftruncate extends the file without writing data.
  constexpr std::uint64_t kSize = 2ull << 30;
  {
    const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kSize)), 0);
    ::close(fd);
  }
  const long before = rss_kib();
  std::atomic<bool> done{false};
  // The sampler polls RSS every 20 ms; it is the only writer, so peak only grows.
  std::atomic<long> peak{before};
  std::thread sampler([&] {
    while (!done) {
      peak = std::max(peak.load(), rss_kib());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  // With keep_body false the client, sharing this process, does not hold the 2 GiB itself, which
  // would swamp the measurement.
  const Response whole = send(server_->port(),
                              "GET " + target(big) + " HTTP/1.1\r\nHost: " + host() + "\r\nConnection: close\r\n\r\n",
                              false);
  done = true;
  sampler.join();
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body_bytes, kSize);
  RecordProperty("rss_growth_kib", std::to_string(peak - before));
  // 64 * 1024 KiB is 64 MiB, far below the file's 2 GiB.
  EXPECT_LT(peak - before, 64 * 1024) << "RSS grew by " << (peak - before) << " KiB";
}

// The page's side path for large texts: a text sent is taken once by the
// core, a text offered is fetched once by the page, and only the app's own
// page may send or read (a request that names no origin is no page's: the
// token is its key, as for files).
TEST_F(FileServerTest, TextsGoOnceEachWayAndOnlyForTheOwnPage) {
  // The origin the text channel answers with in Access-Control-Allow-Origin, and the only one it
  // accepts.
  server_->allow_origin("vorlint://localhost");
  const std::string base = "/" + server_->token() + "/";
  const std::string tail = " HTTP/1.1\r\nConnection: close\r\nHost: " + host() + "\r\n";
  const auto post = [&](const std::string& id, const std::string& body, const std::string& extra = "") {
    return send(server_->port(), "POST " + base + "in/" + id + tail + extra + "Content-Type: text/plain;charset=utf-8\r\n" +
                                     "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  };
  // Over 300000 bytes with non-ASCII letters, so the full UTF-8 text must arrive intact.
  const std::string script = "[Script Info]\nTitle: åäö\n" + std::string(300000, 'x');
  Response sent = post("a1-b2", script, "Origin: vorlint://localhost\r\n");
  EXPECT_EQ(sent.status, 204);
  EXPECT_EQ(sent.headers["access-control-allow-origin"], "vorlint://localhost");
  EXPECT_EQ(server_->take("a1-b2"), script);
  // Taking consumes the text: a second take finds nothing.
  EXPECT_EQ(server_->take("a1-b2"), std::nullopt);

  const auto id = server_->offer("Hej då\n");
  ASSERT_TRUE(id);
  const std::string fetch = "GET " + base + "out/" + *id + tail;
  // A foreign origin is refused without using up the text, since the next fetch still gets it.
  EXPECT_EQ(send(server_->port(), fetch + "Origin: https://evil.example\r\n\r\n").status, 403);
  Response got = send(server_->port(), fetch + "Origin: vorlint://localhost\r\n\r\n");
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, "Hej då\n");
  EXPECT_EQ(got.headers["content-type"], "text/plain; charset=utf-8");
  EXPECT_EQ(got.headers["access-control-allow-origin"], "vorlint://localhost");
  // With no Origin header the request gets past the origin check, so the 404 shows only that the
  // text was already fetched.
  EXPECT_EQ(send(server_->port(), fetch + "\r\n").status, 404) << "fetched once";

  struct Case {
    std::string request;
    int status;
  };
  // A foreign origin gives 403; a wrong token, an id with a space or an id never offered gives
  // 404; the wrong method for each direction gives 405.
  const std::vector<Case> refused{
      {"POST " + base + "in/x" + tail + "Origin: https://evil.example\r\nContent-Length: 1\r\n\r\nz", 403},
      {"POST /" + std::string(server_->token().size(), '0') + "/in/x" + tail + "Content-Length: 1\r\n\r\nz", 404},
      {"POST " + base + "in/a%20b" + tail + "Content-Length: 1\r\n\r\nz", 404},
      {"GET " + base + "in/x" + tail + "\r\n", 405},
      {"POST " + base + "out/x" + tail + "Content-Length: 1\r\n\r\nz", 405},
      {"GET " + base + "out/never-offered" + tail + "\r\n", 404},
  };
  for (const Case& c : refused) EXPECT_EQ(send(server_->port(), c.request).status, c.status) << c.request;
  // None of the refused posts may have stored a text under "x".
  EXPECT_EQ(server_->take("x"), std::nullopt);
  // A browser's preflight is answered for the own page.
  Response preflight = send(server_->port(), "OPTIONS " + base + "in/y" + tail +
                                                       "Origin: vorlint://localhost\r\n"
                                                       "Access-Control-Request-Method: POST\r\n\r\n");
  EXPECT_EQ(preflight.status, 204);
  EXPECT_EQ(preflight.headers["access-control-allow-methods"], "POST");
}

}  // namespace
}  // namespace vorlint::shell::gtk
