#include "navigation_policy.hpp"

namespace tolvane::webview {
namespace {

bool isWebAddress(const std::string& address) {
    return address.rfind("https://", 0) == 0 || address.rfind("http://", 0) == 0;
}

}  // namespace

Navigation decideNavigation(const std::string& pageAddress, const std::string& address, bool link, bool newWindow,
                            bool again) {
    if (again) return Navigation::Refuse;
    if (!newWindow && !pageAddress.empty() &&
        (address == pageAddress || address.rfind(pageAddress + "#", 0) == 0)) {
        return Navigation::Load;  // the page, or a place inside it
    }
    if (link && isWebAddress(address)) return Navigation::OpenInBrowser;
    return Navigation::Refuse;
}

void NavigationPolicy::attach(WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide), this);
}

gboolean NavigationPolicy::decide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer self) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;  // responses: WebKit's own handling
    auto* policy = static_cast<NavigationPolicy*>(self);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    const std::string address = uri != nullptr ? uri : "";
    const WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
    const bool link = kind == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    const bool again = kind == WEBKIT_NAVIGATION_TYPE_RELOAD || kind == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD;
    const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    switch (decideNavigation(policy->pageAddress_, address, link, newWindow, again)) {
    case Navigation::Load: webkit_policy_decision_use(decision); break;
    case Navigation::OpenInBrowser:
        webkit_policy_decision_ignore(decision);
        if (policy->openLink_ != nullptr) policy->openLink_(policy->context_, address);
        break;
    case Navigation::Refuse: webkit_policy_decision_ignore(decision); break;
    }
    return TRUE;
}

}  // namespace tolvane::webview
