#pragma once
// What the editor asks of the system, in one object so that a host (or a test) can replace
// any of it: folders, the browser, the file drag and the microphones.
#include <memory>
#include <string>

#include "platform/microphone.hpp"

namespace tolvane {

class EditorPlatform {
public:
    virtual ~EditorPlatform() = default;
    // The clips folder (may be empty when unknown); created by the caller. Editor thread.
    virtual std::string clipsFolder();
    // The drag folder; created by the caller. Editor thread.
    virtual std::string dragFolder();
    // The handoff folder; created by the caller. Editor thread.
    virtual std::string handoffFolder();
    // Shows an address in the browser. Editor thread.
    virtual void openAddress(const std::string& address);
    // Drags a file into the host; false when no drag is available. Editor thread.
    virtual bool dragFile(const std::string& path);
    // The microphones, made on first use. Editor thread.
    virtual Microphones& microphones();
    // The clock of the editor's rate limits, in seconds of a steady clock. Editor thread.
    virtual double steadySeconds();

private:
    std::unique_ptr<Microphones> microphones_;
};

}  // namespace tolvane
