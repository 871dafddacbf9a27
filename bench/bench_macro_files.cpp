// SPDX-License-Identifier: GPL-3.0-or-later
// Load+validate and save of large macro files, with a plain RapidJSON DOM parse of the same file as the
// yardstick, measured in the same run. Each benchmark also reports the process's peak memory while it ran.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <rapidjson/document.h>
#include <sys/resource.h>

#include "app/document/compact_reader.h"
#include "app/document/compact_writer.h"
#include "app/document/json_reader.h"
#include "app/document/json_writer.h"
#include "app/document/macro_schema.h"
#include "app/document/text_file.h"

namespace {

using korvel::MacroDocument;
using Json = nlohmann::ordered_json;

// A recording-like mix: mostly moves, with clicks, scrolls and keys.
MacroDocument generate(std::int64_t count) {
    Json events = Json::array();
    events.get_ref<Json::array_t&>().reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t x = (i * 37) % 1920;
        const std::int64_t y = (i * 91) % 1080;
        switch (i % 10) {
        case 7:
            events.push_back({{"timestamp_ms", i * 16},
                              {"type", "mouse_click"},
                              {"x", x},
                              {"y", y},
                              {"button", "left"},
                              {"pressed", i % 20 == 7}});
            break;
        case 8:
            events.push_back(
                {{"timestamp_ms", i * 16}, {"type", "mouse_scroll"}, {"x", x}, {"y", y}, {"dx", 0.0}, {"dy", -1.0}});
            break;
        case 9:
            events.push_back(
                {{"timestamp_ms", i * 16}, {"type", i % 20 == 9 ? "key_press" : "key_release"}, {"key", "Key.shift"}});
            break;
        default:
            events.push_back({{"timestamp_ms", i * 16}, {"type", "mouse_move"}, {"x", x}, {"y", y}});
        }
    }
    MacroDocument document = korvel::create_macro("Benchmark", 1920, 1080, {}, "2026-01-01T00:00:00+00:00");
    document["metadata"]["event_count"] = count;
    document["events"] = std::move(events);
    return document;
}

std::filesystem::path bench_folder() {
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / "korvel-bench";
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

// The macro file with count events. It is kept between runs, so that a process started to measure one
// benchmark's peak memory does not first build the document; the generator's output never varies.
std::filesystem::path macro_file(std::int64_t count) {
    const auto path = bench_folder() / ("macro-v1-" + std::to_string(count) + ".json");
    if (!std::filesystem::exists(path)) {
        korvel::save_macro(path, generate(count));
    }
    return path;
}

// The process's peak resident memory so far. Meaningful for one benchmark run alone in a fresh process
// (bench/run.sh does that), since freed memory stays with the allocator.
void report_peak_memory(benchmark::State& state, double file_bytes) {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const double peak = static_cast<double>(usage.ru_maxrss) * 1024.0;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_over_file"] = peak / file_bytes;
}

void set_sizes(benchmark::State& state, double bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["file_MB"] = bytes / 1e6;
}

void BM_LoadValidate(benchmark::State& state) {
    const auto path = macro_file(state.range(0));
    const double bytes = static_cast<double>(std::filesystem::file_size(path));
    for (auto _ : state) {
        MacroDocument document = korvel::load_macro(path);
        benchmark::DoNotOptimize(document);
    }
    report_peak_memory(state, bytes);
    set_sizes(state, bytes);
}

// Yardstick: read the same file and parse it into a RapidJSON DOM, nothing more.
void BM_RapidJsonDomLoad(benchmark::State& state) {
    const auto path = macro_file(state.range(0));
    const double bytes = static_cast<double>(std::filesystem::file_size(path));
    for (auto _ : state) {
        const std::string text = korvel::read_file_bytes(path);
        rapidjson::Document document;
        document.Parse<rapidjson::kParseNanAndInfFlag>(text.data(), text.size());
        if (document.HasParseError()) {
            state.SkipWithError("RapidJSON could not parse the file");
            break;
        }
        benchmark::DoNotOptimize(document);
    }
    report_peak_memory(state, bytes);
    set_sizes(state, bytes);
}

void BM_Parse(benchmark::State& state) {
    const std::string text = korvel::read_file_bytes(macro_file(state.range(0)));
    for (auto _ : state) {
        Json document = korvel::parse_json(text);
        benchmark::DoNotOptimize(document);
    }
    set_sizes(state, static_cast<double>(text.size()));
}

void BM_WriteText(benchmark::State& state) {
    const MacroDocument document = korvel::load_macro(macro_file(state.range(0)));
    double bytes = 0;
    for (auto _ : state) {
        const std::string text = korvel::write_json(document);
        bytes = static_cast<double>(text.size());
        benchmark::DoNotOptimize(text.data());
    }
    set_sizes(state, bytes);
}

// The whole save: validation, layout, temporary file, flush to disk and rename.
void BM_Save(benchmark::State& state) {
    const auto source = macro_file(state.range(0));
    const double bytes = static_cast<double>(std::filesystem::file_size(source));
    const MacroDocument document = korvel::load_macro(source);
    const auto target = bench_folder() / "saved.json";
    for (auto _ : state) {
        korvel::save_macro(target, document);
    }
    report_peak_memory(state, bytes);
    set_sizes(state, bytes);
}

// The compact form: records instead of a tree, read straight from the text and written from the records.
void BM_CompactLoadValidate(benchmark::State& state) {
    const auto path = macro_file(state.range(0));
    const double bytes = static_cast<double>(std::filesystem::file_size(path));
    std::size_t held = 0;
    for (auto _ : state) {
        korvel::CompactMacro macro = korvel::load_compact_macro(path);
        held = macro.memory_bytes();
        benchmark::DoNotOptimize(macro);
    }
    report_peak_memory(state, bytes);
    set_sizes(state, bytes);
    state.counters["held_bytes_per_event"] = static_cast<double>(held) / static_cast<double>(state.range(0));
}

void BM_CompactWriteText(benchmark::State& state) {
    const korvel::CompactMacro macro = korvel::load_compact_macro(macro_file(state.range(0)));
    double bytes = 0;
    for (auto _ : state) {
        const std::string text = korvel::write_compact_macro(macro);
        bytes = static_cast<double>(text.size());
        benchmark::DoNotOptimize(text.data());
    }
    set_sizes(state, bytes);
}

void BM_CompactSave(benchmark::State& state) {
    const auto source = macro_file(state.range(0));
    const double bytes = static_cast<double>(std::filesystem::file_size(source));
    const korvel::CompactMacro macro = korvel::load_compact_macro(source);
    const auto target = bench_folder() / "saved-compact.json";
    for (auto _ : state) {
        korvel::save_compact_macro(target, macro);
    }
    report_peak_memory(state, bytes);
    set_sizes(state, bytes);
}

constexpr std::int64_t SMALL = 100'000;
constexpr std::int64_t LARGE = 1'000'000;

BENCHMARK(BM_RapidJsonDomLoad)->Arg(SMALL)->Arg(LARGE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadValidate)->Arg(SMALL)->Arg(LARGE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse)->Arg(SMALL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteText)->Arg(SMALL)->Arg(LARGE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Arg(SMALL)->Arg(LARGE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompactLoadValidate)->Arg(SMALL)->Arg(LARGE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompactWriteText)->Arg(SMALL)->Arg(LARGE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompactSave)->Arg(SMALL)->Arg(LARGE)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
