// The Linux backend: GTK 4 window, WebKitGTK 6.0 web view, libsoup loopback
// server for local media.
#include <gtk/gtk.h>
#include <webkit/webkit.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "shell/gtk/file_server.hpp"
#include "shell/shell.hpp"
#include "shell/spinner_clock.hpp"

namespace vorlint::shell {
namespace gtk {
namespace {

// Holds the page's pending promise until the core answers.
class ScriptReply final : public Reply {
 public:
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~ScriptReply() override {
    if (!answered_) webkit_script_message_reply_return_error_message(reply_, "no answer");
    webkit_script_message_reply_unref(reply_);
    release(context_);
  }
  void resolve(const std::string& json) override {
    JSCValue* value = jsc_value_new_string(context_, json.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
    answered_ = true;
  }
  void reject(const std::string& message) override {
    webkit_script_message_reply_return_error_message(reply_, message.c_str());
    answered_ = true;
  }

 private:
  // The context a message arrives in is WebKit's, shared, and let go by WebKit
  // after an idle spell. A reply that waited longer (the preview of a long film
  // renders for minutes) holds the last reference then, and releasing it tore
  // WebKit's script engine down under it: the app crashed when the preview was
  // done. Such a context is kept for the rest of the run instead (one per reply
  // that outlived WebKit's hold: a few per session). UI thread only.
  static void release(JSCContext* context) {
    if (g_atomic_int_get(&G_OBJECT(context)->ref_count) > 1) {
      g_object_unref(context);
      return;
    }
    static std::vector<JSCContext*> outlived;
    outlived.push_back(context);
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  bool answered_ = false;
};

std::string origin_of(const char* uri) {
  if (!uri) return {};
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return {};
  std::string origin;
  if (const char* host = g_uri_get_host(parsed); host && *host) {
    origin = std::string(g_uri_get_scheme(parsed)) + "://" + host;
    if (g_uri_get_port(parsed) > 0) origin += ":" + std::to_string(g_uri_get_port(parsed));
  }
  g_uri_unref(parsed);
  return origin;
}

// The value the page posted, as JSON would carry it, through WebKit's own
// conversion to JSON text. A NUL inside a text survives as an escape, so the
// core still refuses a planted path.
nlohmann::json json_of(JSCValue* value) {
  char* text = jsc_value_to_json(value, 0);
  nlohmann::json out = text ? nlohmann::json::parse(text, nullptr, false) : nlohmann::json(nullptr);
  g_free(text);
  return out.is_discarded() ? nlohmann::json(nullptr) : out;
}

std::vector<std::string> local_paths(const GValue* value) {
  std::vector<std::string> paths;
  if (!value || !G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return paths;
  auto* list = static_cast<GdkFileList*>(g_value_get_boxed(value));
  GSList* files = list ? gdk_file_list_get_files(list) : nullptr;
  for (GSList* f = files; f; f = f->next) {
    if (char* path = g_file_get_path(G_FILE(f->data))) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_slist_free(files);
  return paths;
}

class GtkPlatform final : public Platform {
 public:
  std::expected<std::string, std::string> local_file_url_base() override {
    if (!server_) {
      // Called on the server's thread, before or after the window exists.
      auto server = FileServer::start([this](std::string path) {
        post([this, path = std::move(path)] {
          if (host_) host_->media_opened(path);
        });
      });
      if (!server) return std::unexpected(server.error());
      server_ = std::move(*server);
    }
    return server_->url_base();
  }

  TextChannel* text_channel() override { return server_.get(); }

  std::expected<void, std::string> run(const AppConfig& config, PageHost& host) override {
    config_ = &config;
    host_ = &host;
    if (server_) server_->allow_origin(origin_of(config.start_url.c_str()));
    draw_in_software_without_gpu();
    add_build_tree_icons();
    if (!gtk_init_check()) return std::unexpected("cannot open a display");
    gtk_window_set_default_icon_name(config.app_id.c_str());
    g_set_application_name(config.name.c_str());

    GtkApplication* app = gtk_application_new(config.app_id.c_str(), G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(+[](GtkApplication* a, gpointer self) {
                       static_cast<GtkPlatform*>(self)->activate(a);
                     }),
                     this);
    // Registered first: that connects to the session bus, and WebKit asks for
    // the same connection when it starts its web process. Where no bus runs
    // and one is started on demand, WebKit asking first could wait forever.
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(app), nullptr, &error)) {
      std::string message = error ? error->message : "the application could not be registered";
      g_clear_error(&error);
      g_object_unref(app);
      return std::unexpected(message);
    }

    // Starting WebKit's web process takes longer than everything else before
    // the page can load, so the page starts loading first and the window is
    // built while that process starts.

    // Started by WebKit's WebDriver (it sets the inspector server address):
    // hand the session this app's one view.
    automation_ = std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
    view_ = create_view();
    if (!view_) {
      g_object_unref(app);
      return std::unexpected("the web view could not be created");
    }
    load_start_page();

    const int status = g_application_run(G_APPLICATION(app), 0, nullptr);
    g_object_unref(app);
    if (status != 0) return std::unexpected("the event loop ended with status " + std::to_string(status));
    return {};
  }

  void post(std::function<void()> task) override {
    auto* boxed = new std::function<void()>(std::move(task));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  void evaluate_script(const std::string& script) override {
    if (view_)
      webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  InnerSize inner_size() const override {
    if (!view_) return {};
    const double scale = scale_factor();
    return {gtk_widget_get_width(GTK_WIDGET(view_)) * scale, gtk_widget_get_height(GTK_WIDGET(view_)) * scale};
  }

  double scale_factor() const override { return view_ ? gtk_widget_get_scale_factor(GTK_WIDGET(view_)) : 1.0; }

  void set_size(double width, double height) override {
    if (!window_ || gtk_window_is_maximized(window_) || gtk_window_is_fullscreen(window_)) return;
    if (!std::isfinite(width) || !std::isfinite(height)) return;
    // Clamped before the conversion: no size the page sends can overflow an int.
    constexpr double kLargest = 32767;
    requested_width_ = static_cast<int>(std::clamp(width, double(config_->window.min_width), kLargest) + 0.5);
    requested_height_ = static_cast<int>(std::clamp(height, double(config_->window.min_height), kLargest) + 0.5);
    gtk_window_set_default_size(window_, requested_width_ + frame_width_, requested_height_ + frame_height_);
  }

  void start_dragging() override {
    if (!window_ || !press_.held || !press_.device) return;
    GtkNative* native = GTK_NATIVE(window_);
    double x = 0, y = 0;
    if (!gtk_widget_translate_coordinates(GTK_WIDGET(view_), GTK_WIDGET(native), press_.x, press_.y, &x, &y)) return;
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(native, &sx, &sy);
    GdkSurface* surface = gtk_native_get_surface(native);
    if (!surface || !GDK_IS_TOPLEVEL(surface)) return;
    gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), press_.device, static_cast<int>(press_.button), x + sx, y + sy,
                            press_.time);
    press_.held = false;
  }

  std::expected<void, std::string> open_url(const std::string& url) override {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
      std::string message = error->message;
      g_error_free(error);
      return std::unexpected(message);
    }
    return {};
  }

  bool draws_spinners() const override { return true; }

  void show_spinner(const Spinner& spinner) override {
    if (!spinner_area_) return;
    spinner_ = spinner;
    if (!gdk_rgba_parse(&spinner_track_, spinner.track.c_str())) spinner_track_ = GdkRGBA{0, 0, 0, 0};
    if (!gdk_rgba_parse(&spinner_arc_, spinner.arc.c_str())) spinner_arc_ = GdkRGBA{0, 0, 0, 0};
    // Placed on whole pixels; the page's fraction is drawn inside, so the ring
    // sits exactly where the page's would.
    constexpr double kFarthest = 16000;
    const double left = std::floor(std::clamp(spinner.x, 0.0, kFarthest));
    const double top = std::floor(std::clamp(spinner.y, 0.0, kFarthest));
    spinner_offset_x_ = std::clamp(spinner.x, 0.0, kFarthest) - left;
    spinner_offset_y_ = std::clamp(spinner.y, 0.0, kFarthest) - top;
    GtkWidget* area = spinner_area_;
    gtk_widget_set_margin_start(area, static_cast<int>(left));
    gtk_widget_set_margin_top(area, static_cast<int>(top));
    const int side = static_cast<int>(std::ceil(spinner.size)) + 1;
    gtk_widget_set_size_request(area, side, side);
    spinner_clock_ = SpinnerClock{spinner.turn_seconds, drawn_in_software() ? kSoftwareSpinnerSteps : 0};
    if (!spinner_timer_) {
      spinner_start_ = g_get_monotonic_time();
      schedule_spinner_frame();
    }
    gtk_widget_set_visible(area, TRUE);
    gtk_widget_queue_draw(area);
  }

  void hide_spinner() override {
    if (!spinner_area_) return;
    if (spinner_timer_) g_source_remove(spinner_timer_);
    spinner_timer_ = 0;
    gtk_widget_set_visible(spinner_area_, FALSE);
  }

 private:
  // The spinner's angle comes from the clock, so its turn keeps its time
  // whenever a frame comes. A frame of it draws only its own pixels (the
  // page's picture under it is replayed clipped), yet costs about half a
  // millisecond of this process in a virtual machine, whatever is drawn: GTK's
  // frame cycle and the X requests. Turning smoothly at the window's 60 frames
  // a second that was 3 % of a core during a preview render, at 30 a second
  // 1.7 %, and a render under it took 1.02-1.03 x ffmpeg alone against 1.00
  // without it. Drawn in software it therefore stands on 12 positions a turn,
  // 17 steps a second: about 1 % of a core during a render. With GTK's GL
  // renderer a frame is cheap and it turns smoothly.
  static constexpr guint kSpinnerFrameMs = 33;
  static constexpr int kSoftwareSpinnerSteps = 12;

  bool drawn_in_software() const {
    GskRenderer* renderer = window_ ? gtk_native_get_renderer(GTK_NATIVE(window_)) : nullptr;
    return renderer && GSK_IS_CAIRO_RENDERER(renderer);
  }

  void schedule_spinner_frame() {
    const unsigned ms = spinner_clock_.next_change_ms(g_get_monotonic_time() - spinner_start_, kSpinnerFrameMs);
    spinner_timer_ = g_timeout_add(ms, on_spinner_frame, this);
  }

  static gboolean on_spinner_frame(gpointer self) {
    auto* p = static_cast<GtkPlatform*>(self);
    gtk_widget_queue_draw(p->spinner_area_);
    p->schedule_spinner_frame();
    return G_SOURCE_REMOVE;
  }

  // The page's spinner as its style draws it: a ring, its top quarter in the
  // accent, the quarter's ends cut along the radius as where two border
  // colours of a round box meet.
  static void draw_spinner(GtkDrawingArea*, cairo_t* cr, int, int, gpointer self) {
    auto* p = static_cast<GtkPlatform*>(self);
    const Spinner& s = p->spinner_;
    const double turned = p->spinner_clock_.turned(g_get_monotonic_time() - p->spinner_start_);
    const double half = s.size / 2;
    const double radius = half - s.border / 2;
    if (radius <= 0 || s.border <= 0) return;
    cairo_translate(cr, p->spinner_offset_x_ + half, p->spinner_offset_y_ + half);
    cairo_set_line_width(cr, s.border);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    gdk_cairo_set_source_rgba(cr, &p->spinner_track_);
    cairo_arc(cr, 0, 0, radius, 0, 2 * G_PI);
    cairo_stroke(cr);
    cairo_rotate(cr, turned * 2 * G_PI);
    gdk_cairo_set_source_rgba(cr, &p->spinner_arc_);
    cairo_arc(cr, 0, 0, radius, -0.75 * G_PI, -0.25 * G_PI);
    cairo_stroke(cr);
  }

  // Without a GPU render node (virtual machines, remote and headless X
  // servers) WebKit's DMA-BUF path draws the page but leaves video frames
  // black; its shared-memory path shows them. GTK's GL renderer would then run
  // on a software rasteriser and spend more than a core redrawing the window for
  // every animation frame of the page; its cairo renderer only copies the page's
  // frame. A choice made in the environment by the user still wins.
  static void draw_in_software_without_gpu() {
    g_autoptr(GDir) dri = g_dir_open("/dev/dri", 0, nullptr);
    bool render_node = false;
    for (const char* name; dri && (name = g_dir_read_name(dri));)
      render_node = render_node || g_str_has_prefix(name, "renderD");
    if (render_node) return;
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    g_setenv("GSK_RENDERER", "cairo", FALSE);
    keep_frame_buffers();
  }

  // Drawn in software, every frame of the page becomes two window-sized images
  // here (3 MiB each at 800 x 1014), allocated and freed within the frame. By
  // default the allocator hands that memory back to the kernel at every free,
  // and the next frame takes each of its pages again as a fresh page fault:
  // with a spinner on screen that cost more than a third of a core in this
  // process alone, mostly in the kernel (a virtual machine makes each fault
  // dear). Keeping freed memory up to a bound lets the next frame reuse it.
  // Fixing the thresholds also ends glibc's own adjustment of them, so both
  // are set: images up to 32 MiB (a 4K window's frame is larger) come from
  // the heap, and up to 64 MiB of free heap is kept.
  static void keep_frame_buffers() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
  }

