// A tiny window that starts a real drag of the files named on its command line,
// so the end-to-end tests can drop files on vorlint the way a file manager does.
// The tests move the pointer with xdotool (press on this window, move onto the
// app's window, release); GTK then speaks XDND with the app like any other
// drag source would.
//
// It prints "ready" once its window is mapped, "drag-cancel <reason>" when the
// target refused the drop (or none took it), and "drag-end" when the drag is over.
#include <gtk/gtk.h>

#include <cstdio>
#include <vector>

namespace {

void on_drag_end(GtkDragSource*, GdkDrag*, gboolean, gpointer) {
  std::printf("drag-end\n");
  std::fflush(stdout);
}

gboolean on_drag_cancel(GtkDragSource*, GdkDrag*, GdkDragCancelReason reason, gpointer) {
  std::printf("drag-cancel %d\n", static_cast<int>(reason));
  std::fflush(stdout);
  return FALSE;
}

void on_map(GtkWidget*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
}

void on_destroy(GtkWidget*, gpointer data) { *static_cast<bool*>(data) = true; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
    return 2;
  }
  gtk_init();

  std::vector<GFile*> files;
  for (int i = 1; i < argc; ++i) files.push_back(g_file_new_for_commandline_arg(argv[i]));
  GSList* list = nullptr;
  for (auto it = files.rbegin(); it != files.rend(); ++it) list = g_slist_prepend(list, *it);
  GdkContentProvider* content = gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, list);

  GtkWidget* window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), "vorlint-drag-source");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  GtkWidget* label = gtk_label_new("drag me");
  gtk_widget_set_size_request(label, 160, 100);
  gtk_window_set_child(GTK_WINDOW(window), label);

  GtkDragSource* source = gtk_drag_source_new();
  gtk_drag_source_set_content(source, content);
  gtk_drag_source_set_actions(source, GDK_ACTION_COPY);
  g_signal_connect(source, "drag-end", G_CALLBACK(on_drag_end), nullptr);
  g_signal_connect(source, "drag-cancel", G_CALLBACK(on_drag_cancel), nullptr);
  gtk_widget_add_controller(label, GTK_EVENT_CONTROLLER(source));

  bool done = false;
  g_signal_connect(window, "map", G_CALLBACK(on_map), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), &done);
  gtk_window_present(GTK_WINDOW(window));
  while (!done) g_main_context_iteration(nullptr, TRUE);

  g_object_unref(content);
  g_slist_free(list);
  for (GFile* f : files) g_object_unref(f);
  return 0;
}
