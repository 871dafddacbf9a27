// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/options_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace korvel {

namespace {

QComboBox* countdown_box(int seconds, QWidget* parent) {
    auto* box = new QComboBox(parent);
    for (const int choice : COUNTDOWN_CHOICES) {
        box->addItem(choice == 0 ? QStringLiteral("Off") : QStringLiteral("%1 s").arg(choice), choice);
    }
    box->setCurrentIndex(std::max(0, box->findData(seconds)));
    return box;
}

} // namespace

OptionsDialog::OptionsDialog(const TakeOptions& options, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Options"));
    setObjectName(QStringLiteral("OptionsDialog"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    auto* form = new QFormLayout();
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(6);
    record_countdown = countdown_box(options.record_countdown_seconds, this);
    play_countdown = countdown_box(options.play_countdown_seconds, this);
    form->addRow(QStringLiteral("Countdown before REC"), record_countdown);
    form->addRow(QStringLiteral("Countdown before PLAY"), play_countdown);
    layout->addLayout(form);

    trim_idle = new QCheckBox(QStringLiteral("Trim idle start and end"), this);
    trim_idle->setChecked(options.trim_idle);
    trim_idle->setToolTip(QStringLiteral("A new recording starts 0.25 s before its first event and ends with its "
                                         "last click, scroll or key"));
    record_clicks = new QCheckBox(QStringLiteral("Record clicks and wheel"), this);
    record_clicks->setChecked(options.record_clicks);
    layout->addWidget(trim_idle);
    layout->addWidget(record_clicks);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

TakeOptions OptionsDialog::options() const {
    return {.record_countdown_seconds = record_countdown->currentData().toInt(),
            .play_countdown_seconds = play_countdown->currentData().toInt(),
            .trim_idle = trim_idle->isChecked(),
            .record_clicks = record_clicks->isChecked()};
}

} // namespace korvel
