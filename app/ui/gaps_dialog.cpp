// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/gaps_dialog.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace korvel {

GapsDialog::GapsDialog(std::size_t selected, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Set gaps"));
    setObjectName(QStringLiteral("GapsDialog"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    layout->addWidget(
        new QLabel(QStringLiteral("The gap before each of the %1 selected events (the time since the event before it):")
                       .arg(selected),
                   this));

    auto* choices = new QGridLayout();
    choices->setHorizontalSpacing(10);
    as_recorded = new QRadioButton(QStringLiteral("As recorded"), this);
    fixed = new QRadioButton(QStringLiteral("Fixed"), this);
    scaled = new QRadioButton(QStringLiteral("Times"), this);
    none = new QRadioButton(QStringLiteral("None (at the same moment as the event before)"), this);
    fixed_ms = new QSpinBox(this);
    fixed_ms->setRange(0, 24 * 60 * 60 * 1000);
    fixed_ms->setSuffix(QStringLiteral(" ms"));
    fixed_ms->setValue(100);
    factor = new QDoubleSpinBox(this);
    factor->setRange(0.0, 1000.0);
    factor->setDecimals(2);
    factor->setSingleStep(0.25);
    factor->setPrefix(QStringLiteral("x "));
    factor->setValue(0.5);
    choices->addWidget(as_recorded, 0, 0, 1, 2);
    choices->addWidget(fixed, 1, 0);
    choices->addWidget(fixed_ms, 1, 1);
    choices->addWidget(scaled, 2, 0);
    choices->addWidget(factor, 2, 1);
    choices->addWidget(none, 3, 0, 1, 2);
    layout->addLayout(choices);
    fixed->setChecked(true);
    // A value typed in chooses its rule.
    connect(fixed_ms, &QSpinBox::valueChanged, fixed, [this] { fixed->setChecked(true); });
    connect(factor, &QDoubleSpinBox::valueChanged, scaled, [this] { scaled->setChecked(true); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

GapSetting GapsDialog::setting() const {
    GapSetting setting;
    if (fixed->isChecked()) {
        setting.rule = GapSetting::Rule::Fixed;
        setting.fixed_ms = static_cast<std::uint64_t>(fixed_ms->value());
    } else if (scaled->isChecked()) {
        setting.rule = GapSetting::Rule::Scaled;
        setting.factor = factor->value();
    } else if (none->isChecked()) {
        setting.rule = GapSetting::Rule::None;
    } else {
        setting.rule = GapSetting::Rule::AsRecorded;
    }
    return setting;
}

} // namespace korvel
