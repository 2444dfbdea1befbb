/*
 * Plays the host side of VST3 for tests: a host application object that creates messages, each
 * with an attribute list for integers, floats, strings and binary data. The functions are plain C
 * function pointers that receive a handle, a pointer to a slot holding the object's address, and
 * find their object through it. Messages are counted by reference and delete themselves, while the
 * host and the lists ignore references. A global count of messages alive lets tests notice one
 * that was not released.
 */
#include "tests/support/vst3_host_application.hpp"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "travesty/message.h"

namespace tolvane::testhost {
namespace {

// The handle has to point to a slot that holds a T*. Nothing checks the type, so each function
// must name the class whose handle it was given.
template <class T>
T* objectOf(void* self) {
    return *static_cast<T**>(self);
}

// Serves as both ref and unref where the owner decides the lifetime, so the returned 1 is
// constant.
uint32_t V3_API noRef(void*) { return 1; }

// Changed only by the constructor and destructor of Message. It is a plain int, so creating and
// releasing messages from several threads at once would need a lock.
int liveMessageCount = 0;

// A message and its attribute list, freed when the last reference goes.
class Message : public v3_message_cpp {
public:
    // Fills in only the message's own functions. The attribute list stays without its functions
    // until prepare() runs, which must happen before the handle is given out.
    Message() {
        query_interface = &queryMessage;
        ref = &refMessage;
        unref = &unrefMessage;
        msg.get_message_id = [](void* self) -> const char* { return objectOf<Message>(self)->id_.c_str(); };
        msg.set_message_id = [](void* self, const char* id) { objectOf<Message>(self)->id_ = id ? id : ""; };
        msg.get_attributes = [](void* self) -> v3_attribute_list** {
            // Lends the list without adding a reference, so the pointer is good only while the
            // message lives.
            return reinterpret_cast<v3_attribute_list**>(&objectOf<Message>(self)->attributes_.self);
        };
        ++liveMessageCount;
    }
    ~Message() { --liveMessageCount; }
    void** handle() { return reinterpret_cast<void**>(&self_.object); }

private:
    struct Attributes : v3_attribute_list_cpp {
        // The list's handle is the address of this member. It points into the object itself, so
        // copying a Message would leave the copy's list pointing at the old one.
        Attributes* self = this;
        Message* owner = nullptr;
        std::map<std::string, int64_t> ints;
        std::map<std::string, double> floats;
        std::map<std::string, std::vector<int16_t>> strings;
        std::map<std::string, std::string> binaries;
    };

    static v3_result V3_API queryMessage(void* self, const v3_tuid iid, void** out) {
        if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_message_iid)) {
            // The caller receives one more reference to the same object and has to release it.
            ++objectOf<Message>(self)->count_;
            *out = self;
            return V3_OK;
        }
        *out = nullptr;
        return V3_NO_INTERFACE;
    }
    static uint32_t V3_API refMessage(void* self) { return ++objectOf<Message>(self)->count_; }
    static uint32_t V3_API unrefMessage(void* self) {
        Message* message = objectOf<Message>(self);
        // Kept in a local because the object, count included, is gone after the delete.
        const uint32_t left = --message->count_;
        if (left == 0) delete message;
        return left;
    }
    static Attributes* attributesOf(void* self) { return *static_cast<Attributes**>(self); }
    void setUpAttributes();

    Handle<Message> self_{this};
    uint32_t count_ = 1;
    std::string id_;
    Attributes attributes_;

public:
    void prepare() { setUpAttributes(); }
};

