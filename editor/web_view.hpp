#pragma once
// The two ends an editor needs: the web view that shows the page, and the host that carries
// parameter edits and states to the plug-in. The window glue of the framework implements both
// for the real editor; the headless host implements them over standard input and output.
#include <cstdint>
#include <string>

namespace tolvane {

class WebView {
public:
    virtual ~WebView() = default;
    // Loads the page; called once, when the editor is built. Editor thread.
    virtual void navigate(const std::string& address) = 0;
    // Runs UTF-8 script in the page later; no result. Editor thread.
    virtual void evaluateScript(const std::string& script) = 0;
    // Resizes the window in pixels and asks the host to follow. Editor thread.
    virtual void setSize(uint32_t width, uint32_t height) = 0;
    // The window size in pixels. Editor thread.
    virtual uint32_t width() const = 0;
    virtual uint32_t height() const = 0;
    // Whether anyone can see the page: false while the host hides or minimises the window.
    // Editor thread.
    virtual bool shown() const { return true; }
};

class EditorHost {
public:
    virtual ~EditorHost() = default;
    // A parameter value the page set, for the host and the plug-in. Editor thread.
    virtual void setParameterValue(uint32_t index, float value) = 0;
    // The start (true) or end of a parameter gesture. Editor thread.
    virtual void editParameter(uint32_t index, bool started) = 0;
    // A state the page set, for the plug-in. Editor thread.
    virtual void setState(const std::string& key, const std::string& value) = 0;
};

}  // namespace tolvane
