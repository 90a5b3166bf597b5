// The start-up baseline: the least a GTK 4 window with a WebKitGTK web view can
// do, a blank page at the application's window size. The page marks its first
// painted frame the same way the editor page does, so both are timed alike.
// Started plainly, it prints that mark's wall-clock time to standard output
// ("interactive <ms since the epoch>"); it also answers WebKit's WebDriver.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstdlib>

namespace {

// `window.vorlint` only tells the harness that the page has started.
constexpr const char* kBlankPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body>
<script>
window.vorlint = {};
requestAnimationFrame(() => document.fonts.ready.then(() =>
  requestAnimationFrame(() => {
    const m = performance.mark('vorlint:interactive');
    window.webkit?.messageHandlers?.bench?.postMessage(performance.timeOrigin + m.startTime);
  })));
</script>
</body></html>)HTML";

WebKitWebView* view = nullptr;

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "bench_bare_view");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer) { return view; }), nullptr);
}

void activate(GtkApplication* app, gpointer) {
  const bool automation = std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
  WebKitWebContext* context = webkit_web_context_new();
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "bench", nullptr);
  g_signal_connect(content, "script-message-received::bench", G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* v, gpointer) {
                     std::printf("interactive %.3f\n", jsc_value_to_double(v));
                     std::fflush(stdout);
                   }),
                   nullptr);
  WebKitNetworkSession* session = automation ? webkit_web_context_get_network_session_for_automation(context)
                                             : webkit_network_session_get_default();
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "network-session", session,
                                      "user-content-manager", content, "is-controlled-by-automation", automation,
                                      nullptr));
  g_object_unref(content);
  g_object_unref(context);
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView* v, gpointer) {
                     gtk_window_destroy(GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(v))));
                   }),
                   nullptr);

  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
  webkit_web_view_load_html(view, kBlankPage, nullptr);
  gtk_window_present(GTK_WINDOW(window));
}

// The same renderer choice as the application makes: without a GPU render
// node WebKit draws through shared memory and GTK draws with cairo, so the
// baseline pays what the application pays.
void draw_in_software_without_gpu() {
  g_autoptr(GDir) dri = g_dir_open("/dev/dri", 0, nullptr);
  bool render_node = false;
  for (const char* name; dri && (name = g_dir_read_name(dri));)
    render_node = render_node || g_str_has_prefix(name, "renderD");
  if (render_node) return;
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  g_setenv("GSK_RENDERER", "cairo", FALSE);
}

}  // namespace

int main() {
  draw_in_software_without_gpu();
  GtkApplication* app = gtk_application_new("org.vorlint.BenchBareView", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), nullptr);
  const int status = g_application_run(G_APPLICATION(app), 0, nullptr);
  g_object_unref(app);
  return status;
}
