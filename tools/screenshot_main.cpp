// Opens the main window on the current display, optionally loads a macro file through the LOAD
// command and its real file dialog, and saves the window as the X server shows it.
//
// Usage: korvel_screenshot OUTPUT.png [MACRO.json]

#include <cstdio>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "app/ui/main_window.h"

namespace {

// Delay between the window's last change and the grab, so the X server holds the painted window.
constexpr int SETTLE_MS = 600;

} // namespace

int main(int argc, char** argv) {
    // Qt's own file dialog, which this program can fill in; a desktop's native one could not be.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: korvel_screenshot OUTPUT.png [MACRO.json]\n");
        return 2;
    }
    const QString output = args.at(1);
    const QString macro_file = args.size() == 3 ? QFileInfo(args.at(2)).absoluteFilePath() : QString();

    korvel::MainWindow window;
    window.show();

    int exit_code = 0;
    auto grab = [&] {
        QWindow* handle = window.windowHandle();
        if (handle == nullptr || !handle->isExposed()) {
            std::fprintf(stderr, "korvel_screenshot: the window was never shown\n");
            QApplication::exit(1);
            return;
        }
        const QPixmap shot = handle->screen()->grabWindow(window.winId());
        if (shot.isNull() || !shot.save(output)) {
            std::fprintf(stderr, "korvel_screenshot: cannot write %s\n", qPrintable(output));
            QApplication::exit(1);
            return;
        }
        QApplication::exit(exit_code);
    };

    if (macro_file.isEmpty()) {
        QTimer::singleShot(SETTLE_MS, &window, grab);
        return QApplication::exec();
    }

    // Answers the dialogs of the LOAD command: the file dialog with the macro file, and the failure box,
    // if one comes, by reporting its text.
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, &window, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            dialog->selectFile(macro_file);
            static_cast<QDialog*>(dialog)->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            std::fprintf(stderr, "korvel_screenshot: %s: %s\n", qPrintable(box->windowTitle()),
                         qPrintable(box->text()));
            exit_code = 1;
            box->accept();
        }
    });
    QTimer::singleShot(0, &window, [&] {
        answer.start();
        window.load_macro();
        answer.stop();
        QTimer::singleShot(SETTLE_MS, &window, grab);
    });
    return QApplication::exec();
}
