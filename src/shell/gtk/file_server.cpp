/*
 * Runs a loopback HTTP server on its own GLib main loop in a dedicated thread. start builds the
 * state and launches the thread, which creates the libsoup server, listens and reports success or
 * an error through a promise before running the loop; the destructor quits that loop from outside
 * and joins the thread. Each request must pass the Host check and a constant-time token
 * comparison. It then goes either to handle_text, which moves strings through the two TextStores
 * that FileServer's take and offer also reach, or to file serving, which streams a byte range with
 * pread one chunk at a time. A periodic timer shuts down connections idle longer than
 * idle_seconds.
 */
#include "shell/gtk/file_server.hpp"

#include <fcntl.h>
#include <libsoup/soup.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "common/text.hpp"
#include "shell/http_range.hpp"
#include "shell/text_store.hpp"

namespace vorlint::shell::gtk {

// Shared by the owning thread and the server thread. token, port and host are written before start
// returns and only read afterwards, and page_origin is guarded by origin_mutex.
struct FileServer::State {
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  SoupServer* server = nullptr;
  std::thread thread;
  std::uint16_t port = 0;
  std::string token;
  std::string host;  // the only Host header accepted: "127.0.0.1:<port>"
  FileServer::OpenedHandler on_opened;
  std::string last_opened;  // server thread only
  // Also sets how often idle connections are checked: a quarter of this in milliseconds, at least
  // 250, so 30 gives a check every 7500 ms.
  unsigned idle_seconds = 30;
  // Server thread only: each connection's socket (referenced) and when it
  // last read or wrote, in g_get_monotonic_time's microseconds.
  std::map<GSocket*, gint64> last_activity;
  // Texts on their way between the page and the core. A subtitle script of
  // 200,000 cues is about 40 MB; these hold several.
  TextStore sent{256u << 20};     // from the page, until the core takes them
  // 256u << 20 is 268,435,456 bytes per store; a put the store refuses becomes a 413 answer in
  // handle_text and nullopt in offer.
  TextStore offered{256u << 20};  // from the core, until the page fetches them
  // Guards only page_origin, which allow_origin writes on the owning thread while handle_text
  // reads it on the server thread.
  std::mutex origin_mutex;
  std::string page_origin;  // the only origin that may send and fetch texts
};

namespace {

// A 1 MiB range goes out as four reads, each issued only after the previous chunk has been
// written.
constexpr std::size_t kChunk = 256 * 1024;

// One response body being streamed: the next chunk is read when the previous
// one has gone out, so memory stays at one chunk whatever the range.
struct Stream {
  FileServer::State* state;
  // Owned by the stream and closed in on_finished; handle closes it itself on every path that
  // never creates a Stream.
  int fd;
  // Next file position to read; remaining counts the bytes still to send, and reaching zero
  // completes the body.
  std::uint64_t offset;
  std::uint64_t remaining;
};

// The first sighting of a socket takes a reference, so the map key stays valid after libsoup drops
// the connection; close_idle_connections releases it.
void touch(FileServer::State* state, SoupServerMessage* msg) {
  GSocket* socket = soup_server_message_get_socket(msg);
  if (!socket) return;
  auto [it, added] = state->last_activity.try_emplace(socket, 0);
  if (added) g_object_ref(socket);
  it->second = g_get_monotonic_time();
}

// Connected in start to request-started, request-read, request-finished and request-aborted, so
// each stage of a request refreshes its connection's time.
void on_request_event(SoupServer*, SoupServerMessage* msg, gpointer data) {
  touch(static_cast<FileServer::State*>(data), msg);
}

// Shuts down connections idle for too long; the server then sees them end
// and closes them. Sockets of connections that have ended are let go.
gboolean close_idle_connections(gpointer data) {
  auto* state = static_cast<FileServer::State*>(data);
  // With idle_seconds 30 and the clock at 100 s, a socket last touched at 65 s is stale, while one
  // touched at 75 s stays.
  const gint64 limit = g_get_monotonic_time() - static_cast<gint64>(state->idle_seconds) * G_USEC_PER_SEC;
  for (auto it = state->last_activity.begin(); it != state->last_activity.end();) {
    // Sockets that are already closed are dropped too, releasing touch's reference; this is how
    // entries for finished connections leave the map.
    const bool closed = g_socket_is_closed(it->first);
    if (!closed && it->second >= limit) {
      ++it;
      continue;
    }
    // Shutting down both directions, rather than closing the socket, lets the server notice the
    // end and tear the connection down itself.
    if (!closed) g_socket_shutdown(it->first, TRUE, TRUE, nullptr);
    g_object_unref(it->first);
    it = state->last_activity.erase(it);
  }
  return G_SOURCE_CONTINUE;
}

// Queues the next chunk, or completes the body once remaining is zero. handle calls it once for
// the first chunk, then each wrote-chunk signal calls it, so only one chunk is queued at a time.
// It counts as activity, so a download that keeps moving is not closed as idle.
void append_next(SoupServerMessage* msg, Stream* s) {
  touch(s->state, msg);
  SoupMessageBody* body = soup_server_message_get_response_body(msg);
  if (s->remaining == 0) {
    soup_message_body_complete(body);
    return;
  }
  // The last chunk is cut to what is left: 300 KiB remaining gives 256 KiB now and 44 KiB next.
  const std::size_t want = s->remaining < kChunk ? static_cast<std::size_t>(s->remaining) : kChunk;
  auto* buffer = static_cast<char*>(g_malloc(want));
  ssize_t got;
  do {
    // pread at an explicit offset leaves the descriptor's own position alone; a short read is
    // accepted, and the next chunk starts from the advanced offset.
    got = ::pread(s->fd, buffer, want, static_cast<off_t>(s->offset));
  } while (got < 0 && errno == EINTR);
  if (got <= 0) {
    // The file shrank or became unreadable: end early, the client sees a short body.
    g_free(buffer);
    s->remaining = 0;
    soup_message_body_complete(body);
    return;
  }
  s->offset += static_cast<std::uint64_t>(got);
  s->remaining -= static_cast<std::uint64_t>(got);
  // The body takes ownership of buffer, so it is not freed here.
  soup_message_body_append_take(body, reinterpret_cast<guchar*>(buffer), static_cast<gsize>(got));
}

void on_wrote_chunk(SoupServerMessage* msg, gpointer data) { append_next(msg, static_cast<Stream*>(data)); }

// The only place where a Stream and its descriptor are released, once libsoup is done with the
// message.
void on_finished(SoupServerMessage*, gpointer data) {
  auto* s = static_cast<Stream*>(data);
  ::close(s->fd);
  delete s;
}

// Sends a zero-length text/plain body; refuse gives the same answer under a name used for error
// statuses.
void answer_empty(SoupServerMessage* msg, guint status) {
  soup_server_message_set_status(msg, status, nullptr);
  soup_server_message_set_response(msg, "text/plain", SOUP_MEMORY_STATIC, nullptr, 0);
}

void refuse(SoupServerMessage* msg, guint status) { answer_empty(msg, status); }

// No data is passed, so the guess rests on the file name alone; an unknown type falls back to
// application/octet-stream.
std::string content_type_for(const char* path) {
  gboolean uncertain = FALSE;
  gchar* type = g_content_type_guess(path, nullptr, 0, &uncertain);
  gchar* mime = type ? g_content_type_get_mime_type(type) : nullptr;
  std::string result = mime ? mime : "application/octet-stream";
  g_free(mime);
  g_free(type);
  return result;
}

// Compares without stopping at the first difference, so timing says nothing about the token.
bool same_token(std::string_view a, std::string_view b) {
  // handle always passes a slice exactly the token's length, so this early return never fires
  // there; diff stays zero only if every byte pair matches.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// "in/<id>" (POST: the page sends a text) and "out/<id>" (GET: the page
// fetches one the core offered, once). Requests from a page carry its origin:
// only the app's own may send or read; a client that names none has the token.
void handle_text(FileServer::State* state, SoupServerMessage* msg, std::string_view route) {
  const char* method = soup_server_message_get_method(msg);
  SoupMessageHeaders* request = soup_server_message_get_request_headers(msg);
  SoupMessageHeaders* response = soup_server_message_get_response_headers(msg);
  // Until allow_origin has run, every request carrying an Origin gets 403. A match echoes that
  // origin back, and Vary stops a cached answer from being reused for another origin.
  if (const char* origin = soup_message_headers_get_one(request, "Origin")) {
    std::lock_guard lock(state->origin_mutex);
    if (state->page_origin.empty() || state->page_origin != origin) return refuse(msg, SOUP_STATUS_FORBIDDEN);
    soup_message_headers_replace(response, "Access-Control-Allow-Origin", origin);
    soup_message_headers_replace(response, "Vary", "Origin");
  }
  soup_message_headers_replace(response, "Cache-Control", "no-store");
  const bool in = route.starts_with("in/");
  // route starts with "in/" or "out/", so skipping 3 or 4 characters leaves the id: "out/ab" gives
  // "ab".
  const std::string_view id = route.substr(in ? 3 : 4);
  // Preflight requests are answered before the method and id checks, naming the one method this
  // route takes.
  if (std::strcmp(method, "OPTIONS") == 0) {
    soup_message_headers_replace(response, "Access-Control-Allow-Methods", in ? "POST" : "GET");
    soup_message_headers_replace(response, "Access-Control-Allow-Headers", "Content-Type");
    return answer_empty(msg, SOUP_STATUS_NO_CONTENT);
  }
  if (std::strcmp(method, in ? "POST" : "GET") != 0) {
    soup_message_headers_replace(response, "Allow", in ? "POST, OPTIONS" : "GET, OPTIONS");
    return refuse(msg, SOUP_STATUS_METHOD_NOT_ALLOWED);
  }
  // An id that is_plain_id rejects gets 404, the same as an unknown one.
  if (!TextStore::is_plain_id(id)) return refuse(msg, SOUP_STATUS_NOT_FOUND);
  if (in) {
    // The body is copied into a std::string, so the store's text does not depend on the message;
    // an empty body gives an empty text.
    GBytes* bytes = soup_message_body_flatten(soup_server_message_get_request_body(msg));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data ? data : "", size);
    g_bytes_unref(bytes);
    // A text the store keeps waits for FileServer::take and answers 204.
    const bool kept = state->sent.put(std::string(id), std::move(text));
    return answer_empty(msg, kept ? SOUP_STATUS_NO_CONTENT : SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE);
  }
  // take removes the text, so a second GET for the same id gets 404.
  auto text = state->offered.take(id);
  if (!text) return refuse(msg, SOUP_STATUS_NOT_FOUND);
  // The GBytes points into the heap string without copying, and its free function deletes the
  // string when the last reference goes; the g_bytes_unref below drops only this function's
  // reference.
  auto* held = new std::string(std::move(*text));
  GBytes* body = g_bytes_new_with_free_func(held->data(), held->size(),
                                            [](gpointer t) { delete static_cast<std::string*>(t); }, held);
  soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
  soup_message_headers_replace(response, "Content-Type", "text/plain; charset=utf-8");
  soup_message_headers_set_encoding(response, SOUP_ENCODING_CONTENT_LENGTH);
  soup_message_headers_set_content_length(response, static_cast<goffset>(g_bytes_get_size(body)));
  SoupMessageBody* out = soup_server_message_get_response_body(msg);
  soup_message_body_append_bytes(out, body);
  g_bytes_unref(body);
  soup_message_body_complete(out);
}

// Entry point for every request, on the server thread. Host is checked first, then the token, then
// the route; files are served only for GET and HEAD on regular files named by an absolute path.
void handle(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
  auto* state = static_cast<FileServer::State*>(data);
  const char* method = soup_server_message_get_method(msg);
  SoupMessageHeaders* request = soup_server_message_get_request_headers(msg);
  SoupMessageHeaders* response = soup_server_message_get_response_headers(msg);

  const char* host = soup_message_headers_get_one(request, "Host");
  if (!host || state->host != host) return refuse(msg, SOUP_STATUS_FORBIDDEN);

  // "/<token>/<percent-encoded absolute path>", "/<token>/in/<id>" or "/<token>/out/<id>"
  const std::string_view raw = g_uri_get_path(soup_server_message_get_uri(msg));
  // The path needs room for "/", the token and "/". With the 32-character token, it must be at
  // least 34 characters long, with '/' at index 33.
  if (raw.size() < state->token.size() + 2 || raw[0] != '/' ||
      !same_token(raw.substr(1, state->token.size()), state->token) || raw[state->token.size() + 1] != '/')
    return refuse(msg, SOUP_STATUS_NOT_FOUND);
  // rest is everything after the second slash and is still percent-encoded.
  const std::string_view rest = raw.substr(state->token.size() + 2);
  if (rest.starts_with("in/") || rest.starts_with("out/")) return handle_text(state, msg, rest);

  const bool head = std::strcmp(method, "HEAD") == 0;
  if (!head && std::strcmp(method, "GET") != 0) {
    soup_message_headers_replace(response, "Allow", "GET, HEAD");
    return refuse(msg, SOUP_STATUS_METHOD_NOT_ALLOWED);
  }
  const std::string encoded(rest);
  // If the string cannot be decoded, decoded is null; the path is then empty and the request gets
  // 404.
  gchar* decoded = g_uri_unescape_string(encoded.c_str(), nullptr);
  const std::string path = decoded ? decoded : "";
  g_free(decoded);
  if (path.empty() || path[0] != '/') return refuse(msg, SOUP_STATUS_NOT_FOUND);

  // O_CLOEXEC keeps the descriptor out of child processes. EACCES maps to 403 and every other
  // failure to 404.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return refuse(msg, errno == EACCES ? SOUP_STATUS_FORBIDDEN : SOUP_STATUS_NOT_FOUND);
  struct stat st{};
  // Directories, devices and pipes get 404; only regular files have the size that ranges are
  // resolved against.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return refuse(msg, SOUP_STATUS_NOT_FOUND);
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // on_opened fires only when the path changes, so repeated range requests for one file report it
  // once.
  if (path != state->last_opened) {
    state->last_opened = path;
    if (state->on_opened) state->on_opened(path);
  }

  soup_message_headers_replace(response, "Accept-Ranges", "bytes");
  soup_message_headers_replace(response, "Cache-Control", "no-store");
  soup_message_headers_replace(response, "Content-Type", content_type_for(path.c_str()).c_str());

  const char* range_header = soup_message_headers_get_one(request, "Range");
  const RangeAnswer answer =
      resolve_range(range_header ? std::optional<std::string_view>(range_header) : std::nullopt, size);
  if (answer.kind == RangeKind::unsatisfiable) {
    ::close(fd);
    const std::string content_range = "bytes */" + std::to_string(size);
    soup_message_headers_replace(response, "Content-Range", content_range.c_str());
    return refuse(msg, SOUP_STATUS_REQUESTED_RANGE_NOT_SATISFIABLE);
  }
  // By default the whole file is sent: a 1000-byte file is bytes 0-999 with length 1000. An empty
  // file gets 0-0 but length 0, so no stream is made.
  ByteRange range{0, size == 0 ? 0 : size - 1};
  std::uint64_t length = size;
  // For bytes 100-199 of a 1000-byte file, this sends 206 with Content-Range "bytes 100-199/1000"
  // and a length of 100.
  if (answer.kind == RangeKind::partial) {
    range = answer.range;
    length = range.length();
    const std::string content_range =
        "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" + std::to_string(size);
    soup_message_headers_replace(response, "Content-Range", content_range.c_str());
    soup_server_message_set_status(msg, SOUP_STATUS_PARTIAL_CONTENT, nullptr);
  } else {
    soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
  }
  soup_message_headers_set_encoding(response, SOUP_ENCODING_CONTENT_LENGTH);
  soup_message_headers_set_content_length(response, static_cast<goffset>(length));

  SoupMessageBody* body = soup_server_message_get_response_body(msg);
  // HEAD and zero-length answers carry headers only; the descriptor is closed here because no
  // Stream will own it.
  if (head || length == 0) {
    ::close(fd);
    soup_message_body_complete(body);
    return;
  }
  // With accumulation off, each chunk is released after it is written, so memory holds at most one
  // chunk.
  soup_message_body_set_accumulate(body, FALSE);
  auto* stream = new Stream{state, fd, range.first, length};
  // Both signals are connected before the first chunk is queued, so that chunk's wrote-chunk
  // cannot be missed.
  g_signal_connect(msg, "wrote-chunk", G_CALLBACK(on_wrote_chunk), stream);
  g_signal_connect(msg, "finished", G_CALLBACK(on_finished), stream);
  append_next(msg, stream);
}

// Fills 16 bytes from getrandom, retrying on EINTR and on short reads, and writes them as 32
// lowercase hex characters, high nibble first: the byte 0x3f becomes "3f".
std::expected<std::string, std::string> random_token() {
  unsigned char bytes[16];  // 128 bits
  std::size_t have = 0;
  while (have < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + have, sizeof bytes - have, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected("no random token: " + os_error_text(errno));
    }
    have += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

}  // namespace

FileServer::FileServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Returns only after the server thread has either listened or failed. The promise carries an empty
// string on success and the error text otherwise, so port and host are set before any FileServer
// exists.
std::expected<std::unique_ptr<FileServer>, std::string> FileServer::start(OpenedHandler on_opened,
                                                                         unsigned idle_seconds) {
  auto token = random_token();
  if (!token) return std::unexpected(token.error());
  auto state = std::make_unique<State>();
  state->token = std::move(*token);
  state->on_opened = std::move(on_opened);
  state->idle_seconds = idle_seconds;
  state->context = g_main_context_new();
  state->loop = g_main_loop_new(state->context, FALSE);

  // The server belongs to the thread-default context of the thread that
  // listens, so it is created and started on its own thread.
  std::promise<std::string> started;
  auto result = started.get_future();
  State* s = state.get();
  // started lives on start's stack and is captured by reference; the thread sets it once on either
  // path, and start waits on result before returning.
  state->thread = std::thread([s, &started] {
    g_main_context_push_thread_default(s->context);
    s->server = soup_server_new("server-header", "", nullptr);
    soup_server_add_handler(s->server, nullptr, handle, s, nullptr);
    for (const char* signal : {"request-started", "request-read", "request-finished", "request-aborted"})
      g_signal_connect(s->server, signal, G_CALLBACK(on_request_event), s);
    // Checked a few times per idle period, so a connection goes soon after it.
    GSource* idle_check = g_timeout_source_new(std::max(250u, s->idle_seconds * 1000 / 4));
    g_source_set_callback(idle_check, close_idle_connections, s, nullptr);
    g_source_attach(idle_check, s->context);
    GError* error = nullptr;
    // Port 0 lets the system pick a port, and the loopback IPv4 binding is what the host string
    // below names.
    if (!soup_server_listen_local(s->server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
      started.set_value(std::string("loopback server: ") + error->message);
      g_error_free(error);
    } else {
      GSList* uris = soup_server_get_uris(s->server);
      // The chosen port is read back from the first URI the server reports.
      s->port = uris ? static_cast<std::uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data))) : 0;
      g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
      s->host = "127.0.0.1:" + std::to_string(s->port);
      started.set_value({});
      // Blocks until the destructor asks the loop to quit; the cleanup below then runs on this
      // thread, with its context still the thread default.
      g_main_loop_run(s->loop);
    }
    g_source_destroy(idle_check);
    g_source_unref(idle_check);
    g_clear_object(&s->server);
    // Releases the references that touch took for sockets still in the map.
    for (auto& [socket, when] : s->last_activity) g_object_unref(socket);
    g_main_context_pop_thread_default(s->context);
  });
  // On failure the thread never runs the loop, so join returns once the cleanup is done; the loop
  // and context are freed here because no FileServer will own them.
  if (std::string error = result.get(); !error.empty()) {
    state->thread.join();
    g_main_loop_unref(state->loop);
    g_main_context_unref(state->context);
    return std::unexpected(error);
  }
  return std::unique_ptr<FileServer>(new FileServer(std::move(state)));
}

