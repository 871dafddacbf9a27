// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/platform/x11/capture_key_text.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include "app/platform/x11/capture_key_names.h"

namespace korvel::platform::x11 {

namespace {

struct TableDeleter {
    void operator()(xkb_compose_table* p) const { xkb_compose_table_unref(p); }
};
struct StateDeleter {
    void operator()(xkb_compose_state* p) const { xkb_compose_state_unref(p); }
};

// The locale whose compose table applies, as xkbcommon documents it; a plain "C" has no useful table, so
// the UTF-8 tables stand in for it.
std::vector<std::string> compose_locales() {
    std::vector<std::string> locales;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            const std::string locale = value;
            if (locale != "C" && locale != "POSIX") {
                locales.push_back(locale);
            }
            break;
        }
    }
    locales.emplace_back("C.UTF-8");
    locales.emplace_back("en_US.UTF-8");
    return locales;
}

// C0 and C1 control characters, and DEL, as xkbcommon spells them in UTF-8.
bool is_control(const std::string& text) {
    if (text.size() == 1) {
        const auto c = static_cast<unsigned char>(text[0]);
        return c < 0x20 || c == 0x7f;
    }
    return text.size() == 2 && static_cast<unsigned char>(text[0]) == 0xc2 &&
           static_cast<unsigned char>(text[1]) < 0xa0;
}

std::string utf8_of(std::uint32_t keysym) {
    char buffer[8];
    const int size = xkb_keysym_to_utf8(keysym, buffer, sizeof buffer);
    return size > 1 ? std::string(buffer, static_cast<std::size_t>(size - 1)) : std::string();
}

KeyReport character_report(std::string character, std::uint32_t keysym) {
    KeyReport report;
    if (!character.empty() && !is_control(character)) {
        report.text = character;
        report.character = std::move(character);
    } else {
        report.text = "<" + std::to_string(keysym) + ">";
    }
    return report;
}

} // namespace

std::string alone_text(const KeySyms& syms) {
    // The keypad's first level is its navigation key; NumLock decides between that name and a digit.
    const std::uint32_t naming = is_keypad(syms.unshifted) ? syms.produced : syms.unshifted;
    if (const auto name = captured_key_name(naming)) {
        return std::string(*name);
    }
    return character_report(utf8_of(naming), naming).text;
}

struct KeyTextTranslator::Compose {
    std::unique_ptr<xkb_compose_table, TableDeleter> table;
    std::unique_ptr<xkb_compose_state, StateDeleter> state;
};

KeyTextTranslator::KeyTextTranslator(KeymapTracker& keymap) : _keymap(keymap), _compose(std::make_unique<Compose>()) {}

KeyTextTranslator::~KeyTextTranslator() = default;

void KeyTextTranslator::load_compose_table() {
    for (const std::string& locale : compose_locales()) {
        _compose->table.reset(
            xkb_compose_table_new_from_locale(_keymap.context(), locale.c_str(), XKB_COMPOSE_COMPILE_NO_FLAGS));
        if (_compose->table) {
            _compose->state.reset(xkb_compose_state_new(_compose->table.get(), XKB_COMPOSE_STATE_NO_FLAGS));
            return;
        }
    }
    // Without a table dead keys report themselves by keysym; everything else works.
}

KeyReport KeyTextTranslator::describe(const KeySyms& syms) const {
    // The keypad's first level is its navigation key; NumLock decides between that name and a digit.
    const std::uint32_t naming = is_keypad(syms.unshifted) ? syms.produced : syms.unshifted;
    if (const auto name = captured_key_name(naming)) {
        KeyReport report;
        report.text = *name;
        return report;
    }
    return character_report(utf8_of(syms.produced), syms.produced);
}

std::optional<KeyReport> KeyTextTranslator::press(std::uint8_t keycode, std::uint16_t state) {
    const KeySyms syms = _keymap.lookup(keycode, state);
    xkb_compose_state* compose = _compose->state.get();
    const xkb_compose_feed_result fed =
        compose != nullptr ? xkb_compose_state_feed(compose, syms.produced) : XKB_COMPOSE_FEED_IGNORED;
    const xkb_compose_status status = compose != nullptr && fed == XKB_COMPOSE_FEED_ACCEPTED
                                          ? xkb_compose_state_get_status(compose)
                                          : XKB_COMPOSE_NOTHING;
    std::optional<KeyReport> report = describe(syms);
    const bool named = !report->character && report->text.starts_with("Key.");
    if (!named && status == XKB_COMPOSE_COMPOSING) {
        report.reset(); // a dead key: the key that completes the sequence carries the character
    } else if (!named && status == XKB_COMPOSE_COMPOSED) {
        char buffer[64];
        const int size = xkb_compose_state_get_utf8(compose, buffer, sizeof buffer);
        const std::uint32_t composed = xkb_compose_state_get_one_sym(compose);
        std::string text = size > 0 ? std::string(buffer, static_cast<std::size_t>(size)) : utf8_of(composed);
        report = character_report(std::move(text), composed);
    }
    if (status == XKB_COMPOSE_COMPOSED || status == XKB_COMPOSE_CANCELLED) {
        xkb_compose_state_reset(compose);
    }
    if (report) {
        report->alone = alone_text(syms);
    }
    _down[keycode] = true;
    _press_reports[keycode] = report;
    return report;
}

std::optional<KeyReport> KeyTextTranslator::release(std::uint8_t keycode, std::uint16_t state) {
    if (_down[keycode]) {
        _down[keycode] = false;
        return std::move(_press_reports[keycode]);
    }
    // Pressed before the capture began.
    const KeySyms syms = _keymap.lookup(keycode, state);
    KeyReport report = describe(syms);
    report.alone = alone_text(syms);
    return report;
}

} // namespace korvel::platform::x11
