// SPDX-License-Identifier: GPL-3.0-or-later
// Inputs large enough to take seconds under ThreadSanitizer, and nothing threaded to check there: labelled
// "large", they run in the normal and AddressSanitizer builds only. How the time grows with the size is
// measured by bench/bench_hostile_files, and the index's work is counted in test_member_index.
#include "app/document/json_reader.h"

#include <string>

#include <gtest/gtest.h>

namespace korvel {
namespace {

using Json = nlohmann::ordered_json;

TEST(JsonReaderLarge, MillionMembersInOneObject) {
    constexpr int COUNT = 1'000'000;
    std::string text = "{";
    for (int i = 0; i < COUNT; ++i) {
        text += '"' + std::to_string(i) + "\":" + std::to_string(i) + ',';
    }
    text += "\"0\":-1}";
    const Json value = parse_json(text);
    ASSERT_EQ(value.size(), static_cast<std::size_t>(COUNT));
    EXPECT_EQ(value.begin().key(), "0");
    EXPECT_EQ(value.begin().value(), -1);
    EXPECT_EQ(value["999999"], 999999);
}

} // namespace
} // namespace korvel
