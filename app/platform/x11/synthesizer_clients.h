// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The X clients through which this process synthesizes input, known by their resource-id base. RECORD names
// the client of each recorded request by that base, so the hotkey listener can tell the keys this process
// injects from everyone else's, other programs' injected keys included.

#include <cstdint>

#include <xcb/xcb.h>

namespace korvel::platform::x11 {

// Registered for as long as the synthesizer's connection may still be seen sending input. The server gives a
// closed client's base to the next client, so a closed base stays registered until a listener has recorded
// that client's end, after everything it sent.
class SynthesizerClientRegistration {
public:
    // Registers the connection's base; call before it sends any input.
    explicit SynthesizerClientRegistration(xcb_connection_t* connection);
    SynthesizerClientRegistration(const SynthesizerClientRegistration&) = delete;
    SynthesizerClientRegistration& operator=(const SynthesizerClientRegistration&) = delete;
    // Marks the base as closing; call before the connection closes.
    ~SynthesizerClientRegistration();

private:
    xcb_connection_t* _connection;
    std::uint32_t _base;
};

namespace synthesizer_clients {

// Whether a recorded request with this resource-id base came from one of this process's synthesizers.
bool contains(std::uint32_t base);
// A listener recorded the end of the client with this base: a closing synthesizer with it can send nothing more.
void client_gone(std::uint32_t base);
// A listener starting forgets the closing ones: whatever they sent was handled before it records anything.
void forget_closing();

} // namespace synthesizer_clients

} // namespace korvel::platform::x11