FileServer::~FileServer() {
  // The quit runs on the server's own context, so g_main_loop_run returns on that thread; join
  // then waits for the cleanup there before the loop and context are released.
  g_main_context_invoke(
      state_->context,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      state_->loop);
  state_->thread.join();
  g_main_loop_unref(state_->loop);
  g_main_context_unref(state_->context);
}

std::string FileServer::url_base() const {
  return "http://127.0.0.1:" + std::to_string(state_->port) + "/" + state_->token + "/";
}

std::uint16_t FileServer::port() const { return state_->port; }

// Requests already under way see the old or the new origin, depending on when they take the lock.
void FileServer::allow_origin(std::string origin) {
  std::lock_guard lock(state_->origin_mutex);
  state_->page_origin = std::move(origin);
}

// Hands over a text the page POSTed and removes it from the store.
std::optional<std::string> FileServer::take(std::string_view id) { return state_->sent.take(id); }

// The id is a fresh 128-bit random value in hex. nullopt means no randomness was available or the
// store refused the text.
std::optional<std::string> FileServer::offer(std::string text) {
  auto id = random_token();
  if (!id || !state_->offered.put(*id, std::move(text))) return std::nullopt;
  return *id;
}

const std::string& FileServer::token() const { return state_->token; }

}  // namespace vorlint::shell::gtk
