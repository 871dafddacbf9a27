// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include <QObject>

class QSocketNotifier;

namespace korvel {

class ExitSignals;

// The signals by which the user or the desktop asks the window to end: SIGTERM (kill, shutdown), SIGHUP
// (logout), SIGINT (Ctrl+C in the terminal that started it) and SIGQUIT. Instead of ending the process with a
// playback's keys held down, each arrives through the event loop as received(), on the GUI thread. POSIX
// systems only; on Windows it never emits (the end of a Windows session is not handled). One per process.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signal);

private:
    std::unique_ptr<ExitSignals> _signals;
    QSocketNotifier* _notifier = nullptr;
};

} // namespace korvel
