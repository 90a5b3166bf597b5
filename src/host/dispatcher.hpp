#pragma once
// The core's five commands as the page sees them: names, argument keys in the
// order they are read, and the threads they run on.
#include <expected>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/work_queue.hpp"
#include "media/commands.hpp"

namespace vorlint::host {

// A command's answer: the JSON text of its value, or its error text.
using Outcome = std::expected<std::string, std::string>;
using Responder = std::function<void(Outcome)>;

enum class ArgType { text, number };

struct ArgKey {
  std::string_view key;
  ArgType type;
};

using ArgValue = std::variant<std::string, double>;
using Args = std::vector<ArgValue>;

// Reads `args` in the order of `keys`. The first absent key or mismatched type
// is the error: "command <name> missing required key <key>" or
// "invalid args `<key>` for command `<name>`: <reason>". Numbers, integer or
// not, are taken as doubles; other keys are ignored. Texts are moved out of
// `args`, not copied: one can be a script of tens of megabytes.
std::expected<Args, std::string> read_args(std::string_view command, std::span<const ArgKey> keys,
                                           nlohmann::json args);

// The media functions behind the commands; tests put fakes here.
struct Commands {
  std::function<media::Result<std::string>(const std::string& content, const std::string& out_path)> write_ass;
  std::function<media::Result<std::string>(const std::string& video, const std::string& ass,
                                           const std::string& out_mp4)>
      render_proxy;
  std::function<media::Result<media::ProbeInfo>(const std::string& video)> probe_info;
  std::function<media::Result<media::FontList>()> list_fonts;
  std::function<media::Result<std::string>(const media::ProgressEmitter& emit, const std::string& video,
                                           const std::string& ass, const std::string& out_path,
                                           const std::string& format, const std::string& variant,
                                           double duration)>
      export_video;

  static Commands media();
};

class Dispatcher {
 public:
  // Runs a task on the UI thread; callable from any thread.
  using UiPoster = std::function<void(std::function<void()>)>;
  // Delivers an event to the page's listeners; called on the UI thread.
  using EventSink = std::function<void(std::string_view event, const std::string& payload_json)>;

  Dispatcher(Commands commands, UiPoster to_ui, EventSink emit);

  // Handles one request of the page. Returns false when `name` is none of the
  // five commands. Otherwise the responder is called exactly once, on the UI
  // thread: the four synchronous commands run one at a time in arrival order
  // on one worker thread, `export_video` on the blocking pool.
  bool dispatch(std::string_view name, nlohmann::json args, Responder respond);

  // Runs `job` on the blocking pool and answers on the UI thread.
  void run_blocking(std::function<Outcome()> job, Responder respond);

  // Returns when no export is running: a window closed during an export
  // leaves the process until the film has landed.
  void wait_for_exports();

 private:
  void run_on(WorkQueue& queue, std::function<Outcome()> job, Responder respond, std::string crash_prefix);

  Commands commands_;
  UiPoster to_ui_;
  EventSink emit_;
  std::mutex exports_mutex_;
  std::condition_variable exports_done_;
  int exports_ = 0;
  // Declared last: their destructors finish the queued jobs, which use the members above.
  WorkQueue serial_{1};
  WorkQueue pool_{4};
};

// JSON text of a string, invalid UTF-8 replaced rather than thrown on.
std::string json_text(const nlohmann::json& value);

}  // namespace vorlint::host
