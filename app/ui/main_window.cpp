// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/main_window.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QIcon>
#include <QLabel>
#include <QMoveEvent>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSettings>
#include <QShowEvent>
#include <QSpinBox>
#include <QStatusBar>
#include <QStringList>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include "app/document/compact_writer.h"
#include "app/document/idle_trim.h"
#include "app/document/load_report.h"
#include "app/document/monitor_layout.h"
#include "app/engine/playback_speed.h"
#include "app/engine/stale_input.h"
#include "app/ui/app_paths.h"
#include "app/ui/display_text.h"
#include "app/ui/editor_window.h"
#include "app/ui/options_dialog.h"
#include "app/ui/style_sheet.h"

namespace korvel {

namespace {

const QString WEBSITE_URL = QStringLiteral(KORVEL_WEBSITE_URL);
const QString MACRO_FILE_FILTER = QStringLiteral("JSON files (*.json)");

// Qt hands out UTF-16; going through char16_t keeps non-ASCII names intact on every platform.
std::filesystem::path to_path(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

QString error_text(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// The logo is optional: a missing or undecodable file gives a null picture, and the window goes without.
QPixmap load_logo(const QString& path) {
    return QFileInfo::exists(path) ? QPixmap(path) : QPixmap();
}

QPushButton* make_command_button(const QString& text, const QString& object_name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(object_name);
    button->setMinimumHeight(38);
    return button;
}

// Whether widget is window itself or one of the windows it opened (its dialogs and message boxes).
bool owned_by(const QWidget* widget, const QWidget* window) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (w == window) {
            return true;
        }
    }
    return false;
}

} // namespace

Bridge::Bridge(QObject* parent) : QObject(parent) {
    qRegisterMetaType<korvel::MacroEvent>();
}

MainWindow::MainWindow(std::optional<std::filesystem::path> session_folder)
    : MainWindow(platform::native_platform(), logo_file_in(app_directory())) {
    _session = std::move(session_folder);
}

MainWindow::MainWindow(platform::Platform& platform, const QString& logo_file)
    : QMainWindow(nullptr), _platform(platform) {
    setWindowTitle(QStringLiteral("Korvel"));
    setMinimumSize(390, 430);

    logo_path = QFileInfo(logo_file).absoluteFilePath();
    if (const QPixmap logo = load_logo(logo_path); !logo.isNull()) {
        setWindowIcon(QIcon(logo));
    }

    bridge = new Bridge(this);
    recording_screen_size = current_screen_size();
    settings = new QSettings(QStringLiteral("Korvel"), QStringLiteral("Korvel"), this);
    take_options = load_take_options(*settings);

    elapsed_timer = new QTimer(this);
    elapsed_timer->setInterval(200);
    elapsed_timer->setSingleShot(false);
    connect(elapsed_timer, &QTimer::timeout, this, &MainWindow::update_elapsed);
    countdown_timer = new QTimer(this);
    countdown_timer->setInterval(1000);
    connect(countdown_timer, &QTimer::timeout, this, &MainWindow::countdown_tick);

    build_ui();
    connect_signals();
    install_hotkeys();
    update_state(QStringLiteral("Idle"));
}

void MainWindow::build_ui() {
    auto* root = new QWidget(this);
    auto* root_layout = new QVBoxLayout(root);
    root_layout->setContentsMargins(10, 10, 10, 10);
    root_layout->setSpacing(8);

    // Header: logo, title block, website button.
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    logo_label = new QLabel(root);
    logo_label->setObjectName(QStringLiteral("Logo"));
    logo_label->setFixedSize(38, 38);
    logo_label->setAlignment(Qt::AlignCenter);
    if (const QPixmap logo = load_logo(logo_path); !logo.isNull()) {
        // Pixel art: scale without smoothing so its edges stay crisp.
        logo_label->setPixmap(logo.scaled(34, 34, Qt::KeepAspectRatio, Qt::FastTransformation));
    }
    header->addWidget(logo_label);

    auto* title_block = new QVBoxLayout();
    title_block->setSpacing(0);
    auto* title_label = new QLabel(QStringLiteral("KORVEL"), root);
    title_label->setObjectName(QStringLiteral("Title"));
    auto* subtitle_label = new QLabel(QStringLiteral("MACRO RECORDER"), root);
    subtitle_label->setObjectName(QStringLiteral("Subtitle"));
    title_block->addWidget(title_label);
    title_block->addWidget(subtitle_label);
    header->addLayout(title_block);
    header->addStretch();

    // EDIT and OPT left of WEB, in the stretch's room: nothing else in the window moves for them.
    edit_button = new QPushButton(QStringLiteral("EDIT"), root);
    edit_button->setObjectName(QStringLiteral("EditButton"));
    edit_button->setToolTip(QStringLiteral("Edit the macro: timeline, events and pointer path"));
    header->addWidget(edit_button);

    options_button = new QPushButton(QStringLiteral("OPT"), root);
    options_button->setObjectName(QStringLiteral("OptionsButton"));
    options_button->setToolTip(QStringLiteral("Options: countdowns, trimming, clicks"));
    header->addWidget(options_button);

    website_button = new QPushButton(QStringLiteral("WEB"), root);
    website_button->setObjectName(QStringLiteral("WebsiteButton"));
    website_button->setToolTip(QStringLiteral("Open ") + QUrl(WEBSITE_URL).host());
    header->addWidget(website_button);
    root_layout->addLayout(header);

    // Status panel: badge and macro status line.
    auto* status_panel = new QFrame(root);
    status_panel->setObjectName(QStringLiteral("StatusPanel"));
    auto* status_layout = new QVBoxLayout(status_panel);
    status_layout->setContentsMargins(8, 7, 8, 7);
    status_layout->setSpacing(3);
    status_badge = new QLabel(QStringLiteral("IDLE"), status_panel);
    status_badge->setObjectName(QStringLiteral("StatusBadge"));
    status_badge->setAlignment(Qt::AlignCenter);
    macro_status_label = new QLabel(QStringLiteral("MACRO LOADED/UPLOADED: NO"), status_panel);
    macro_status_label->setObjectName(QStringLiteral("MacroStatus"));
    macro_status_label->setAlignment(Qt::AlignCenter);
    status_layout->addWidget(status_badge);
    status_layout->addWidget(macro_status_label);
    root_layout->addWidget(status_panel);

    // Command buttons.
    auto* buttons = new QGridLayout();
    buttons->setSpacing(6);
    record_button = make_command_button(QStringLiteral("REC"), QStringLiteral("RecordButton"), root);
    stop_button = make_command_button(QStringLiteral("STOP"), QStringLiteral("StopButton"), root);
    play_button = make_command_button(QStringLiteral("PLAY"), QStringLiteral("PlayButton"), root);
    save_button = new QPushButton(QStringLiteral("SAVE"), root);
    load_button = new QPushButton(QStringLiteral("LOAD"), root);
    buttons->addWidget(record_button, 0, 0);
    buttons->addWidget(stop_button, 0, 1);
    buttons->addWidget(play_button, 0, 2);
    buttons->addWidget(save_button, 1, 0);
    buttons->addWidget(load_button, 1, 1, 1, 2);
    root_layout->addLayout(buttons);

    // Playback and recording settings.
    auto* settings_panel = new QFrame(root);
    settings_panel->setObjectName(QStringLiteral("SettingsPanel"));
    auto* settings_layout = new QGridLayout(settings_panel);
    settings_layout->setContentsMargins(8, 8, 8, 8);
    settings_layout->setHorizontalSpacing(8);
    settings_layout->setVerticalSpacing(6);
    speed_combo = new QComboBox(settings_panel);
    speed_combo->addItem(QStringLiteral("0.5x"), 0.5);
    speed_combo->addItem(QStringLiteral("1x"), 1.0);
    speed_combo->addItem(QStringLiteral("2x"), 2.0);
    speed_combo->setCurrentIndex(1);
    // Any speed from 0.1x to 20x may be typed in; the list keeps the three usual ones.
    speed_combo->setEditable(true);
    speed_combo->setInsertPolicy(QComboBox::NoInsert);
    speed_combo->setToolTip(QStringLiteral("0.5x, 1x, 2x, or any speed from 0.1x to 20x typed in"));
    loop_input = new QSpinBox(settings_panel);
    loop_input->setRange(1, 100000);
    loop_input->setValue(1);
    infinite_playback_checkbox = new QCheckBox(QStringLiteral("Infinite playback"), settings_panel);
    record_keyboard_checkbox = new QCheckBox(QStringLiteral("Record keyboard input"), settings_panel);
    record_mouse_checkbox = new QCheckBox(QStringLiteral("Record mouse movement"), settings_panel);
    record_mouse_checkbox->setChecked(true);
    scale_coordinates_checkbox = new QCheckBox(QStringLiteral("Scale coordinates to current display"), settings_panel);
    settings_layout->addWidget(new QLabel(QStringLiteral("SPD"), settings_panel), 0, 0);
    settings_layout->addWidget(speed_combo, 0, 1);
    settings_layout->addWidget(new QLabel(QStringLiteral("LOOP"), settings_panel), 0, 2);
    settings_layout->addWidget(loop_input, 0, 3);
    settings_layout->addWidget(infinite_playback_checkbox, 1, 0, 1, 2);
    settings_layout->addWidget(record_keyboard_checkbox, 1, 2, 1, 2);
    settings_layout->addWidget(record_mouse_checkbox, 2, 0, 1, 2);
    settings_layout->addWidget(scale_coordinates_checkbox, 2, 2, 1, 2);
    root_layout->addWidget(settings_panel);

    // Statistics: event count and time.
    auto* stats_frame = new QFrame(root);
    stats_frame->setObjectName(QStringLiteral("StatsFrame"));
    auto* stats_layout = new QHBoxLayout(stats_frame);
    stats_layout->setContentsMargins(8, 6, 8, 6);
    stats_layout->setSpacing(8);
    event_count_label = new QLabel(QStringLiteral("0"), stats_frame);
    elapsed_label = new QLabel(QStringLiteral("0.0s"), stats_frame);
    stats_layout->addWidget(new QLabel(QStringLiteral("EVENTS"), stats_frame));
    stats_layout->addWidget(event_count_label);
    stats_layout->addStretch();
    stats_layout->addWidget(new QLabel(QStringLiteral("TIME"), stats_frame));
    stats_layout->addWidget(elapsed_label);
    root_layout->addWidget(stats_frame);

    auto* warning = new QLabel(QStringLiteral("ESC/F10 STOP. TOP-LEFT = FAILSAFE."), root);
    warning->setObjectName(QStringLiteral("Warning"));
    warning->setWordWrap(true);
    root_layout->addWidget(warning);

    setCentralWidget(root);
    // The timing of the last run goes here; there from the start, so that nothing moves when it first shows.
    statusBar()->setSizeGripEnabled(false);
    apply_styles();
    // The status line comes below the rest, which opens with the room it had without one.
    const QSize hint = sizeHint();
    resize(hint.width(), std::max(hint.height(), minimumHeight() + statusBar()->sizeHint().height()));
}

void MainWindow::connect_signals() {
    connect(record_button, &QPushButton::clicked, this, &MainWindow::toggle_recording);
    connect(play_button, &QPushButton::clicked, this, &MainWindow::play_or_pause);
    connect(stop_button, &QPushButton::clicked, this, &MainWindow::stop_all);
    connect(save_button, &QPushButton::clicked, this, &MainWindow::save_macro);
    connect(load_button, &QPushButton::clicked, this, &MainWindow::load_macro);
    connect(website_button, &QPushButton::clicked, this, &MainWindow::open_website);
    connect(options_button, &QPushButton::clicked, this, &MainWindow::open_options);
    connect(edit_button, &QPushButton::clicked, this, &MainWindow::open_editor);
    connect(infinite_playback_checkbox, &QCheckBox::toggled, this, &MainWindow::update_loop_mode);
    connect(bridge, &Bridge::recording_event, this, &MainWindow::on_recording_event);
    connect(bridge, &Bridge::recorder_status, this, &MainWindow::update_state);
    connect(bridge, &Bridge::recording_failed, this, &MainWindow::on_recording_failed);
    connect(bridge, &Bridge::player_progress, this, &MainWindow::on_player_progress);
    connect(bridge, &Bridge::player_finished, this, &MainWindow::on_player_finished);
    connect(bridge, &Bridge::hotkey_toggle_recording, this, &MainWindow::toggle_recording);
    connect(bridge, &Bridge::hotkey_play, this, &MainWindow::play_from_shortcut);
    connect(bridge, &Bridge::hotkey_stop, this, &MainWindow::stop_all);
    connect(bridge, &Bridge::hotkey_emergency_stop, this, &MainWindow::emergency_stop);
    connect(bridge, &Bridge::hotkey_pause, this, &MainWindow::toggle_pause);
}

void MainWindow::install_hotkeys() {
    // The keys arrive on the hotkey listener's thread: each only emits its relay signal.
    Bridge* relay = bridge;
    try {
        hotkeys = std::make_unique<GlobalHotkeys>(
            _platform, take_options.shortcuts, [relay] { emit relay->hotkey_toggle_recording(); },
            [relay] { emit relay->hotkey_play(); }, [relay] { emit relay->hotkey_stop(); },
            [relay] { emit relay->hotkey_emergency_stop(); }, [relay] { emit relay->hotkey_pause(); });
        hotkeys->start();
    } catch (const std::exception& error) {
        show_message(QStringLiteral("Global shortcuts unavailable"), error_text(error), QMessageBox::Warning);
    }
}

bool MainWindow::player_is_live() const {
    return player && player->is_alive();
}

bool MainWindow::recording() const {
    return recorder && recorder->is_recording();
}

bool MainWindow::can_start_playback() const {
    return macro != nullptr && !player_is_live() && !recording() && !counting_down() && !_quitting;
}

bool MainWindow::take_busy_lock() {
    if (_busy_lock || !_session) {
        return true;
    }
    try {
        _busy_lock = SessionLock::try_take(*_session, BUSY_LOCK);
    } catch (const SessionFolderError& error) {
        std::cerr << "Korvel: cannot tell whether another Korvel is playing: " << error.what() << std::endl;
        return true;
    }
    if (!_busy_lock) {
        show_message(QStringLiteral("Korvel is busy"),
                     QStringLiteral("Another Korvel is playing or recording on this display (korvel-cli, for "
                                    "instance). Wait for it to end, or stop it, then try again."),
                     QMessageBox::Warning);
        return false;
    }
    return true;
}

void MainWindow::release_busy_lock_when_idle() {
    // A player that is no longer alive has let go of everything it pressed.
    if (!player_is_live() && !recording()) {
        _busy_lock.reset();
    }
}

void MainWindow::toggle_recording() {
    if (_pending_start == PendingStart::recording) {
        cancel_countdown();
    } else if (recording()) {
        stop_recording();
    } else {
        start_recording();
    }
}

void MainWindow::start_recording() {
    if (player_is_live() || recording() || counting_down() || _quitting) {
        return;
    }
    if (take_options.record_countdown_seconds > 0) {
        begin_countdown(PendingStart::recording, take_options.record_countdown_seconds);
        return;
    }
    begin_recording();
}

void MainWindow::begin_recording() {
    if (player_is_live() || recording() || _quitting || !take_busy_lock()) {
        return;
    }
    macro.reset();
    ++_macro_generation;
    set_macro_status(QStringLiteral("MACRO LOADED/UPLOADED: NO - RECORDING"));
    recording_screen_size = current_screen_size();

    // The callbacks only emit relay signals: the listeners call them on their own threads.
    Bridge* relay = bridge;
    const RecorderOptions options{.record_keyboard = record_keyboard_checkbox->isChecked(),
                                  .record_mouse_movement = record_mouse_checkbox->isChecked(),
                                  .record_mouse_clicks = take_options.record_clicks,
                                  .shortcuts = take_options.shortcuts};
    recorder = std::make_unique<MacroRecorder>(
        _platform, options, [relay](const MacroEvent& event) { emit relay->recording_event(event); },
        [relay](const std::string& status) { emit relay->recorder_status(QString::fromStdString(status)); });
    const int number = ++_recording_number;
    recorder->set_failure_callback([relay, number](const std::string& message) {
        emit relay->recording_failed(number, QString::fromStdString(message));
    });
    update_own_window_area();
    recorder->set_own_window_area(_own_window_area);
    try {
        recorder->start();
    } catch (const std::exception& error) {
        // Forgotten before the box opens: a recording started from inside the box must stay in charge.
        recorder.reset();
        release_busy_lock_when_idle();
        set_macro_status(QStringLiteral("MACRO LOADED/UPLOADED: NO"));
        show_message(QStringLiteral("Recording could not start"), error_text(error), QMessageBox::Critical);
        update_state(QStringLiteral("Stopped"));
        return;
    }
    event_count_label->setText(QStringLiteral("0"));
    elapsed_label->setText(QStringLiteral("0.0s"));
    elapsed_timer->start();
    update_state(QStringLiteral("Recording"));
}

void MainWindow::stop_recording() {
    if (!recorder) {
        return;
    }
    recorder->end();
    const std::size_t recorded_events = recorder->event_count();
    elapsed_timer->stop();
    release_busy_lock_when_idle();
    try {
        // Taken from the recorder, not copied: ending a long recording needs no memory of its own.
        macro = std::make_shared<CompactMacro>(
            recorder->take_macro("Untitled Macro", recording_screen_size.width(), recording_screen_size.height()));
        if (take_options.trim_idle) {
            trim_idle(*macro);
        }
        set_macro_status(QStringLiteral("MACRO LOADED/UPLOADED: YES - UNSAVED"));
    } catch (const MacroValidationError& error) {
        show_message(QStringLiteral("Macro validation failed"), error_text(error), QMessageBox::Warning);
        macro.reset();
        set_macro_status(QStringLiteral("MACRO LOADED/UPLOADED: NO"));
    }
    event_count_label->setText(QString::number(macro ? macro->size() : recorded_events));
    update_state(QStringLiteral("Stopped"));
}

void MainWindow::on_recording_failed(int recording, const QString& message) {
    if (recording != _recording_number || !this->recording()) {
        return;
    }
    // What was captured before the display went away is kept, as END REC would keep it.
    stop_recording();
    show_message(QStringLiteral("Recording interrupted"), message, QMessageBox::Warning);
}

void MainWindow::on_recording_event(const MacroEvent& /*event*/) {
    // The count comes from the recorder, so a late delivery still shows the right total.
    if (recorder) {
        event_count_label->setText(QString::number(recorder->event_count()));
    }
}

void MainWindow::update_elapsed() {
    if (recorder && recorder->is_recording()) {
        elapsed_label->setText(seconds_text(static_cast<double>(recorder->elapsed_ms()) / 1000.0));
    }
}

void MainWindow::play_macro() {
    if (!can_start_playback()) {
        return;
    }
    const std::optional<double> speed = parse_speed(speed_combo->currentText().toStdString());
    if (!speed) {
        show_message(QStringLiteral("Invalid speed"),
                     QStringLiteral("\"%1\" is not a speed: type a number from 0.1 to 20, such as 1.5x.")
                         .arg(speed_combo->currentText()),
                     QMessageBox::Warning);
        return;
    }
    const bool infinite = infinite_playback_checkbox->isChecked();
    const std::int64_t loop_count = ensure_positive_loop_count(loop_input->value());

    // Every question runs an event loop in which a shortcut may start a recording or a playback: after each
    // one, start nothing unless the opening conditions still hold.
    if (infinite) {
        if (!confirm_infinite_playback() || !can_start_playback()) {
            return;
        }
    } else if (loop_count > 10) {
        if (!confirm(QStringLiteral("Confirm extended loop"),
                     QStringLiteral("This will replay the macro %1 times. Continue?").arg(loop_count)) ||
            !can_start_playback()) {
            return;
        }
    }

    bool accept_missing_monitors = false;
    if (const std::optional<MonitorPreflight> preflight = monitor_preflight(); preflight) {
        if (preflight->changed()) {
            QStringList lines;
            for (const std::string& line : preflight_lines(*preflight)) {
                lines << QString::fromStdString(line);
            }
            const QString question = preflight->needs_fallback()
                                         ? QStringLiteral("Play those events on the primary monitor?")
                                         : QStringLiteral("Continue?");
            if (!confirm(QStringLiteral("Monitor layout changed"), lines.join(QLatin1Char('\n')) + "\n\n" + question) ||
                !can_start_playback()) {
                return;
            }
            accept_missing_monitors = preflight->needs_fallback();
        }
    } else if (const ScreenSize recorded = recorded_screen_size(macro->skeleton());
               recorded.width() != current_screen_size().width() ||
               recorded.height() != current_screen_size().height()) {
        const QSize current_size = current_screen_size();
        const QString text = QStringLiteral("Recorded at %1x%2, current display is %3x%4.\n\n"
                                            "Playback coordinates may not line up. Continue?")
                                 .arg(recorded.width())
                                 .arg(recorded.height())
                                 .arg(current_size.width())
                                 .arg(current_size.height());
        if (!confirm(QStringLiteral("Screen size changed"), text) || !can_start_playback()) {
            return;
        }
    }

    PlaybackOptions options{.speed = *speed,
                            .loop_count = static_cast<double>(loop_count),
                            .infinite_playback = infinite,
                            .scale_coordinates = scale_coordinates_checkbox->isChecked(),
                            .accept_missing_monitors = accept_missing_monitors};
    take_options.apply_to(options);
    // The shortcut's own modifiers may still be down: they must not reach the replayed keys.
    options.wait_for_released_modifiers = _play_by_shortcut;
    if (take_options.play_countdown_seconds > 0) {
        _pending_playback = options;
        begin_countdown(PendingStart::playback, take_options.play_countdown_seconds);
        return;
    }
    launch_playback(options);
}

void MainWindow::launch_playback(const PlaybackOptions& options) {
    if (!can_start_playback()) {
        return;
    }
    // Last, after every question: a box that waits for an answer must not keep korvel-cli from playing.
    if (!take_busy_lock()) {
        return;
    }
    // The callbacks run on the player's thread and only emit relay signals.
    Bridge* relay = bridge;
    auto pending = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<MacroPlayer> next;
    try {
        next = std::make_unique<MacroPlayer>(
            _platform, std::shared_ptr<const CompactMacro>(macro), options, nullptr,
            [relay, pending, paused = false](const std::string& text) mutable {
                // Only the stream of pass notices may be thinned; a pause and the notice that ends it are
                // the user's doing and always shown.
                const bool pause_change = text == PAUSED_PROGRESS_TEXT || paused;
                paused = text == PAUSED_PROGRESS_TEXT;
                if (!pending->exchange(true) || pause_change) {
                    emit relay->player_progress(QString::fromStdString(text));
                }
            },
            [relay](bool success, const std::string& text) {
                emit relay->player_finished(success, QString::fromStdString(text));
            });
    } catch (const std::exception& error) {
        release_busy_lock_when_idle();
        std::cerr << "Korvel: playback could not start: " << error.what() << std::endl;
        return;
    }
    player = std::move(next);
    _progress_pending = std::move(pending);
    player->start();
    update_state(QStringLiteral("Playing"));
}

void MainWindow::stop_all() {
    cancel_countdown();
    if (recording()) {
        stop_recording();
    }
    if (player_is_live()) {
        player->stop();
    }
    update_state(QStringLiteral("Stopped"));
}

void MainWindow::emergency_stop() {
    if (counting_down()) {
        cancel_countdown();
        update_state(QStringLiteral("Stopped"));
    }
    if (player_is_live()) {
        player->stop();
        update_state(QStringLiteral("Stopped"));
    }
}

void MainWindow::on_player_progress(const QString& text) {
    if (_progress_pending) {
        _progress_pending->store(false);
    }
    // Notices queued before a stop request still arrive after it: they must not bring PLAYING back.
    if (!player_is_live() || player->stop_requested()) {
        return;
    }
    update_state(text);
}

void MainWindow::on_player_finished(bool, const QString& message) {
    // A notice from an earlier player (one that ended just as F9 started a new one) changes nothing.
    if (!player || !player->finish_notice_sent()) {
        return;
    }
    const PlaybackEnd end = player->outcome().end;
    show_run_report(*player);
    player.reset();
    release_busy_lock_when_idle();
    if (_quitting) {
        QCoreApplication::quit();
        return;
    }
    // F8 may have started a recording between the player's end and this notice: the badge stays RECORDING.
    update_state(recording() ? QStringLiteral("Recording") : message);
    // A stop and the failsafe are the user's own doing; any other unsuccessful end needs its reason shown,
    // or the badge would just say STOPPED.
    if (end == PlaybackEnd::failed) {
        show_message(QStringLiteral("Playback failed"), message, QMessageBox::Warning);
    }
}

bool MainWindow::confirm_infinite_playback() {
    const QString key = QStringLiteral("suppressInfinitePlaybackWarning");
    if (settings->value(key, false).toBool()) {
        return true;
    }
    QMessageBox box(this);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QStringLiteral("Confirm infinite playback"));
    box.setText(QStringLiteral("Replay this macro until stopped?"));
    box.setInformativeText(QStringLiteral("Infinite playback keeps running until you press Stop, F10, Escape, or "
                                          "move the cursor to the top-left failsafe corner."));
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Continue"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Cancel"));
    auto* dont_ask = new QCheckBox(QStringLiteral("Don't show this warning again"), &box);
    box.setCheckBox(dont_ask);
    if (box.exec() != QMessageBox::Yes) {
        return false;
    }
    settings->setValue(key, dont_ask->isChecked());
    return true;
}

