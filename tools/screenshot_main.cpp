// SPDX-License-Identifier: GPL-3.0-or-later
// Opens the main window on the current display, optionally loads a macro file through the LOAD
// command and its real file dialog, and saves the window as the X server shows it. Given a directory as
// well, it first walks the window through its states on the native backend and saves one picture of each
// there: idle.png, recording.png, playing.png, stopped.png (the loaded macro), question.png (the box
// that PLAY asks before 11 loops, over the window), options.png (the Options dialog over the window),
// shortcuts.png (the Shortcuts dialog over both, with a pause key chosen), countdown.png (the badge
// counting down to a recording) and editor.png (the editor on the loaded macro, a few events selected and
// their path drawn).
//
// Usage: korvel_screenshot OUTPUT.png [MACRO.json [STATES_DIR]]

#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QWindow>

#include "app/document/macro_schema.h"
#include "app/ui/editor_window.h"
#include "app/ui/main_window.h"
#include "app/ui/options_dialog.h"
#include "app/ui/shortcuts_dialog.h"

namespace {

// Delay between the window's last change and the grab, so the X server holds the painted window.
constexpr int SETTLE_MS = 600;

// Reaches the fields that a walk through the states needs beyond the window's own slots.
class ShotWindow : public korvel::MainWindow {
public:
    // A macro that stays in PLAYING for a minute: one pointer move now, another after a long gap, both far
    // from the window and from the failsafe corner. Recorded at the current size, so PLAY asks nothing.
    void use_long_macro() {
        const QSize size = current_screen_size();
        const int x = size.width() - 20;
        const int y = size.height() - 20;
        const std::vector<korvel::MacroEvent> events = {
            {{"timestamp_ms", 0}, {"type", "mouse_move"}, {"x", x}, {"y", y}},
            {{"timestamp_ms", 60000}, {"type", "mouse_move"}, {"x", x - 10}, {"y", y}},
        };
        macro = std::make_shared<korvel::CompactMacro>(
            korvel::CompactMacro::from_document(korvel::create_macro("long-gap", size.width(), size.height(), events)));
        // What LOAD would show for it, so the picture does not keep the recording's figures.
        event_count_label->setText(QStringLiteral("2"));
        elapsed_label->setText(QStringLiteral("60.0s"));
        update_buttons();
    }
    void set_loops(int count) { loop_input->setValue(count); }
    // A countdown before REC, for this run only: the user's stored choice stays as it is.
    void use_record_countdown(int seconds) { take_options.record_countdown_seconds = seconds; }
    // The editor that EDIT opens, with the first events selected; nothing when it did not open.
    korvel::EditorWindow* open_editor_on_first_events(std::size_t last) {
        open_editor();
        if (editor == nullptr) {
            return nullptr;
        }
        editor->resize(1000, 620);
        editor->select_range(0, last);
        return editor;
    }
    korvel::EditorWindow* open_editor_window() const { return editor; }
};

bool save_pixmap(const QPixmap& shot, const QString& path) {
    if (shot.isNull() || !shot.save(path)) {
        std::fprintf(stderr, "korvel_screenshot: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Qt's own file dialog, which this program can fill in; a desktop's native one could not be.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 2 || args.size() > 4) {
        std::fprintf(stderr, "usage: korvel_screenshot OUTPUT.png [MACRO.json [STATES_DIR]]\n");
        return 2;
    }
    const QString& output = args.at(1);
    const QString macro_file = args.size() >= 3 ? QFileInfo(args.at(2)).absoluteFilePath() : QString();
    const QString states_dir = args.size() == 4 ? args.at(3) : QString();
    if (!states_dir.isEmpty() && !QDir().mkpath(states_dir)) {
        std::fprintf(stderr, "korvel_screenshot: cannot create %s\n", qPrintable(states_dir));
        return 1;
    }

    ShotWindow window;
    window.show();

    int exit_code = 0;
    auto fail = [&] {
        exit_code = 1;
        QApplication::exit(1);
    };
    auto grab_window = [&](const QString& path) {
        QWindow* handle = window.windowHandle();
        if (handle == nullptr || !handle->isExposed()) {
            std::fprintf(stderr, "korvel_screenshot: the window was never shown\n");
            return false;
        }
        return save_pixmap(handle->screen()->grabWindow(window.winId()), path);
    };
    auto state_file = [&](const char* name) { return QDir(states_dir).filePath(QString::fromLatin1(name)); };

    // The walk: each step runs, then the next one follows SETTLE_MS later, so every grab sees a settled
    // window. A step returns false to end the run with a failure.
    std::vector<std::function<bool()>> steps;
    std::size_t next_step = 0;
    std::function<void()> run_next = [&] {
        if (next_step == steps.size()) {
            QApplication::exit(exit_code);
            return;
        }
        if (!steps[next_step++]()) {
            fail();
            return;
        }
        QTimer::singleShot(SETTLE_MS, &window, run_next);
    };

    // Answers the modal dialogs: the file dialog of LOAD with the macro file; the question of PLAY, once it
    // has settled, by grabbing the screen area under window and box, then declining; any other box, such
    // as a failure, by reporting its text.
    QString question_file;
    int question_ticks = 0;
    QString options_file;
    int options_ticks = 0;
    QString shortcuts_file;
    int shortcuts_ticks = 0;
    bool shortcuts_opened = false;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, &window, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* shortcuts = qobject_cast<korvel::ShortcutsDialog*>(modal)) {
            auto* options = qobject_cast<korvel::OptionsDialog*>(shortcuts->parentWidget());
            if (shortcuts_ticks++ == 0) {
                shortcuts->pause->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Alt+P")));
                // Beside the Options dialog rather than over it, so the picture shows both.
                if (options != nullptr) {
                    shortcuts->move(options->frameGeometry().topRight() + QPoint(8, 0));
                }
            }
            if (shortcuts_ticks * answer.interval() < SETTLE_MS) {
                return;
            }
            QRect area = window.frameGeometry().united(shortcuts->frameGeometry());
            if (options != nullptr) {
                area = area.united(options->frameGeometry());
            }
            if (!save_pixmap(window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()),
                             shortcuts_file)) {
                exit_code = 1;
            }
            shortcuts_file.clear();
            shortcuts->reject(); // nothing chosen here reaches the user's settings
        } else if (auto* options = qobject_cast<korvel::OptionsDialog*>(modal); options && !shortcuts_file.isEmpty()) {
            // The Shortcuts dialog runs its own loop: opened from here, this timer's slot would wait inside it.
            if (!shortcuts_opened) {
                shortcuts_opened = true;
                QTimer::singleShot(0, options->shortcuts_button, &QPushButton::click);
            }
        } else if (options && shortcuts_opened) {
            shortcuts_opened = false;
            options->reject();
        } else if (options && !options_file.isEmpty()) {
            if (++options_ticks * answer.interval() < SETTLE_MS) {
                return;
            }
            const QRect area = window.frameGeometry().united(options->frameGeometry());
            if (!save_pixmap(window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()),
                             options_file)) {
                exit_code = 1;
            }
            options_file.clear();
            options->reject();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            dialog->selectFile(macro_file);
            static_cast<QDialog*>(dialog)->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (!question_file.isEmpty() && box->windowTitle() == QStringLiteral("Confirm extended loop")) {
                if (++question_ticks * answer.interval() < SETTLE_MS) {
                    return;
                }
                const QRect area = window.frameGeometry().united(box->frameGeometry());
                if (!save_pixmap(window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()),
                                 question_file)) {
                    exit_code = 1;
                }
                question_file.clear();
                box->button(QMessageBox::No)->click();
                return;
            }
            std::fprintf(stderr, "korvel_screenshot: %s: %s\n", qPrintable(box->windowTitle()),
                         qPrintable(box->text()));
            exit_code = 1;
            box->accept();
        }
    });
    answer.start();

    if (!states_dir.isEmpty()) {
        steps.emplace_back([&] { return grab_window(state_file("idle.png")); });
        // A real recording on the native backend; it ends empty, which is a valid macro.
        steps.emplace_back([&] {
            window.start_recording();
            return true;
        });
        steps.emplace_back([&] {
            const bool saved = grab_window(state_file("recording.png"));
            window.stop_all();
            return saved;
        });
        steps.emplace_back([&] {
            window.use_long_macro();
            window.play_macro();
            return true;
        });
        steps.emplace_back([&] {
            const bool saved = grab_window(state_file("playing.png"));
            window.stop_all();
            return saved;
        });
    }
    if (!macro_file.isEmpty()) {
        steps.emplace_back([&] {
            window.load_macro();
            return exit_code == 0;
        });
    }
    steps.emplace_back(
        [&] { return grab_window(output) && (states_dir.isEmpty() || grab_window(state_file("stopped.png"))); });
    if (!states_dir.isEmpty()) {
        // The question blocks inside play_macro until the answer timer has grabbed and declined it.
        steps.emplace_back([&] {
            window.set_loops(11);
            question_file = state_file("question.png");
            question_ticks = 0;
            window.play_macro();
            if (!question_file.isEmpty()) {
                std::fprintf(stderr, "korvel_screenshot: PLAY asked no question\n");
                return false;
            }
            window.set_loops(1);
            return exit_code == 0;
        });
        // The Options dialog blocks in open_options until the answer timer has grabbed and cancelled it.
        steps.emplace_back([&] {
            options_file = state_file("options.png");
            options_ticks = 0;
            window.open_options();
            return exit_code == 0 && options_file.isEmpty();
        });
        // Options, then its Shortcuts dialog, both cancelled by the answer timer once grabbed.
        steps.emplace_back([&] {
            shortcuts_file = state_file("shortcuts.png");
            shortcuts_ticks = 0;
            window.open_options();
            return exit_code == 0 && shortcuts_file.isEmpty();
        });
        steps.emplace_back([&] {
            window.use_record_countdown(5);
            window.start_recording();
            return true;
        });
        steps.emplace_back([&] {
            const bool saved = grab_window(state_file("countdown.png"));
            window.stop_all();
            window.use_record_countdown(0);
            return saved;
        });
        // The editor on the loaded macro: the click and the drag selected, their path beside the list.
        steps.emplace_back([&] {
            if (window.open_editor_on_first_events(4) == nullptr) {
                std::fprintf(stderr, "korvel_screenshot: EDIT opened no editor\n");
                return false;
            }
            return true;
        });
        steps.emplace_back([&] {
            korvel::EditorWindow* editor = window.open_editor_window();
            QWindow* handle = editor != nullptr ? editor->windowHandle() : nullptr;
            if (handle == nullptr || !handle->isExposed()) {
                std::fprintf(stderr, "korvel_screenshot: the editor was never shown\n");
                return false;
            }
            const bool saved = save_pixmap(handle->screen()->grabWindow(editor->winId()), state_file("editor.png"));
            editor->close();
            return saved;
        });
    }

    QTimer::singleShot(SETTLE_MS, &window, run_next);
    return QApplication::exec();
}
