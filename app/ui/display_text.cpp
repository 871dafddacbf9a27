// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/display_text.h"

#include <charconv>

#include <QFileInfo>

namespace korvel {

QString seconds_text(double seconds) {
    // std::to_chars works on the exact binary value and rounds ties to even, unlike QString::number,
    // whose rounding differs between platforms' printf implementations. 400 characters hold any
    // finite double in fixed notation.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 1);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    text += u's';
    return text;
}

QString path_file_name(const QString& path) {
    return QFileInfo(path).fileName();
}

QString macro_base_name(const QString& path) {
    QString name = path_file_name(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1) {
        return name;
    }
    return name.left(dot);
}

} // namespace korvel
