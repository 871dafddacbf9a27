// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/platform/x11/monitor_query.h"

#include <xcb/randr.h>

#include "app/platform/platform_errors.h"
#include "app/platform/x11/x11_connection.h"

namespace korvel::platform::x11 {

namespace {

std::pair<std::int64_t, std::int64_t> root_size(xcb_connection_t* c, xcb_window_t root) {
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, root), nullptr));
    if (!geometry) {
        throw PlatformError("lost the connection to the X display " + display_name());
    }
    return {geometry->width, geometry->height};
}

} // namespace

bool randr_has_monitors(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    if (randr == nullptr || !randr->present) {
        return false;
    }
    Reply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    return version && (version->major_version > 1 || version->minor_version >= 5);
}

MonitorLayout query_monitors(xcb_connection_t* c, xcb_window_t root, bool has_monitors) {
    if (has_monitors) {
        Reply<xcb_randr_get_monitors_reply_t> reply(
            xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
        if (reply && reply->nMonitors > 0) {
            MonitorLayout layout;
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
                 xcb_randr_monitor_info_next(&it)) {
                // X11 has one resolution for the whole screen: every monitor's scale is 1.
                layout.push_back(
                    Monitor{it.data->x, it.data->y, it.data->width, it.data->height, 1.0, it.data->primary != 0});
            }
            return layout;
        }
    }
    const auto [width, height] = root_size(c, root);
    return {Monitor{0, 0, width, height, 1.0, true}};
}

std::pair<std::int64_t, std::int64_t> query_primary_size(xcb_connection_t* c, xcb_window_t root, bool has_monitors) {
    if (has_monitors) {
        Reply<xcb_randr_get_monitors_reply_t> reply(
            xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
        if (reply && reply->nMonitors > 0) {
            xcb_randr_monitor_info_iterator_t it = xcb_randr_get_monitors_monitors_iterator(reply.get());
            const xcb_randr_monitor_info_t* chosen = it.data;
            for (; it.rem > 0; xcb_randr_monitor_info_next(&it)) {
                if (it.data->primary != 0) {
                    chosen = it.data;
                    break;
                }
            }
            return {chosen->width, chosen->height};
        }
    }
    return root_size(c, root);
}

} // namespace korvel::platform::x11
