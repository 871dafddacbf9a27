// SPDX-License-Identifier: GPL-3.0-or-later
// The chunked sequence against a plain vector, with chunks of four so that every operation meets their edges.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "app/base/chunked_vector.h"

namespace korvel {
namespace {

void expect_same(const ChunkedVector<std::string, 2>& chunked, const std::vector<std::string>& model) {
    ASSERT_EQ(chunked.size(), model.size());
    for (std::size_t i = 0; i < model.size(); ++i) {
        ASSERT_EQ(chunked[i], model[i]) << i;
    }
    if (!model.empty()) {
        EXPECT_EQ(chunked.back(), model.back());
    }
}

TEST(ChunkedVector, AppendsTruncatesAndErasesAsAVectorDoes) {
    std::mt19937 random(7);
    ChunkedVector<std::string, 2> chunked;
    std::vector<std::string> model;
    for (int step = 0; step < 3000; ++step) {
        const unsigned choice = random() % 10;
        if (choice < 6 || model.empty()) {
            const std::string value = "value " + std::to_string(step);
            chunked.push_back(value);
            model.push_back(value);
        } else if (choice < 8) {
            const std::size_t index = random() % model.size();
            chunked.erase(index);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(index));
        } else if (choice < 9) {
            const std::size_t count = random() % (model.size() + 2); // beyond the end changes nothing
            chunked.truncate(count);
            model.resize(std::min(count, model.size()));
        } else {
            const std::size_t index = random() % model.size();
            chunked[index] += "!";
            model[index] += "!";
        }
        ASSERT_NO_FATAL_FAILURE(expect_same(chunked, model)) << "step " << step;
    }
    chunked.clear();
    EXPECT_TRUE(chunked.empty());
    EXPECT_EQ(chunked.capacity_bytes(), 0u);
}

// Chunks take their full size once the sequence is known to be long (here by reserving), and from then on
// appending moves nothing: addresses taken early still hold their elements.
TEST(ChunkedVector, AppendingLeavesEarlierElementsWhereTheyAre) {
    ChunkedVector<int, 4> chunked;
    chunked.reserve(40);
    for (int i = 0; i < 20; ++i) {
        chunked.push_back(i);
    }
    const int* early = &chunked[3];
    const int* later = &chunked[17];
    for (int i = 20; i < 10000; ++i) {
        chunked.push_back(i);
    }
    EXPECT_EQ(early, &chunked[3]);
    EXPECT_EQ(later, &chunked[17]);
    EXPECT_EQ(chunked[9999], 9999);
    // Full chunks and a table of them: little beyond the elements themselves.
    EXPECT_LE(chunked.capacity_bytes(), 10016 * sizeof(int) + 1024 * sizeof(std::vector<int>));
}

} // namespace
} // namespace korvel
