#pragma once
// The host application a VST3 plug-in is initialised with, small enough for tests on any
// platform: it makes the messages (with attribute lists) a plug-in's parts send each other.
#include "travesty/base.h"
#include "travesty/host.h"

namespace tolvane::testhost {

// The handle a plug-in sees for one of our objects: the address of a pointer to the object.
template <class T>
struct Handle {
    T* object;
};

class HostApplication : public v3_host_application_cpp {
public:
    HostApplication();
    v3_funknown** handle() { return reinterpret_cast<v3_funknown**>(&self_.object); }
    // Messages made and not yet freed (a leak shows here).
    static int liveMessages();

private:
    Handle<HostApplication> self_{this};
};

}  // namespace tolvane::testhost
