#include "helper_window.hpp"

#include <gdk/gdkx.h>

#include <string>

#include "editor/page_functions.hpp"

namespace tolvane::webview {
namespace {

constexpr guint SHOWN_CHECK_MS = 250;

// The page functions the framework defines before the page's own scripts run.
const std::string BRIDGE_SCRIPT =
    std::string("function postMessage(m){window.webkit.messageHandlers.tolvane.postMessage(String(m));}") +
    PAGE_FRAMEWORK_FUNCTIONS;

std::string resultText(WebKitJavascriptResult* result) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    char* text = jsc_value_to_string(value);
    std::string copy = text != nullptr ? text : "";
    g_free(text);
    return copy;
}

void addScript(WebKitUserContentManager* manager, const char* source) {
    WebKitUserScript* script =
        webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                               nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

}  // namespace

void quitHelper() {
    if (gtk_main_level() > 0) gtk_main_quit();
}

HelperWindow::HelperWindow(const WindowOptions& options, Probe& probe) : probe_(probe), parent_(options.parent) {
    display_ = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());

    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    addScript(manager, BRIDGE_SCRIPT.c_str());
    g_signal_connect(manager, "script-message-received::tolvane", G_CALLBACK(scriptMessage), this);
    webkit_user_content_manager_register_script_message_handler(manager, "tolvane");
    if (probe_.enabled()) {
        addScript(manager, Probe::pageScript());
        g_signal_connect(manager, "script-message-received::tolvaneProbe", G_CALLBACK(probeMessage), this);
        webkit_user_content_manager_register_script_message_handler(manager, "tolvaneProbe");
    }

    WebKitSettings* settings = webkit_settings_new();
    // no GPU in most places this runs: software painting starts faster and uses less memory
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, probe_.enabled());
    // no caches or storage on disk: the page keeps its own storage through the editor
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    // one local page and no browsing: the smallest memory caches
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                                         "user-content-manager", manager, nullptr));
    g_object_unref(context);
    g_object_unref(settings);
    g_object_unref(manager);

    navigation_.attach(view_);
    g_signal_connect(view_, "load-changed", G_CALLBACK(loadChanged), this);
    g_signal_connect_after(view_, "draw", G_CALLBACK(drawn), this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(buttonPressed), this);
    g_signal_connect(view_, "button-release-event", G_CALLBACK(buttonReleased), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(contextMenu), this);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), options.width, options.height);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(window_, "drag-data-get", G_CALLBACK(dragDataGet), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(deleted), this);
    if (parent_ != 0) gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);

    gtk_widget_realize(window_);
    // with frame sync on, a window manager that waits for frame-drawn messages never lets a
    // reparented window paint
    gdk_x11_window_set_frame_sync_enabled(gtk_widget_get_window(window_), FALSE);
    if (parent_ != 0) embed(parent_);
    gtk_widget_show_all(window_);
    probe_.mark("window-shown");
    shownTimer_ = g_timeout_add(SHOWN_CHECK_MS, &HelperWindow::checkShown, this);
}

// Whether anyone can see the window: hosts hide an editor's window (or minimise theirs) without
// telling the editor, so the window's own state is read a few times a second. While it cannot be
// seen the web view is hidden too: the page then stops its animation frames.
gboolean HelperWindow::checkShown(gpointer self) {
    auto* window = static_cast<HelperWindow*>(self);
    const Window target = window->parent_ != 0 ? window->parent_ : GDK_WINDOW_XID(gtk_widget_get_window(window->window_));
    XWindowAttributes attributes{};
    const bool shown = XGetWindowAttributes(window->display_, target, &attributes) != 0 &&
                       attributes.map_state == IsViewable;
    if (shown != window->shown_) {
        window->shown_ = shown;
        gtk_widget_set_visible(GTK_WIDGET(window->view_), shown);
        window->probe_.mark(shown ? "shown" : "hidden");
        if (window->channel_ != nullptr) window->channel_->send(frame::SHOWN, shown ? "1" : "0");
    }
    return G_SOURCE_CONTINUE;
}

void HelperWindow::embed(Window parent) {
    // realize, reparent, then map: the window manager never sees the window
    const Window own = GDK_WINDOW_XID(gtk_widget_get_window(window_));
    XSelectInput(display_, parent, StructureNotifyMask);
    gdk_window_add_filter(nullptr, &parentEvents, this);
    XReparentWindow(display_, own, parent, 0, 0);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, parent, &attributes) != 0 && attributes.width > 1 && attributes.height > 1)
        gtk_window_resize(GTK_WINDOW(window_), attributes.width, attributes.height);
    XFlush(display_);
    probe_.mark("embedded");
}

HelperWindow::~HelperWindow() {
    if (textTimer_ != 0) g_source_remove(textTimer_);
    if (shownTimer_ != 0) g_source_remove(shownTimer_);
    if (parent_ != 0) gdk_window_remove_filter(nullptr, &parentEvents, this);
    if (lastPress_ != nullptr) gdk_event_free(lastPress_);
    if (window_ != nullptr) gtk_widget_destroy(window_);
}