void MainWindow::quit_after_stop() {
    _quitting = true;
    cancel_countdown();
    if (hotkeys) {
        hotkeys->stop_listener();
    }
    // The application ends: a recording is dropped rather than kept in a window about to close.
    if (recording()) {
        recorder->end();
        elapsed_timer->stop();
        release_busy_lock_when_idle();
    }
    if (player_is_live()) {
        // As STOP does; the player's finish notice, once it has let go of everything, ends the event loop.
        player->stop();
        update_state(QStringLiteral("Stopped"));
        return;
    }
    QCoreApplication::quit();
}

void MainWindow::release_input_left_held() {
    // While any Korvel plays or records, held keys may be its own.
    if (!_session || _busy_lock || _quitting) {
        return;
    }
    std::unique_ptr<SessionLock> lock;
    try {
        lock = SessionLock::try_take(*_session, BUSY_LOCK);
    } catch (const SessionFolderError&) {
        return; // said when a playback starts
    }
    if (!lock) {
        return;
    }
    std::optional<std::string> notice;
    try {
        notice = release_stale_input(_platform);
    } catch (const std::exception& error) {
        std::cerr << "Korvel: cannot check for keys left held: " << error.what() << std::endl;
        return;
    }
    lock.reset();
    if (notice) {
        std::cerr << "Korvel: " << *notice << std::endl;
        show_message(QStringLiteral("Keys released"), QString::fromStdString(*notice), QMessageBox::Information);
    }
}

