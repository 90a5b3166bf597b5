/*
 * Drives `App` against a fake platform that runs posted tasks at once and records the URLs it is
 * asked to open and the scripts it evaluates. The fixture builds a context from two
 * brotli-compressed files, so the tests can check what the page is served, which links leave the
 * app, and how drops become page events.
 */
#include "host/app.hpp"

#include <gtest/gtest.h>

#include "testing/brotli.hpp"

namespace vorlint::host {
namespace {

// Window queries give fixed answers and spinner calls do nothing. Only `opened` and `scripts`
// record anything.
struct FakePlatform final : shell::Platform {
  shell::InnerSize inner_size() const override { return {800, 600}; }
  double scale_factor() const override { return 1; }
  void set_size(double, double) override {}
  void start_dragging() override {}
  std::expected<void, std::string> open_url(const std::string& url) override {
    opened.push_back(url);
    return {};
  }
  bool draws_spinners() const override { return false; }
  void show_spinner(const shell::Spinner&) override {}
  void hide_spinner() override {}
  std::expected<std::string, std::string> local_file_url_base() override { return "http://127.0.0.1:1/t/"; }
  std::expected<void, std::string> run(const shell::AppConfig&, shell::PageHost&) override { return {}; }
  // Tasks run inline on the caller, so anything the dispatcher posts completes before the call
  // returns.
  void post(std::function<void()> task) override { task(); }
  void evaluate_script(const std::string& script) override { scripts.push_back(script); }

  std::vector<std::string> opened;
  std::vector<std::string> scripts;
};

using testing::compress;

struct AppTest : ::testing::Test {
  const std::string index = compress("<!doctype html><title>vorlint</title>");
  const std::string script = compress("export const x = 1;");
  const std::vector<Asset> assets{{"/index.html", index}, {"/_app/immutable/index-x.js", script}};
  const Context context = build_context(assets, "");
  FakePlatform platform;
  // Declared last because it keeps references to `context` and `platform`, which must already be
  // built.
  App app{context, platform, Commands{}, "/tmp/vorlint-AbC123"};
};

TEST_F(AppTest, ServesDecompressedPageFiles) {
  const shell::Resource js = app.resource("/_app/immutable/index-x.js");
  EXPECT_EQ(js.mime_type, "text/javascript");
  EXPECT_EQ(js.bytes, "export const x = 1;");
  // "/editor" has no file of its own, so it falls back to "/index.html" and is served as HTML.
  const shell::Resource route = app.resource("/editor");
  EXPECT_EQ(route.mime_type, "text/html");
  EXPECT_EQ(route.bytes, "<!doctype html><title>vorlint</title>");
  // The start document is decoded ahead for its first request, and again for every later one.
  for (const char* path : {"/", "", "/index.html"}) {
    const shell::Resource start = app.resource(path);
    EXPECT_EQ(start.mime_type, "text/html") << path;
    EXPECT_EQ(start.bytes, "<!doctype html><title>vorlint</title>") << path;
  }
}

TEST_F(AppTest, NewWindowLinksGoToTheSystemOnlyForWebMailAndPhone) {
  // The scheme is whatever comes before the first colon. "file", the app's own scheme and
  // "javascript" are refused, and "" has no colon at all.
  for (const char* url : {"https://example.com/", "http://example.com/", "mailto:a@b.se", "tel:123", "file:///etc/passwd",
                          "vorlint://app/index.html", "javascript:alert(1)", ""})
    app.new_window(url);
  EXPECT_EQ(platform.opened,
            (std::vector<std::string>{"https://example.com/", "http://example.com/", "mailto:a@b.se", "tel:123"}));
}

TEST_F(AppTest, DropsReachThePageAsEvents) {
  // The quotes inside the first path must come out JSON-escaped in the script.
  app.drag_drop({shell::DragKind::drop, {"/tmp/en film \"1\".mp4", "/tmp/b.srt"}});
  app.drag_drop({shell::DragKind::leave, {}});
  EXPECT_EQ(platform.scripts,
            (std::vector<std::string>{
                R"(window.__vorlintEmit && window.__vorlintEmit("drag-drop", {"kind":"drop","paths":["/tmp/en film \"1\".mp4","/tmp/b.srt"]});)",
                R"(window.__vorlintEmit && window.__vorlintEmit("drag-drop", {"kind":"leave","paths":[]});)"}));
}

// No files and no development URL throws. With a development URL, the origin drops the URL's
// trailing slash.
TEST(Context, RefusesAPageWithoutStartPage) {
  EXPECT_THROW(build_context({}, ""), std::runtime_error);
  const Context dev = build_context({}, "http://localhost:5173/");
  EXPECT_EQ(dev.permissions.app_origin(), "http://localhost:5173");
  EXPECT_EQ(dev.app.start_url, "http://localhost:5173/");
}

}  // namespace
}  // namespace vorlint::host
