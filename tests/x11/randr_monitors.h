// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// User-defined monitors on an X server through RandR 1.5, so that one Xvfb screen can stand for a desktop of
// several monitors. Every function throws std::runtime_error when the server refuses or the connection fails.

#include <cstdint>
#include <string>
#include <vector>

#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace korvel::test {

// A monitor as a test defines it or as the server lists it.
struct RandrMonitor {
    std::string name;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    bool primary = false;
    // The RandR outputs the monitor covers. The server makes an automatic monitor only for outputs that no
    // user-defined monitor lists.
    std::vector<xcb_randr_output_t> outputs = {};

    bool operator==(const RandrMonitor&) const = default;
};

// Defines a monitor with SetMonitor, replacing one of the same name.
void add_monitor(xcb_connection_t* c, xcb_window_t root, const RandrMonitor& monitor);
// Deletes the user-defined monitor of that name.
void delete_monitor(xcb_connection_t* c, xcb_window_t root, const std::string& name);
// The outputs of the screen (GetScreenResourcesCurrent).
std::vector<xcb_randr_output_t> screen_outputs(xcb_connection_t* c, xcb_window_t root);
// The active monitors the server lists now (GetMonitors), automatic ones included, in its order.
std::vector<RandrMonitor> list_monitors(xcb_connection_t* c, xcb_window_t root);

// The screen shows exactly these monitors while the object lives: the primary one (else the first) also
// covers the screen's outputs, so the server's automatic monitor gives way. The constructor checks with
// GetMonitors that the server lists these and no other; the destructor deletes them, which brings the
// automatic monitor back.
class MonitorSet {
public:
    MonitorSet(xcb_connection_t* c, xcb_window_t root, std::vector<RandrMonitor> monitors);
    MonitorSet(const MonitorSet&) = delete;
    MonitorSet& operator=(const MonitorSet&) = delete;
    ~MonitorSet();

    const std::vector<RandrMonitor>& monitors() const { return _monitors; }

private:
    void remove() noexcept;

    xcb_connection_t* _connection;
    xcb_window_t _root;
    std::vector<RandrMonitor> _monitors;
};

} // namespace korvel::test
