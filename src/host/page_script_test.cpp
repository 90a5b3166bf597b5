/*
 * Runs the injected script in node against a fake WebKit message handler, then drives
 * `window.vorlint` with a short JavaScript snippet per test. The snippet fills an `out` object
 * that is printed as JSON and checked here. `out.posted` holds every message the fake handler
 * received, in order. The fixture skips each test when node is not installed.
 */
#include "host/page_script.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "shell/defaults.hpp"

namespace vorlint::host {
namespace {

using nlohmann::json;

// Runs the injected script in node against a fake message handler that
// rejects the way WebKit does (with the bare text), then drives the object.
json run_in_node(const std::string& script, const std::string& driver) {
  // `window` is aliased to the global object so the script's `window.…` lookups work in node.
  // Answers are JSON text, as the core sends them. The driver runs inside an async function where
  // `out` already exists.
  const std::string harness = R"JS(
globalThis.window = globalThis;
const posted = [];
window.webkit = { messageHandlers: { vorlint: { postMessage(msg) {
  posted.push(msg);
  if (msg.cmd === 'probe_info') return Promise.reject('command probe_info missing required key video');
  if (msg.cmd === 'path.temp_dir') return Promise.resolve('"/tmp"');
  if (msg.cmd === 'echo') return Promise.resolve('{"duration":12.5,"fps":25,"width":640,"height":360}');
  if (msg.cmd === 'fs.read_text_file') return Promise.resolve(msg.args.path === '/long' ? '{"$text":"o1"}' : '"kort"');
  return Promise.resolve('null');
} } } };
)JS" + script + "\n(async () => {\n  const out = { posted };\n" + driver +
                              "\n  console.log(JSON.stringify(out));\n})();\n";
  // The process id in the name keeps test processes running at the same time from overwriting each
  // other's file.
  const auto file = std::filesystem::temp_directory_path() / ("vorlint_page_script_" + std::to_string(::getpid()) + ".js");
  // The temporary stream is flushed and closed at the end of this statement, before node opens the
  // file.
  std::ofstream(file) << harness;
  std::string output;
  // Standard error is merged into the output, so a script error shows up in the `ASSERT` message
  // through `out.dump()`. If `popen` fails, the output stays empty.
  if (FILE* pipe = ::popen(("node " + file.string() + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    ::pclose(pipe);
  }
  std::filesystem::remove(file);
  // With exceptions off, text that is not JSON parses to a discarded value; `is_object()` is then
  // false and the first `ASSERT` fails with that value shown.
  return json::parse(output, nullptr, false);
}

class PageScript : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("node --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  }
};

TEST_F(PageScript, RejectionsAreErrorsWithTheCoreText) {
  // `skip: undefined` and `fn` cannot cross as JSON; `posted[0]` below shows that `plain` dropped
  // both.
  const json out = run_in_node(page_script("vorlint", "http://127.0.0.1:1/t/"), R"JS(
  try { await window.vorlint.invoke('probe_info', { path: '/x', skip: undefined, fn: () => 1 }); }
  catch (e) { out.error = [e instanceof Error, e.message]; }
  out.temp = await window.vorlint.tempDir();
  out.order = Object.keys(await window.vorlint.invoke('echo', {}));
)JS");
  ASSERT_TRUE(out.is_object()) << out.dump();
  // The handler rejects with a bare string, and `post` wraps it in an Error whose message is that
  // exact text.
  EXPECT_EQ(out["error"], json::array({true, "command probe_info missing required key video"}));
  EXPECT_EQ(out["temp"], "/tmp");
  // Answers arrive as the core's JSON text; parsed in the page, keys keep their order.
  EXPECT_EQ(out["order"], json::parse(R"(["duration","fps","width","height"])"));
  EXPECT_EQ(out["posted"][0], (json{{"cmd", "probe_info"}, {"args", {{"path", "/x"}}}}));
  EXPECT_EQ(out["posted"][1], (json{{"cmd", "path.temp_dir"}, {"args", json::object()}}));
}

// The posted value must match `JSON.stringify` of the input. So `-0` becomes 0, NaN and Infinity
// become null, `undefined` and functions become null inside arrays but are dropped from objects,
// and a Date goes through `toJSON` to its ISO text.
TEST_F(PageScript, ArgumentsCrossAsJsonWouldCarryThem) {
  // Without a round trip through JSON text (a script of tens of megabytes would be
  // copied twice), yet the same value arrives.
  const json out = run_in_node(page_script("vorlint", "http://127.0.0.1:1/t/"), R"JS(
  const args = { s: 'a"\\b', n: [1, -0, NaN, Infinity, undefined, () => 1, null, true],
                 o: { d: new Date(0), u: undefined, f: () => 1, deep: [[{ x: 1.5 }]] }, big: 'x'.repeat(1 << 20) };
  await window.vorlint.invoke('echo', args);
  out.same = JSON.stringify(posted[0].args) === JSON.stringify(args);
  out.args = posted[0].args;
  out.args.big = out.args.big.length;
)JS");
  ASSERT_TRUE(out.is_object()) << out.dump();
  EXPECT_TRUE(out["same"]);
  // The test replaces `big` with its length before printing, so 1048576 confirms the whole string
  // arrived without being printed.
  EXPECT_EQ(out["args"], json::parse(R"({"s": "a\"\\b", "n": [1, 0, null, null, null, null, null, true],
    "o": {"d": "1970-01-01T00:00:00.000Z", "deep": [[{"x": 1.5}]]}, "big": 1048576})"));
}

// Texts of a megabyte or more go ahead on the shell's side path and stand in
// the message as {"$text": id}; one the side path refuses goes in the message.
// An answer left there is fetched.
TEST_F(PageScript, LargeTextsTakeTheSidePath) {
  // `fetch` is replaced: a POST succeeds unless `refuse` is set (then 413), and a GET returns
  // fixed text. The random id in upload URLs is masked as `<id>` so the recorded requests can be
  // compared.
  const json out = run_in_node(page_script("vorlint", "http://127.0.0.1:1/t/", "http://127.0.0.1:1/t/"), R"JS(
  const requests = [];
  let refuse = false;
  globalThis.fetch = async (url, init = {}) => {
    requests.push([init.method ?? 'GET', url.replace(/in\/[^/]+$/, 'in/<id>'), init.body?.length ?? 0]);
    if (init.method === 'POST') return { ok: !refuse, status: refuse ? 413 : 204 };
    return { ok: true, status: 200, text: async () => 'lång text' };
  };
  const big = 'x'.repeat(1 << 20);
  await window.vorlint.invoke('write_ass', { content: big, outPath: '/o.ass', small: 'y'.repeat((1 << 20) - 1) });
  const first = posted.at(-1).args;
  out.first = { content: first.content, id: typeof first.content.$text, small: first.small.length, outPath: first.outPath };
  refuse = true;
  await window.vorlint.invoke('write_ass', { content: big, outPath: '/o.ass' });
  out.refused = posted.at(-1).args.content.length;
  out.read = [await window.vorlint.readTextFile('/long'), await window.vorlint.readTextFile('/kort')];
  out.requests = requests;
)JS");
  ASSERT_TRUE(out.is_object()) << out.dump();
  EXPECT_EQ(out["first"]["id"], "string");
  // The text was replaced by an object with the single key `$text`.
  EXPECT_EQ(out["first"]["content"].size(), 1u);
  // One code unit under 1 << 20 stays inline, while exactly 1 << 20 went ahead, so the threshold
  // is reached at 1 << 20.
  EXPECT_EQ(out["first"]["small"], (1 << 20) - 1);
  EXPECT_EQ(out["first"]["outPath"], "/o.ass");
  // When the upload is refused, the original string is left in the message.
  EXPECT_EQ(out["refused"], 1 << 20);
  // `/long` is answered with `{"$text":"o1"}` and fetched from `out/o1`; `/kort` is answered
  // directly.
  EXPECT_EQ(out["read"], json::parse(R"(["lång text", "kort"])"));
  // There are exactly three requests: the short string is never uploaded, and the GET has no body.
  EXPECT_EQ(out["requests"], json::parse(R"([["POST", "http://127.0.0.1:1/t/in/<id>", 1048576],
    ["POST", "http://127.0.0.1:1/t/in/<id>", 1048576], ["GET", "http://127.0.0.1:1/t/out/o1", 0]])"));
}

// Two listeners on one event both hear it. Calling `stop` a second time finds nothing to delete,
// so only one `event.unlisten` is posted.
TEST_F(PageScript, ListenersHearEventsUntilTheyUnlisten) {
  const json out = run_in_node(page_script("vorlint", "http://127.0.0.1:1/t/"), R"JS(
  const heard = [];
  const stop = await window.vorlint.listen('export-progress', (p) => heard.push(['a', p]));
  await window.vorlint.listen('export-progress', (p) => heard.push(['b', p]));
  await window.vorlint.listen('drag-drop', (p) => heard.push(['d', p.kind]));
  window.__vorlintEmit('export-progress', 42.5);
  stop();
  stop();
  window.__vorlintEmit('export-progress', 50);
  window.__vorlintEmit('drag-drop', { kind: 'drop', paths: ['/a'] });
  out.heard = heard;
)JS");
  ASSERT_TRUE(out.is_object()) << out.dump();
  EXPECT_EQ(out["heard"], json::parse(R"([["a",42.5],["b",42.5],["b",50],["d","drop"]])"));
  std::vector<std::string> cmds;
  for (const json& m : out["posted"]) cmds.push_back(m["cmd"]);
  // One unlisten for the one stopped handler, however often it is called.
  EXPECT_EQ(cmds, (std::vector<std::string>{"event.listen", "event.listen", "event.listen", "event.unlisten"}));
}

// Before any listener, `drag-drop` events queue and `export-progress` queues 100 events. The first
// listener receives the queue and later listeners do not. After a stop, the event is still marked
// as heard, so the emit of 100 is neither delivered nor queued.
TEST_F(PageScript, EventsBeforeTheFirstListenerWaitForIt) {
  const json out = run_in_node(page_script("vorlint", "http://127.0.0.1:1/t/"), R"JS(
  const heard = [];
  window.__vorlintEmit('drag-drop', { kind: 'over', paths: [] });
  window.__vorlintEmit('drag-drop', { kind: 'drop', paths: ['/a'] });
  for (let i = 0; i < 100; i++) window.__vorlintEmit('export-progress', i);
  await window.vorlint.listen('drag-drop', (p) => heard.push(['first', p.kind]));
  // Only the first listener gets what waited; after it, events go to whoever listens.
  await window.vorlint.listen('drag-drop', (p) => heard.push(['second', p.kind]));
  window.__vorlintEmit('drag-drop', { kind: 'leave', paths: [] });
  const progress = [];
  const stop = await window.vorlint.listen('export-progress', (p) => progress.push(p));
  stop();
  // Once listened for, an event nobody listens to any more is not kept.
  window.__vorlintEmit('export-progress', 100);
  await window.vorlint.listen('export-progress', (p) => progress.push(p));
  out.heard = heard;
  out.progress = [progress.length, progress[0], progress.at(-1)];
)JS");
  ASSERT_TRUE(out.is_object()) << out.dump();
  EXPECT_EQ(out["heard"],
            json::parse(R"([["first","over"],["first","drop"],["first","leave"],["second","leave"]])"));
  // A bounded wait: the newest 64 are kept.
  EXPECT_EQ(out["progress"], json::parse("[64, 36, 99]"));
}

TEST_F(PageScript, FileUrlsEncodeTheWholePath) {
  // The quote in the base checks that the placeholder is filled as an escaped literal.
  // `encodeURIComponent` also encodes `/`, space, `#`, `?` and `ä` (as UTF-8 bytes).
  const json out = run_in_node(page_script("vorlint", "http://127.0.0.1:4711/tok\"en/"), R"JS(
  out.url = window.vorlint.convertFileSrc('/tmp/en mapp/film #2 ä?.mp4');
  out.frozen = Object.isFrozen(window.vorlint);
  out.keys = Object.keys(window.vorlint).sort();
  out.key = window.vorlint.multiSelectKey;
  out.spinners = window.vorlint.drawsSpinners;
)JS");
  ASSERT_TRUE(out.is_object()) << out.dump();
  EXPECT_EQ(out["url"], "http://127.0.0.1:4711/tok\"en/%2Ftmp%2Fen%20mapp%2Ffilm%20%232%20%C3%A4%3F.mp4");
  EXPECT_EQ(out["frozen"], true);
  // `__vorlintEmit` is defined on `window`, not on the API object, so it is not among these keys.
  EXPECT_EQ(out["keys"], json::parse(R"(["convertFileSrc","drawsSpinners","hideSpinner","innerSize","invoke","listen",
    "multiSelectKey","openUrl","readTextFile","scaleFactor","setSize","showSpinner","startDragging","tempDir"])"));
  // `draws_spinners` defaults to false when it is not passed.
  EXPECT_EQ(out["spinners"], false);
  EXPECT_EQ(out["key"], std::string(shell::multi_select_key()));
}

}  // namespace
}  // namespace vorlint::host
