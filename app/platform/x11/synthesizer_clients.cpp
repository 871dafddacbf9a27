// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/platform/x11/synthesizer_clients.h"

#include <map>
#include <mutex>

namespace korvel::platform::x11 {

namespace {

// Counts rather than flags: a new synthesizer may get the base of one whose end no listener has seen yet.
struct Uses {
    int open = 0;
    int closing = 0;
};

struct Registry {
    std::mutex mutex;
    std::map<std::uint32_t, Uses> bases;

    void erase_if_unused(std::map<std::uint32_t, Uses>::iterator it) {
        if (it->second.open == 0 && it->second.closing == 0) {
            bases.erase(it);
        }
    }
};

Registry& registry() {
    static Registry instance;
    return instance;
}

} // namespace

SynthesizerClientRegistration::SynthesizerClientRegistration(xcb_connection_t* connection)
    : _connection(connection), _base(xcb_get_setup(connection)->resource_id_base) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    ++r.bases[_base].open;
}

SynthesizerClientRegistration::~SynthesizerClientRegistration() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.bases.find(_base);
    if (it == r.bases.end()) {
        return;
    }
    --it->second.open;
    // A broken connection's end has been recorded already, or never will be: the server is gone.
    if (xcb_connection_has_error(_connection) == 0) {
        ++it->second.closing;
    }
    r.erase_if_unused(it);
}

namespace synthesizer_clients {

bool contains(std::uint32_t base) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.bases.contains(base);
}

void client_gone(std::uint32_t base) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.bases.find(base);
    // Only a closing synthesizer's end counts. An open one's base ends here only as the late-seen end of an
    // earlier client that had it.
    if (it != r.bases.end() && it->second.closing > 0) {
        --it->second.closing;
        r.erase_if_unused(it);
    }
}

void forget_closing() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (auto it = r.bases.begin(); it != r.bases.end();) {
        const auto next = std::next(it);
        it->second.closing = 0;
        r.erase_if_unused(it);
        it = next;
    }
}

} // namespace synthesizer_clients

} // namespace korvel::platform::x11
