// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/document/member_index.h"

#include <algorithm>

#include "app/base/keyed_hash.h"

namespace korvel {

namespace {

// Keyed per process, never with a fixed seed: an unkeyed hash such as std::hash lets a file be written
// whose names all fall into the same few slots. SipHash rather than a seeded fast hash, because seeded
// MurmurHash-like functions have collisions that hold for every seed. The index is built only for objects
// of more than a few members, which macro files do not have, so its speed does not matter to them.
std::size_t hash(std::string_view name) {
    return static_cast<std::size_t>(siphash13(process_hash_key(), name));
}

} // namespace

void MemberIndex::clear() {
    _slots.clear();
    _count = 0;
    _probes = 0;
}

std::size_t MemberIndex::find(std::string_view name, const std::string* names) const {
    for (std::size_t slot = hash(name) & mask();; slot = (slot + 1) & mask()) {
        ++_probes;
        const std::size_t entry = _slots[slot];
        if (entry == 0) {
            return NOT_FOUND;
        }
        if (names[entry - 1] == name) {
            return entry - 1;
        }
    }
}

void MemberIndex::insert(std::size_t member, const std::string* names) {
    if ((_count + 1) * 2 > _slots.size()) {
        _slots.assign(std::max<std::size_t>(64, _slots.size() * 2), 0);
        for (std::size_t earlier = 0; earlier < _count; ++earlier) {
            place(earlier, names[earlier]);
        }
    }
    place(member, names[member]);
    ++_count;
}

void MemberIndex::place(std::size_t member, std::string_view name) {
    std::size_t slot = hash(name) & mask();
    for (++_probes; _slots[slot] != 0; ++_probes) {
        slot = (slot + 1) & mask();
    }
    _slots[slot] = member + 1;
}

} // namespace korvel
