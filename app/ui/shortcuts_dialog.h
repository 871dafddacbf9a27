// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include <QDialog>
#include <QKeyCombination>
#include <QKeySequenceEdit>

#include "app/engine/shortcuts.h"

namespace korvel {

// One action's field: the next key pressed with its modifiers, as a key sequence field takes it, or a thumb
// button clicked on the field ("MouseBack", with the modifiers held).
class ShortcutField : public QKeySequenceEdit {
    Q_OBJECT

public:
    ShortcutField(const std::optional<platform::Shortcut>& shortcut, QWidget* parent);
    void set_shortcut(const std::optional<platform::Shortcut>& shortcut);
    // The thumb button chosen, when the field holds one rather than a key.
    const std::optional<platform::Shortcut>& button() const { return _button; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show_button();

    std::optional<platform::Shortcut> _button;
    QString _placeholder;
};

// The shortcut a key pressed in Qt stands for, or nothing when Korvel's listeners cannot watch that key.
std::optional<platform::Shortcut> shortcut_from_qt(QKeyCombination combination);

// Chooses the global shortcuts: one field per action, each taking the next key pressed with its modifiers.
// OK refuses a set that one press would fire twice, or a key that cannot be watched, and says why.
class ShortcutsDialog : public QDialog {
    Q_OBJECT

public:
    ShortcutsDialog(const ShortcutSet& shortcuts, QWidget* parent);
    // The set as the fields show it, or the reason it cannot be used.
    std::optional<ShortcutSet> chosen(std::string& problem) const;
    void accept() override;

    ShortcutField* record = nullptr;
    ShortcutField* play = nullptr;
    ShortcutField* stop = nullptr;
    ShortcutField* emergency_stop = nullptr;
    ShortcutField* pause = nullptr;
};

} // namespace korvel
