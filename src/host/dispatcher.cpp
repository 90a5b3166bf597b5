/*
 * Maps the page's five core command names to media functions and runs them. dispatch looks an
 * entry up in a static table and reads its arguments in table order with read_args. It then queues
 * the entry's run on the one-thread serial queue or the four-thread pool. Every outcome, and every
 * argument error, goes back to the caller through the UI poster. Export jobs keep a counter under
 * a mutex, and wait_for_exports waits on it until it reaches zero.
 */
#include "host/dispatcher.hpp"

#include <exception>

namespace vorlint::host {
namespace {

using nlohmann::json;

enum class Kind { synchronous, export_pool };

// The index order of `args` is the index order each `run` reads with text(a, i) and number(a, i).
// Reordering one without the other makes std::get throw bad_variant_access or pass the wrong
// value.
struct CommandEntry {
  std::string_view name;
  std::vector<ArgKey> args;
  Kind kind;
  // Runs with arguments already read in the order of `args`.
  std::function<Outcome(const Commands&, const Args&, const media::ProgressEmitter&)> run;
};

// std::get throws if the slot holds the other type; read_args only fills a slot with the type the
// table names.
const std::string& text(const Args& a, std::size_t i) { return std::get<std::string>(a[i]); }
double number(const Args& a, std::size_t i) { return std::get<double>(a[i]); }

// A successful path is sent as JSON string text, so /o.ass answers with its quotes.
Outcome text_outcome(const media::Result<std::string>& r) {
  if (!r) return std::unexpected(r.error());
  return json_text(*r);
}

template <typename T>
Outcome record_outcome(const media::Result<T>& r) {
  if (!r) return std::unexpected(r.error());
  return media::to_json(*r);
}

// Built once on first use; initialising a function-local static is thread-safe in C++.
const std::vector<CommandEntry>& command_table() {
  static const std::vector<CommandEntry> table{
      {"write_ass",
       {{"content", ArgType::text}, {"outPath", ArgType::text}},
       Kind::synchronous,
       [](const Commands& c, const Args& a, const media::ProgressEmitter&) {
         return text_outcome(c.write_ass(text(a, 0), text(a, 1)));
       }},
      {"render_proxy",
       {{"video", ArgType::text}, {"ass", ArgType::text}, {"outMp4", ArgType::text}},
       Kind::synchronous,
       [](const Commands& c, const Args& a, const media::ProgressEmitter&) {
         return text_outcome(c.render_proxy(text(a, 0), text(a, 1), text(a, 2)));
       }},
      {"probe_info",
       {{"video", ArgType::text}},
       Kind::synchronous,
       [](const Commands& c, const Args& a, const media::ProgressEmitter&) {
         return record_outcome(c.probe_info(text(a, 0)));
       }},
      {"list_fonts",
       {},
       Kind::synchronous,
       [](const Commands& c, const Args&, const media::ProgressEmitter&) { return record_outcome(c.list_fonts()); }},
      {"export_video",
       {{"video", ArgType::text},
        {"ass", ArgType::text},
        {"outPath", ArgType::text},
        {"format", ArgType::text},
        {"variant", ArgType::text},
        {"duration", ArgType::number}},
       Kind::export_pool,
       [](const Commands& c, const Args& a, const media::ProgressEmitter& emit) {
         return text_outcome(
             c.export_video(emit, text(a, 0), text(a, 1), text(a, 2), text(a, 3), text(a, 4), number(a, 5)));
       }},
  };
  return table;
}

const CommandEntry* find_command(std::string_view name) {
  // A linear scan with exact, case-sensitive matching, so "Write_ass" is not found.
  for (const CommandEntry& entry : command_table())
    if (entry.name == name) return &entry;
  return nullptr;
}

}  // namespace

std::string json_text(const nlohmann::json& value) {
  // An indent of -1 gives compact output, and the replace handler substitutes U+FFFD for invalid
  // UTF-8 where dump would otherwise throw.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::expected<Args, std::string> read_args(std::string_view command, std::span<const ArgKey> keys,
                                           json args) {
  Args values;
  values.reserve(keys.size());
  for (const ArgKey& arg : keys) {
    const std::string key(arg.key);
    // Non-object args such as null or an array behave like an empty object: the first key is
    // reported missing.
    const auto it = args.is_object() ? args.find(key) : args.end();
    if (!args.is_object() || it == args.end())
      return std::unexpected("command " + std::string(command) + " missing required key " + key);
    // is_number accepts integers and floats, so 12 is read as 12.0; booleans are not numbers.
    const bool fits = arg.type == ArgType::text ? it->is_string() : it->is_number();
    if (!fits) {
      // The reader's own wording of a type mismatch ("type must be string, but is null").
      const std::string reason =
          std::string("type must be ") + (arg.type == ArgType::text ? "string" : "number") + ", but is " +
          it->type_name();
      return std::unexpected("invalid args `" + key + "` for command `" + std::string(command) + "`: " + reason);
    }
    // args was taken by value, so the string can be moved out of it without copying.
    if (arg.type == ArgType::text)
      values.emplace_back(std::move(it->get_ref<std::string&>()));
    else
      values.emplace_back(it->get<double>());
  }
  return values;
}

Commands Commands::media() {
  return Commands{
      .write_ass = media::write_ass,
      .render_proxy = media::render_proxy,
      .probe_info = media::probe_info,
      .list_fonts = media::list_fonts,
      .export_video = media::export_video_blocking,
  };
}

Dispatcher::Dispatcher(Commands commands, UiPoster to_ui, EventSink emit)
    : commands_(std::move(commands)), to_ui_(std::move(to_ui)), emit_(std::move(emit)) {}

bool Dispatcher::dispatch(std::string_view name, json args, Responder respond) {
  const CommandEntry* entry = find_command(name);
  // An unknown name returns false without calling `respond`, so the caller must answer that
  // request itself.
  if (!entry) return false;
  auto values = read_args(entry->name, entry->args, std::move(args));
  if (!values) {
    // Argument errors are also answered through the UI poster, never directly on the calling
    // thread.
    to_ui_([respond = std::move(respond), error = std::move(values.error())] { respond(std::unexpected(error)); });
    return true;
  }
  if (entry->kind == Kind::synchronous) {
    run_on(
        serial_,
        [this, entry, values = std::move(*values)] { return entry->run(commands_, values, nullptr); },
        std::move(respond), "");
  } else {
    // Each percent is posted to the UI thread and delivered as its JSON text: 42.5 gives "42.5"
    // and 100 gives "100.0".
    media::ProgressEmitter progress = [this](double percent) {
      to_ui_([this, percent] { emit_("export-progress", json_text(percent)); });
    };
    {
      // The count rises before the job is queued, so wait_for_exports cannot miss an export that
      // has not started yet.
      std::lock_guard lock(exports_mutex_);
      ++exports_;
    }
    run_on(
        pool_,
        [this, entry, values = std::move(*values), progress = std::move(progress)] {
          // The destructor lowers the count when `run` returns or throws, because the exception
          // unwinds through this frame before run_on's catch.
          struct Counted {
            Dispatcher& d;
            ~Counted() {
              {
                std::lock_guard lock(d.exports_mutex_);
                --d.exports_;
              }
              d.exports_done_.notify_all();
            }
          } counted{*this};
          return entry->run(commands_, values, progress);
        },
        std::move(respond), "Export-tråd kraschade: ");
  }
  return true;
}

void Dispatcher::run_blocking(std::function<Outcome()> job, Responder respond) {
  run_on(pool_, std::move(job), std::move(respond), "");
}

void Dispatcher::wait_for_exports() {
  std::unique_lock lock(exports_mutex_);
  // The predicate is checked under the lock first, so this returns at once when no export is
  // counted.
  exports_done_.wait(lock, [this] { return exports_ == 0; });
}

void Dispatcher::run_on(WorkQueue& queue, std::function<Outcome()> job, Responder respond,
                        std::string crash_prefix) {
  // mutable lets the captured job and responder be called and moved out. A throwing job becomes an
  // error outcome with crash_prefix in front, and the worker thread goes on taking jobs.
  queue.submit([this, job = std::move(job), respond = std::move(respond), crash_prefix = std::move(crash_prefix)]() mutable {
    Outcome outcome;
    try {
      outcome = job();
    } catch (const std::exception& e) {
      outcome = std::unexpected(crash_prefix + e.what());
    } catch (...) {
      outcome = std::unexpected(crash_prefix + "okänt fel");
    }
    // The responder goes to the UI thread as its only copy: what it holds (the
    // web view's handle on the page's request) is released there and never on
    // this thread, where the web view's script engine must not be touched.
    to_ui_([respond = std::move(respond), outcome = std::move(outcome)] { respond(outcome); });
  });
}

}  // namespace vorlint::host
