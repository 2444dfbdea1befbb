#pragma once
// The page's parameter and state edits, through the framework's editor to host and plug-in.
#include <cstdint>
#include <string>

#include "editor/web_view.hpp"

namespace tolvane {

template <typename FrameworkUI>
class DpfEditorHost final : public EditorHost {
public:
    explicit DpfEditorHost(FrameworkUI& ui) : ui_(ui) {}
    void setParameterValue(uint32_t index, float value) override { ui_.setParameterValue(index, value); }
    void editParameter(uint32_t index, bool started) override { ui_.editParameter(index, started); }
    void setState(const std::string& key, const std::string& value) override {
        ui_.setState(key.c_str(), value.c_str());
    }

private:
    FrameworkUI& ui_;
};

}  // namespace tolvane
