#include "platform/sdl/file_chooser.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace waygrid {

namespace {

// A session bus is named by DBUS_SESSION_BUS_ADDRESS or listens at $XDG_RUNTIME_DIR/bus.
bool sessionBusReachable() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    return runtime && *runtime && std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", ec);
}

bool gtkReady() {
    static int state = -1; // -1 untried, 0 unavailable, 1 ready
    if (state < 0) {
        // GTK would otherwise switch every locale category to the user's, and "%f" texts
        // must keep the C numeric format; only LC_CTYPE is UTF-8 (set at start-up).
        gtk_disable_setlocale();
        // The SDL window is an X11 window; GTK must join the same display to be transient.
        if (!std::getenv("GDK_BACKEND")) setenv("GDK_BACKEND", "x11", 0);
        // GTK's settings default to dconf, which without a session bus warns at every
        // read; then settings live in memory for the run.
        if (!std::getenv("GSETTINGS_BACKEND") && !sessionBusReachable())
            setenv("GSETTINGS_BACKEND", "memory", 0);
        state = gtk_init_check(nullptr, nullptr) ? 1 : 0;
    }
    return state == 1;
}

void onResponse(GtkDialog* dialog, gint response, gpointer data) {
    auto& chooser = *static_cast<FileChooser*>(data);
    if (response == GTK_RESPONSE_ACCEPT) {
        gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        std::string path = name ? name : "";
        g_free(name);
        if (chooser.save && !path.empty()) {
            std::string full = withDefaultExtension(path, chooser.extension);
            if (full != path && std::filesystem::exists(full)) {
                // Show the completed name and let the chooser ask about replacing it.
                gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog),
                                                  std::filesystem::path(full).filename().c_str());
                return;
            }
            path = full;
        }
        if (!path.empty()) chooser.path = path;
    }
    chooser.done = true;
}

// Escape and the close box end the chooser as Cancel; the dialog is destroyed by its owner.
gboolean onDelete(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<FileChooser*>(data)->done = true;
    return TRUE;
}

void makeTransient(GtkWidget* dialog, SDL_Window* parent) {
    if (!parent) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(parent, &info) || info.subsystem != SDL_SYSWM_X11) return;
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(display, info.info.x11.window);
    if (!foreign) return;
    gtk_widget_realize(dialog);
    gdk_window_set_transient_for(gtk_widget_get_window(dialog), foreign);
}

} // namespace

std::string withDefaultExtension(const std::string& path, const char* extension) {
    std::filesystem::path p(path);
    if (p.has_filename() && !p.has_extension()) return path + extension;
    return path;
}

bool openFileChooser(FileChooser& chooser, bool save, const std::string& initialPath, SDL_Window* parent,
                     const FileType& type) {
    chooser = FileChooser{};
    chooser.save = save;
    chooser.extension = type.extension;
    if (!gtkReady()) return false;
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        save ? "Save As" : "Open", nullptr,
        save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
        save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    if (!dialog) return false;
    GtkFileChooser* fc = GTK_FILE_CHOOSER(dialog);
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, type.name);
    gtk_file_filter_add_pattern(filter, type.pattern);
    gtk_file_chooser_add_filter(fc, filter);
    gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);

    std::error_code ec;
    std::filesystem::path initial(initialPath);
    if (!initialPath.empty() && std::filesystem::exists(initial, ec)) {
        gtk_file_chooser_set_filename(fc, std::filesystem::absolute(initial, ec).c_str());
    } else {
        std::filesystem::path folder =
            initial.has_parent_path() ? initial.parent_path() : std::filesystem::current_path(ec);
        gtk_file_chooser_set_current_folder(fc, std::filesystem::absolute(folder, ec).c_str());
        if (save && initial.has_filename()) gtk_file_chooser_set_current_name(fc, initial.filename().c_str());
    }
    g_signal_connect(dialog, "response", G_CALLBACK(onResponse), &chooser);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(onDelete), &chooser);
    makeTransient(dialog, parent);
    gtk_widget_show_all(dialog);
    chooser.dialog = dialog;
    return true;
}

void pumpFileChooser(FileChooser& chooser) {
    if (!chooser.dialog) return;
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

void closeFileChooser(FileChooser& chooser) {
    if (!chooser.dialog) return;
    gtk_widget_destroy(static_cast<GtkWidget*>(chooser.dialog));
    chooser.dialog = nullptr;
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

} // namespace waygrid