  // Installed, the icon comes from the system's hicolor theme. Run from the
  // build tree, the build keeps a copy of the theme beside the executable
  // (share/icons); its folder goes first among the data folders before GTK
  // starts, so the icon theme finds it when it first loads. Added to the
  // loaded theme instead, it made GTK load its icon themes before the page
  // could start loading (about 17 ms). A folder that is not there is left out.
  static void add_build_tree_icons() {
    g_autofree char* exe = g_file_read_link("/proc/self/exe", nullptr);
    if (!exe) return;
    g_autofree char* dir = g_path_get_dirname(exe);
    g_autofree char* share = g_build_filename(dir, "share", nullptr);
    g_autofree char* icons = g_build_filename(share, "icons", nullptr);
    if (!g_file_test(icons, G_FILE_TEST_IS_DIR)) return;
    // Unset or empty, the data folders are the XDG default ones.
    const char* current = g_getenv("XDG_DATA_DIRS");
    const std::string rest = current && *current ? current : "/usr/local/share/:/usr/share/";
    g_setenv("XDG_DATA_DIRS", (std::string(share) + ":" + rest).c_str(), TRUE);
  }

  void activate(GtkApplication* app) {
    add_input_controllers();
    create_window(app, overlay_title_bar());
    gtk_window_present(window_);
  }

