// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows backend's key tables: every key text the listener writes replays on the same key through the
// player's key map and the synthesizer's vocabulary; the vocabulary holds the virtual keys and extended flags
// that Windows documents; dead-key accents compose as a layout would.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/engine/player.h"
#include "app/platform/windows/capture_key_names.h"
#include "app/platform/windows/capture_key_text.h"
#include "app/platform/windows/synthesis_key_names.h"
#include "app/platform/windows/virtual_keys.h"
#include "tests/named_key_texts.h"

namespace korvel::platform::windows {
namespace {

// The key that replaying a recorded key presses. The side-less modifiers, which low-level hooks never report,
// replay as the left key.
std::uint8_t replayed_as(std::uint8_t recorded) {
    switch (recorded) {
    case vk::SHIFT:
        return vk::LSHIFT;
    case vk::CONTROL:
        return vk::LCONTROL;
    case vk::MENU:
        return vk::LMENU;
    default:
        return recorded;
    }
}

TEST(RecordedKeyNames, ReplayOnTheKeyThatWasRecorded) {
    for (const bool altgr_layout : {false, true}) {
        for (const NamedVirtualKey& row : named_virtual_keys()) {
            const std::string_view text = *captured_key_name(row.vk, altgr_layout);
            const std::string synth_name = map_key_for_automation(text);
            const auto key = synthesis_key_for_name(synth_name);
            ASSERT_TRUE(key.has_value()) << text << " maps to " << synth_name << ", which the synthesizer lacks";
            EXPECT_EQ(key->character, 0u) << text;
            EXPECT_EQ(key->vk, replayed_as(row.vk)) << text << " -> " << synth_name;
            EXPECT_EQ(key->extended, is_extended_key(replayed_as(row.vk))) << text;
        }
    }
}

TEST(RecordedKeyNames, AreTheNamesTheX11BackendWrites) {
    // The X11 listener's names for the same keys, so macros move between the systems.
    std::set<std::string> x11_names(test::NAMED_KEY_TEXTS.begin(), test::NAMED_KEY_TEXTS.end());
    x11_names.insert(test::LOCK_KEY_TEXTS.begin(), test::LOCK_KEY_TEXTS.end());
    std::set<std::string> windows_names;
    for (const NamedVirtualKey& row : named_virtual_keys()) {
        windows_names.emplace(row.text);
    }
    windows_names.emplace(*captured_key_name(vk::RMENU, true));
    std::set<std::string> expected = x11_names;
    for (int n = 1; n <= 24; ++n) {
        expected.insert("Key.f" + std::to_string(n));
    }
    EXPECT_EQ(windows_names, expected);
}

struct NamedCase {
    std::uint8_t vk;
    bool altgr_layout;
    const char* text; // nullptr: a character key, which the listener describes by its character
};

TEST(RecordedKeyNames, NameTheKeysOfTheTable) {
    const NamedCase cases[] = {
        {vk::LMENU, false, "Key.alt"},
        {vk::RMENU, false, "Key.alt_r"},
        {vk::RMENU, true, "Key.alt_gr"},
        {vk::LMENU, true, "Key.alt"},
        {vk::RCONTROL, false, "Key.ctrl_r"},
        {vk::LWIN, false, "Key.cmd"},
        {vk::RETURN, false, "Key.enter"},
        {vk::NEXT, false, "Key.page_down"},
        {vk::F1, false, "Key.f1"},
        {vk::F24, false, "Key.f24"},
        {vk::SNAPSHOT, false, "Key.print_screen"},
        {vk::APPS, false, "Key.menu"},
        {vk::MEDIA_PREV_TRACK, false, "Key.media_previous"},
        {0x41, false, nullptr},        // A
        {0x31, false, nullptr},        // 1
        {0xBA, false, nullptr},        // the layout's first OEM key (";" in US English)
        {vk::NUMPAD0, false, nullptr}, // the keypad with Num Lock on types digits
        {vk::DECIMAL, false, nullptr},
        {vk::CLEAR, false, nullptr},
    };
    for (const NamedCase& c : cases) {
        const auto name = captured_key_name(c.vk, c.altgr_layout);
        if (c.text == nullptr) {
            EXPECT_FALSE(name.has_value()) << int{c.vk} << " named " << *name;
        } else {
            ASSERT_TRUE(name.has_value()) << int{c.vk};
            EXPECT_EQ(*name, c.text);
        }
    }
}

struct VocabularyCase {
    const char* name;
    std::uint8_t vk;
    bool extended;
};

TEST(SynthesizerVocabulary, GivesWindowsVirtualKeysAndExtendedFlags) {
    const VocabularyCase cases[] = {
        {"alt", 0xA4, false},          {"altright", 0xA5, true},    {"altgr", 0xA5, true},
        {"ctrl", 0xA2, false},         {"ctrlright", 0xA3, true},   {"shiftright", 0xA1, false},
        {"win", 0x5B, true},           {"cmdr", 0x5C, true},        {"apps", 0x5D, true},
        {"enter", 0x0D, false},        {"\n", 0x0D, false},         {"\r", 0x0D, false},
        {"\t", 0x09, false},           {" ", 0x20, false},          {"esc", 0x1B, false},
        {"backspace", 0x08, false},    {"del", 0x2E, true},         {"insert", 0x2D, true},
        {"home", 0x24, true},          {"end", 0x23, true},         {"pgup", 0x21, true},
        {"pagedown", 0x22, true},      {"up", 0x26, true},          {"down", 0x28, true},
        {"left", 0x25, true},          {"right", 0x27, true},       {"capslock", 0x14, false},
        {"numlock", 0x90, true},       {"scrolllock", 0x91, false}, {"pause", 0x13, false},
        {"prntscrn", 0x2C, true},      {"select", 0x29, false},     {"execute", 0x2B, false},
        {"help", 0x2F, false},         {"clear", 0x0C, false},      {"f1", 0x70, false},
        {"f12", 0x7B, false},          {"f24", 0x87, false},        {"num0", 0x60, false},
        {"num9", 0x69, false},         {"add", 0x6B, false},        {"subtract", 0x6D, false},
        {"multiply", 0x6A, false},     {"divide", 0x6F, true},      {"decimal", 0x6E, false},
        {"separator", 0x6C, false},    {"volumemute", 0xAD, true},  {"mediavolumeup", 0xAF, true},
        {"playpause", 0xB3, true},     {"stop", 0xB2, true},        {"nexttrack", 0xB0, true},
        {"mediaprevious", 0xB1, true}, {"browserback", 0xA6, true}, {"browserhome", 0xAC, true},
        {"launchmail", 0xB4, true},    {"launchapp2", 0xB7, true},  {"sleep", 0x5F, true},
        {"kana", 0x15, false},         {"hanguel", 0x15, false},    {"hanja", 0x19, false},
        {"junja", 0x17, false},        {"convert", 0x1C, false},    {"nonconvert", 0x1D, false},
        {"modechange", 0x1F, false},   {"<65>", 0x41, false},       {"<37>", 0x25, true},
    };
    for (const VocabularyCase& c : cases) {
        const auto key = synthesis_key_for_name(c.name);
        ASSERT_TRUE(key.has_value()) << c.name;
        EXPECT_EQ(key->vk, c.vk) << c.name;
        EXPECT_EQ(key->extended, c.extended) << c.name;
        EXPECT_EQ(key->character, 0u) << c.name;
    }
}

TEST(SynthesizerVocabulary, EveryNameIsListedOnceAndResolvesToItsRow) {
    std::set<std::string_view> seen;
    for (const SynthesisKeyName& row : synthesis_key_names()) {
        EXPECT_TRUE(seen.insert(row.name).second) << "listed twice: " << row.name;
        const auto key = synthesis_key_for_name(row.name);
        ASSERT_TRUE(key.has_value()) << row.name;
        EXPECT_EQ(key->vk, row.vk) << row.name;
        EXPECT_EQ(key->extended, row.extended) << row.name;
    }
}

TEST(SynthesizerVocabulary, SingleCharactersAreTypedAsCharacters) {
    const std::pair<const char*, char32_t> characters[] = {
        {"a", U'a'},
        {"A", U'A'},
        {"_", U'_'},
        {"\xc3\xa9", U'\u00e9'},
        {"\xe2\x82\xac", U'\u20ac'},
        {"\xf0\x9f\x98\x80", U'\U0001F600'},
    };
    for (const auto& [name, code_point] : characters) {
        const auto key = synthesis_key_for_name(name);
        ASSERT_TRUE(key.has_value()) << name;
        EXPECT_EQ(key->character, code_point) << name;
        EXPECT_EQ(key->vk, 0) << name;
    }
}

TEST(SynthesizerVocabulary, RefusesWhatNoKeyTypes) {
    for (const char* name : {"", "ab", "Shift", "F1", "Key.shift", "\x01", "\x7f", "\xc2\x85", "\xff", "<0>", "<255>",
                             "<x>", "<>", "<65", "< 65>"}) {
        EXPECT_FALSE(synthesis_key_for_name(name).has_value()) << name;
    }
}

TEST(KeyboardStateTest, SideLessModifiersCountAsTheLeftKey) {
    // Wine's hooks report an injected VK_SHIFT as it was sent, where Windows' report VK_LSHIFT.
    for (const auto& [side_less, left] :
         {std::pair{vk::SHIFT, vk::LSHIFT}, std::pair{vk::CONTROL, vk::LCONTROL}, std::pair{vk::MENU, vk::LMENU}}) {
        KeyboardState state;
        state.apply(side_less, true);
        EXPECT_TRUE(state.down(side_less)) << int{side_less};
        EXPECT_TRUE(state.down(left)) << int{side_less};
        state.apply(side_less, false);
        EXPECT_FALSE(state.down(side_less)) << int{side_less};
        EXPECT_FALSE(state.down(left)) << int{side_less};
    }
}

TEST(DeadKeys, AccentsComposeWithTheNextCharacter) {
    struct Case {
        wchar_t accent;
        const wchar_t* base;
        const wchar_t* composed; // nullptr: no such character
    };
    const Case cases[] = {
        {0x00B4, L"e", L"\u00e9"}, {L'\'', L"e", L"\u00e9"},  {L'^', L"a", L"\u00e2"}, {L'`', L"A", L"\u00c0"},
        {L'~', L"n", L"\u00f1"},   {0x00A8, L"u", L"\u00fc"}, {L'"', L"o", L"\u00f6"}, {0x02C7, L"c", L"\u010d"},
        {0x00B8, L"c", L"\u00e7"}, {0x00B0, L"a", L"\u00e5"}, {L'^', L"x", nullptr},   {L'a', L"e", nullptr},
        {L'^', L"ab", nullptr},
    };
    for (const Case& c : cases) {
        const auto composed = compose_dead_key(c.accent, c.base);
        if (c.composed == nullptr) {
            EXPECT_FALSE(composed.has_value()) << int{c.accent};
        } else {
            ASSERT_TRUE(composed.has_value()) << int{c.accent};
            EXPECT_EQ(*composed, c.composed) << int{c.accent};
        }
    }
}

} // namespace
} // namespace korvel::platform::windows
