#include "app/ui/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace korvel {

QString logo_file_in(const QString& app_dir) {
    return app_dir + QStringLiteral("/assets/korvel-logo.png");
}

QString find_app_directory(const QString& executable_dir) {
    const QDir bin(QFileInfo(executable_dir).absoluteFilePath());
    const QStringList candidates = {
        bin.absoluteFilePath(QStringLiteral("app")),
        bin.absoluteFilePath(QStringLiteral("../share/korvel/app")),
    };
    for (const QString& candidate : candidates) {
        const QString cleaned = QDir::cleanPath(candidate);
        if (QFileInfo::exists(logo_file_in(cleaned))) {
            return cleaned;
        }
    }
    return QDir::cleanPath(candidates.front());
}

QString app_directory() {
    return find_app_directory(QCoreApplication::applicationDirPath());
}

} // namespace korvel
