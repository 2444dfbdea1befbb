// The framework's editor for Windows: an external UI whose child window inside the host's
// parent window holds the web view (WebView2). It owns the product's editor (TolvaneUI); the
// framework's 16 ms idle timer runs the editor's idle tick on the editor thread.
#include <memory>
#include <string>

#include "DistrhoUI.hpp"
#include "editor/dpf/dpf_editor_host.hpp"
#include "editor/tolvane_ui.hpp"
#include "editor/windows/windows_web_view.hpp"
#include "platform/data_folder.hpp"
#include "platform/editor_platform.hpp"
#include "plugin/TolvanePlugin.hpp"

START_NAMESPACE_DISTRHO

class TolvaneDpfUI final : public UI {
public:
    TolvaneDpfUI()
        : UI(),  // the framework's default size (1240 x 860) times the display scale of the parent's monitor
          host_(*this),
          view_([this](uint32_t width, uint32_t height) { setSize(width, height); },
                [this](std::string_view text) {
                    if (editor_) editor_->pagePosted(text);
                }) {
        // no parent: a size query of a host, not an editor to show
        if (getParentWindowHandle() == 0) return;
        tolvane::WindowsWebViewOptions options;
        options.parentWindow = getParentWindowHandle();
        options.width = getWidth();
        options.height = getHeight();
        options.scale = getScaleFactor();
        const std::string dataFolder = tolvane::dataFolderPath();
        if (!dataFolder.empty()) options.userDataFolder = dataFolder + "\\WebView2";
        options.openAddress = [this](const std::string& address) { platform_.openAddress(address); };
        view_.open(options);
        auto* plugin = static_cast<TolvanePlugin*>(static_cast<Plugin*>(getPluginInstancePointer()));
        editor_ = std::make_unique<tolvane::TolvaneUI>(view_, host_, platform_, *plugin,
                                                       tolvane::editorPageAddress());
    }

    ~TolvaneDpfUI() override {
        editor_.reset();
        view_.close();
    }

protected:
    void parameterChanged(uint32_t index, float value) override {
        if (editor_) editor_->parameterChanged(index, value);
    }

    void stateChanged(const char* key, const char* value) override {
        if (editor_) editor_->stateChanged(key, value);
    }

    // A host loaded a factory program: the page shows the new patch. Editor thread.
    void programLoaded(uint32_t) override {
        if (editor_) editor_->programLoaded();
    }

    void sampleRateChanged(double rate) override {
        if (editor_) editor_->sampleRateChanged(rate);
    }

    void uiIdle() override {
        if (!editor_) return;
        view_.idle();
        editor_->idle();
    }

    // The host tells the display scale (as when its window moved to another monitor). Editor thread.
    void uiScaleFactorChanged(double scale) override { view_.scaleChanged(scale); }

    void sizeChanged(uint width, uint height) override {
        UI::sizeChanged(width, height);
        view_.windowResized(width, height);
    }

private:
    tolvane::DpfEditorHost<UI> host_;
    tolvane::EditorPlatform platform_;
    tolvane::WindowsWebView view_;
    std::unique_ptr<tolvane::TolvaneUI> editor_;

    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TolvaneDpfUI)
};

UI* createUI() { return new TolvaneDpfUI(); }

END_NAMESPACE_DISTRHO