  // The embedded start document goes to the web view with the load itself,
  // under its own address (so its origin and every later request are the same
  // as if it had been fetched): fetched through the scheme, it waited for this
  // event loop, which is busy drawing the window's first frames just then.
  void load_start_page() {
    const std::string prefix = config_->page_scheme + "://";
    if (config_->page_scheme.empty() || !config_->start_url.starts_with(prefix)) {
      webkit_web_view_load_uri(view_, config_->start_url.c_str());
      return;
    }
    g_autoptr(GUri) uri = g_uri_parse(config_->start_url.c_str(), G_URI_FLAGS_NONE, nullptr);
    Resource page = host_->resource(uri ? g_uri_get_path(uri) : "/");
    auto* text = new std::string(std::move(page.bytes));
    g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
        text->data(), text->size(), [](gpointer t) { delete static_cast<std::string*>(t); }, text);
    webkit_web_view_load_bytes(view_, bytes, page.mime_type.c_str(), "UTF-8", config_->start_url.c_str());
  }

  WebKitWebView* create_view() {
    WebKitWebContext* context = webkit_web_context_new();
    if (automation_) {
      webkit_web_context_set_automation_allowed(context, TRUE);
      g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
    }
    if (!config_->page_scheme.empty()) {
      webkit_web_context_register_uri_scheme(context, config_->page_scheme.c_str(), on_scheme_request, this, nullptr);
      WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
      webkit_security_manager_register_uri_scheme_as_secure(security, config_->page_scheme.c_str());
      webkit_security_manager_register_uri_scheme_as_cors_enabled(security, config_->page_scheme.c_str());
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, config_->message_handler.c_str(),
                                                                           nullptr);
    const std::string signal = "script-message-with-reply-received::" + config_->message_handler;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(on_script_message), this);
    WebKitUserScript* script =
        webkit_user_script_new(config_->user_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    WebKitNetworkSession* session = automation_ ? webkit_web_context_get_network_session_for_automation(context)
                                                : webkit_network_session_get_default();
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "network-session",
                                              session, "user-content-manager", content,
                                              "is-controlled-by-automation", automation_, nullptr));
    g_object_unref(content);
    g_object_unref(context);
    if (!view) return nullptr;
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    // A page that loads again starts without a spinner of the one before.
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                       if (event == WEBKIT_LOAD_STARTED) static_cast<GtkPlatform*>(self)->hide_spinner();
                     }),
                     this);
    if (config_->page_scheme.empty())  // development server: the inspector helps
      webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), TRUE);
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                       auto* p = static_cast<GtkPlatform*>(self);
                       if (p->window_) gtk_window_destroy(p->window_);
                     }),
                     this);
    gtk_widget_set_hexpand(GTK_WIDGET(view), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
    return view;
  }

  void add_input_controllers() {
    // Files dropped on the window go to the page as events; the view never
    // sees them, so it cannot navigate to a dropped file.
    GtkDropTarget* drop = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
    gtk_drop_target_set_preload(drop, TRUE);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(drop), GTK_PHASE_CAPTURE);
    g_signal_connect(drop, "enter", G_CALLBACK(on_drag_enter), this);
    g_signal_connect(drop, "motion", G_CALLBACK(on_drag_motion), this);
    g_signal_connect(drop, "notify::value", G_CALLBACK(on_drag_value), this);
    g_signal_connect(drop, "leave", G_CALLBACK(on_drag_leave), this);
    g_signal_connect(drop, "drop", G_CALLBACK(on_drop), this);
    gtk_widget_add_controller(GTK_WIDGET(view_), GTK_EVENT_CONTROLLER(drop));

    // The page asks to move the window on a press in its bar; the move needs
    // that press, so every primary press is remembered without claiming it.
    GtkGesture* press = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), GDK_BUTTON_PRIMARY);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
    g_signal_connect(press, "pressed", G_CALLBACK(on_pressed), this);
    g_signal_connect(press, "released", G_CALLBACK(on_released), this);
    gtk_widget_add_controller(GTK_WIDGET(view_), GTK_EVENT_CONTROLLER(press));
  }

  // Overlay title bar: the page fills the window, the window controls float
  // over its top-left corner.
  GtkWidget* overlay_title_bar() {
    GtkWidget* overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(overlay), GTK_WIDGET(view_));
    GtkWidget* controls = gtk_window_controls_new(GTK_PACK_START);
    // The page keeps its top-left corner free for them, whatever side the
    // desktop puts its buttons on.
    gtk_window_controls_set_decoration_layout(GTK_WINDOW_CONTROLS(controls), "close,minimize,maximize:");
    gtk_widget_set_halign(controls, GTK_ALIGN_START);
    gtk_widget_set_valign(controls, GTK_ALIGN_START);
    gtk_widget_add_css_class(controls, "page-controls");
    gtk_widget_set_margin_start(controls, 10);
    gtk_widget_set_margin_top(controls, 14);
    // Compact buttons that fit the 86 px the page's bar leaves them, drawn
    // light on the page's dark bar. Only these buttons are restyled: the rest
    // of GTK (the font list, the colour chooser) follows the desktop's light or
    // dark setting. Asking GTK for its dark variant instead loaded the theme's
    // style sheet twice at start, about 20 ms before the page could load.
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css,
                                    "windowcontrols.page-controls { border-spacing: 4px; }"
                                    "windowcontrols.page-controls > button {"
                                    " min-width: 16px; min-height: 16px; padding: 1px; margin: 0;"
                                    " color: #e6e8ee; background: none; box-shadow: none; }"
                                    "windowcontrols.page-controls > button:hover { background: alpha(#ffffff, 0.12); }"
                                    "windowcontrols.page-controls > button:active { background: alpha(#ffffff, 0.22); }",
                                    -1);
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    // The page's busy spinner, drawn here (`show_spinner`): under the window
    // controls, never taking a click from the page.
    spinner_area_ = gtk_drawing_area_new();
    gtk_widget_set_halign(spinner_area_, GTK_ALIGN_START);
    gtk_widget_set_valign(spinner_area_, GTK_ALIGN_START);
    gtk_widget_set_can_target(spinner_area_, FALSE);
    gtk_widget_set_can_focus(spinner_area_, FALSE);
    gtk_widget_set_visible(spinner_area_, FALSE);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(spinner_area_), draw_spinner, this, nullptr);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), spinner_area_);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), controls);
    // The minimum is the page's, not the frame's.
    gtk_widget_set_size_request(overlay, config_->window.min_width, config_->window.min_height);
    return overlay;
  }

  void create_window(GtkApplication* app, GtkWidget* content) {
    const WindowConfig& w = config_->window;
    // Quit as from a standard application menu.
    GSimpleAction* quit = g_simple_action_new("quit", nullptr);
    g_signal_connect_swapped(quit, "activate", G_CALLBACK(g_application_quit), app);
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(quit));
    g_object_unref(quit);
    const char* quit_keys[] = {"<Control>q", nullptr};
    gtk_application_set_accels_for_action(app, "app.quit", quit_keys);

    window_ = GTK_WINDOW(gtk_application_window_new(app));
    gtk_window_set_title(window_, w.title.c_str());
    gtk_window_set_icon_name(window_, config_->app_id.c_str());
    GtkWidget* no_titlebar = gtk_label_new(nullptr);
    gtk_widget_set_visible(no_titlebar, FALSE);
    gtk_window_set_titlebar(window_, no_titlebar);
    requested_width_ = w.width;
    requested_height_ = w.height;
    gtk_window_set_default_size(window_, w.width, w.height);
    gtk_window_set_child(window_, content);
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       auto* p = static_cast<GtkPlatform*>(self);
                       p->window_ = nullptr;
                       p->view_ = nullptr;
                     }),
                     this);
    // The default size counts the client-side frame on some setups; once
    // the page has its first size, grow the window by the difference.
    gtk_widget_add_tick_callback(content, on_first_frames, this, nullptr);
  }

  static gboolean on_first_frames(GtkWidget* overlay, GdkFrameClock*, gpointer self) {
    auto* p = static_cast<GtkPlatform*>(self);
    const int width = gtk_widget_get_width(overlay);
    const int height = gtk_widget_get_height(overlay);
    if (width <= 0 || height <= 0 || !p->window_) return G_SOURCE_CONTINUE;
    if (!gtk_window_is_maximized(p->window_) && !gtk_window_is_fullscreen(p->window_)) {
      int default_width = 0, default_height = 0;
      gtk_window_get_default_size(p->window_, &default_width, &default_height);
      const int dw = default_width - width;
      const int dh = default_height - height;
      if (dw >= 0 && dw < 64 && dh >= 0 && dh < 64) {
        p->frame_width_ = dw;
        p->frame_height_ = dh;
        if (dw != 0 || dh != 0)
          gtk_window_set_default_size(p->window_, p->requested_width_ + dw, p->requested_height_ + dh);
      }
    }
    return G_SOURCE_REMOVE;
  }

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
    auto* p = static_cast<GtkPlatform*>(self);
    Resource resource = p->host_->resource(webkit_uri_scheme_request_get_path(request));
    auto* bytes = new std::string(std::move(resource.bytes));
    GBytes* data = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                              [](gpointer s) { delete static_cast<std::string*>(s); }, bytes);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(data)));
    webkit_uri_scheme_response_set_content_type(response, resource.mime_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(data);
  }

  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self) {
    auto* p = static_cast<GtkPlatform*>(self);
    const Caller caller{p->config_->window.label,
                        origin_of(p->view_ ? webkit_web_view_get_uri(p->view_) : nullptr)};
    p->host_->request(caller, json_of(value),
                      std::make_shared<ScriptReply>(reply, jsc_value_get_context(value)));
    return TRUE;
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self) {
    auto* p = static_cast<GtkPlatform*>(self);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // Never a second window: the core decides whether the system opens the address.
      p->host_->new_window(uri ? uri : "");
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    // The view stays on the app's own page.
    const std::string target = uri ? uri : "";
    if (origin_of(uri) == origin_of(p->config_->start_url.c_str()) || target == "about:blank") return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // The page is an application, not a document: no back, forward, stop or
  // reload; editing entries (copy, paste) stay. No menu when nothing is left.
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer) {
    for (guint i = webkit_context_menu_get_n_items(menu); i-- > 0;) {
      WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
      switch (webkit_context_menu_item_get_stock_action(item)) {
        case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
        case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
        case WEBKIT_CONTEXT_MENU_ACTION_STOP:
        case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
          webkit_context_menu_remove(menu, item);
          break;
        default:
          break;
      }
    }
    const auto separator_at = [menu](guint i) {
      return webkit_context_menu_item_is_separator(webkit_context_menu_get_item_at_position(menu, i));
    };
    while (webkit_context_menu_get_n_items(menu) > 0 && separator_at(0))
      webkit_context_menu_remove(menu, webkit_context_menu_get_item_at_position(menu, 0));
    while (webkit_context_menu_get_n_items(menu) > 0 && separator_at(webkit_context_menu_get_n_items(menu) - 1))
      webkit_context_menu_remove(menu,
                                 webkit_context_menu_get_item_at_position(menu, webkit_context_menu_get_n_items(menu) - 1));
    return webkit_context_menu_get_n_items(menu) == 0;
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    auto* p = static_cast<GtkPlatform*>(self);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, p->config_->name.c_str());
    webkit_application_info_set_version(info, 0, 1, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer s) {
                       return static_cast<GtkPlatform*>(s)->view_;
                     }),
                     p);
  }

  void drag(DragKind kind, std::vector<std::string> paths) { host_->drag_drop(DragDrop{kind, std::move(paths)}); }

  // "enter" carries the dragged paths, which the drop target loads only after
  // the pointer has entered: it is sent once they are there, and "over"
  // follows it, so the page sees the kinds in their natural order.
  void enter_when_loaded(GtkDropTarget* target) {
    if (!dragging_ || entered_) return;
    const GValue* value = gtk_drop_target_get_value(target);
    if (!value) return;
    entered_ = true;
    drag(DragKind::enter, local_paths(value));
  }
  static GdkDragAction on_drag_enter(GtkDropTarget* target, double, double, gpointer self) {
    auto* p = static_cast<GtkPlatform*>(self);
    p->dragging_ = true;
    p->entered_ = false;
    p->enter_when_loaded(target);
    return GDK_ACTION_COPY;
  }
  static void on_drag_value(GtkDropTarget* target, GParamSpec*, gpointer self) {
    static_cast<GtkPlatform*>(self)->enter_when_loaded(target);
  }
  static GdkDragAction on_drag_motion(GtkDropTarget*, double, double, gpointer self) {
    auto* p = static_cast<GtkPlatform*>(self);
    if (p->entered_) p->drag(DragKind::over, {});
    return GDK_ACTION_COPY;
  }
  static void on_drag_leave(GtkDropTarget*, gpointer self) {
    auto* p = static_cast<GtkPlatform*>(self);
    p->dragging_ = p->entered_ = false;
    p->drag(DragKind::leave, {});
  }
  static gboolean on_drop(GtkDropTarget*, const GValue* value, double, double, gpointer self) {
    auto* p = static_cast<GtkPlatform*>(self);
    p->dragging_ = p->entered_ = false;
    p->drag(DragKind::drop, local_paths(value));
    return TRUE;
  }

  static void on_pressed(GtkGestureClick* gesture, int, double x, double y, gpointer self) {
    auto* p = static_cast<GtkPlatform*>(self);
    GtkEventController* controller = GTK_EVENT_CONTROLLER(gesture);
    p->press_ = {true, x, y, gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture)),
                 gtk_event_controller_get_current_event_time(controller),
                 gtk_gesture_get_device(GTK_GESTURE(gesture))};
  }
  static void on_released(GtkGestureClick*, int, double, double, gpointer self) {
    static_cast<GtkPlatform*>(self)->press_.held = false;
  }

  struct Press {
    bool held = false;
    double x = 0, y = 0;
    guint button = 0;
    guint32 time = 0;
    GdkDevice* device = nullptr;
  };

  const AppConfig* config_ = nullptr;
  PageHost* host_ = nullptr;
  std::unique_ptr<FileServer> server_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool automation_ = false;
  int frame_width_ = 0;  // what the default size counts beyond the page's area
  int frame_height_ = 0;
  int requested_width_ = 0;  // the page's area last asked for, logical pixels
  int requested_height_ = 0;
  Press press_;
  GtkWidget* spinner_area_ = nullptr;
  Spinner spinner_;
  GdkRGBA spinner_track_{};
  GdkRGBA spinner_arc_{};
  double spinner_offset_x_ = 0;  // the page's fraction of a pixel
  double spinner_offset_y_ = 0;
  guint spinner_timer_ = 0;  // the source that turns it on while it shows
  gint64 spinner_start_ = 0;  // when it appeared (monotonic clock)
  SpinnerClock spinner_clock_;
  bool dragging_ = false;  // files are being dragged over the view
  bool entered_ = false;   // and "enter" has gone to the page
};

}  // namespace
}  // namespace gtk

std::unique_ptr<Platform> create_platform() { return std::make_unique<gtk::GtkPlatform>(); }

}  // namespace vorlint::shell
