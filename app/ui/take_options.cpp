// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/take_options.h"

#include <algorithm>
#include <iterator>

#include <QSettings>
#include <QString>
#include <QVariant>

namespace korvel {

namespace {

const QString RECORD_COUNTDOWN = QStringLiteral("recordCountdownSeconds");
const QString PLAY_COUNTDOWN = QStringLiteral("playCountdownSeconds");
const QString TRIM_IDLE = QStringLiteral("trimIdleStartAndEnd");
const QString RECORD_CLICKS = QStringLiteral("recordClicksAndWheel");
const QString MIN_PRESS = QStringLiteral("minPressMs");
const QString FIXED_GAP = QStringLiteral("fixedGapMs");
const QString PASS_PAUSE_MIN = QStringLiteral("passPauseMinMs");
const QString PASS_PAUSE_MAX = QStringLiteral("passPauseMaxMs");
const QString PACING_SEED = QStringLiteral("pacingSeed");
const QString STOP_AFTER = QStringLiteral("stopAfterSeconds");

struct ShortcutKey {
    QString key;
    platform::Shortcut ShortcutSet::*member;
};
const ShortcutKey SHORTCUT_KEYS[] = {
    {QStringLiteral("shortcutRecord"), &ShortcutSet::record},
    {QStringLiteral("shortcutPlay"), &ShortcutSet::play},
    {QStringLiteral("shortcutStop"), &ShortcutSet::stop},
    {QStringLiteral("shortcutEmergencyStop"), &ShortcutSet::emergency_stop},
};
const QString PAUSE_SHORTCUT = QStringLiteral("shortcutPause");

int countdown_from(const QVariant& value) {
    bool ok = false;
    const int seconds = value.toInt(&ok);
    if (!ok ||
        std::find(std::begin(COUNTDOWN_CHOICES), std::end(COUNTDOWN_CHOICES), seconds) == std::end(COUNTDOWN_CHOICES)) {
        return 0;
    }
    return seconds;
}

// A whole number within [0, most], or the fallback.
int length_from(const QVariant& value, int most, int fallback) {
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok && number >= 0 && number <= most ? number : fallback;
}

bool flag_from(const QVariant& value, bool fallback) {
    // QSettings on Linux hands back the text "true" or "false"; anything else is not a choice of ours.
    const QString text = value.toString();
    if (text == QStringLiteral("true")) {
        return true;
    }
    if (text == QStringLiteral("false")) {
        return false;
    }
    return fallback;
}

std::optional<platform::Shortcut> shortcut_from(const QVariant& value) {
    return parse_shortcut(value.toString().toStdString());
}

} // namespace

void TakeOptions::apply_to(PlaybackOptions& options) const {
    options.min_press_ms = min_press_ms;
    options.fixed_gap_ms = fixed_gap_ms > 0 ? std::optional<double>(fixed_gap_ms) : std::nullopt;
    options.pass_pause = PassPause::between(pass_pause_min_ms, pass_pause_max_ms);
    options.pacing_seed = pacing_seed;
    options.stop_after_ms = stop_after_seconds > 0 ? std::optional<double>(stop_after_seconds * 1000.0) : std::nullopt;
}

TakeOptions load_take_options(const QSettings& settings) {
    TakeOptions options;
    options.record_countdown_seconds = countdown_from(settings.value(RECORD_COUNTDOWN, 0));
    options.play_countdown_seconds = countdown_from(settings.value(PLAY_COUNTDOWN, 0));
    options.trim_idle = flag_from(settings.value(TRIM_IDLE), options.trim_idle);
    options.record_clicks = flag_from(settings.value(RECORD_CLICKS), options.record_clicks);
    options.min_press_ms = length_from(settings.value(MIN_PRESS), MAX_MIN_PRESS_MS, options.min_press_ms);
    options.fixed_gap_ms = length_from(settings.value(FIXED_GAP), MAX_GAP_MS, 0);
    const int least = length_from(settings.value(PASS_PAUSE_MIN), MAX_GAP_MS, 0);
    const int most = length_from(settings.value(PASS_PAUSE_MAX), MAX_GAP_MS, 0);
    if (least <= most) {
        options.pass_pause_min_ms = least;
        options.pass_pause_max_ms = most;
    }
    bool seed_ok = false;
    const qulonglong seed = settings.value(PACING_SEED).toString().toULongLong(&seed_ok);
    if (seed_ok) {
        options.pacing_seed = seed;
    }
    options.stop_after_seconds = length_from(settings.value(STOP_AFTER), MAX_STOP_AFTER_SECONDS, 0);

    ShortcutSet shortcuts = options.shortcuts;
    for (const ShortcutKey& stored : SHORTCUT_KEYS) {
        if (const auto shortcut = shortcut_from(settings.value(stored.key))) {
            shortcuts.*stored.member = *shortcut;
        }
    }
    shortcuts.pause = shortcut_from(settings.value(PAUSE_SHORTCUT));
    // A stored set that one press would fire twice is not a set the dialog lets through: keep the defaults.
    if (!find_clash(shortcuts)) {
        options.shortcuts = shortcuts;
    }
    return options;
}

void save_take_options(QSettings& settings, const TakeOptions& options) {
    settings.setValue(RECORD_COUNTDOWN, options.record_countdown_seconds);
    settings.setValue(PLAY_COUNTDOWN, options.play_countdown_seconds);
    settings.setValue(TRIM_IDLE, options.trim_idle);
    settings.setValue(RECORD_CLICKS, options.record_clicks);
    settings.setValue(MIN_PRESS, options.min_press_ms);
    settings.setValue(FIXED_GAP, options.fixed_gap_ms);
    settings.setValue(PASS_PAUSE_MIN, options.pass_pause_min_ms);
    settings.setValue(PASS_PAUSE_MAX, options.pass_pause_max_ms);
    settings.setValue(PACING_SEED,
                      options.pacing_seed ? QString::number(static_cast<qulonglong>(*options.pacing_seed)) : QString());
    settings.setValue(STOP_AFTER, options.stop_after_seconds);
    for (const ShortcutKey& stored : SHORTCUT_KEYS) {
        settings.setValue(stored.key, QString::fromStdString(shortcut_text(options.shortcuts.*stored.member)));
    }
    settings.setValue(PAUSE_SHORTCUT, options.shortcuts.pause
                                          ? QString::fromStdString(shortcut_text(*options.shortcuts.pause))
                                          : QString());
}

} // namespace korvel
