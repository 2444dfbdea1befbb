#pragma once
// What the helper's web view may load. The page talks to the editor through the bridge, so only
// the page's own address may load in it, once: a reload or a step through the history would
// start the editor again, and is refused. A link the user follows goes to the editor's "open"
// command (which shows the maker's web site in the browser) and nothing else is loaded.
#include <string>

#include <webkit2/webkit2.h>

namespace tolvane::webview {

enum class Navigation {
    Load,           // the page itself
    OpenInBrowser,  // a followed link: handed to the editor as "plugin open <address>"
    Refuse,
};

// The decision for a navigation to `address` while the page is `pageAddress`: `link` when the
// user activated a link, `newWindow` when it would open a window, `again` for a reload or a
// step back or forward. Any thread.
Navigation decideNavigation(const std::string& pageAddress, const std::string& address, bool link, bool newWindow,
                            bool again = false);

// Applies the decisions to a web view's "decide-policy" signal. A followed link is passed to
// `openLink` with the address. Main thread.
class NavigationPolicy {
public:
    using OpenLink = void (*)(void* context, const std::string& address);
    NavigationPolicy(OpenLink openLink, void* context) : openLink_(openLink), context_(context) {}
    // Connects to the view. Main thread.
    void attach(WebKitWebView* view);
    // The address the editor asked for: the only one that loads. Main thread.
    void setPageAddress(const std::string& address) { pageAddress_ = address; }

private:
    static gboolean decide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                           gpointer self);
    OpenLink openLink_;
    void* context_;
    std::string pageAddress_;
};

}  // namespace tolvane::webview
