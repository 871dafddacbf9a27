#include <QApplication>

#include "app/ui/main_window.h"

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
    korvel::MainWindow window;
    window.show();
    return QApplication::exec();
}
