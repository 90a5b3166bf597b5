#pragma once
// The one narrow interface between the core and a desktop shell with a system
// web view. A backend (src/shell/gtk/ on Linux) implements `Platform`; nothing
// else includes a backend's files. The core supplies a `PageHost` that answers
// the page's requests and serves the page's files, so every backend only moves
// values and bytes between its web view and the core.
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vorlint::shell {

// The window the core asks for. Sizes are logical pixels of the page's area
// (the web view), not of the frame around it.
struct WindowConfig {
  std::string label;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

struct AppConfig {
  std::string app_id;     // reverse-domain identifier; also the icon name
  std::string name;       // product name
  std::string version;
  WindowConfig window;
  std::string page_scheme;  // custom scheme served by PageHost::resource; empty when start_url is remote
  std::string start_url;
  std::string user_script;  // runs at document start in the top frame, before any page script
  std::string message_handler;  // name of the one reply-capable script message handler
};

// Who sent a request: the window's label and the origin of the page it shows.
struct Caller {
  std::string window_label;
  std::string origin;
};

// A page file answered from the custom scheme.
struct Resource {
  std::string mime_type;
  std::string bytes;
};

// The answer to one page request. Must be used on the UI thread; exactly one
// of the two calls completes the page's promise.
class Reply {
 public:
  virtual ~Reply() = default;
  // A JSON text. The backend hands it to the page as a string, unparsed: the
  // injected page script parses it, so objects keep the order of their keys.
  virtual void resolve(const std::string& json) = 0;
  virtual void reject(const std::string& message) = 0;
};

enum class DragKind { enter, over, drop, leave };

struct DragDrop {
  DragKind kind;
  std::vector<std::string> paths;  // absolute paths for enter and drop
};

// What the core does for the shell. Every call arrives on the UI thread.
class PageHost {
 public:
  virtual ~PageHost() = default;
  // A request of the page: the value it posted, as JSON would carry it, parsed
  // by the backend. Texts too long for a message come by `TextChannel` instead.
  virtual void request(const Caller& caller, nlohmann::json message, std::shared_ptr<Reply> reply) = 0;
  // A file of the page under `page_scheme`; `path` starts with "/".
  virtual Resource resource(std::string_view path) = 0;
  virtual void drag_drop(const DragDrop& event) = 0;
  // A link or script of the page asked for a new window with `url`.
  virtual void new_window(const std::string& url) = 0;
  // The page's media element started reading the local file `path` (another
  // one than before).
  virtual void media_opened(const std::string& path) = 0;
};

struct InnerSize {
  double width = 0;
  double height = 0;
};

// A busy spinner of the page that the shell draws over it: the border box of
// the page's spinner element in page pixels, a ring `border` wide in `track`
// with its top quarter in `arc`, turning clockwise once every `turn_seconds`.
// Where the web view paints in software, every frame of a spinner inside the
// page repaints the page and copies the whole view into the window; drawn by
// the shell, a frame repaints the spinner's own few pixels.
struct Spinner {
  double x = 0;
  double y = 0;
  double size = 0;
  double border = 0;
  double turn_seconds = 0;
  std::string track;  // CSS colours, as the page's computed style writes them
  std::string arc;
};

// The shell operations the page may call (the core checks permissions first).
// UI thread only.
class PageServices {
 public:
  virtual ~PageServices() = default;
  virtual InnerSize inner_size() const = 0;  // physical pixels
  virtual double scale_factor() const = 0;
  virtual void set_size(double width, double height) = 0;  // logical pixels
  virtual void start_dragging() = 0;
  virtual std::expected<void, std::string> open_url(const std::string& url) = 0;
  // Whether this shell draws the page's spinners; the page then keeps its own still and hidden.
  virtual bool draws_spinners() const = 0;
  // Shows the one spinner, or moves it; `hide_spinner` takes it away.
  virtual void show_spinner(const Spinner& spinner) = 0;
  virtual void hide_spinner() = 0;
};

// Large texts between the page and the core on a path past the UI threads.
// Every crossing of the script message channel is copied and converted on the
// main threads of both the UI and the web process: a subtitle script of 40 MB
// held the window for over a second each way. The page sends such a text by
// POST to "<url_base>in/<id>" (an id of its own: letters, digits, '-') and
// fetches one the core offers from "<url_base>out/<id>"; the message carries
// {"$text": id} in the text's place. Thread-safe.
class TextChannel {
 public:
  virtual ~TextChannel() = default;
  [[nodiscard]] virtual std::string url_base() const = 0;
  // The text the page sent under `id`; each is taken once.
  virtual std::optional<std::string> take(std::string_view id) = 0;
  // Holds `text` for the page to fetch once; its id, or nothing when it cannot be held.
  virtual std::optional<std::string> offer(std::string text) = 0;
};

class Platform : public PageServices {
 public:
  // Prefix of a URL that loads a local file into a media element: append the
  // percent-encoded absolute path. Available before `run`.
  virtual std::expected<std::string, std::string> local_file_url_base() = 0;
  // The side path for large texts, or null where the backend has none (texts
  // then go in the messages). Available after `local_file_url_base` succeeded.
  virtual TextChannel* text_channel() { return nullptr; }
  // Opens the window, loads the start page and runs the event loop until the
  // window is closed. Fails when the window or web view cannot be created.
  virtual std::expected<void, std::string> run(const AppConfig& config, PageHost& host) = 0;
  // Runs `task` on the UI thread. Callable from any thread.
  virtual void post(std::function<void()> task) = 0;
  // Runs script in the page's top frame. UI thread only.
  virtual void evaluate_script(const std::string& script) = 0;
};

// The backend chosen at configure time.
std::unique_ptr<Platform> create_platform();

}  // namespace vorlint::shell
