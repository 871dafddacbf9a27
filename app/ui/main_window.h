// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include <QMainWindow>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include "app/document/compact_macro.h"
#include "app/document/macro_schema.h"
#include "app/engine/hotkeys.h"
#include "app/engine/monitor_preflight.h"
#include "app/engine/own_window_area.h"
#include "app/engine/player.h"
#include "app/engine/recorder.h"
#include "app/platform/platform.h"
#include "app/session/session_lock.h"
#include "app/ui/macro_metatype.h"
#include "app/ui/take_options.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSettings;
class QSpinBox;
class QTimer;

namespace korvel {

class EditorWindow;

// Relay through which worker threads reach the window. It lives on the GUI thread, so a signal emitted
// on a worker thread is queued and its slot runs on the GUI thread, in emission order.
class Bridge : public QObject {
    Q_OBJECT

public:
    explicit Bridge(QObject* parent = nullptr);

signals:
    void recording_event(korvel::MacroEvent event);
    void recorder_status(QString text);
    void recording_failed(int recording, QString message);
    void player_progress(QString text);
    void player_finished(bool success, QString text);
    void hotkey_toggle_recording();
    void hotkey_play();
    void hotkey_stop();
    void hotkey_emergency_stop();
    void hotkey_pause();
};

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // The application's window on the native backend. With a session folder (see session_folder()) it plays
    // and records only while it holds the session's busy lock, so that no other Korvel plays at the same time.
    explicit MainWindow(std::optional<std::filesystem::path> session = std::nullopt);

public slots:
    void toggle_recording();
    void play_macro();
    void stop_all();
    void emergency_stop();
    void save_macro();
    void open_website();
    // Opens the Options dialog and keeps what it returns.
    void open_options();
    // Opens the editor on a copy of the macro, or brings the open one to the front.
    void open_editor();
    // PLAY plays, or pauses and resumes a playback that runs.
    void play_or_pause();
    // The play shortcut: as PLAY, with the first event waiting until the shortcut's modifiers are released.
    void play_from_shortcut();
    // Holds a running playback between two events, or lets a held one go on.
    void toggle_pause();
    // One second of a countdown has passed: shows the next one, or starts what was counted down to.
    void countdown_tick();
    void load_macro();
    void update_state(const QString& status);
    void update_loop_mode(bool checked = false);
    void on_recording_event(const korvel::MacroEvent& event);
    void on_player_progress(const QString& text);
    void on_player_finished(bool success, const QString& message);
    void on_recording_failed(int recording, const QString& message);
    // The application is asked to end (a signal: logout, kill, Ctrl+C): stops a playback as STOP does and a
    // recording without keeping it, waits until the player has let go of every key and button, then quits
    // the application's event loop. Starts nothing afterwards.
    void quit_after_stop();
    // Lets go of keys and buttons that synthesized input still holds from a Korvel that was killed
    // mid-playback, and says which; nothing while any Korvel (this one included) plays or records.
    void release_input_left_held();
    // Shows the window in front, out of the taskbar if minimized: another start of Korvel asked for it.
    void bring_to_front();

public:
    // With a countdown chosen, start_recording() and play_macro() count down first; STOP, F10, Esc and F8
    // (for a recording) cancel it with nothing started.
    void start_recording();
    void stop_recording();
    bool counting_down() const { return _pending_start != PendingStart::none; }
    void cancel_countdown();
    void update_elapsed();
    void set_macro_status(const QString& text);
    void update_buttons();
    QSize current_screen_size() const;
    // Where the loaded macro's monitors land on this desktop; nothing for a macro without a layout or when
    // the desktop cannot tell its monitors.
    std::optional<MonitorPreflight> monitor_preflight();
    bool confirm(const QString& title, const QString& text);
    bool confirm_infinite_playback();
    void show_message(const QString& title, const QString& text, QMessageBox::Icon icon = QMessageBox::Information);

protected:
    // For tests: a window on another platform (the fake one) that looks for its logo at logo_file.
    MainWindow(platform::Platform& platform, const QString& logo_file);

