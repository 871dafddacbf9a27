// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include "app/ui/take_options.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;

namespace korvel {

// The Options dialog: countdowns, trimming, the click source, the playback's pacing and the global shortcuts,
// in the window's own style (it inherits the main window's style sheet as its child).
class OptionsDialog : public QDialog {
    Q_OBJECT

public:
    OptionsDialog(const TakeOptions& options, QWidget* parent);
    // The choices as the dialog shows them now.
    TakeOptions options() const;
    void accept() override;

    QComboBox* record_countdown = nullptr;
    QComboBox* play_countdown = nullptr;
    QCheckBox* trim_idle = nullptr;
    QCheckBox* record_clicks = nullptr;
    QSpinBox* min_press = nullptr;
    QSpinBox* fixed_gap = nullptr;
    QSpinBox* pass_pause_min = nullptr;
    QSpinBox* pass_pause_max = nullptr;
    QLineEdit* pacing_seed = nullptr;
    QTimeEdit* stop_after = nullptr;
    QPushButton* shortcuts_button = nullptr;

private:
    // Chosen in the Shortcuts dialog; kept with the rest when OK is pressed here.
    ShortcutSet _shortcuts;
};

} // namespace korvel
