/*
 * Tests Bridge, which takes the page's raw requests. A request must be an object with a string
 * cmd, or it is rejected. The caller's window and origin are checked against Permissions before
 * anything reaches the shell. Granted window, path and opener commands go to a fake PageServices,
 * and core commands go to a Dispatcher. Harness wires a Dispatcher whose UI poster runs tasks
 * inline and whose only command is a recording write_ass, and each call blocks on a promise until
 * the responder runs. FakeTexts stands for the side channel: texts the page sent are taken by id,
 * and long results are offered under new ids.
 */
#include "host/bridge.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <map>

#include "common/files.hpp"
#include "host/permissions.hpp"

namespace vorlint::host {
namespace {

using nlohmann::json;

// Each side effect is logged as one line so tests can compare exactly what reached the shell and
// in what order. The queries return fixed values that the expected answers of
// GrantedOperationsReachTheShell repeat.
struct FakeServices final : shell::PageServices {
  shell::InnerSize inner_size() const override { return {1600, 1200}; }
  double scale_factor() const override { return 2; }
  // The arguments are dumped as a JSON array of doubles, so an integer width of 800 logs as 800.0.
  void set_size(double w, double h) override { log.push_back("set_size " + json{w, h}.dump()); }
  void start_dragging() override { log.push_back("start_dragging"); }
  std::expected<void, std::string> open_url(const std::string& url) override {
    log.push_back("open_url " + url);
    return {};
  }
  bool draws_spinners() const override { return true; }
  void show_spinner(const shell::Spinner& s) override {
    // Fields are logged in a fixed order (x, y, size, border, turn_seconds, track, arc), and the
    // expected log line in the spinner test depends on that order.
    log.push_back("show_spinner " + json{s.x, s.y, s.size, s.border, s.turn_seconds, s.track, s.arc}.dump());
  }
  void hide_spinner() override { log.push_back("hide_spinner"); }
  std::vector<std::string> log;
};

// The one caller the Harness grants anything to: its origin is the one Permissions::for_page is
// built for, and its window label is "main".
const shell::Caller kPage{"main", "vorlint://app"};

// Only write_ass is set, so the other command functions stay empty. It logs into the same vector
// as FakeServices, which lets one log show the order of shell and core calls. Both references must
// outlive the returned Commands.
Commands write_ass_only(std::vector<std::string>& log, std::string& content) {
  Commands commands{};
  commands.write_ass = [&log, &content](const std::string& text, const std::string& out) -> media::Result<std::string> {
    log.push_back("write_ass");
    content = text;
    return out;
  };
  return commands;
}

// The shell's side path for large texts, as a map.
struct FakeTexts final : shell::TextChannel {
  std::string url_base() const override { return "http://127.0.0.1:1/t/"; }
  // Taking removes the entry, so a second take of the same id yields nullopt; the second write_ass
  // in SentTextsTakeTheirPlaceInTheArguments relies on this.
  std::optional<std::string> take(std::string_view id) override {
    const auto it = sent.find(std::string(id));
    if (it == sent.end()) return std::nullopt;
    std::string text = std::move(it->second);
    sent.erase(it);
    return text;
  }
  std::optional<std::string> offer(std::string text) override {
    // Ids count from the number of texts offered so far, so the first offer is "o1", the second
    // "o2".
    const std::string id = "o" + std::to_string(offered.size() + 1);
    offered[id] = std::move(text);
    return id;
  }
  std::map<std::string, std::string> sent, offered;
};

struct Harness {
  // The UI poster runs each task at once on whichever thread posts it, and events are dropped. A
  // null `texts` stands for a shell without the side path.
  explicit Harness(shell::TextChannel* texts = nullptr)
      : permissions(Permissions::for_page("vorlint://app")),
        dispatcher(
            write_ass_only(services.log, written),
            [](std::function<void()> task) { task(); }, [](std::string_view, const std::string&) {}),
        bridge(permissions, dispatcher, services, "/tmp/vorlint-AbC123", texts) {}

