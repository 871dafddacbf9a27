// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Global input capture through the RECORD extension, shared by the three listeners.

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include <xcb/xcb.h>

namespace korvel::platform::x11 {

// A core device event as the server recorded it, in host byte order.
struct DeviceEvent {
    std::uint8_t type = 0;   // KeyPress 2, KeyRelease 3, ButtonPress 4, ButtonRelease 5, MotionNotify 6
    std::uint8_t detail = 0; // keycode or button
    std::uint16_t state = 0; // modifiers and buttons held before the event; XKB group in bits 13-14
    std::int16_t root_x = 0;
    std::int16_t root_y = 0;
    std::uint32_t time = 0; // server milliseconds
};

// A client's ChangeKeyboardMapping request, seen in order with the device events it affects.
struct KeyboardMappingChange {
    std::uint8_t first_keycode = 0;
    std::uint8_t keysyms_per_keycode = 0;
    std::span<const std::uint32_t> keysyms; // keycode_count * keysyms_per_keycode, host byte order
};

// An XTEST FakeInput request: a key, button or motion that a client injects. The server handles it while the
// request runs, so the device event it causes, if any, is the next one recorded.
struct FakeInputRequest {
    std::uint32_t client = 0; // the sender's resource-id base
    std::uint8_t type = 0;    // as DeviceEvent::type
    std::uint8_t detail = 0;
};

// What a session delivers. Every call runs on the session's thread, one at a time; none may throw.
class RecordSink {
public:
    virtual ~RecordSink() = default;
    // Before recording begins, on the control connection, which the sink may keep using from its other
    // calls (for instance to reload the keymap). May throw PlatformError, which then fails start().
    virtual void attach(xcb_connection_t* /*control*/) {}
    virtual void on_device_event(const DeviceEvent& event) = 0;
    virtual void on_keyboard_mapping(const KeyboardMappingChange& /*change*/) {}
    virtual void on_fake_input(const FakeInputRequest& /*request*/) {}
    // The client with this resource-id base disconnected; everything it sent was delivered before.
    virtual void on_client_gone(std::uint32_t /*client*/) {}
    // An event that arrived on the control connection (XKB notifications the sink selected in attach).
    virtual void on_control_event(const xcb_generic_event_t& /*event*/) {}
    // The display went away or broke the connection. At most once; nothing is delivered afterwards.
    virtual void on_failure(const std::string& message) = 0;
};

struct RecordOptions {
    bool keys = false;
    // Buttons and motion.
    bool pointer = false;
    // Button presses and releases without the motion (an always-running listener wants no motion traffic).
    bool buttons = false;
    bool keyboard_mapping_requests = false;
    // XTEST FakeInput requests and the ends of clients, from every client.
    bool fake_input_requests = false;
    // The server holds recorded events until some output is flushed; a round trip on the control connection
    // this often bounds how late a report can be.
    std::chrono::milliseconds flush_interval{3};
    // Also asks for XInput2 raw key and button events on the control connection: each one is output that the
    // server flushes at once, and the recorded events go with it, so keys and buttons arrive promptly without
    // frequent round trips. Without XInput2 on the server, the round trips alone bound the delay.
    bool raw_event_doorbell = false;
    // What the server recorded before stop() is still delivered, up to the end of the recording, before stop()
    // returns: a recording keeps the input made just before its stop key. Otherwise it is dropped.
    bool deliver_at_stop = false;
};

// A RECORD context created on a control connection and enabled on a data connection, both owned by the
// session's own thread. Stopping disables the context on the control connection (disabling on the data
// connection would hang); if the server does not answer, the sockets are shut down so stop() returns anyway.
class RecordSession {
public:
    RecordSession(RecordOptions options, RecordSink& sink);
    RecordSession(const RecordSession&) = delete;
    RecordSession& operator=(const RecordSession&) = delete;
    ~RecordSession();

    // Returns once recording is live; throws PlatformError when it cannot start. Called once.
    void start();
    // From any thread but the session's: returns after the delivery in progress (and, with deliver_at_stop, after
    // what was recorded before it); nothing is delivered after.
    void stop();

private:
    struct Shared;
    void run(std::promise<void> started);

    RecordOptions _options;
    RecordSink& _sink;
    std::unique_ptr<Shared> _shared;
    std::thread _thread;
};

} // namespace korvel::platform::x11
