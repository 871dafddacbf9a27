// SPDX-License-Identifier: GPL-3.0-or-later
// The reader's index for repeated member names, and the keyed hash it uses.
#include "app/document/member_index.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/base/keyed_hash.h"
#include "tests/colliding_names.h"

namespace korvel {
namespace {

// Each name is looked up, then inserted, as the reader does; then every name is found again and some
// absent ones are not. Returns the slots looked at in all.
std::size_t index_work(const std::vector<std::string>& names) {
    MemberIndex index;
    for (std::size_t member = 0; member < names.size(); ++member) {
        if (index.active()) {
            EXPECT_EQ(index.find(names[member], names.data()), MemberIndex::NOT_FOUND) << names[member];
        }
        index.insert(member, names.data());
    }
    for (std::size_t member = 0; member < names.size(); ++member) {
        EXPECT_EQ(index.find(names[member], names.data()), member) << names[member];
    }
    for (const char* absent : {"", "absent", "zzzzzzz"}) {
        EXPECT_EQ(index.find(absent, names.data()), MemberIndex::NOT_FOUND) << absent;
    }
    return index.probes();
}

// With at most half the slots taken, a well-spread hash needs a few probes per operation on average; a hash
// whose values the names pile into one run needs about as many as there are members.
constexpr std::size_t PROBES_PER_NAME_LIMIT = 20;

TEST(MemberIndex, NamesCraftedAgainstAnUnkeyedHashDoNotPileUp) {
    // 4,000 names grow the index to 2^13 slots; all of them hash into its first 64 under std::hash.
    constexpr std::size_t COUNT = 4'000;
    const auto names = test::std_hash_colliding_names(COUNT, 6, 13, 64);
    EXPECT_LE(index_work(names), PROBES_PER_NAME_LIMIT * COUNT);
}

TEST(MemberIndex, WorkGrowsLinearlyWithTheMembers) {
    for (const std::size_t count : {1'000u, 30'000u}) {
        SCOPED_TRACE(count);
        EXPECT_LE(index_work(test::ordinary_names(count, 6)), PROBES_PER_NAME_LIMIT * count);
    }
}

TEST(MemberIndex, ClearForgetsEverything) {
    const auto names = test::ordinary_names(100, 3);
    MemberIndex index;
    for (std::size_t member = 0; member < names.size(); ++member) {
        index.insert(member, names.data());
    }
    index.clear();
    EXPECT_FALSE(index.active());
    EXPECT_EQ(index.probes(), 0u);
    index.insert(0, names.data() + 50);
    EXPECT_EQ(index.find(names[50], names.data() + 50), 0u);
    EXPECT_EQ(index.find(names[0], names.data() + 50), MemberIndex::NOT_FOUND);
}

TEST(KeyedHash, SipHash13KnownAnswers) {
    // Key 00 01 .. 0f and messages 00 01 .. (n-1), as the reference test vectors are laid out, for lengths
    // around the 8-byte blocks.
    const HashKey key{0x0706050403020100, 0x0f0e0d0c0b0a0908};
    struct Case {
        std::size_t length;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {0, 0xabac0158050fc4dc},  {1, 0xc9f49bf37d57ca93},  {7, 0xd3927d989bb11140},  {8, 0x369095118d299a8e},
        {15, 0xd320d86d2a519956}, {16, 0xcc4fdd1a7d908b66}, {63, 0x9d199062b7bbb3a8},
    };
    std::string message;
    for (int i = 0; i < 63; ++i) {
        message += static_cast<char>(i);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(siphash13(key, std::string_view(message).substr(0, c.length)), c.hash);
    }
    EXPECT_EQ(siphash13(HashKey{}, "siphash"), 0x8264ceeccb16bcbeu);
}

} // namespace
} // namespace korvel
