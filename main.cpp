// SPDX-License-Identifier: GPL-3.0-or-later
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "app/session/session_lock.h"
#include "app/ui/main_window.h"
#include "app/ui/single_instance.h"
#include "app/ui/termination_signals.h"

namespace {

// Where this window meets other Korvel processes; without it the window runs unchecked.
std::optional<std::filesystem::path> session() {
    try {
        return korvel::session_folder();
    } catch (const korvel::SessionFolderError& error) {
        std::cerr << "Korvel: cannot tell whether another Korvel runs: " << error.what() << std::endl;
        return std::nullopt;
    }
}

} // namespace

int main(int argc, char** argv) {
#ifdef Q_OS_WIN
    // Text through DirectWrite, as current Windows programs draw it: Qt 6.4's default GDI font engine leaves
    // line edits (the loop count) blank under Wine. A platform named by QT_QPA_PLATFORM or -platform wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "windows:fontengine=directwrite");
    }
#endif
    // The arguments go to Qt unchanged: the program has no options of its own.
    QApplication app(argc, argv);
    // Logout, kill and Ctrl+C end a playback as STOP does, so that no key stays held down, and then end the
    // program normally.
    korvel::TerminationSignals ending;

    const std::optional<std::filesystem::path> folder = session();
    std::unique_ptr<korvel::SingleInstance> instance;
    if (folder) {
        try {
            instance = std::make_unique<korvel::SingleInstance>(*folder);
        } catch (const korvel::SessionFolderError& error) {
            std::cerr << "Korvel: cannot tell whether another Korvel runs: " << error.what() << std::endl;
        }
    }
    if (instance && !instance->is_first()) {
        // The first window comes to the front instead; started from a menu, there is no terminal to say so.
        std::cout << "Korvel is already running." << std::endl;
        if (!instance->reached_first()) {
            QMessageBox::information(nullptr, QStringLiteral("Korvel"), QStringLiteral("Korvel is already running."));
        }
        return 0;
    }

    korvel::MainWindow window(folder);
    if (instance) {
        QObject::connect(instance.get(), &korvel::SingleInstance::raise_requested, &window,
                         &korvel::MainWindow::bring_to_front);
    }
    QObject::connect(&ending, &korvel::TerminationSignals::received, &window, &korvel::MainWindow::quit_after_stop);
    window.show();
    // Once the window shows, so that the notice has a window to stand on.
    QTimer::singleShot(0, &window, &korvel::MainWindow::release_input_left_held);
    return QApplication::exec();
}
