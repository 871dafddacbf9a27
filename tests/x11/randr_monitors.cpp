// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/x11/randr_monitors.h"
#include "tests/x11/xcb_reply.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <sys/uio.h>
#include <xcb/xcbext.h>

namespace korvel::test {

namespace {

void check(xcb_connection_t* c, xcb_void_cookie_t cookie, const std::string& what) {
    Reply<xcb_generic_error_t> error(xcb_request_check(c, cookie));
    if (error) {
        throw std::runtime_error(what + " failed with X error " + std::to_string(error->error_code));
    }
    if (xcb_connection_has_error(c) != 0) {
        throw std::runtime_error(what + ": the X connection broke");
    }
}

xcb_atom_t atom_of(xcb_connection_t* c, const std::string& name) {
    Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    if (!atom) {
        throw std::runtime_error("cannot intern the atom \"" + name + "\"");
    }
    return atom->atom;
}

std::string name_of(xcb_connection_t* c, xcb_atom_t atom) {
    Reply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
    if (!reply) {
        throw std::runtime_error("cannot read the name of atom " + std::to_string(atom));
    }
    return {xcb_get_atom_name_name(reply.get()), static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get()))};
}

} // namespace

void add_monitor(xcb_connection_t* c, xcb_window_t root, const RandrMonitor& monitor) {
    xcb_randr_monitor_info_t info{};
    info.name = atom_of(c, monitor.name);
    info.primary = monitor.primary ? 1 : 0;
    info.nOutput = static_cast<std::uint16_t>(monitor.outputs.size());
    info.x = monitor.x;
    info.y = monitor.y;
    info.width = monitor.width;
    info.height = monitor.height;
    // Built by hand: libxcb 1.15 miscomputes the length of its own xcb_randr_set_monitor, and the server
    // closes the connection. The outputs follow the fixed part of the monitor's info; xcb sums the parts into
    // the request's length.
    struct {
        std::uint8_t major = 0;
        std::uint8_t minor = XCB_RANDR_SET_MONITOR;
        std::uint16_t length = 0;
        xcb_window_t window;
    } header{.window = root};
    std::vector<xcb_randr_output_t> outputs = monitor.outputs;
    iovec parts[5] = {};
    parts[2] = {&header, sizeof header};
    parts[3] = {&info, sizeof info};
    parts[4] = {outputs.data(), outputs.size() * sizeof(xcb_randr_output_t)};
    xcb_protocol_request_t request = {3, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
    const xcb_void_cookie_t cookie{xcb_send_request(c, XCB_REQUEST_CHECKED, parts + 2, &request)};
    check(c, cookie, "RandR SetMonitor of \"" + monitor.name + "\"");
}

void delete_monitor(xcb_connection_t* c, xcb_window_t root, const std::string& name) {
    check(c, xcb_randr_delete_monitor_checked(c, root, atom_of(c, name)), "RandR DeleteMonitor of \"" + name + "\"");
}

std::vector<xcb_randr_output_t> screen_outputs(xcb_connection_t* c, xcb_window_t root) {
    Reply<xcb_randr_get_screen_resources_current_reply_t> reply(
        xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, root), nullptr));
    if (!reply) {
        throw std::runtime_error("RandR GetScreenResourcesCurrent failed");
    }
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(reply.get());
    return {outputs, outputs + xcb_randr_get_screen_resources_current_outputs_length(reply.get())};
}

std::vector<RandrMonitor> list_monitors(xcb_connection_t* c, xcb_window_t root) {
    Reply<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
    if (!reply) {
        throw std::runtime_error("RandR GetMonitors failed");
    }
    std::vector<RandrMonitor> listed;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_output_t* outputs = xcb_randr_monitor_info_outputs(it.data);
        listed.push_back(
            {name_of(c, it.data->name), it.data->x, it.data->y, it.data->width, it.data->height, it.data->primary != 0,
             std::vector<xcb_randr_output_t>(outputs, outputs + xcb_randr_monitor_info_outputs_length(it.data))});
    }
    return listed;
}

MonitorSet::MonitorSet(xcb_connection_t* c, xcb_window_t root, std::vector<RandrMonitor> monitors)
    : _connection(c), _root(root), _monitors(std::move(monitors)) {
    if (_monitors.empty()) {
        throw std::runtime_error("a monitor set needs a monitor");
    }
    auto owner = std::find_if(_monitors.begin(), _monitors.end(), [](const RandrMonitor& m) { return m.primary; });
    if (owner == _monitors.end()) {
        owner = _monitors.begin();
    }
    owner->outputs = screen_outputs(c, root);
    try {
        for (const RandrMonitor& monitor : _monitors) {
            add_monitor(c, root, monitor);
        }
        const auto by_name = [](const RandrMonitor& a, const RandrMonitor& b) { return a.name < b.name; };
        std::vector<RandrMonitor> listed = list_monitors(c, root);
        std::vector<RandrMonitor> wanted = _monitors;
        std::sort(listed.begin(), listed.end(), by_name);
        std::sort(wanted.begin(), wanted.end(), by_name);
        if (listed != wanted) {
            std::string names;
            for (const RandrMonitor& m : listed) {
                names += " \"" + m.name + "\" " + std::to_string(m.width) + "x" + std::to_string(m.height) + "+" +
                         std::to_string(m.x) + "+" + std::to_string(m.y) + (m.primary ? " primary" : "");
            }
            throw std::runtime_error("the server lists other monitors than those defined:" + names);
        }
    } catch (...) {
        remove();
        throw;
    }
}

MonitorSet::~MonitorSet() {
    remove();
}

void MonitorSet::remove() noexcept {
    for (const RandrMonitor& monitor : _monitors) {
        try {
            delete_monitor(_connection, _root, monitor.name);
        } catch (const std::exception&) {
            // Not defined (an add that failed) or the connection is gone: nothing is left to delete.
        }
    }
}

} // namespace korvel::test
