// SPDX-License-Identifier: GPL-3.0-or-later
// The text form of shortcuts, the default set and the clash check.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/engine/shortcuts.h"
#include "app/platform/named_keys.h"

namespace korvel {
namespace {

using platform::Modifier;
using platform::Shortcut;

constexpr Modifier CTRL = Modifier::Ctrl;
constexpr Modifier ALT = Modifier::Alt;
constexpr Modifier SHIFT = Modifier::Shift;
constexpr Modifier SUPER = Modifier::Super;

std::string describe(const std::optional<Shortcut>& shortcut) {
    if (!shortcut) {
        return "nothing";
    }
    std::string text = "key \"" + shortcut->key + "\" with";
    for (const auto& [modifier, name] :
         {std::pair{CTRL, " ctrl"}, std::pair{ALT, " alt"}, std::pair{SHIFT, " shift"}, std::pair{SUPER, " super"}}) {
        if (shortcut->modifiers.has(modifier)) {
            text += name;
        }
    }
    return text;
}

// Each shortcut's text, and that text read back as the same shortcut.
TEST(ShortcutText, WritesAndReadsBack) {
    struct Case {
        Shortcut shortcut;
        const char* text;
    };
    const Case cases[] = {
        {{"Key.f8"}, "F8"},
        {{"Key.esc"}, "Esc"},
        {{"p", {CTRL, ALT}}, "Ctrl+Alt+P"},
        {{"Key.f5", {SHIFT}}, "Shift+F5"},
        {{"Key.space", {SUPER}}, "Super+Space"},
        {{"Key.page_up", {CTRL}}, "Ctrl+PageUp"},
        {{"Key.media_play_pause"}, "MediaPlayPause"},
        {{"Key.print_screen", {SHIFT, CTRL}}, "Ctrl+Shift+PrintScreen"}, // modifiers in their fixed order
        {{"5", {ALT}}, "Alt+5"},
        {{"+", {CTRL}}, "Ctrl++"},
        {{"+"}, "+"},
        {{",", {CTRL, ALT, SHIFT, SUPER}}, "Ctrl+Alt+Shift+Super+,"},
        {{"\u00e9", {CTRL}}, "Ctrl+\u00e9"},
        {{"Key.f24", {ALT, SUPER}}, "Alt+Super+F24"},
        {{"Button.back"}, "MouseBack"},
        {{"Button.forward", {CTRL}}, "Ctrl+MouseForward"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shortcut_text(c.shortcut), c.text);
        EXPECT_EQ(describe(parse_shortcut(c.text)), describe(c.shortcut));
    }
}

// Every named key that a listener reports and that is not a modifier's own key has a text that reads back.
TEST(ShortcutText, EveryNamedKeyReadsBack) {
    for (const platform::NamedKeyRow& row : platform::NAMED_KEYS) {
        if (row.text.empty() || platform::is_modifier_key(row.text)) {
            continue;
        }
        const Shortcut shortcut{std::string(row.text), {CTRL}};
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parse_shortcut(shortcut_text(shortcut)), shortcut) << shortcut_text(shortcut);
    }
}

// What a user may type: names in any case, spaces, aliases, key texts, upper-case letters; and what is refused.
TEST(ShortcutText, ReadsLooselyAndRefusesWhatIsNoShortcut) {
    struct Case {
        const char* text;
        std::optional<Shortcut> expected;
    };
    const Case cases[] = {
        {"f8", Shortcut{"Key.f8"}},
        {"ctrl+alt+p", Shortcut{"p", {CTRL, ALT}}},
        {"  Control + ALT + p ", Shortcut{"p", {CTRL, ALT}}},
        {"Alt+Ctrl+P", Shortcut{"p", {CTRL, ALT}}},
        {"Win+Key.space", Shortcut{"Key.space", {SUPER}}},
        {"Cmd+Space", Shortcut{"Key.space", {SUPER}}},
        {"meta+SPACE", Shortcut{"Key.space", {SUPER}}},
        {"Option+Escape", Shortcut{"Key.esc", {ALT}}},
        {"Shift+Return", Shortcut{"Key.enter", {SHIFT}}},
        {"Ctrl+pgup", Shortcut{"Key.page_up", {CTRL}}},
        {"Ctrl+Page Up", Shortcut{"Key.page_up", {CTRL}}},
        {"Ctrl+Del", Shortcut{"Key.delete", {CTRL}}},
        {"Key.F10", Shortcut{"Key.f10"}},
        {"Ctrl + +", Shortcut{"+", {CTRL}}},
        {"Shift+5", Shortcut{"5", {SHIFT}}},
        {"ctrl+mouse back", Shortcut{"Button.back", {CTRL}}},
        {"Button.forward", Shortcut{"Button.forward"}},
        // Refused:
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"Ctrl", std::nullopt},           // a modifier alone
        {"Ctrl+Shift", std::nullopt},     // modifiers alone
        {"Ctrl+", std::nullopt},          // no key
        {"+P", std::nullopt},             // a separator with nothing before it
        {"++", std::nullopt},             // the same
        {"Ctrl++P", std::nullopt},        // an empty part
        {"P+Q", std::nullopt},            // two keys
        {"Ctrl+P+Alt", std::nullopt},     // a modifier last, a key in between
        {"Ctrl+Ctrl+P", std::nullopt},    // a modifier named twice
        {"Hyper+P", std::nullopt},        // an unknown modifier
        {"Ctrl+Banana", std::nullopt},    // an unknown key
        {"MouseLeft", std::nullopt},      // only the thumb buttons can be shortcuts
        {"Ctrl+Key.shift", std::nullopt}, // a modifier's own key as the key
        {"AltGr", std::nullopt},          // AltGr, which only changes other keys
        {"Ctrl+num5", std::nullopt},      // the keypad reports its character, never this name
        {"Ctrl+select", std::nullopt},    // a key the listeners never name
        {"Ctrl+\x01", std::nullopt},      // a control character
        {"Ctrl+pq", std::nullopt},        // two characters
        {"Ctrl+<65027>", std::nullopt},   // a last-resort text, which means one thing on one system only
        {"Ctrl+\xff", std::nullopt},      // not UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(describe(parse_shortcut(c.text)), describe(c.expected));
    }
}

