/*
 * Tests Dispatcher with Commands of recording fakes. It covers argument reading and its error
 * texts, and that refused arguments reach no media function. It also checks that synchronous
 * commands run serially on one worker while an export runs beside them, and that exceptions become
 * error answers. Last, it shows the responder's last copy is destroyed on the thread acting as the
 * UI thread. Harness posts UI tasks inline and collects events under a mutex. start returns a
 * future, so a test can hold several requests open at once.
 */
#include "host/dispatcher.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <stdexcept>
#include <set>
#include <thread>

namespace vorlint::host {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Records what reached the media layer, so a test can tell that nothing ran.
struct Calls {
  // The fakes run on worker threads while the test thread reads the log, so both sides lock.
  std::mutex mutex;
  std::vector<std::string> log;
  void add(std::string entry) {
    std::lock_guard lock(mutex);
    log.push_back(std::move(entry));
  }
  std::vector<std::string> snapshot() {
    std::lock_guard lock(mutex);
    return log;
  }
};

// The fakes hold `calls` by reference, so it must outlive the Commands. Each test declares it
// before the Harness that owns them.
Commands recording(Calls& calls) {
  return Commands{
      .write_ass = [&](const std::string& content,
                       const std::string& out) -> media::Result<std::string> {
        calls.add("write_ass " + content + " " + out);
        return out;
      },
      .render_proxy = [&](const std::string& v, const std::string& a,
                          const std::string& o) -> media::Result<std::string> {
        calls.add("render_proxy " + v + " " + a + " " + o);
        return o;
      },
      .probe_info = [&](const std::string& v) -> media::Result<media::ProbeInfo> {
        calls.add("probe_info " + v);
        return media::ProbeInfo{12.5, 25, 1920, 1080};
      },
      .list_fonts = [&]() -> media::Result<media::FontList> {
        calls.add("list_fonts");
        return media::FontList{{"DejaVu Sans"}};
      },
      .export_video = [&](const media::ProgressEmitter&, const std::string& v, const std::string&,
                          const std::string& out, const std::string& format, const std::string& variant,
                          double duration) -> media::Result<std::string> {
        // std::to_string prints a double with six decimals, so a duration of 12 logs as 12.000000.
        calls.add("export_video " + v + " " + format + " " + variant + " " + std::to_string(duration));
        return out;
      },
  };
}

// A dispatcher whose "UI thread" runs tasks where they are posted; each call
// waits for its answer.
struct Harness {
  // With an inline poster, responders run on the worker that finished the job. Events come from
  // pool threads, hence the lock.
  explicit Harness(Commands commands)
      : dispatcher(
            std::move(commands), [](std::function<void()> task) { task(); },
            [this](std::string_view event, const std::string& payload) {
              std::lock_guard lock(mutex);
              events.emplace_back(std::string(event), payload);
            }) {}

