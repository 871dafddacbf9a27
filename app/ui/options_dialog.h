// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include "app/ui/take_options.h"

class QCheckBox;
class QComboBox;

namespace korvel {

// The Options dialog: countdowns, trimming and the click source, in the window's own style (it inherits
// the main window's style sheet as its child).
class OptionsDialog : public QDialog {
    Q_OBJECT

public:
    OptionsDialog(const TakeOptions& options, QWidget* parent);
    // The choices as the dialog shows them now.
    TakeOptions options() const;

    QComboBox* record_countdown = nullptr;
    QComboBox* play_countdown = nullptr;
    QCheckBox* trim_idle = nullptr;
    QCheckBox* record_clicks = nullptr;
};

} // namespace korvel
