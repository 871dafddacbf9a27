// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "app/base/monitor.h"

namespace korvel {

// How the monitors a macro was recorded on correspond to the monitors of the desktop it plays on, and where a
// recorded position lands. The primary monitor answers to the primary monitor; the others answer by their
// order from the left when both layouts have as many, otherwise by size where exactly one monitor on each
// side has that size. A position maps through the recorded monitor that holds it (the nearest one when it
// lies between monitors) to the same relative spot on its counterpart, pixel centre to pixel centre, so
// monitors of another size, origin or scale factor all work. A recorded monitor without a counterpart is
// "missing": its positions go to the current primary monitor, which a caller offers only with the user's
// consent.
class MonitorMapping {
public:
    MonitorMapping(MonitorLayout recorded, MonitorLayout current);

    // The two layouts hold the same monitors (in any order): positions pass unchanged.
    bool is_identity() const { return _identity; }
    // For each recorded monitor, the index of its counterpart in the current layout, or nullopt when missing.
    const std::vector<std::optional<std::size_t>>& counterparts() const { return _counterparts; }
    // The recorded monitors without a counterpart.
    std::vector<std::size_t> missing() const;
    const MonitorLayout& recorded() const { return _recorded; }
    const MonitorLayout& current() const { return _current; }

    // The index of the recorded monitor that a recorded position belongs to: the one that holds it, or the
    // nearest (then the first listed) when none does.
    std::size_t recorded_monitor_of(std::int64_t x, std::int64_t y) const;
    // Where a recorded position lands now.
    std::pair<std::int64_t, std::int64_t> map(std::int64_t x, std::int64_t y) const;
    // Whether a current position lies on some current monitor.
    bool on_a_monitor(std::int64_t x, std::int64_t y) const;

private:
    MonitorLayout _recorded;
    MonitorLayout _current;
    std::vector<std::optional<std::size_t>> _counterparts;
    std::size_t _current_primary = 0;
    bool _identity = false;
};

} // namespace korvel