  std::future<Outcome> start(std::string_view name, const json& args) {
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    // The responder may run after start has returned, so it shares ownership of the promise
    // instead of pointing at a local.
    const bool known = dispatcher.dispatch(name, args, [promise](Outcome o) { promise->set_value(std::move(o)); });
    // Unknown names never reach the responder, so the harness answers them itself.
    if (!known) promise->set_value(std::unexpected("not recognised"));
    return future;
  }
  Outcome call(std::string_view name, const json& args) { return start(name, args).get(); }

  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> events;
  Dispatcher dispatcher;
};

// All six keys export_video reads, with a non-integer duration.
const json kExport = {{"video", "/v.mp4"}, {"ass", "/e.ass"},   {"outPath", "/v_textad.mp4"},
                      {"format", "mp4"},   {"variant", "20"},   {"duration", 12.5}};

// Takes the args by value and returns the changed copy, leaving kExport and the other constants
// intact.
json with(json args, const std::string& key, json value) {
  args[key] = std::move(value);
  return args;
}

json without(json args, const std::string& key) {
  args.erase(key);
  return args;
}

TEST(Dispatcher, ArgumentsAreReadInTableOrder) {
  struct Case {
    std::string name;
    json args;
    Outcome want;
    std::string ran;  // the media call, empty when nothing may run
  };
  const json proxy = {{"video", "/v.mp4"}, {"ass", "/p.ass"}, {"outMp4", "/p.mp4"}};
  const std::vector<Case> cases{
      {"render_proxy", without(proxy, "outMp4"),
       std::unexpected("command render_proxy missing required key outMp4"), ""},
      {"render_proxy", json::object(), std::unexpected("command render_proxy missing required key video"), ""},
      // Args that are no record at all count as an empty record.
      {"probe_info", json(), std::unexpected("command probe_info missing required key video"), ""},
      {"write_ass", {{"content", 5}, {"outPath", "/x.ass"}},
       std::unexpected("invalid args `content` for command `write_ass`: type must be string, but is number"), ""},
      // The first failing key ends the request: outPath is never looked at.
      {"write_ass", {{"content", nullptr}},
       std::unexpected("invalid args `content` for command `write_ass`: type must be string, but is null"), ""},
      {"export_video", with(kExport, "duration", "12.5"),
       std::unexpected("invalid args `duration` for command `export_video`: type must be number, but is string"),
       ""},
      {"export_video", with(kExport, "duration", true),
       std::unexpected("invalid args `duration` for command `export_video`: type must be number, but is boolean"),
       ""},
      {"export_video", with(kExport, "format", json::array()),
       std::unexpected("invalid args `format` for command `export_video`: type must be string, but is array"), ""},
      {"export_video", with(kExport, "duration", 12), json("/v_textad.mp4").dump(),
       "export_video /v.mp4 mp4 20 12.000000"},
      {"export_video", kExport, json("/v_textad.mp4").dump(), "export_video /v.mp4 mp4 20 12.500000"},
      {"write_ass", {{"content", "x"}, {"outPath", "/x.ass"}, {"extra", 1}, {"video", nullptr}},
       json("/x.ass").dump(), "write_ass x /x.ass"},
      {"probe_info", {{"video", "/v.mp4"}}, media::to_json(media::ProbeInfo{12.5, 25, 1920, 1080}),
       "probe_info /v.mp4"},
      {"list_fonts", {{"unused", 1}}, media::to_json(media::FontList{{"DejaVu Sans"}}), "list_fonts"},
      {"list_files", json::object(), std::unexpected("not recognised"), ""},
      {"Write_ass", json::object(), std::unexpected("not recognised"), ""},
  };
  // Each case gets a fresh Calls and Harness, so a stray media call from one case cannot show up
  // in another.
  for (const Case& c : cases) {
    Calls calls;
    Harness h(recording(calls));
    EXPECT_EQ(h.call(c.name, c.args), c.want) << c.name << " " << c.args.dump();
    const auto ran = calls.snapshot();
    if (c.ran.empty())
      EXPECT_TRUE(ran.empty()) << c.name << " ran " << ran.front();
    else
      EXPECT_EQ(ran, std::vector<std::string>{c.ran});
  }
}

TEST(Dispatcher, RefusedArgumentsWriteNoFile) {
  const auto dir = std::filesystem::temp_directory_path() / ("vorlint_dispatch_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string out = (dir / "vorlint_1.ass").string();
  // Uses the real media functions, so only a real file on disk shows whether write_ass ran.
  Harness h(Commands::media());
  // Both requests must be answered with errors, and neither may create the output file.
  EXPECT_FALSE(h.call("write_ass", {{"content", 42}, {"outPath", out}}));
  EXPECT_FALSE(h.call("write_ass", {{"outPath", out}}));
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(h.call("write_ass", {{"content", "[Script Info]\n"}, {"outPath", out}}), json(out).dump());
  EXPECT_TRUE(std::filesystem::exists(out));
  std::filesystem::remove_all(dir);
}

// The synchronous commands run one at a time, in arrival order, off the
// calling (UI) thread; an export runs beside them and its progress flows.
TEST(Dispatcher, SynchronousCommandsAreSerialExportRunsBeside) {
  // `release` holds the first render. `running` and `most` measure how many renders overlap, and
  // `threads` collects the ids of the threads they ran on.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  Calls calls;
  std::set<std::thread::id> threads;
  std::mutex threads_mutex;
  Commands commands = recording(calls);
  commands.render_proxy = [&](const std::string& v, const std::string&, const std::string& o)
      -> media::Result<std::string> {
    // `most` keeps the highest number of renders in progress at once; it ends at 1 only if they
    // never overlapped.
    most = std::max(most.load(), ++running);
    {
      std::lock_guard lock(threads_mutex);
      threads.insert(std::this_thread::get_id());
    }
    if (v == "first") released.wait();
    calls.add(v);
    --running;
    return o;
  };
  commands.export_video = [&](const media::ProgressEmitter& emit, const std::string&, const std::string&,
                              const std::string& out, const std::string&, const std::string&,
                              double) -> media::Result<std::string> {
    emit(42.5);
    emit(100);
    return out;
  };
  Harness h(std::move(commands));
  const auto proxy = [](const char* v) { return json{{"video", v}, {"ass", "a"}, {"outMp4", v}}; };
  // Three renders are queued in this order; the first blocks the serial worker until `release` is
  // set.
  auto first = h.start("render_proxy", proxy("first"));
  auto second = h.start("render_proxy", proxy("second"));
  auto third = h.start("render_proxy", proxy("third"));

  // The first render still blocks the serial worker; the export completes anyway.
  EXPECT_EQ(h.call("export_video", kExport), json("/v_textad.mp4").dump());
  // The second render cannot run while the first holds the only serial worker; 50 ms only gives it
  // the chance to finish wrongly.
  EXPECT_EQ(second.wait_for(50ms), std::future_status::timeout);
  release.set_value();
  // The order of these gets does not matter; the log order checked below shows the order in which
  // the renders ran.
  EXPECT_EQ(third.get(), json("third").dump());
  EXPECT_EQ(first.get(), json("first").dump());
  EXPECT_EQ(second.get(), json("second").dump());

  EXPECT_EQ(calls.snapshot(), (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(most.load(), 1);
  // One worker thread ran all three renders, and it was not the test thread.
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
  std::lock_guard lock(h.mutex);
  // The emitted 100 arrives as the double text "100.0".
  EXPECT_EQ(h.events, (std::vector<std::pair<std::string, std::string>>{{"export-progress", "42.5"},
                                                                        {"export-progress", "100.0"}}));
}

TEST(Dispatcher, ThrowingWorkerAnswersWithCrashText) {
  Calls calls;
  Commands commands = recording(calls);
  commands.export_video = [](const media::ProgressEmitter&, const std::string&, const std::string&,
                             const std::string&, const std::string&, const std::string&,
                             double) -> media::Result<std::string> { throw std::runtime_error("boom"); };
  commands.probe_info = [](const std::string&) -> media::Result<media::ProbeInfo> {
    throw std::runtime_error("probe died");
  };
  Harness h(std::move(commands));
  // Only exports carry the crash prefix; the synchronous probe_info's error is the bare exception
  // text.
  EXPECT_EQ(h.call("export_video", kExport), std::unexpected("Export-tråd kraschade: boom"));
  EXPECT_EQ(h.call("probe_info", {{"video", "/v"}}), std::unexpected("probe died"));
  // The workers survive and keep answering.
  EXPECT_EQ(h.call("list_fonts", json::object()), media::to_json(media::FontList{{"DejaVu Sans"}}));
}


// The page's reply handle belongs to the UI thread. The worker hands its only
// copy of the responder over, so the last reference is dropped on the UI
// thread even when the UI thread answers before the worker has finished: here
// the poster waits until the UI thread has run and dropped the task.
TEST(Dispatcher, ResponderIsReleasedOnTheUiThread) {
  // The test thread plays the UI thread. The poster queues the task and then blocks the worker for
  // up to 5 s until the test thread has run and dropped it. Had the worker kept its own copy of
  // the responder, that copy would be dropped after this call returns, on the worker thread, and
  // the check would catch it.
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::function<void()>> posted;
  int ran = 0;
  Calls calls;
  Dispatcher dispatcher(
      recording(calls),
      [&](std::function<void()> task) {
        std::unique_lock lock(mutex);
        const int before = ran;
        posted.push_back(std::move(task));
        changed.notify_all();
        changed.wait_for(lock, 5s, [&] { return ran > before; });
      },
      [](std::string_view, const std::string&) {});

  // The destructor runs when the responder's last copy is destroyed and records the thread that
  // destroyed it.
  struct Tracker {
    std::promise<std::thread::id>* released;
    ~Tracker() { released->set_value(std::this_thread::get_id()); }
  };
  const std::pair<std::string, json> commands[] = {
      {"write_ass", {{"content", "x"}, {"outPath", "/t/a.ass"}}},
      {"export_video", kExport},
  };
  // write_ass goes through the serial queue and export_video through the pool, so both paths of
  // run_on are checked.
  for (const auto& [name, args] : commands) {
    SCOPED_TRACE(name);
    std::promise<std::thread::id> released;
    auto future = released.get_future();
    ASSERT_TRUE(dispatcher.dispatch(name, args, [tracker = std::make_shared<Tracker>(&released)](Outcome) {}));
    {
      std::unique_lock lock(mutex);
      // Waits up to 5 s for the worker's post. The task is then taken out under the lock and run
      // without it, so the blocked poster can keep waiting on `changed`.
      ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return !posted.empty(); }));
      auto task = std::move(posted.front());
      posted.pop_front();
      lock.unlock();
      task();
      // Destroys the posted closure, and with it the responder, here on the test thread before
      // ++ran lets the poster return.
      task = nullptr;
      lock.lock();
      ++ran;
      changed.notify_all();
    }
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
    // The released id must be the test thread's, not a worker's.
    EXPECT_EQ(future.get(), std::this_thread::get_id());
  }
}

}  // namespace
}  // namespace vorlint::host
