// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include "app/document/macro_edit_session.h"

class QDoubleSpinBox;
class QRadioButton;
class QSpinBox;

namespace korvel {

// Asks what "set gaps" makes of the selected events' gaps: as recorded, a fixed number of milliseconds,
// times a factor, or none.
class GapsDialog : public QDialog {
    Q_OBJECT

public:
    GapsDialog(std::size_t selected, QWidget* parent);
    GapSetting setting() const;

    QRadioButton* as_recorded = nullptr;
    QRadioButton* fixed = nullptr;
    QRadioButton* scaled = nullptr;
    QRadioButton* none = nullptr;
    QSpinBox* fixed_ms = nullptr;
    QDoubleSpinBox* factor = nullptr;
};

} // namespace korvel
