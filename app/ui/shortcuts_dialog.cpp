// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/shortcuts_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeySequence>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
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

} // namespace

ShortcutField::ShortcutField(const std::optional<platform::Shortcut>& shortcut, QWidget* parent)
    : QKeySequenceEdit(parent) {
    // One key with its modifiers: the first press ends the field's recording.
    connect(this, &QKeySequenceEdit::keySequenceChanged, this, [this](const QKeySequence& sequence) {
        if (sequence.count() > 1) {
            setKeySequence(QKeySequence(sequence[0]));
        }
        if (!sequence.isEmpty() && _button) {
            _button.reset();
            show_button();
        }
    });
    // The clicks land on the line edit inside.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
    if (auto* line = findChild<QLineEdit*>()) {
        _placeholder = line->placeholderText();
    }
    set_shortcut(shortcut);
}

void ShortcutField::set_shortcut(const std::optional<platform::Shortcut>& shortcut) {
    if (shortcut && platform::is_button_key(shortcut->key)) {
        clear();
        _button = shortcut;
    } else {
        _button.reset();
        setKeySequence(sequence_of(shortcut));
    }
    show_button();
}

bool ShortcutField::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::BackButton || mouse->button() == Qt::ForwardButton) {
            platform::Shortcut chosen;
            chosen.key = std::string(mouse->button() == Qt::BackButton ? platform::BACK_BUTTON_KEY
                                                                       : platform::FORWARD_BUTTON_KEY);
            const Qt::KeyboardModifiers held = mouse->modifiers();
            for (const auto& [qt, modifier] : {std::pair{Qt::ControlModifier, platform::Modifier::Ctrl},
                                               std::pair{Qt::AltModifier, platform::Modifier::Alt},
                                               std::pair{Qt::ShiftModifier, platform::Modifier::Shift},
                                               std::pair{Qt::MetaModifier, platform::Modifier::Super}}) {
                if (held.testFlag(qt)) {
                    chosen.modifiers.add(modifier);
                }
            }
            set_shortcut(chosen);
            return true;
        }
    }
    return QKeySequenceEdit::eventFilter(watched, event);
}

// A button has no key sequence: the empty field shows it in place of its usual prompt.
void ShortcutField::show_button() {
    if (auto* line = findChild<QLineEdit*>()) {
        line->setPlaceholderText(_button ? QString::fromStdString(shortcut_text(*_button)) : _placeholder);
    }
}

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
    record = new ShortcutField(shortcuts.record, this);
    play = new ShortcutField(shortcuts.play, this);
    stop = new ShortcutField(shortcuts.stop, this);
    emergency_stop = new ShortcutField(shortcuts.emergency_stop, this);
    pause = new ShortcutField(shortcuts.pause, this);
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
        record->set_shortcut(defaults.record);
        play->set_shortcut(defaults.play);
        stop->set_shortcut(defaults.stop);
        emergency_stop->set_shortcut(defaults.emergency_stop);
        pause->set_shortcut(defaults.pause);
    });
    layout->addWidget(buttons);
}

std::optional<ShortcutSet> ShortcutsDialog::chosen(std::string& problem) const {
    ShortcutSet set;
    const std::pair<const char*, ShortcutField*> fields[] = {{"REC / END REC", record},
                                                             {"PLAY", play},
                                                             {"STOP", stop},
                                                             {"Emergency stop", emergency_stop},
                                                             {"Pause", pause}};
    std::optional<platform::Shortcut> read[5];
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (fields[i].second->button()) {
            read[i] = fields[i].second->button();
            continue;
        }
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