TEST(ShortcutSets, DefaultsAreTheFourKeysAloneAndNoPause) {
    const ShortcutSet defaults = default_shortcuts();
    EXPECT_EQ(shortcut_text(defaults.record), "F8");
    EXPECT_EQ(shortcut_text(defaults.play), "F9");
    EXPECT_EQ(shortcut_text(defaults.stop), "F10");
    EXPECT_EQ(shortcut_text(defaults.emergency_stop), "Esc");
    EXPECT_EQ(defaults.pause, std::nullopt);
    EXPECT_EQ(find_clash(defaults), std::nullopt);
}

// A set clashes when one press would fire two actions: the same shortcut twice, or a shortcut on a stop's key
// with more modifiers, since the stops fire whatever else is held.
TEST(ShortcutSets, Clashes) {
    const auto with = [](auto change) {
        ShortcutSet shortcuts = default_shortcuts();
        change(shortcuts);
        return shortcuts;
    };
    struct Case {
        const char* label;
        ShortcutSet shortcuts;
        std::optional<std::string> clash;
    };
    const Case cases[] = {
        {"play and pause share one", with([](ShortcutSet& s) {
             s.play = Shortcut{"p", {CTRL, ALT}};
             s.pause = s.play;
         }),
         "Ctrl+Alt+P is already the shortcut for play"},
        {"record and stop share one", with([](ShortcutSet& s) { s.stop = s.record; }),
         "F8 is already the shortcut for record"},
        {"emergency stop on the play key", with([](ShortcutSet& s) { s.emergency_stop = Shortcut{"Key.f9"}; }),
         "F9 is already the shortcut for play"},
        {"play holds the stop key with more", with([](ShortcutSet& s) {
             s.play = Shortcut{"Key.f10", {CTRL}};
         }),
         "Ctrl+F10 also presses F10, the shortcut for stop"},
        {"stop holds the emergency stop key with more", with([](ShortcutSet& s) {
             s.stop = Shortcut{"Key.esc", {SHIFT}};
         }),
         "Shift+Esc also presses Esc, the shortcut for emergency stop"},
        {"pause holds a stop's modifiers and more", with([](ShortcutSet& s) {
             s.stop = Shortcut{"s", {CTRL}};
             s.pause = Shortcut{"s", {CTRL, SHIFT}};
         }),
         "Ctrl+Shift+S also presses Ctrl+S, the shortcut for stop"},
        // Not clashes:
        {"the same key with other modifiers", with([](ShortcutSet& s) {
             s.record = Shortcut{"r", {CTRL, ALT}};
             s.play = Shortcut{"r", {CTRL}};
             s.pause = Shortcut{"r"};
         }),
         std::nullopt},
        {"a stop with more modifiers than another action's on its key", with([](ShortcutSet& s) {
             s.play = Shortcut{"Key.f10"};
             s.stop = Shortcut{"Key.f10", {CTRL}};
         }),
         std::nullopt},
        {"every one moved", with([](ShortcutSet& s) {
             s.record = Shortcut{"Key.f1"};
             s.play = Shortcut{"Key.f2"};
             s.stop = Shortcut{"Key.f3"};
             s.emergency_stop = Shortcut{"Key.f4"};
             s.pause = Shortcut{"Key.f5"};
         }),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(find_clash(c.shortcuts), c.clash);
    }
}

} // namespace
} // namespace korvel
