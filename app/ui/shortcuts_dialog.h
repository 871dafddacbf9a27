// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include <QDialog>
#include <QKeyCombination>

#include "app/engine/shortcuts.h"

class QKeySequenceEdit;

namespace korvel {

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

    QKeySequenceEdit* record = nullptr;
    QKeySequenceEdit* play = nullptr;
    QKeySequenceEdit* stop = nullptr;
    QKeySequenceEdit* emergency_stop = nullptr;
    QKeySequenceEdit* pause = nullptr;
};

} // namespace korvel
