// SPDX-License-Identifier: GPL-3.0-or-later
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
        QString cleaned = QDir::cleanPath(candidate);
        if (QFileInfo::exists(logo_file_in(cleaned))) {
            return cleaned;
        }
    }
    return QDir::cleanPath(candidates.front());
}

QString app_directory() {
    QString found = find_app_directory(QCoreApplication::applicationDirPath());
    // The Windows build is one file that carries its assets as Qt resources: they serve when no folder
    // beside the executable has them.
    QString embedded = QStringLiteral(":/app");
    if (!QFileInfo::exists(logo_file_in(found)) && QFileInfo::exists(logo_file_in(embedded))) {
        return embedded;
    }
    return found;
}

} // namespace korvel
