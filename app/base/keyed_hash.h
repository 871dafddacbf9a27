// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string_view>

namespace korvel {

struct HashKey {
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
};

// SipHash-1-3 of text under key: a keyed hash made for hash tables that hostile input fills. Without the
// key, names that collide cannot be found in advance, as they can for an unkeyed hash.
std::uint64_t siphash13(const HashKey& key, std::string_view text);

// This process's key, drawn once from the system's random source.
const HashKey& process_hash_key();

} // namespace korvel
