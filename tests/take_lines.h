// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A recorded take as plain JSON reads it, line by line, for tests that check a take from outside the program.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvel::test {

// Each event but the moves, as "type detail": "mouse_click left down 300,400", "key_press a".
inline std::vector<std::string> without_moves(const nlohmann::json& macro) {
    std::vector<std::string> lines;
    for (const auto& event : macro.at("events")) {
        const std::string type = event.at("type");
        if (type == "mouse_click") {
            lines.push_back(type + " " + event.at("button").get<std::string>() +
                            (event.at("pressed").get<bool>() ? " down " : " up ") + event.at("x").dump() + "," +
                            event.at("y").dump());
        } else if (type.starts_with("key_")) {
            lines.push_back(type + " " + event.at("key").get<std::string>());
        } else if (type != "mouse_move") {
            lines.push_back(type);
        }
    }
    return lines;
}

} // namespace korvel::test