GdkFilterReturn HelperWindow::parentEvents(GdkXEvent* xevent, GdkEvent*, gpointer self) {
    auto* window = static_cast<HelperWindow*>(self);
    const XEvent* event = static_cast<XEvent*>(xevent);
    if (event->type == ConfigureNotify && event->xconfigure.window == window->parent_) {
        window->resize(event->xconfigure.width, event->xconfigure.height);
    } else if (event->type == DestroyNotify && event->xdestroywindow.window == window->parent_) {
        window->probe_.mark("parent-destroyed");
        quitHelper();
    }
    return GDK_FILTER_CONTINUE;
}

void HelperWindow::navigate(const std::string& address) {
    probe_.mark("navigate");
    navigation_.setPageAddress(address);
    webkit_web_view_load_uri(view_, address.c_str());
}

void HelperWindow::evaluate(const std::string& script) {
    webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void HelperWindow::resize(int width, int height) {
    if (width < 1 || height < 1) return;
    int current = 0, currentHeight = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &current, &currentHeight);
    if (current != width || currentHeight != height) gtk_window_resize(GTK_WINDOW(window_), width, height);
}

void HelperWindow::drag(const std::string& path) {
    if (!buttonHeld_ || lastPress_ == nullptr) {
        probe_.mark("drag-refused", path);
        return;
    }
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri == nullptr) return;
    dragUri_ = uri;
    g_free(uri);
    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add(targets, gdk_atom_intern_static_string("text/uri-list"), 0, 0);
    // from the window, not the web view: the web view would take the drag for its own
    gtk_drag_begin_with_coordinates(window_, targets, GDK_ACTION_COPY, static_cast<gint>(lastPress_->button.button),
                                    lastPress_, -1, -1);
    gtk_target_list_unref(targets);
    buttonHeld_ = false;  // the drag owns the button now: the page never sees its release
    probe_.mark("drag-started", dragUri_);
}

void HelperWindow::dragDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer self) {
    auto* window = static_cast<HelperWindow*>(self);
    gchar* uris[] = {window->dragUri_.data(), nullptr};
    gtk_selection_data_set_uris(data, uris);
}

gboolean HelperWindow::buttonPressed(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* window = static_cast<HelperWindow*>(self);
    if (window->lastPress_ != nullptr) gdk_event_free(window->lastPress_);
    window->lastPress_ = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    window->buttonHeld_ = true;
    return FALSE;  // the page gets the press as well
}

gboolean HelperWindow::buttonReleased(GtkWidget*, GdkEventButton*, gpointer self) {
    static_cast<HelperWindow*>(self)->buttonHeld_ = false;
    return FALSE;
}

// The browser's own menu (Back, Reload, Inspect) is no part of an editor: it never opens. The
// page still sees its contextmenu event.
gboolean HelperWindow::contextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer self) {
    static_cast<HelperWindow*>(self)->probe_.mark("context-menu-refused");
    return TRUE;
}

// A link the user followed goes to the editor as its "open" command, as if the page had asked.
void HelperWindow::openLink(void* self, const std::string& address) {
    auto* window = static_cast<HelperWindow*>(self);
    window->probe_.mark("link", address);
    if (window->channel_ != nullptr) window->channel_->send(frame::POSTED, "plugin open " + address);
}

void HelperWindow::scriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
    auto* window = static_cast<HelperWindow*>(self);
    const std::string text = resultText(result);
    if (window->probe_.enabled()) {
        window->probe_.mark("posted", std::string_view(text).substr(0, 48));
        if (text == "plugin hello" && !window->greeted_) {
            window->greeted_ = true;
            window->drawsLogged_ = 0;
            window->reportPageText();
        }
    }
    if (window->channel_ != nullptr) window->channel_->send(frame::POSTED, text);
}

// For tests: the page's visible text once it has drawn, as "page-text <text>".
void HelperWindow::reportPageText() {
    textTimer_ = g_timeout_add(
        400,
        [](gpointer self) -> gboolean {
            auto* window = static_cast<HelperWindow*>(self);
            window->textTimer_ = 0;
            const char* script = "window.webkit.messageHandlers.tolvaneProbe.postMessage("
                                 "'page-text '+document.body.innerText.replace(/\\s+/g,' ').slice(0,400))";
            window->evaluate(script);
            return G_SOURCE_REMOVE;
        },
        this);
}

void HelperWindow::probeMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
    static_cast<HelperWindow*>(self)->probe_.mark(resultText(result));
}

void HelperWindow::loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto* window = static_cast<HelperWindow*>(self);
    if (event == WEBKIT_LOAD_COMMITTED) window->probe_.mark("load-committed");
    else if (event == WEBKIT_LOAD_FINISHED) window->probe_.mark("load-finished");
}

gboolean HelperWindow::drawn(GtkWidget*, cairo_t*, gpointer self) {
    auto* window = static_cast<HelperWindow*>(self);
    // a few draws after the greeting are enough to time the first paint
    if (window->probe_.enabled() && window->greeted_ && window->drawsLogged_ < 3) {
        ++window->drawsLogged_;
        window->probe_.mark("draw");
    }
    return FALSE;
}

gboolean HelperWindow::deleted(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<HelperWindow*>(self);
    window->probe_.mark("closed-by-user");
    if (window->channel_ != nullptr) window->channel_->send(frame::CLOSED, {});
    quitHelper();
    return TRUE;
}

}  // namespace tolvane::webview
