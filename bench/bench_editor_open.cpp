// SPDX-License-Identifier: GPL-3.0-or-later
// The macro editor on large macros, each figure beside loading the same file in the same run: opening (the
// window built, shown and painted once), scrolling the event list from end to end (one step at a time, each
// painted), painting the zoomed-out timeline, and deleting every click (a quarter of the events, each a place
// of its own) with its undo. Offscreen; prints a table.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>
#include <QTableView>

#include "app/document/macro_schema.h"
#include "app/ui/editor_window.h"
#include "app/ui/timeline_view.h"

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A recording-like mix: mostly moves, with clicks, scrolls and keys, 16 ms apart.
korvel::MacroDocument generate(std::int64_t count) {
    std::vector<korvel::MacroEvent> events;
    events.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t x = (i * 37) % 1920;
        const std::int64_t y = (i * 91) % 1080;
        const std::int64_t t = i * 16;
        switch (i % 10) {
        case 7:
            events.push_back({{"timestamp_ms", t},
                              {"type", "mouse_click"},
                              {"x", x},
                              {"y", y},
                              {"button", "left"},
                              {"pressed", i % 20 == 7}});
            break;
        case 8:
            events.push_back(
                {{"timestamp_ms", t}, {"type", "mouse_scroll"}, {"x", x}, {"y", y}, {"dx", 0.0}, {"dy", -1.0}});
            break;
        case 9:
            events.push_back({{"timestamp_ms", t}, {"type", i % 20 == 9 ? "key_press" : "key_release"}, {"key", "a"}});
            break;
        default:
            events.push_back({{"timestamp_ms", t}, {"type", "mouse_move"}, {"x", x}, {"y", y}});
        }
    }
    return korvel::create_macro("bench", 1920, 1080, events, "2026-01-01T00:00:00+00:00");
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "korvel-bench-editor.json";
    std::printf("| events | load file ms | open editor ms | open / load | scroll step ms (median, worst) | "
                "timeline paint ms | delete every click ms | its undo ms |\n|---|---|---|---|---|---|---|---|\n");
    for (const std::int64_t count : {10'000, 100'000}) {
        korvel::save_macro(file, generate(count));
        std::vector<double> loads;
        std::vector<double> opens;
        std::vector<double> steps;
        std::vector<double> timeline;
        std::vector<double> deletes;
        std::vector<double> undos;
        for (int run = 0; run < 3; ++run) {
            auto start = Clock::now();
            korvel::MacroDocument document = korvel::load_macro(file);
            loads.push_back(ms_since(start));

            start = Clock::now();
            korvel::EditorWindow editor(std::move(document));
            editor.resize(1100, 760);
            editor.show();
            QApplication::processEvents();
            const QPixmap first = editor.grab(); // everything painted once
            opens.push_back(ms_since(start));

            QScrollBar* bar = editor.list()->verticalScrollBar();
            constexpr int STEPS = 60;
            for (int step = 1; step <= STEPS; ++step) {
                start = Clock::now();
                bar->setValue(bar->maximum() * step / STEPS);
                editor.list()->viewport()->repaint();
                steps.push_back(ms_since(start));
            }
            start = Clock::now();
            editor.timeline()->repaint();
            timeline.push_back(ms_since(start));

            editor.select_kind(korvel::EventKind::click);
            start = Clock::now();
            editor.delete_selected();
            QApplication::processEvents();
            deletes.push_back(ms_since(start));
            start = Clock::now();
            editor.undo();
            QApplication::processEvents();
            undos.push_back(ms_since(start));
            editor.session().mark_clean(); // closes without asking
            editor.close();
        }
        std::printf("| %lld | %.1f | %.1f | %.2fx | %.2f, %.2f | %.2f | %.1f | %.1f |\n", static_cast<long long>(count),
                    median(loads), median(opens), median(opens) / median(loads), median(steps),
                    *std::max_element(steps.begin(), steps.end()), median(timeline), median(deletes), median(undos));
    }
    std::filesystem::remove(file);
    return 0;
}
