// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/single_instance.h"

#include <cstring>
#include <string>

#include <QSocketNotifier>

#include "app/session/session_lock.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace korvel {

namespace {

#ifndef _WIN32

// A Unix socket address for path; false when the path is too long for one.
bool socket_address(const std::filesystem::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// Connecting is the whole request. Non-blocking, so a first start that hangs cannot hang this one.
bool call(const std::filesystem::path& path) {
    sockaddr_un address{};
    if (!socket_address(path, address)) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool reached = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return reached;
}

#endif

} // namespace

SingleInstance::SingleInstance(const std::filesystem::path& session, QObject* parent) : QObject(parent) {
    _lock = SessionLock::try_take(session, WINDOW_LOCK);
#ifndef _WIN32
    const std::filesystem::path socket = session_file(session, WINDOW_LOCK, ".socket");
    if (_lock) {
        listen(socket);
    } else {
        _reached_first = call(socket);
    }
#endif
}

SingleInstance::~SingleInstance() {
    delete _notifier;
#ifndef _WIN32
    if (_listener >= 0) {
        ::close(_listener);
    }
#endif
}

void SingleInstance::listen(const std::filesystem::path& socket) {
#ifndef _WIN32
    sockaddr_un address{};
    if (!socket_address(socket, address)) {
        return;
    }
    // A socket that a killed first start left behind: the lock shows that nobody listens on it any more.
    ::unlink(socket.c_str());
    _listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (_listener < 0) {
        return;
    }
    if (::bind(_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(_listener, 8) != 0) {
        ::close(_listener);
        _listener = -1;
        return;
    }
    _notifier = new QSocketNotifier(_listener, QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &SingleInstance::accept_calls);
#else
    (void)socket;
#endif
}

void SingleInstance::accept_calls() {
#ifndef _WIN32
    bool called = false;
    for (int caller; (caller = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        ::close(caller);
        called = true;
    }
    if (called) {
        emit raise_requested();
    }
#endif
}

} // namespace korvel
