// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

// Open-addressing index from member name to member number, with which the JSON reader finds a repeated
// name in a large object. It stores member numbers, not names: the names live in the reader's key stack,
// which may move while it grows, so each call gets the object's first name there.
// Names are hashed with this process's secret key, so that a file cannot be written whose names all land
// in one run of slots, which would make every lookup walk all earlier members.
class MemberIndex {
public:
    static constexpr std::size_t NOT_FOUND = std::numeric_limits<std::size_t>::max();

    bool active() const { return !_slots.empty(); }
    void clear();

    // The number of the member called name among names[0 .. members inserted), or NOT_FOUND.
    std::size_t find(std::string_view name, const std::string* names) const;
    // Adds names[member], which must not be in the index yet.
    void insert(std::size_t member, const std::string* names);

    // Slots looked at since the last clear(), by lookups, inserts and regrowth: the work the index did,
    // which stays proportional to the number of members whatever their names.
    std::size_t probes() const { return _probes; }

private:
    std::size_t mask() const { return _slots.size() - 1; }
    void place(std::size_t member, std::string_view name);

    std::vector<std::size_t> _slots; // member number + 1; 0 marks a free slot
    std::size_t _count = 0;
    mutable std::size_t _probes = 0;
};

} // namespace korvel
