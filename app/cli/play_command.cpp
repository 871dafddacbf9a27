#include "app/cli/play_command.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "app/cli/check_command.h"
#include "app/cli/exit_codes.h"
#include "app/cli/stop_signals.h"
#include "app/core/hotkeys.h"
#include "app/core/load_report.h"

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

// The player's one finish notice, handed from its thread to the waiting one.
class FinishNotice {
public:
    FinishCallback callback() {
        return [this](bool success, const std::string& text) {
            std::lock_guard lock(_mutex);
            _notice = {success, text};
            _arrived.notify_all();
        };
    }
    // Waits at most the time given; returns the notice once it has come.
    std::optional<std::pair<bool, std::string>> wait_for(std::chrono::milliseconds limit) {
        std::unique_lock lock(_mutex);
        _arrived.wait_for(lock, limit, [this] { return _notice.has_value(); });
        return _notice;
    }

private:
    std::mutex _mutex;
    std::condition_variable _arrived;
    std::optional<std::pair<bool, std::string>> _notice;
};

// How often the waiting thread looks for Ctrl+C: the player's own wait slice, so a signal stops it as
// promptly as the STOP button would.
constexpr std::chrono::milliseconds SIGNAL_POLL{20};

} // namespace

int run_play(const CommandLine& line, platform::Platform& platform, std::ostream& out, std::ostream& err) {
    // From here on Ctrl+C no longer kills the process: it ends the playback, which lets go of what it holds.
    const StopSignals signals;

    LoadReport loaded = load_macro_report(line.file);
    if (!loaded.document) {
        err << "korvel-cli: " << loaded.message << std::endl;
        return exit_code_for(loaded.problem);
    }
    const MacroDocument& macro = *loaded.document;

    std::unique_ptr<FailsafeWatch> adapter;
    try {
        adapter = std::make_unique<FailsafeWatch>(std::make_unique<NativeAutomationAdapter>(platform));
    } catch (const std::exception& error) {
        err << "korvel-cli: playback could not start: " << error.what() << std::endl;
        return EXIT_ERROR;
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

    std::mutex out_mutex; // the player's thread reports progress while this one may still write
    FinishNotice finish;
    FailsafeWatch& watch = *adapter;
    std::optional<MacroPlayer> player;
    try {
        player.emplace(
            platform, macro, line.playback, std::move(adapter),
            [&out, &out_mutex](const std::string& text) {
                std::lock_guard lock(out_mutex);
                out << text << std::endl;
            },
            finish.callback(), cancel);
    } catch (const std::exception& error) {
        err << "korvel-cli: playback could not start: " << error.what() << std::endl;
        return EXIT_ERROR;
    }
    player->start();

    std::optional<std::pair<bool, std::string>> notice;
    while (!(notice = finish.wait_for(SIGNAL_POLL))) {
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
        out << text << std::endl;
        return EXIT_STOPPED;
    }
    err << "korvel-cli: " << text << std::endl;
    return EXIT_ERROR;
}

} // namespace korvel::cli
