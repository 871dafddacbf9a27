#include "app/cli/play_command.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "app/cli/check_command.h"
#include "app/cli/exit_codes.h"
#include "app/cli/stop_signals.h"
#include "app/document/load_report.h"
#include "app/engine/hotkeys.h"
#include "app/engine/stale_input.h"
#include "app/session/session_lock.h"

namespace korvel::cli {

namespace {

// Passes every call on and notes whether the failsafe refused one, so that the exit code tells the
// failsafe from other failures by the error's kind rather than by its text.
class FailsafeWatch final : public AutomationAdapter {
public:
    explicit FailsafeWatch(std::unique_ptr<AutomationAdapter> inner) : _inner(std::move(inner)) {}

    bool tripped() const { return _tripped.load(); }

    std::pair<std::int64_t, std::int64_t> size() override { return _inner->size(); }
    void move_to(std::int64_t x, std::int64_t y) override {
        watch([&] { _inner->move_to(x, y); });
    }
    void mouse_down(std::int64_t x, std::int64_t y, const std::string& button) override {
        watch([&] { _inner->mouse_down(x, y, button); });
    }
    void mouse_up(std::int64_t x, std::int64_t y, const std::string& button) override {
        watch([&] { _inner->mouse_up(x, y, button); });
    }
    void scroll(std::int64_t x, std::int64_t y, double dx, double dy) override {
        watch([&] { _inner->scroll(x, y, dx, dy); });
    }
    void key_down(const std::string& key) override {
        watch([&] { _inner->key_down(key); });
    }
    void key_up(const std::string& key) override {
        watch([&] { _inner->key_up(key); });
    }
    void release_button(std::int64_t x, std::int64_t y, const std::string& button) override {
        _inner->release_button(x, y, button);
    }
    void release_key(const std::string& key) override { _inner->release_key(key); }

private:
    template <class Call>
    void watch(Call&& call) {
        try {
            call();
        } catch (const AutomationFailsafeError&) {
            _tripped.store(true);
            throw;
        }
    }

    std::unique_ptr<AutomationAdapter> _inner;
    std::atomic<bool> _tripped{false};
};

// The player's one finish notice, handed from its thread to the waiting one, which it wakes.
class FinishNotice {
public:
    explicit FinishNotice(StopSignals& signals) : _signals(signals) {}

