#include <QApplication>

#include "app/ui/main_window.h"

int main(int argc, char** argv) {
    // The arguments go to Qt unchanged: the program has no options of its own.
    QApplication app(argc, argv);
    korvel::MainWindow window;
    window.show();
    return QApplication::exec();
}