void Message::setUpAttributes() {
    attributes_.owner = this;
    attributes_.query_interface = [](void* self, const v3_tuid iid, void** out) -> v3_result {
        if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_attribute_list_iid)) {
            *out = self;
            return V3_OK;
        }
        *out = nullptr;
        return V3_NO_INTERFACE;
    };
    // the list lives as long as its message; the message holds the references
    attributes_.ref = &noRef;
    attributes_.unref = &noRef;
    auto& list = attributes_.attrlist;
    list.set_int = [](void* self, const char* id, int64_t value) -> v3_result {
        attributesOf(self)->ints[id] = value;
        return V3_OK;
    };
    list.get_int = [](void* self, const char* id, int64_t* value) -> v3_result {
        auto& ints = attributesOf(self)->ints;
        const auto found = ints.find(id);
        if (found == ints.end()) return V3_INVALID_ARG;
        *value = found->second;
        return V3_OK;
    };
    list.set_float = [](void* self, const char* id, double value) -> v3_result {
        attributesOf(self)->floats[id] = value;
        return V3_OK;
    };
    list.get_float = [](void* self, const char* id, double* value) -> v3_result {
        auto& floats = attributesOf(self)->floats;
        const auto found = floats.find(id);
        if (found == floats.end()) return V3_INVALID_ARG;
        *value = found->second;
        return V3_OK;
    };
    list.set_string = [](void* self, const char* id, const int16_t* text) -> v3_result {
        std::vector<int16_t> copy;
        // The text is copied up to its zero, which is not stored. A null text is stored as an
        // empty string.
        for (const int16_t* c = text; c != nullptr && *c != 0; ++c) copy.push_back(*c);
        attributesOf(self)->strings[id] = std::move(copy);
        return V3_OK;
    };
    list.get_string = [](void* self, const char* id, int16_t* text, uint32_t bytes) -> v3_result {
        auto& strings = attributesOf(self)->strings;
        const auto found = strings.find(id);
        if (found == strings.end() || bytes < sizeof(int16_t)) return V3_INVALID_ARG;
        // The size comes in bytes, and one unit is kept for the closing zero: 8 bytes leave room
        // for 3 characters. Longer text is cut, not refused.
        const std::size_t room = bytes / sizeof(int16_t) - 1;
        const std::size_t n = std::min(room, found->second.size());
        std::memcpy(text, found->second.data(), n * sizeof(int16_t));
        text[n] = 0;
        return V3_OK;
    };
    list.set_binary = [](void* self, const char* id, const void* data, uint32_t size) -> v3_result {
        attributesOf(self)->binaries[id].assign(static_cast<const char*>(data), size);
        return V3_OK;
    };
    list.get_binary = [](void* self, const char* id, const void** data, uint32_t* size) -> v3_result {
        // Gives out a pointer into the stored bytes, not a copy. It holds until the same id is set
        // again or the message is freed.
        auto& binaries = attributesOf(self)->binaries;
        const auto found = binaries.find(id);
        if (found == binaries.end()) return V3_INVALID_ARG;
        *data = found->second.data();
        *size = static_cast<uint32_t>(found->second.size());
        return V3_OK;
    };
}

}  // namespace

HostApplication::HostApplication() {
    query_interface = [](void* self, const v3_tuid iid, void** out) -> v3_result {
        if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_host_application_iid)) {
            *out = self;
            return V3_OK;
        }
        *out = nullptr;
        return V3_NO_INTERFACE;
    };
    ref = &noRef;
    unref = &noRef;
    app.get_name = [](void*, v3_str_128 name) -> v3_result {
        const char* text = "Tolvane window test host";
        std::size_t i = 0;
        // Stops at 127 characters so that the zero still fits into the 128 of the name.
        for (; text[i] != 0 && i < 127; ++i) name[i] = text[i];
        name[i] = 0;
        return V3_OK;
    };
    app.create_instance = [](void*, v3_tuid cid, v3_tuid iid, void** out) -> v3_result {
        if (v3_tuid_match(cid, v3_message_iid) && v3_tuid_match(iid, v3_message_iid)) {
            // The new message starts with a count of 1, which belongs to the caller: one unref
            // without further references frees it.
            auto* message = new Message();
            message->prepare();
            *out = message->handle();
            return V3_OK;
        }
        *out = nullptr;
        return V3_NO_INTERFACE;
    };
}

// Goes back to its earlier value once the messages created since then are all released.
int HostApplication::liveMessages() { return liveMessageCount; }

}  // namespace tolvane::testhost
