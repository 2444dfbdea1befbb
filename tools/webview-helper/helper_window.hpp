#pragma once
// The helper's window: a plain GTK window holding the WebKit view, reparented into the host's
// X11 window (or shown as its own window for the standalone), following the parent's size,
// carrying the page's texts both ways and starting file drags.
#include <X11/Xlib.h>
#include <gtk/gtk.h>
#include <string>
#include <webkit2/webkit2.h>

#include "helper_channel.hpp"
#include "helper_probe.hpp"
#include "navigation_policy.hpp"

namespace tolvane::webview {

struct WindowOptions {
    Window parent = 0;  // 0: a window of its own
    int width = 1240, height = 860;
    std::string title = "Tolvane";
};

class HelperWindow {
public:
    // Builds, embeds and shows the window. Main thread.
    HelperWindow(const WindowOptions& options, Probe& probe);
    // Main thread.
    ~HelperWindow();
    HelperWindow(const HelperWindow&) = delete;
    HelperWindow& operator=(const HelperWindow&) = delete;

    // Where the page's posted texts go. Main thread.
    void setChannel(HelperChannel* channel) { channel_ = channel; }

    // The editor's commands. Main thread.
    void navigate(const std::string& address);
    void evaluate(const std::string& script);
    void resize(int width, int height);
    void drag(const std::string& path);

private:
    static void scriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static void probeMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean drawn(GtkWidget*, cairo_t*, gpointer self);
    static gboolean buttonPressed(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean buttonReleased(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean contextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer self);
    static void dragDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer self);
    static gboolean deleted(GtkWidget*, GdkEvent*, gpointer self);
    static GdkFilterReturn parentEvents(GdkXEvent* xevent, GdkEvent*, gpointer self);
    static gboolean checkShown(gpointer self);
    void embed(Window parent);
    void reportPageText();

    static void openLink(void* self, const std::string& address);

    Probe& probe_;
    HelperChannel* channel_ = nullptr;
    NavigationPolicy navigation_{&HelperWindow::openLink, this};
    Display* display_ = nullptr;
    Window parent_ = 0;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    GdkEvent* lastPress_ = nullptr;
    bool buttonHeld_ = false;
    std::string dragUri_;
    bool greeted_ = false;
    int drawsLogged_ = 0;
    guint textTimer_ = 0;
    guint shownTimer_ = 0;
    bool shown_ = true;
};

// Ends the main loop; the helper then leaves. Main thread.
void quitHelper();

}  // namespace tolvane::webview
