#include "editor/web_editor.hpp"

#include <cstdio>

#include "editor/page_message_queue.hpp"
#include "editor/script_text.hpp"
#include "sounds/number_text.hpp"

namespace tolvane {
namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

WebEditor::WebEditor(WebView& view, EditorHost& host, const std::string& pageAddress) : view_(view), host_(host) {
    view_.navigate(pageAddress);
}

WebEditor::~WebEditor() { PageMessageQueue::drop(windowKey()); }

void WebEditor::pagePosted(std::string_view text) {
    if (startsWith(text, "plugin ")) {
        PageMessageQueue::add(windowKey(), std::string(text.substr(7)));
    } else if (startsWith(text, "setparam ")) {
        std::size_t pos = 9;
        int32_t index = 0;
        float value = 0.0f;
        if (readInt32(text, pos, index) && index >= 0 && readFloat(text, pos, value))
            host_.setParameterValue(static_cast<uint32_t>(index), value);
    } else if (startsWith(text, "editparam ")) {
        std::size_t pos = 10;
        int32_t index = 0;
        std::string_view flag;
        if (readInt32(text, pos, index) && index >= 0 && readWord(text, pos, flag))
            host_.editParameter(static_cast<uint32_t>(index), flag != "0");
    } else if (startsWith(text, "setstate ")) {
        const std::string_view rest = text.substr(9);
        const std::size_t blank = rest.find(' ');
        if (blank != std::string_view::npos && blank > 0)
            host_.setState(std::string(rest.substr(0, blank)), std::string(rest.substr(blank + 1)));
    } else if (startsWith(text, "reqstatefile ") || startsWith(text, "sendnote ")) {
        // the framework's file and note requests: not used by this page
    } else {
        const std::string copy(text);
        std::fprintf(stderr, "UI received unknown message '%s'\n", copy.c_str());
    }
}

void WebEditor::parameterChanged(uint32_t index, float value) { defaultParameterChanged(index, value); }

void WebEditor::stateChanged(const char* key, const char* value) {
    defaultStateChanged(key ? key : "", value ? value : "");
}

void WebEditor::sampleRateChanged(double rate) {
    view_.evaluateScript("typeof(sampleRateChanged) === 'function' && sampleRateChanged(" + fixedNumberText(rate) +
                         ")");
}

void WebEditor::defaultParameterChanged(uint32_t index, float value) {
    view_.evaluateScript("typeof(parameterChanged) === 'function' && parameterChanged(" + std::to_string(index) +
                         "," + fixedNumberText(value) + ")");
}

void WebEditor::defaultStateChanged(std::string_view key, std::string_view value) {
    // both texts as string literals: a state holds whatever a project file gave it
    view_.evaluateScript("typeof(stateChanged) === 'function' && stateChanged(" + scriptStringLiteral(key) + "," +
                         scriptStringLiteral(value) + ")");
}

}  // namespace tolvane