void MainWindow::bring_to_front() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The editor asks about edits not yet applied; a Cancel there keeps both windows open.
    if (editor && !editor->close()) {
        event->ignore();
        return;
    }
    stop_all();
    if (hotkeys) {
        hotkeys->stop_listener();
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::save_macro() {
    if (!macro) {
        show_message(QStringLiteral("No macro to save"), QStringLiteral("Record or load a macro first."),
                     QMessageBox::Information);
        return;
    }
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Macro"),
                                                      QStringLiteral("korvel-macro.json"), MACRO_FILE_FILTER);
    if (path.isEmpty()) {
        return;
    }
    // The dialog runs an event loop: a recording started meanwhile has dropped the document.
    if (!macro) {
        return;
    }
    // Only the values of two existing members change, in place: a player reading the same document
    // never looks at them.
    auto& metadata = macro->metadata();
    metadata["name"] = macro_base_name(path).toStdString();
    metadata["event_count"] = static_cast<std::int64_t>(macro->size());
    try {
        save_compact_macro(to_path(path), *macro);
    } catch (const std::exception& error) {
        show_message(QStringLiteral("Save failed"), error_text(error), QMessageBox::Critical);
        return;
    }
    set_macro_status(QStringLiteral("MACRO LOADED/UPLOADED: YES - SAVED ") + path_file_name(path));
    update_state(QStringLiteral("Stopped"));
}

