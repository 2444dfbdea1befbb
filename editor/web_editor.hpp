#pragma once
// The editor base that stands where the framework's web-view UI would: it loads the page, runs
// the framework's default page calls (parameterChanged, stateChanged, sampleRateChanged) and
// sorts the texts the page posts ("plugin " to the queue, "setparam", "editparam", "setstate").
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/web_view.hpp"

namespace tolvane {

class WebEditor {
public:
    // Navigates the view to the page address. Editor thread.
    WebEditor(WebView& view, EditorHost& host, const std::string& pageAddress);
    // Drops the page messages still queued for this window. Editor thread.
    virtual ~WebEditor();
    WebEditor(const WebEditor&) = delete;
    WebEditor& operator=(const WebEditor&) = delete;

    // A text the page posted: the framework's message callback. Editor thread.
    void pagePosted(std::string_view text);

    // The host or plug-in changed a parameter; default: the page's parameterChanged. Editor thread.
    virtual void parameterChanged(uint32_t index, float value);
    // The host or plug-in changed a state; default: the page's stateChanged. Editor thread.
    virtual void stateChanged(const char* key, const char* value);
    // The sample rate changed; default: the page's sampleRateChanged. Editor thread.
    virtual void sampleRateChanged(double rate);
    // Called every 16 ms. Editor thread.
    virtual void idle() {}

    // The key of this editor's window in the page message queue. Any thread.
    const void* windowKey() const { return this; }

protected:
    // The framework defaults, callable from overrides. Editor thread.
    void defaultParameterChanged(uint32_t index, float value);
    void defaultStateChanged(std::string_view key, std::string_view value);

    WebView& view() { return view_; }
    const WebView& view() const { return view_; }
    EditorHost& host() { return host_; }

private:
    WebView& view_;
    EditorHost& host_;
};

}  // namespace tolvane
