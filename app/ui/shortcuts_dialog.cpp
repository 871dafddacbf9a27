// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/shortcuts_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeySequence>
#include <QKeySequenceEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

namespace {

QKeySequence sequence_of(const std::optional<platform::Shortcut>& shortcut) {
    if (!shortcut) {
        return {};
    }
    return QKeySequence::fromString(QString::fromStdString(shortcut_text(*shortcut)), QKeySequence::PortableText);
}

QKeySequenceEdit* shortcut_edit(const std::optional<platform::Shortcut>& shortcut, QWidget* parent) {
    auto* edit = new QKeySequenceEdit(sequence_of(shortcut), parent);
    // One key with its modifiers: the first press ends the field's recording.
    QObject::connect(edit, &QKeySequenceEdit::keySequenceChanged, edit, [edit](const QKeySequence& sequence) {
        if (sequence.count() > 1) {
            edit->setKeySequence(QKeySequence(sequence[0]));
        }
    });
    return edit;
}

} // namespace

std::optional<platform::Shortcut> shortcut_from_qt(QKeyCombination combination) {
    QString text = QKeySequence(combination).toString(QKeySequence::PortableText);
    // Qt's short names for keys the shortcuts call otherwise.
    const std::pair<QString, QString> names[] = {{QStringLiteral("PgUp"), QStringLiteral("PageUp")},
                                                 {QStringLiteral("PgDown"), QStringLiteral("PageDown")},
                                                 {QStringLiteral("Del"), QStringLiteral("Delete")},
                                                 {QStringLiteral("Ins"), QStringLiteral("Insert")},
                                                 {QStringLiteral("Print"), QStringLiteral("PrintScreen")}};
    const qsizetype last_plus = text.lastIndexOf(QLatin1Char('+'), text.size() - 2);
    QString key = text.mid(last_plus + 1);
    for (const auto& [qt_name, name] : names) {
        if (key == qt_name) {
            key = name;
        }
    }
    text = text.left(last_plus + 1) + key;
    return parse_shortcut(text.toStdString());
}

ShortcutsDialog::ShortcutsDialog(const ShortcutSet& shortcuts, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Shortcuts"));
    setObjectName(QStringLiteral("ShortcutsDialog"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* form = new QFormLayout();
    record = shortcut_edit(shortcuts.record, this);
    play = shortcut_edit(shortcuts.play, this);
    stop = shortcut_edit(shortcuts.stop, this);
    emergency_stop = shortcut_edit(shortcuts.emergency_stop, this);
    pause = shortcut_edit(shortcuts.pause, this);
    form->addRow(QStringLiteral("REC / END REC"), record);
    form->addRow(QStringLiteral("PLAY"), play);
    form->addRow(QStringLiteral("STOP"), stop);
    form->addRow(QStringLiteral("Emergency stop"), emergency_stop);
    form->addRow(QStringLiteral("Pause / resume"), pause);
    layout->addLayout(form);

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &ShortcutsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::RestoreDefaults), &QPushButton::clicked, this, [this] {
        const ShortcutSet defaults = default_shortcuts();
        record->setKeySequence(sequence_of(defaults.record));
        play->setKeySequence(sequence_of(defaults.play));
        stop->setKeySequence(sequence_of(defaults.stop));
        emergency_stop->setKeySequence(sequence_of(defaults.emergency_stop));
        pause->setKeySequence(sequence_of(defaults.pause));
    });
    layout->addWidget(buttons);
}

std::optional<ShortcutSet> ShortcutsDialog::chosen(std::string& problem) const {
    ShortcutSet set;
    const std::pair<const char*, QKeySequenceEdit*> fields[] = {{"REC / END REC", record},
                                                                {"PLAY", play},
                                                                {"STOP", stop},
                                                                {"Emergency stop", emergency_stop},
                                                                {"Pause", pause}};
    std::optional<platform::Shortcut> read[5];
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        const QKeySequence sequence = fields[i].second->keySequence();
        if (sequence.isEmpty()) {
            if (fields[i].second != pause) {
                problem = std::string(fields[i].first) + " needs a shortcut";
                return std::nullopt;
            }
            continue;
        }
        read[i] = shortcut_from_qt(sequence[0]);
        if (!read[i]) {
            problem = sequence.toString(QKeySequence::NativeText).toStdString() +
                      " cannot be a global shortcut: choose another key for " + fields[i].first;
            return std::nullopt;
        }
    }
    set.record = *read[0];
    set.play = *read[1];
    set.stop = *read[2];
    set.emergency_stop = *read[3];
    set.pause = read[4];
    if (const std::optional<std::string> clash = find_clash(set)) {
        problem = *clash;
        return std::nullopt;
    }
    return set;
}

void ShortcutsDialog::accept() {
    std::string problem;
    if (!chosen(problem)) {
        QMessageBox box(this);
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QStringLiteral("Shortcut refused"));
        box.setTextFormat(Qt::PlainText);
        box.setText(QString::fromStdString(problem));
        box.exec();
        return;
    }
    QDialog::accept();
}

} // namespace korvel