void MainWindow::open_options() {
    if (recording() || player_is_live() || counting_down()) {
        return;
    }
    OptionsDialog dialog(take_options, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const bool rebind = dialog.options().shortcuts != take_options.shortcuts;
    take_options = dialog.options();
    save_take_options(*settings, take_options);
    if (rebind && hotkeys) {
        try {
            hotkeys->rebind(take_options.shortcuts);
        } catch (const std::exception& error) {
            show_message(QStringLiteral("Global shortcuts unavailable"), error_text(error), QMessageBox::Warning);
        }
    }
}

void MainWindow::open_editor() {
    if (editor) {
        editor->setWindowState(editor->windowState() & ~Qt::WindowMinimized);
        editor->show();
        editor->raise();
        editor->activateWindow();
        return;
    }
    if (!macro || recording() || player_is_live() || counting_down()) {
        return;
    }
    // A child window, so that recordings leave it out as they leave out this one.
    editor = new EditorWindow(macro->to_document(), this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    _editor_generation = _macro_generation;
    connect(editor, &EditorWindow::applied, this, &MainWindow::apply_edited_macro);
    editor->show();
}

void MainWindow::apply_edited_macro(const MacroDocument& document) {
    auto* source = qobject_cast<EditorWindow*>(sender());
    const auto refuse = [source] {
        if (source != nullptr) {
            source->refuse_apply();
        }
    };
    const auto busy = [this] { return recording() || player_is_live() || counting_down() || _quitting; };
    if (busy()) {
        QMessageBox::information(source != nullptr ? static_cast<QWidget*>(source) : this,
                                 QStringLiteral("Korvel is busy"),
                                 QStringLiteral("Korvel is recording or playing. Apply the edits once it has "
                                                "stopped."));
        refuse();
        return;
    }
    if (!macro || _macro_generation != _editor_generation) {
        const QMessageBox::StandardButton answer = QMessageBox::question(
            source != nullptr ? static_cast<QWidget*>(source) : this, QStringLiteral("Macro replaced"),
            QStringLiteral("The macro in the main window was replaced since the editor opened (a new recording or "
                           "a load). Replace it with the edited one?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        // The question runs an event loop: a recording may have started meanwhile.
        if (answer != QMessageBox::Yes || busy()) {
            refuse();
            return;
        }
    }
    macro = std::make_shared<CompactMacro>(CompactMacro::from_document(document));
    _editor_generation = ++_macro_generation;
    show_macro_length();
    set_macro_status(QStringLiteral("MACRO LOADED/UPLOADED: YES - EDITED"));
    update_state(QStringLiteral("Stopped"));
}

void MainWindow::play_from_shortcut() {
    _play_by_shortcut = true;
    play_macro();
    _play_by_shortcut = false;
}

void MainWindow::play_or_pause() {
    if (player_is_live()) {
        toggle_pause();
    } else {
        play_macro();
    }
}

void MainWindow::toggle_pause() {
    if (!player_is_live() || player->stop_requested()) {
        return;
    }
    if (player->is_paused()) {
        player->resume();
    } else {
        player->pause();
    }
    update_buttons();
}

void MainWindow::show_run_report(const MacroPlayer& finished) {
    QString line = QString::fromStdString(report_line(finished.report()));
    if (take_options.pass_pause_max_ms > take_options.pass_pause_min_ms) {
        line += QStringLiteral("; pause seed %1").arg(static_cast<qulonglong>(finished.pacing_seed()));
    }
    statusBar()->showMessage(QStringLiteral("Last run: ") + line);
    // A narrow window cuts the line short: all of it on hovering.
    statusBar()->setToolTip(QStringLiteral("Last run: ") + line);
}

void MainWindow::begin_countdown(PendingStart what, int seconds) {
    _pending_start = what;
    _countdown_left = seconds;
    countdown_timer->start();
    show_countdown();
}

void MainWindow::cancel_countdown() {
    if (!counting_down()) {
        return;
    }
    countdown_timer->stop();
    _pending_start = PendingStart::none;
    _countdown_left = 0;
    update_state(QStringLiteral("Stopped"));
}

void MainWindow::countdown_tick() {
    if (!counting_down()) {
        return;
    }
    if (--_countdown_left > 0) {
        show_countdown();
        return;
    }
    const PendingStart what = _pending_start;
    countdown_timer->stop();
    _pending_start = PendingStart::none;
    if (what == PendingStart::recording) {
        begin_recording();
    } else {
        launch_playback(_pending_playback);
    }
    if (!recording() && !player_is_live()) {
        update_state(QStringLiteral("Stopped"));
    }
}

void MainWindow::show_countdown() {
    const QString word =
        (_pending_start == PendingStart::recording ? QStringLiteral("REC IN %1") : QStringLiteral("PLAY IN %1"))
            .arg(_countdown_left);
    status_badge->setText(word);
    status_badge->setProperty("state", QStringLiteral("countdown"));
    status_badge->style()->unpolish(status_badge);
    status_badge->style()->polish(status_badge);
    update_buttons();
}

void MainWindow::update_own_window_area() {
    std::vector<OwnWindowArea::Rect> rects;
    // This window and the dialogs it opened: Korvel's controls.
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || widget->isMinimized() || !owned_by(widget, this)) {
            continue;
        }
        const QScreen* screen = widget->screen();
        const QRect frame = widget->frameGeometry();
        const qreal ratio = screen != nullptr ? screen->devicePixelRatio() : 1.0;
        const QPoint origin = screen != nullptr ? screen->geometry().topLeft() : QPoint();
        // Global capture reports physical pixels; Qt keeps a screen's origin and scales what lies on it.
        rects.push_back({origin.x() + qRound((frame.x() - origin.x()) * ratio),
                         origin.y() + qRound((frame.y() - origin.y()) * ratio), qRound(frame.width() * ratio),
                         qRound(frame.height() * ratio)});
    }
    _own_window_area->set(std::move(rects));
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    update_own_window_area();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    update_own_window_area();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    update_own_window_area();
}

void MainWindow::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    update_own_window_area();
}

void MainWindow::open_website() {
    QDesktopServices::openUrl(QUrl(WEBSITE_URL));
}

void MainWindow::load_macro() {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Load Macro"), QString(), MACRO_FILE_FILTER);
    if (path.isEmpty()) {
        return;
    }
    // The command-line check reports through the same function, so both show the same text for a file.
    LoadReport loaded = load_macro_report(to_path(path));
    if (!loaded.macro) {
        show_message(QStringLiteral("Load failed"), QString::fromStdString(loaded.message), QMessageBox::Critical);
        return;
    }
    macro = std::make_shared<CompactMacro>(std::move(*loaded.macro));
    ++_macro_generation;
    show_macro_length();
    set_macro_status(QStringLiteral("MACRO LOADED/UPLOADED: YES - LOADED ") + path_file_name(path));
    update_state(QStringLiteral("Stopped"));
}

void MainWindow::show_macro_length() {
    const std::size_t events = macro->size();
    event_count_label->setText(QString::number(events));
    const double last_ms = events == 0 ? 0.0 : static_cast<double>(macro->record(events - 1).timestamp_ms);
    elapsed_label->setText(seconds_text(last_ms / 1000.0));
}

void MainWindow::update_state(const QString& status) {
    if (counting_down()) {
        show_countdown();
        return;
    }
    QString word;
    if (status.startsWith(QStringLiteral("Playing")) || status.startsWith(QStringLiteral("Waiting"))) {
        word = QStringLiteral("PLAYING");
    } else if (status == QString::fromLatin1(PAUSED_PROGRESS_TEXT)) {
        word = QStringLiteral("PAUSED");
    } else if (status == QStringLiteral("Recording")) {
        word = QStringLiteral("RECORDING");
    } else if (status == QStringLiteral("Idle")) {
        word = QStringLiteral("IDLE");
    } else {
        word = QStringLiteral("STOPPED");
    }
    status_badge->setText(word);
    status_badge->setProperty("state", word.toLower());
    // Style-sheet rules that select on a dynamic property only see a change after a re-polish.
    status_badge->style()->unpolish(status_badge);
    status_badge->style()->polish(status_badge);
    update_buttons();
}

void MainWindow::update_loop_mode(bool /*checked*/) {
    update_buttons();
}

void MainWindow::set_macro_status(const QString& text) {
    macro_status_label->setText(text);
}

void MainWindow::update_buttons() {
    const bool recording = this->recording();
    const bool playing = player_is_live();
    const bool has_document = macro != nullptr;
    const bool infinite = infinite_playback_checkbox->isChecked();
    const bool counting = counting_down();
    const bool idle = !recording && !playing && !counting;

    // While counting down to a recording, REC (like F8) cancels it.
    record_button->setEnabled(!playing && _pending_start != PendingStart::playback);
    options_button->setEnabled(idle);
    edit_button->setEnabled(idle && has_document);
    record_button->setText(recording ? QStringLiteral("END REC") : QStringLiteral("REC"));
    // While playing, PLAY pauses and resumes.
    play_button->setEnabled((has_document && idle) || playing);
    play_button->setText(!playing ? QStringLiteral("PLAY")
                                  : (player->is_paused() ? QStringLiteral("RESUME") : QStringLiteral("PAUSE")));
    save_button->setEnabled(has_document && idle);
    load_button->setEnabled(idle);
    stop_button->setEnabled(true);
    record_keyboard_checkbox->setEnabled(idle);
    record_mouse_checkbox->setEnabled(idle);
    scale_coordinates_checkbox->setEnabled(idle);
    infinite_playback_checkbox->setEnabled(idle);
    speed_combo->setEnabled(idle);
    loop_input->setEnabled(!infinite && idle);
}

std::optional<MonitorPreflight> MainWindow::monitor_preflight() {
    if (!recorded_monitor_layout(macro->skeleton())) {
        return std::nullopt;
    }
    try {
        return plan_monitor_preflight(*macro, _platform.monitors());
    } catch (const platform::PlatformError&) {
        return std::nullopt; // the playback itself says what is wrong with the display
    }
}

QSize MainWindow::current_screen_size() const {
    const QScreen* screen = QApplication::primaryScreen();
    if (screen == nullptr) {
        return {1, 1};
    }
    // Global capture reports physical pixels; Qt's geometry is in logical ones on a scaled display.
    const qreal ratio = screen->devicePixelRatio();
    const QSize logical = screen->geometry().size();
    return {qRound(logical.width() * ratio), qRound(logical.height() * ratio)};
}

bool MainWindow::confirm(const QString& title, const QString& text) {
    return QMessageBox::warning(this, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

void MainWindow::show_message(const QString& title, const QString& text, QMessageBox::Icon icon) {
    QMessageBox box(this);
    box.setIcon(icon);
    box.setWindowTitle(title);
    // Messages quote values from files: plain text, so that a value that looks like markup is shown as
    // written, the way korvel-cli prints it.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.exec();
}

void MainWindow::apply_styles() {
    setStyleSheet(window_style_sheet());
}

} // namespace korvel