  // Wraps the name and args as a {"cmd", "args"} request. The answer may be set on a dispatcher
  // worker thread, so the future's get is what makes the call wait.
  Outcome call(const shell::Caller& caller, const std::string& cmd, json args = json::object()) {
    std::promise<Outcome> answer;
    bridge.handle(caller, json{{"cmd", cmd}, {"args", std::move(args)}},
                  [&](Outcome o) { answer.set_value(std::move(o)); });
    return answer.get_future().get();
  }

  // Declaration order matters: services, written and permissions are built before dispatcher and
  // bridge, whose constructors take references to them.
  FakeServices services;
  std::string written;  // the content write_ass was given
  Permissions permissions;
  Dispatcher dispatcher;
  Bridge bridge;
};

// Each request either is not an object or has no string cmd; every one must get "invalid request".
// A fresh Harness is used for each.
TEST(Bridge, RequestsWithoutACommandNameAreInvalid) {
  for (const json& request : {json(nullptr), json("write_ass"), json::array({"write_ass"}), json::object(),
                              json{{"cmd", 1}}, json{{"cmd", nullptr}, {"args", json::object()}}}) {
    Harness h;
    std::promise<Outcome> answer;
    h.bridge.handle(kPage, request, [&](Outcome o) { answer.set_value(std::move(o)); });
    EXPECT_EQ(answer.get_future().get(), std::unexpected("invalid request")) << request.dump();
  }
}

// Refusals come from the window label, the exact origin (a port suffix or an empty origin does not
// match) or the command itself. Names with no command behind them give "not found" rather than the
// ACL text.
TEST(Bridge, RefusesWhatIsNotGranted) {
  struct Case {
    shell::Caller caller;
    std::string cmd;
    std::string want;
  };
  const shell::Caller other_window{"second", "vorlint://app"};
  const shell::Caller other_origin{"main", "https://example.com"};
  const shell::Caller spoofed_port{"main", "vorlint://app:1"};
  const shell::Caller no_origin{"main", ""};
  const std::vector<Case> cases{
      {kPage, "window.set_title", "Command window.set_title not allowed by ACL"},
      {kPage, "window.close", "Command window.close not allowed by ACL"},
      {kPage, "fs.write_text_file", "Command fs.write_text_file not allowed by ACL"},
      {kPage, "fs.remove", "Command fs.remove not allowed by ACL"},
      {kPage, "fs.rename", "Command fs.rename not allowed by ACL"},
      {kPage, "fs.copy_file", "Command fs.copy_file not allowed by ACL"},
      {kPage, "fs.read_dir", "Command fs.read_dir not allowed by ACL"},
      {kPage, "event.emit", "Command event.emit not allowed by ACL"},
      {kPage, "dialog.open", "Command dialog.open not allowed by ACL"},
      {other_window, "fs.read_text_file", "Command fs.read_text_file not allowed by ACL"},
      {other_origin, "fs.read_text_file", "Command fs.read_text_file not allowed by ACL"},
      {other_origin, "window.inner_size", "Command window.inner_size not allowed by ACL"},
      {spoofed_port, "path.temp_dir", "Command path.temp_dir not allowed by ACL"},
      {no_origin, "path.temp_dir", "Command path.temp_dir not allowed by ACL"},
      // The core's own commands need no grant, but only the app's page may call them.
      {other_origin, "write_ass", "Command write_ass not allowed by ACL"},
      {kPage, "list_files", "Command list_files not found"},
      {kPage, "window", "Command window not found"},
  };
  for (const Case& c : cases) {
    Harness h;
    // The args carry keys several commands would need, so a refusal cannot come from a missing
    // argument. The empty log then proves no service was touched.
    EXPECT_EQ(h.call(c.caller, c.cmd, {{"path", "/etc/hostname"}, {"content", "x"}, {"outPath", "/x"}}),
              std::unexpected(c.want))
        << c.caller.window_label << " " << c.caller.origin << " " << c.cmd;
    EXPECT_TRUE(h.services.log.empty()) << c.cmd;
  }
}

TEST(Bridge, GrantedOperationsReachTheShell) {
  Harness h;
  // A JSON object dumps its keys in sorted order, so height comes before width, and the shell's
  // integers come back as doubles.
  EXPECT_EQ(h.call(kPage, "window.inner_size"), R"({"height":1200.0,"width":1600.0})");
  EXPECT_EQ(h.call(kPage, "window.scale_factor"), "2.0");
  EXPECT_EQ(h.call(kPage, "path.temp_dir"), R"("/tmp/vorlint-AbC123")");
  EXPECT_EQ(h.call(kPage, "window.set_size", {{"width", 800}, {"height", 613.5}}), "null");
  // A missing argument is reported in the same wording read_args uses for core commands.
  EXPECT_EQ(h.call(kPage, "window.set_size", {{"width", 800}}),
            std::unexpected("command window.set_size missing required key height"));
  EXPECT_EQ(h.call(kPage, "window.start_dragging"), "null");
  // listen and unlisten answer null without a shell call; the final log holds nothing for them.
  EXPECT_EQ(h.call(kPage, "event.listen", {{"event", "export-progress"}}), "null");
  EXPECT_EQ(h.call(kPage, "event.unlisten", {{"event", "drag-drop"}}), "null");
  // This reaches the Dispatcher's write_ass, which answers with the JSON text of outPath.
  EXPECT_EQ(h.call(kPage, "write_ass", {{"content", "x"}, {"outPath", "/o.ass"}}), R"("/o.ass")");
  EXPECT_EQ(h.services.log, (std::vector<std::string>{"set_size [800.0,613.5]", "start_dragging", "write_ass"}));
}

// The page's spinner goes to the shell with its box and looks; a box no window
// could draw is refused and never reaches the shell.
TEST(Bridge, SpinnersReachTheShellOnlyWhenDrawable) {
  // The page sends turnSeconds in camel case; it reaches the shell as turn_seconds.
  Harness h;
  const json spinner{{"x", 391.5},      {"y", 402},        {"size", 16}, {"border", 2}, {"turnSeconds", 0.7},
                     {"track", "rgb(90, 83, 71)"}, {"arc", "rgb(255, 122, 69)"}};
  EXPECT_EQ(h.call(kPage, "window.show_spinner", spinner), "null");
  EXPECT_EQ(h.call(kPage, "window.hide_spinner"), "null");
  const std::string refused = "invalid args for command `window.show_spinner`: not a spinner the window can draw";
  // Each case changes one field of a valid spinner: size 0 or 5000, border 9 or -1, zero turn time
  // and infinite x are all refused. Only these examples of the bounds are checked here.
  for (const auto& [key, value] : std::vector<std::pair<std::string, json>>{
           {"size", 0}, {"size", 5000}, {"border", 9}, {"border", -1}, {"turnSeconds", 0}, {"x", std::numeric_limits<double>::infinity()}}) {
    json bad = spinner;
    bad[key] = value;
    EXPECT_EQ(h.call(kPage, "window.show_spinner", bad), std::unexpected(refused)) << key << " " << value;
  }
  json missing = spinner;
  missing.erase("arc");
  EXPECT_EQ(h.call(kPage, "window.show_spinner", missing),
            std::unexpected("command window.show_spinner missing required key arc"));
  // Only the one valid show and the hide reached the shell; the refused and incomplete spinners
  // left no trace.
  EXPECT_EQ(h.services.log, (std::vector<std::string>{
                                R"x(show_spinner [391.5,402.0,16.0,2.0,0.7,"rgb(90, 83, 71)","rgb(255, 122, 69)"])x",
                                "hide_spinner"}));
}

TEST(Bridge, OpensOnlyWebMailAndPhoneAddresses) {
  // http, https, mailto and tel are opened, the scheme matched without regard to case, and the URL
  // is passed on unchanged.
  for (const std::string url : {"https://example.com/a?b", "HTTP://example.com", "mailto:a@b.se", "tel:+4612345"}) {
    Harness h;
    EXPECT_EQ(h.call(kPage, "opener.open_url", {{"url", url}}), "null") << url;
    EXPECT_EQ(h.services.log, std::vector<std::string>{"open_url " + url});
  }
  // Other schemes and bare paths are refused with the URL echoed, and the shell is never called.
  for (const std::string url : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "smb://host/x"}) {
    Harness h;
    EXPECT_EQ(h.call(kPage, "opener.open_url", {{"url", url}}), std::unexpected("not allowed to open url " + url));
    EXPECT_TRUE(h.services.log.empty()) << url;
  }
}

// Each test process gets its own directory under the system temp directory, named by its pid.
class ReadTextFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("vorlint_read_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // Owner rights are set on the directory before it is removed.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(dir_);
  }
  std::string write(const std::string& name, const std::string& bytes) {
    const auto path = (dir_ / name).string();
    // Binary mode writes the bytes unchanged, including NULs and bytes that are not valid UTF-8.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::filesystem::path dir_;
};

// The file's encoding is the core's business (each one's table is with the
// decoder); the page gets UTF-8 without a byte-order mark.
TEST_F(ReadTextFile, DecodesTheTextAndDropsTheByteOrderMark) {
  Harness h;
  const std::string path = write("sub title ä.srt", "\xEF\xBB\xBF" "1\nH\xE4j\n");
  // The leading mark is dropped, and the byte that is not valid UTF-8 comes back as the
  // replacement sequence rather than failing the read.
  EXPECT_EQ(h.call(kPage, "fs.read_text_file", {{"path", path}}), json("1\nH\xEF\xBF\xBDj\n").dump());
  // The length 12 is given explicitly because the literal holds NUL bytes: 2 mark bytes plus 5
  // two-byte units. Without it, the string would end at the first NUL.
  const std::string utf16 = write("utf16.srt", std::string("\xFF\xFE" "1\0\n\0H\0\xE4\0j\0", 12));
  EXPECT_EQ(h.call(kPage, "fs.read_text_file", {{"path", utf16}}), json("1\nH\xC3\xA4j").dump());
  // An empty file answers an empty string, not an error.
  EXPECT_EQ(h.call(kPage, "fs.read_text_file", {{"path", write("empty.srt", "")}}), R"("")");
}

TEST_F(ReadTextFile, ReportsTheOperatingSystemsText) {
  Harness h;
  // Error texts give the system's message with its errno number in "(os error N)" form: 2, 21 and
  // later 13.
  EXPECT_EQ(h.call(kPage, "fs.read_text_file", {{"path", (dir_ / "missing.srt").string()}}),
            std::unexpected("No such file or directory (os error 2)"));
  EXPECT_EQ(h.call(kPage, "fs.read_text_file", {{"path", dir_.string()}}),
            std::unexpected("Is a directory (os error 21)"));
  // A path of the wrong JSON type gets read_args' wording, not an OS error.
  EXPECT_EQ(h.call(kPage, "fs.read_text_file", {{"path", 7}}),
            std::unexpected("invalid args `path` for command `fs.read_text_file`: type must be string, but is number"));
  // Skipped as root, since root can read a file whatever its mode bits.
  if (::geteuid() != 0) {
    const std::string locked = write("locked.srt", "x");
    ::chmod(locked.c_str(), 0);
    EXPECT_EQ(h.call(kPage, "fs.read_text_file", {{"path", locked}}),
              std::unexpected("Permission denied (os error 13)"));
  }
}

// What a mistaken drop or a hostile page can name: every one fails at once
// with the system's text, and nothing is read beyond the limit.
TEST_F(ReadTextFile, RefusesWhatIsNotASmallRegularFile) {
  Harness h;
  const std::string fifo = (dir_ / "fifo.srt").string();
  // A reader that opened a FIFO would wait for a writer; the expected immediate error shows the
  // FIFO is refused without blocking.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = write("big.srt", "");
  // One byte over kTextFileLimit is enough for the size error.
  std::filesystem::resize_file(big, kTextFileLimit + 1);
  const std::string real = write("real.srt", "1\n");
  const std::string link = (dir_ / "link.srt").string();
  // A link to the FIFO must be refused like the FIFO itself.
  std::filesystem::create_symlink(fifo, link);
  struct Case {
    std::string path;
    std::string want;
  } cases[] = {
      {"/dev/zero", "Invalid argument (os error 22)"},
      {"/dev/null", "Invalid argument (os error 22)"},
      {fifo, "Invalid argument (os error 22)"},
      {link, "Invalid argument (os error 22)"},
      {dir_.string(), "Is a directory (os error 21)"},
      {big, "File too large (os error 27)"},
      // The part before the NUL names a real file; it must not be read.
      {real + std::string(1, '\0') + "x", "Invalid argument (os error 22)"},
  };
  // A fresh answer is expected for every case from the same Harness, so one refusal does not
  // affect the next.
  for (const Case& c : cases)
    EXPECT_EQ(h.call(kPage, "fs.read_text_file", {{"path", c.path}}), std::unexpected(c.want)) << c.path;
}

// Texts the page sent ahead take their place among the arguments; one that
// never arrived is an error, not an empty script.
TEST(Bridge, SentTextsTakeTheirPlaceInTheArguments) {
  FakeTexts texts;
  // With a text channel the bridge can swap {"$text": id} references for sent texts and leave long
  // answers on the channel.
  Harness h(&texts);
  texts.sent["s1"] = "[Script Info]\nåäö";
  // The reference object is replaced by the sent text before write_ass sees its arguments;
  // `written` shows the exact text arrived.
  EXPECT_EQ(h.call(kPage, "write_ass", {{"content", {{"$text", "s1"}}}, {"outPath", "/o.ass"}}), R"("/o.ass")");
  EXPECT_EQ(h.written, "[Script Info]\nåäö");
  EXPECT_TRUE(texts.sent.empty());
  // The first call took the text, so the same id now fails instead of giving an empty script.
  EXPECT_EQ(h.call(kPage, "write_ass", {{"content", {{"$text", "s1"}}}, {"outPath", "/o.ass"}}),
            std::unexpected("invalid args `content` for command `write_ass`: the text sent for it did not arrive"));
  Harness without;  // a shell without the side path
  EXPECT_EQ(without.call(kPage, "write_ass", {{"content", {{"$text", "s1"}}}, {"outPath", "/o.ass"}}),
            std::unexpected("invalid args `content` for command `write_ass`: the text sent for it did not arrive"));
  // An object that only looks alike is an argument like any other.
  EXPECT_EQ(h.call(kPage, "write_ass", {{"content", {{"$text", "s1"}, {"x", 1}}}, {"outPath", "/o.ass"}}),
            std::unexpected("invalid args `content` for command `write_ass`: type must be string, but is object"));
}

TEST_F(ReadTextFile, ALongTextIsLeftOnTheSidePath) {
  FakeTexts texts;
  Harness h(&texts);
  std::string srt;
  // Entries are appended until the text reaches kLargeText bytes, so the file is just over the
  // threshold for leaving the answer on the side path.
  for (int i = 1; srt.size() < kLargeText; ++i)
    srt += std::to_string(i) + "\n00:00:01,000 --> 00:00:02,000\nH\xE4j\n\n";  // Windows-1252
  const std::string path = write("lång.srt", srt);
  // The answer is a reference to the offered text, not the text itself.
  EXPECT_EQ(h.call(kPage, "fs.read_text_file", {{"path", path}}), R"({"$text":"o1"})");
  ASSERT_EQ(texts.offered.count("o1"), 1u);
  EXPECT_TRUE(texts.offered["o1"].starts_with("1\n00:00:01,000 --> 00:00:02,000\nH\xC3\xA4j\n"));
  // The offered text is already decoded: each such byte becomes two, so the size grows by their
  // count.
  EXPECT_EQ(texts.offered["o1"].size(), srt.size() + std::ranges::count(srt, '\xE4'));  // each ä one byte more
  // A short one still comes in the answer.
  EXPECT_EQ(h.call(kPage, "fs.read_text_file", {{"path", write("kort.srt", "1\n")}}), R"("1\n")");
}

// origin_of lower-cases scheme and host, keeps the port, and drops path, query and fragment. URLs
// without an authority give the empty string.
TEST(Origin, IsSchemeAndAuthority) {
  EXPECT_EQ(origin_of("vorlint://app/index.html"), "vorlint://app");
  EXPECT_EQ(origin_of("HTTP://LocalHost:5173/src/main.ts?x#y"), "http://localhost:5173");
  EXPECT_EQ(origin_of("about:blank"), "");
  EXPECT_EQ(origin_of("file:///etc/passwd"), "");
  EXPECT_EQ(origin_of("no scheme"), "");
}

}  // namespace
}  // namespace vorlint::host
