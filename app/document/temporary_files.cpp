// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/document/temporary_files.h"

#include <cstdio>
#include <random>

namespace korvel::temporary_files {

namespace {

constexpr std::string_view LETTERS = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t RANDOM_LENGTH = 6;
constexpr std::string_view ENDING = ".tmp";

bool all_of(std::string_view text, std::string_view allowed) {
    return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

} // namespace

std::string prefix_for(const std::filesystem::path& target) {
    // FNV-1a over the name's code units: stable across runs and builds, which std::hash need not be.
    std::uint32_t hash = 2166136261u;
    const std::filesystem::path name = target.filename();
    for (const auto unit : name.native()) {
        hash = (hash ^ static_cast<std::uint32_t>(unit)) * 16777619u;
    }
    char text[16];
    std::snprintf(text, sizeof text, ".k%08x.", static_cast<unsigned>(hash));
    return text;
}

std::string new_name(std::string_view prefix, std::uint64_t process) {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    std::string name(prefix);
    name += std::to_string(process);
    name += '.';
    for (std::size_t i = 0; i < RANDOM_LENGTH; ++i) {
        name += LETTERS[generator() % LETTERS.size()];
    }
    name += ENDING;
    return name;
}

std::optional<std::uint64_t> writer_of(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix) || !name.ends_with(ENDING)) {
        return std::nullopt;
    }
    std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - ENDING.size());
    const std::size_t dot = middle.find('.');
    if (dot == std::string_view::npos || dot > 10) {
        return std::nullopt;
    }
    const std::string_view process = middle.substr(0, dot);
    const std::string_view random = middle.substr(dot + 1);
    if (!all_of(process, "0123456789") || random.size() != RANDOM_LENGTH || !all_of(random, LETTERS)) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char digit : process) {
        value = value * 10 + static_cast<std::uint64_t>(digit - '0');
    }
    return value;
}

} // namespace korvel::temporary_files
