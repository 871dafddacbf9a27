// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/qt_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QThread>

namespace korvel::test {

ModalScript::ModalScript() {
    _timer.setInterval(5);
    QObject::connect(&_timer, &QTimer::timeout, [this] { poll(); });
    _timer.start();
}

void ModalScript::expect_done() {
    _timer.stop();
    EXPECT_TRUE(_steps.empty()) << _steps.size() << " expected dialog(s) never opened";
    EXPECT_TRUE(_unexpected.isEmpty()) << "unexpected dialogs: " << _unexpected.join(", ").toStdString();
}

void ModalScript::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == _answered) {
        return;
    }
    _answered = modal;
    if (!_steps.empty() && _steps.front()(modal)) {
        _steps.pop_front();
        return;
    }
    _unexpected << QString::fromLatin1(modal->metaObject()->className()) + " \"" + modal->windowTitle() + "\"";
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        dialog->reject();
    }
}

std::function<void(QFileDialog*)> choose_file(const QString& path) {
    return [path](QFileDialog* dialog) {
        dialog->selectFile(path);
        // QFileDialog hides accept(); through QDialog it still runs the file dialog's own checks.
        static_cast<QDialog*>(dialog)->accept();
    };
}

bool process_until(const std::function<bool()>& done, int limit_ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit_ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

} // namespace korvel::test
