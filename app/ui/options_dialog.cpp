// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/options_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "app/ui/shortcuts_dialog.h"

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

QSpinBox* ms_box(int value, int most, const QString& at_zero, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setRange(0, most);
    box->setSuffix(QStringLiteral(" ms"));
    box->setSpecialValueText(at_zero);
    box->setValue(value);
    return box;
}

} // namespace

OptionsDialog::OptionsDialog(const TakeOptions& options, QWidget* parent)
    : QDialog(parent), _shortcuts(options.shortcuts) {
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

    auto* playback = new QFormLayout();
    playback->setHorizontalSpacing(10);
    playback->setVerticalSpacing(6);
    min_press = ms_box(options.min_press_ms, MAX_MIN_PRESS_MS, QStringLiteral("As recorded"), this);
    min_press->setToolTip(QStringLiteral("Every key and button stays down at least this long, so that fast "
                                         "playback does not lose short presses"));
    fixed_gap = ms_box(options.fixed_gap_ms, MAX_GAP_MS, QStringLiteral("As recorded"), this);
    fixed_gap->setToolTip(QStringLiteral("Play every gap between events as this many milliseconds"));
    pass_pause_min = ms_box(options.pass_pause_min_ms, MAX_GAP_MS, QString(), this);
    pass_pause_max = ms_box(options.pass_pause_max_ms, MAX_GAP_MS, QString(), this);
    auto* pass_pause = new QHBoxLayout();
    pass_pause->addWidget(pass_pause_min);
    pass_pause->addWidget(new QLabel(QStringLiteral("to"), this));
    pass_pause->addWidget(pass_pause_max);
    pacing_seed = new QLineEdit(this);
    pacing_seed->setPlaceholderText(QStringLiteral("new each run"));
    pacing_seed->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,19}")), this));
    if (options.pacing_seed) {
        pacing_seed->setText(QString::number(static_cast<qulonglong>(*options.pacing_seed)));
    }
    pacing_seed->setToolTip(QStringLiteral("The seed of random pauses between passes: the same seed, the same "
                                           "pauses. Each run shows the seed it used."));
    stop_after = new QTimeEdit(this);
    stop_after->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    stop_after->setSpecialValueText(QStringLiteral("Never"));
    stop_after->setTime(QTime(0, 0).addSecs(options.stop_after_seconds));
    playback->addRow(QStringLiteral("Shortest press"), min_press);
    playback->addRow(QStringLiteral("Fixed gaps"), fixed_gap);
    playback->addRow(QStringLiteral("Pause between passes"), pass_pause);
    playback->addRow(QStringLiteral("Pause seed"), pacing_seed);
    playback->addRow(QStringLiteral("Stop after"), stop_after);
    layout->addLayout(playback);

    shortcuts_button = new QPushButton(QStringLiteral("Shortcuts..."), this);
    connect(shortcuts_button, &QPushButton::clicked, this, [this] {
        ShortcutsDialog dialog(_shortcuts, this);
        std::string problem;
        if (dialog.exec() == QDialog::Accepted) {
            if (const auto chosen = dialog.chosen(problem)) {
                _shortcuts = *chosen;
            }
        }
    });
    layout->addWidget(shortcuts_button);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &OptionsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

TakeOptions OptionsDialog::options() const {
    TakeOptions options;
    options.record_countdown_seconds = record_countdown->currentData().toInt();
    options.play_countdown_seconds = play_countdown->currentData().toInt();
    options.trim_idle = trim_idle->isChecked();
    options.record_clicks = record_clicks->isChecked();
    options.min_press_ms = min_press->value();
    options.fixed_gap_ms = fixed_gap->value();
    options.pass_pause_min_ms = pass_pause_min->value();
    options.pass_pause_max_ms = pass_pause_max->value();
    bool seed_ok = false;
    const qulonglong seed = pacing_seed->text().toULongLong(&seed_ok);
    if (seed_ok) {
        options.pacing_seed = seed;
    }
    options.stop_after_seconds = QTime(0, 0).secsTo(stop_after->time());
    options.shortcuts = _shortcuts;
    return options;
}

void OptionsDialog::accept() {
    if (pass_pause_min->value() > pass_pause_max->value()) {
        QMessageBox box(this);
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QStringLiteral("Options refused"));
        box.setText(QStringLiteral("The pause between passes goes from its least to its most: the first number "
                                   "cannot be larger than the second."));
        box.exec();
        return;
    }
    QDialog::accept();
}

} // namespace korvel
