#pragma once
// What the Windows editor shows in place of the page when the WebView2 runtime is missing or
// does not start: what is missing, the address to get it as a link, a "Try again" button and
// the word that the instrument plays on. Child controls of the editor's window, which passes on
// their notifications.
#include "platform/windows_api.hpp"

namespace tolvane {

class RuntimeMessage {
public:
    // the controls' ids: the link notifies STN_CLICKED, the button BN_CLICKED
    static constexpr int TEXT_ID = 1, LINK_ID = 2, AFTER_ID = 3, RETRY_ID = 4;

    // Makes the controls inside `frame` (made with `module`), laid out for its size. Editor thread.
    RuntimeMessage(HWND frame, HINSTANCE module);
    // Destroys the controls and their fonts. Editor thread.
    ~RuntimeMessage();
    RuntimeMessage(const RuntimeMessage&) = delete;
    RuntimeMessage& operator=(const RuntimeMessage&) = delete;

    // Lays the controls out for a window of this size: the text lines centred, 40 pixels in. Editor thread.
    void layout(int width, int height);

    // The address of the runtime's download page, which the link opens. Any thread.
    static const char* address();
    // The colour a static control of the message writes in (WM_CTLCOLORSTATIC). Any thread.
    static COLORREF textColour(HWND control);
    // Whether a control is the message's link (for its hand cursor). Any thread.
    static bool isLink(HWND control);

private:
    HWND frame_;
    HWND text_ = nullptr, link_ = nullptr, after_ = nullptr, retry_ = nullptr;
    HFONT font_ = nullptr, linkFont_ = nullptr;
};

}  // namespace tolvane
