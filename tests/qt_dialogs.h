// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers for widget tests that run real modal dialogs: answering them from inside their own event loops,
// and running the event loop until a condition holds.

#include <deque>
#include <functional>
#include <ostream>

#include <QFileDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

// Readable failure messages for Qt strings; found by argument-dependent lookup.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace korvel::test {

// Answers, in order, the modal dialogs that a command opens, from inside their own event loops. A dialog
// that no step expects is noted and rejected, so a faulty command fails its test instead of hanging it.
class ModalScript {
public:
    ModalScript();

    template <typename Dialog>
    ModalScript& then(std::function<void(Dialog*)> answer) {
        _steps.push_back([answer = std::move(answer)](QWidget* modal) {
            auto* dialog = qobject_cast<Dialog*>(modal);
            if (dialog == nullptr) {
                return false;
            }
            answer(dialog);
            return true;
        });
        return *this;
    }

    // Ends the script: every step must have been answered and nothing unexpected seen.
    void expect_done();

private:
    void poll();

    std::deque<std::function<bool(QWidget*)>> _steps;
    QPointer<QWidget> _answered;
    QStringList _unexpected;
    QTimer _timer;
};

// Picks path in a file dialog and accepts it, through the dialog's own checks.
std::function<void(QFileDialog*)> choose_file(const QString& path);

// Runs the event loop until done() holds or the limit passes; returns whether it holds.
bool process_until(const std::function<bool()>& done, int limit_ms = 15000);

} // namespace korvel::test
