// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <memory>

#include <QObject>

class QSocketNotifier;

namespace korvel {

class SessionLock;

// One Korvel window per display: two would each see F9 and play their macros interleaved, and F8 would
// start a recording in both. The first start holds the session's window lock for its whole life and
// listens on a socket beside the lock; a later start finds the lock taken and, through the socket, asks the
// first to bring its window to the front. The lock goes with the process, however it ends.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // Takes the lock in the session folder, or finds it taken and calls the holder. Throws
    // SessionFolderError when the lock file cannot be opened.
    explicit SingleInstance(const std::filesystem::path& session, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process holds the lock and runs the window.
    bool is_first() const { return _lock != nullptr; }
    // For a later start: whether the first one was reached and asked to come to the front.
    bool reached_first() const { return _reached_first; }

signals:
    // Another start asked for the window (the first start only).
    void raise_requested();

private:
    void listen(const std::filesystem::path& socket);
    void accept_calls();

    std::unique_ptr<SessionLock> _lock;
    bool _reached_first = false;
    int _listener = -1;
    QSocketNotifier* _notifier = nullptr;
};

} // namespace korvel
