// The framework's editor for Linux: an external UI embedded into the host's parent window. It
// owns the product's editor (TolvaneUI) and gives it a web view that lives in a helper process;
// the framework's idle timer pumps the helper's channel and runs the editor's idle tick.
#include <cstdlib>
#include <memory>

#include "DistrhoUI.hpp"
#include "editor/dpf/dpf_editor_host.hpp"
#include "editor/linux/editor_child_window.hpp"
#include "editor/linux/helper_web_view.hpp"
#include "editor/tolvane_ui.hpp"
#include "platform/editor_platform.hpp"
#include "platform/file_drag_route.hpp"
#include "plugin/TolvanePlugin.hpp"

START_NAMESPACE_DISTRHO

class TolvaneDpfUI final : public UI {
public:
    TolvaneDpfUI()
        : UI(),  // the framework's default size (1240 x 860) times the display scale
          host_(*this),
          view_([this](uint32_t width, uint32_t height) { setSize(width, height); }) {
        const bool embedded = getParentWindowHandle() != 0;
        // no parent and no own window: a size query of a host, not an editor to show
        if (!embedded && !isStandalone()) return;
        if (!embedded && std::getenv("DISPLAY") == nullptr) return;
        tolvane::HelperWindowOptions options;
        options.program = tolvane::webViewHelperPath();
        options.parentWindow = getParentWindowHandle();
        // the editor's own window in the host's: hosts that embed by window (LV2) size it
        if (embedded && child_.create(getParentWindowHandle(), getWidth(), getHeight(),
                                      static_cast<uint32_t>(getWidth() * SMALLEST_SCALE),
                                      static_cast<uint32_t>(getHeight() * SMALLEST_SCALE)))
            options.parentWindow = child_.id();
        options.width = getWidth();
        options.height = getHeight();
        options.scale = getScaleFactor();
        options.title = DISTRHO_PLUGIN_NAME;
        if (!view_.open(options)) d_stderr("Tolvane: the editor's web view could not be started");
        auto* plugin = static_cast<TolvanePlugin*>(static_cast<Plugin*>(getPluginInstancePointer()));
        editor_ = std::make_unique<tolvane::TolvaneUI>(view_, host_, platform_, *plugin,
                                                       tolvane::editorPageAddress());
    }

    ~TolvaneDpfUI() override {
        view_.close();
        editor_.reset();
        child_.destroy();
    }

    // The window the host embeds (LV2 hosts size and place it). Editor thread.
    uintptr_t getNativeWindowHandle() const noexcept override { return child_.id(); }

    // The standalone runs until the user closes the window (a crashed helper does not end it).
    bool isRunning() const override { return isVisible() && !view_.closedByUser(); }

    // Quit the helper before the host lets its parent window go.
    void close() override {
        view_.close();
        child_.destroy();
        UI::close();
    }

protected:
    void parameterChanged(uint32_t index, float value) override {
        if (editor_) editor_->parameterChanged(index, value);
    }

    void stateChanged(const char* key, const char* value) override {
        if (editor_) editor_->stateChanged(key, value);
    }

    void programLoaded(uint32_t) override {
        if (editor_) editor_->programLoaded();
    }

    void sampleRateChanged(double rate) override {
        if (editor_) editor_->sampleRateChanged(rate);
    }

    void uiIdle() override {
        if (!editor_) return;
        uint32_t width = 0, height = 0;
        if (child_.takeResize(width, height)) view_.windowResized(width, height);  // the host resized it
        view_.pump([this](std::string_view text) { editor_->pagePosted(text); });
        tolvane::ActiveFileDragWindow dragWindow(view_);
        editor_->idle();
    }

    void sizeChanged(uint width, uint height) override {
        UI::sizeChanged(width, height);
        child_.resize(width, height);
        view_.windowResized(width, height);
    }

private:
    // The page's parameter and state edits, through the framework to host and plug-in.
    // the page's smallest scale: how far a host may shrink the editor's window
    static constexpr double SMALLEST_SCALE = 0.45;

    tolvane::DpfEditorHost<UI> host_;
    tolvane::EditorChildWindow child_;
    tolvane::EditorPlatform platform_;
    tolvane::HelperWebView view_;
    std::unique_ptr<tolvane::TolvaneUI> editor_;

    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TolvaneDpfUI)
};

UI* createUI() { return new TolvaneDpfUI(); }

END_NAMESPACE_DISTRHO
