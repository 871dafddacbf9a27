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

int countdown_from(const QVariant& value) {
    bool ok = false;
    const int seconds = value.toInt(&ok);
    if (!ok ||
        std::find(std::begin(COUNTDOWN_CHOICES), std::end(COUNTDOWN_CHOICES), seconds) == std::end(COUNTDOWN_CHOICES)) {
        return 0;
    }
    return seconds;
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

} // namespace

TakeOptions load_take_options(const QSettings& settings) {
    const TakeOptions defaults;
    return {.record_countdown_seconds = countdown_from(settings.value(RECORD_COUNTDOWN, 0)),
            .play_countdown_seconds = countdown_from(settings.value(PLAY_COUNTDOWN, 0)),
            .trim_idle = flag_from(settings.value(TRIM_IDLE, defaults.trim_idle), defaults.trim_idle),
            .record_clicks = flag_from(settings.value(RECORD_CLICKS, defaults.record_clicks), defaults.record_clicks)};
}

void save_take_options(QSettings& settings, const TakeOptions& options) {
    settings.setValue(RECORD_COUNTDOWN, options.record_countdown_seconds);
    settings.setValue(PLAY_COUNTDOWN, options.play_countdown_seconds);
    settings.setValue(TRIM_IDLE, options.trim_idle);
    settings.setValue(RECORD_CLICKS, options.record_clicks);
}

} // namespace korvel