    FinishCallback callback() {
        return [this](bool success, const std::string& text) {
            {
                std::lock_guard lock(_mutex);
                _notice = {success, text};
            }
            _signals.wake();
        };
    }
    // The notice once it has come.
    std::optional<std::pair<bool, std::string>> get() {
        std::lock_guard lock(_mutex);
        return _notice;
    }

private:
    StopSignals& _signals;
    std::mutex _mutex;
    std::optional<std::pair<bool, std::string>> _notice;
};

// "Released ..." as a line of korvel-cli's: "korvel-cli: released ...".
std::string as_cli_line(std::string text) {
    if (!text.empty() && text.front() >= 'A' && text.front() <= 'Z') {
        text.front() = static_cast<char>(text.front() - 'A' + 'a');
    }
    return "korvel-cli: " + text;
}

} // namespace

int run_play(const CommandLine& line, platform::Platform& platform, std::ostream& out, std::ostream& err,
             const std::optional<std::filesystem::path>& session) {
    // From here on Ctrl+C and the other signals that ask the process to end no longer kill it: they end the
    // playback, which lets go of what it holds. A signal that comes before the playback starts, while the
    // file loads for instance, ends the command before anything is pressed.
    StopSignals signals;

    LoadReport loaded = load_macro_report(line.file);
    if (signals.requested()) {
        err << "korvel-cli: stopped by " << signals.name() << " before the playback started" << std::endl;
        return EXIT_STOPPED;
    }
    if (!loaded.document) {
        err << "korvel-cli: " << loaded.message << std::endl;
        return exit_code_for(loaded.problem);
    }
    const MacroDocument& macro = *loaded.document;

    // Held until the player has let go of everything: no other Korvel plays or records meanwhile.
    std::unique_ptr<SessionLock> busy;
    if (session) {
        try {
            busy = SessionLock::try_take(*session, BUSY_LOCK);
            if (!busy) {
                err << "korvel-cli: another Korvel is playing or recording on this display: wait for it to end, or "
                       "stop it, then try again"
                    << std::endl;
                return EXIT_BUSY;
            }
        } catch (const SessionFolderError& error) {
            err << "korvel-cli: warning: cannot tell whether another Korvel is playing: " << error.what() << std::endl;
        }
    }

    std::unique_ptr<FailsafeWatch> adapter;
    try {
        adapter = std::make_unique<FailsafeWatch>(std::make_unique<NativeAutomationAdapter>(platform));
    } catch (const std::exception& error) {
        err << "korvel-cli: playback could not start: " << error.what() << std::endl;
        return EXIT_ERROR;
    }

    // With the lock held, whatever synthesized input still holds was left by a run that was killed.
    if (busy) {
        try {
            if (const std::optional<std::string> notice = release_stale_input(platform)) {
                err << as_cli_line(*notice) << std::endl;
            }
        } catch (const std::exception& error) {
            err << "korvel-cli: warning: cannot check for keys left held: " << error.what() << std::endl;
        }
    }

    const auto& metadata = macro.at("metadata");
    const std::int64_t recorded_width = to_lenient_integer(metadata.at("screen_width"), "screen_width");
    const std::int64_t recorded_height = to_lenient_integer(metadata.at("screen_height"), "screen_height");
    const auto [current_width, current_height] = adapter->size();
    if (!line.playback.scale_coordinates && (recorded_width != current_width || recorded_height != current_height)) {
        err << "korvel-cli: warning: recorded at " << recorded_width << "x" << recorded_height
            << ", current display is " << current_width << "x" << current_height
            << "; positions may not line up (--scale scales them)" << std::endl;
    }

    const auto cancel = std::make_shared<CancelEvent>();
    const auto stop = [cancel] { cancel->set(); };
    GlobalHotkeys hotkeys(
        platform, [] {}, [] {}, stop, stop); // F8 and F9 mean nothing here
    try {
        hotkeys.start();
    } catch (const std::exception& error) {
        err << "korvel-cli: warning: F10 and Esc will not stop the playback: " << error.what() << "; Ctrl+C still does"
            << std::endl;
    }

    // The player's thread reports progress while this one may still write. A write to a closed output (the
    // reader of a pipe went away, as `| head -n 1` does) stops the playback, as the reader no longer wants it.
    std::mutex out_mutex;
    bool output_lost = false;
    FinishNotice finish(signals);
    FailsafeWatch& watch = *adapter;
    std::optional<MacroPlayer> player;
    try {
        player.emplace(
            platform, macro, line.playback, std::move(adapter),
            [&out, &out_mutex, &output_lost, cancel](const std::string& text) {
                std::lock_guard lock(out_mutex);
                out << text << std::endl;
                if (!out && !output_lost) {
                    output_lost = true;
                    cancel->set();
                }
            },
            finish.callback(), cancel);
    } catch (const std::exception& error) {
        err << "korvel-cli: playback could not start: " << error.what() << std::endl;
        return EXIT_ERROR;
    }
    player->start();

    std::optional<std::pair<bool, std::string>> notice;
    while (!(notice = finish.get())) {
        signals.wait();
        if (signals.requested()) {
            player->stop();
        }
    }
    const bool failsafe = watch.tripped(); // the player owns the adapter: ask before letting it go
    player.reset();                        // joins the thread, which has nothing left to do but return
    hotkeys.stop_listener();

    const auto& [success, text] = *notice;
    std::lock_guard lock(out_mutex);
    if (success) {
        out << text << std::endl;
        return EXIT_OK;
    }
    if (failsafe) {
        err << "korvel-cli: " << text << std::endl;
        return EXIT_FAILSAFE;
    }
    if (cancel->is_set() && text == "Playback stopped") {
        if (output_lost && !signals.requested()) {
            err << "korvel-cli: standard output was closed: " << text << std::endl;
        } else {
            out << text << std::endl;
        }
        return EXIT_STOPPED;
    }
    err << "korvel-cli: " << text << std::endl;
    return EXIT_ERROR;
}

} // namespace korvel::cli
