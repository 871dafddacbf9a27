// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/termination_signals.h"

#include <QSocketNotifier>

#ifndef _WIN32

#include "app/session/exit_signals.h"
#endif

namespace korvel {

#ifndef _WIN32

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent), _signals(std::make_unique<ExitSignals>()) {
    _notifier = new QSocketNotifier(_signals->wait_fd(), QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, [this] {
        _signals->drain();
        if (const int signal = _signals->received(); signal != 0) {
            emit received(signal);
        }
    });
}

#else

// The class of an incomplete type needs its full definition where the pointer is destroyed; Windows has none.
class ExitSignals {};

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {}

#endif

TerminationSignals::~TerminationSignals() {
    // Before the pipe closes with _signals.
    delete _notifier;
}

} // namespace korvel
