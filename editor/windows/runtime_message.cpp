#include "editor/windows/runtime_message.hpp"

#include <algorithm>
#include <string>

namespace tolvane {
namespace {

constexpr const wchar_t* TEXT =
    L"The Tolvane editor needs the Microsoft Edge WebView2 Runtime, which could not be started.\n\n"
    L"Get it from Microsoft (the address opens in your browser):";
constexpr const wchar_t* LINK = L"https://developer.microsoft.com/microsoft-edge/webview2/";
constexpr const char* LINK_UTF8 = "https://developer.microsoft.com/microsoft-edge/webview2/";
constexpr const wchar_t* AFTER = L"Once it is installed, press Try again.\n\nTolvane keeps playing without its editor.";
constexpr const wchar_t* RETRY = L"Try again";
constexpr COLORREF TEXT_COLOUR = RGB(0xe6, 0xe8, 0xee);
constexpr COLORREF LINK_COLOUR = RGB(0x7c, 0xb8, 0xff);
constexpr int MARGIN = 40;

std::wstring windowText(HWND control) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The size a control's text takes in its font, wrapped at `width` (0: one line).
SIZE textSize(HWND control, HFONT font, int width) {
    const std::wstring text = windowText(control);
    RECT area{0, 0, std::max(1, width), 0};
    HDC context = GetDC(control);
    HGDIOBJ old = SelectObject(context, font);
    DrawTextW(context, text.c_str(), -1, &area,
              DT_CALCRECT | DT_NOPREFIX | (width > 0 ? DT_WORDBREAK | DT_CENTER : DT_SINGLELINE));
    SelectObject(context, old);
    ReleaseDC(control, context);
    return {area.right - area.left, area.bottom - area.top};
}

}  // namespace

RuntimeMessage::RuntimeMessage(HWND frame, HINSTANCE module) : frame_(frame) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    LOGFONTW face{};
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        face = metrics.lfMessageFont;
    else
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof face, &face);
    font_ = CreateFontIndirectW(&face);
    face.lfUnderline = TRUE;
    linkFont_ = CreateFontIndirectW(&face);

    const auto make = [&](const wchar_t* type, const wchar_t* text, DWORD style, int id, HFONT font) {
        HWND control = CreateWindowExW(0, type, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, frame, 
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), module, nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return control;
    };
    text_ = make(L"STATIC", TEXT, SS_CENTER | SS_NOPREFIX, TEXT_ID, font_);
    link_ = make(L"STATIC", LINK, SS_CENTER | SS_NOPREFIX | SS_NOTIFY | WS_TABSTOP, LINK_ID, linkFont_);
    after_ = make(L"STATIC", AFTER, SS_CENTER | SS_NOPREFIX, AFTER_ID, font_);
    retry_ = make(L"BUTTON", RETRY, BS_PUSHBUTTON | WS_TABSTOP, RETRY_ID, font_);
    RECT area{};
    GetClientRect(frame, &area);
    layout(area.right - area.left, area.bottom - area.top);
}

RuntimeMessage::~RuntimeMessage() {
    for (HWND control : {text_, link_, after_, retry_})
        if (IsWindow(control)) DestroyWindow(control);
    DeleteObject(font_);
    DeleteObject(linkFont_);
}

void RuntimeMessage::layout(int width, int height) {
    const int inner = std::max(0, width - 2 * MARGIN);
    const SIZE text = textSize(text_, font_, inner), after = textSize(after_, font_, inner);
    const SIZE link = textSize(link_, linkFont_, 0), label = textSize(retry_, font_, 0);
    const int line = std::max<LONG>(1, link.cy);
    const int linkWidth = std::min<int>(inner, link.cx);
    const SIZE button{std::max<LONG>(label.cx + 2 * line, 6 * line), line * 2};
    const int gap = line / 2;
    const int total = text.cy + gap + line + gap + after.cy + 2 * gap + button.cy;
    int y = std::max(MARGIN, (height - total) / 2);
    MoveWindow(text_, MARGIN, y, inner, text.cy, TRUE);
    y += text.cy + gap;
    MoveWindow(link_, (width - linkWidth) / 2, y, linkWidth, line, TRUE);
    y += line + gap;
    MoveWindow(after_, MARGIN, y, inner, after.cy, TRUE);
    y += after.cy + 2 * gap;
    MoveWindow(retry_, (width - button.cx) / 2, y, button.cx, button.cy, TRUE);
}

const char* RuntimeMessage::address() { return LINK_UTF8; }

COLORREF RuntimeMessage::textColour(HWND control) { return isLink(control) ? LINK_COLOUR : TEXT_COLOUR; }

bool RuntimeMessage::isLink(HWND control) { return GetDlgCtrlID(control) == LINK_ID; }

}  // namespace tolvane