    // Fields are protected rather than private so that tests can look at them through a subclass.
    // Where listeners and synthesizers come from: the native backend, or a fake one in tests.
    platform::Platform& _platform;
    QString logo_path;
    // Where this window meets other Korvel processes; none for windows that tests build to play alone.
    std::optional<std::filesystem::path> _session;
    // Held while a recording or a playback runs (with a session); goes after the player and the recorder.
    std::unique_ptr<SessionLock> _busy_lock;
    // Set once the application is asked to end.
    bool _quitting = false;
    Bridge* bridge = nullptr;
    // The recorder of the current or the last recording, and that recording's number: a failure notice
    // that names an earlier recording changes nothing.
    std::unique_ptr<MacroRecorder> recorder;
    int _recording_number = 0;
    // The player of the current playback, until its finish notice has been handled.
    std::unique_ptr<MacroPlayer> player;
    // Set by the current player's thread when it queues a progress notice, cleared when one is handled: a
    // player whose passes take no time would otherwise queue notices faster than the window handles them.
    std::shared_ptr<std::atomic<bool>> _progress_pending;
    // F8, F9, F10 and Esc from any application; none when they could not be installed.
    std::unique_ptr<GlobalHotkeys> hotkeys;
    // The macro in compact form, shared with the player of a playback, which reads it where it is.
    std::shared_ptr<CompactMacro> macro;
    QSize recording_screen_size;
    // The Options dialog's choices, as stored in settings.
    TakeOptions take_options;
    // What a running countdown will start, how many seconds are left, and the playback's options.
    enum class PendingStart { none, recording, playback };
    PendingStart _pending_start = PendingStart::none;
    // While the play shortcut's press is being handled.
    bool _play_by_shortcut = false;
    int _countdown_left = 0;
    PlaybackOptions _pending_playback;
    QTimer* countdown_timer = nullptr;
    // Where this window lies on the desktop, for the recorder to leave out input on it.
    std::shared_ptr<OwnWindowArea> _own_window_area = std::make_shared<OwnWindowArea>();
    QSettings* settings = nullptr;
    QTimer* elapsed_timer = nullptr;
    // The open editor, if any (it deletes itself when closed). Each new recording, load or applied edit
    // gives the macro a new generation; the editor's edits apply to the generation it was opened on, and
    // replacing a newer one asks first.
    QPointer<EditorWindow> editor;
    std::uint64_t _macro_generation = 0;
    std::uint64_t _editor_generation = 0;

    // Widgets, owned through Qt's parent chain.
    QLabel* logo_label = nullptr;
    QPushButton* website_button = nullptr;
    QPushButton* options_button = nullptr;
    QPushButton* edit_button = nullptr;
    QLabel* status_badge = nullptr;
    QLabel* macro_status_label = nullptr;
    QPushButton* record_button = nullptr;
    QPushButton* stop_button = nullptr;
    QPushButton* play_button = nullptr;
    QPushButton* save_button = nullptr;
    QPushButton* load_button = nullptr;
    QComboBox* speed_combo = nullptr;
    QSpinBox* loop_input = nullptr;
    QCheckBox* infinite_playback_checkbox = nullptr;
    QCheckBox* record_keyboard_checkbox = nullptr;
    QCheckBox* record_mouse_checkbox = nullptr;
    QCheckBox* scale_coordinates_checkbox = nullptr;
    QLabel* event_count_label = nullptr;
    QLabel* elapsed_label = nullptr;

    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    // Tells the recorder's area where Korvel's visible windows are now, frames included.
    void update_own_window_area();
    // The parts of start_recording() and play_macro() that a countdown puts off.
    void begin_recording();
    void launch_playback(const PlaybackOptions& options);
    void begin_countdown(PendingStart what, int seconds);
    void show_countdown();
    // The timing of the run that just ended, on the status line (with the seed of random pauses).
    void show_run_report(const MacroPlayer& finished);
    // The editor's Apply: the edited document replaces the macro as a load would; refused while busy, and
    // asked about when the macro was replaced since the editor opened.
    void apply_edited_macro(const MacroDocument& document);
    // The macro's event count and length in the labels.
    void show_macro_length();

private:
    bool player_is_live() const;
    bool recording() const;
    // The conditions under which PLAY may start a player; checked again after every question.
    bool can_start_playback() const;
    // Takes the busy lock for a recording or a playback, unless held already; false, after saying so, when
    // another Korvel holds it.
    bool take_busy_lock();
    void release_busy_lock_when_idle();
    void build_ui();
    void connect_signals();
    void install_hotkeys();
    void apply_styles();
};

} // namespace korvel
