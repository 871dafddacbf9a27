// SPDX-License-Identifier: GPL-3.0-or-later
// Loading files built to be slow, each against an ordinary file of the same size loaded in the same run
// (bench/run.sh prints the ratios):
// - member names crafted to collide in the standard library's unseeded string hash, which the reader's
//   duplicate-member index once used, against ordinary names of the same length;
// - one object of 100,000 and one of 1,000,000 members: the time per member must not grow with the size;
// - a 1 MB bad "type" value, whose message must stay short, against a good file of the same size.
// Files are generated here, never committed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/document/json_reader.h"
#include "app/document/load_report.h"
#include "app/document/text_file.h"
#include "tests/colliding_names.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t CRAFTED_MEMBERS = 68'000; // about 0.76 MB of members
constexpr std::size_t CRAFTED_NAME_LENGTH = 6;  // short names make the most members, and a pile-up
                                                // costs the square of their number
// The index grows to the smallest power of two above twice the member count: 2^18 slots for 68,000.
constexpr std::size_t CRAFTED_TABLE_BITS = 18;
constexpr std::size_t CRAFTED_WINDOW = 256;

const std::string METADATA_START =
    R"({"metadata": {"name": "m", "created_at": "2026-01-01T00:00:00+00:00", "screen_width": 800,
"screen_height": 600, "event_count": 1, "schema_version": 1)";

// A valid macro whose metadata also holds the given members (unknown members are kept, not rejected).
std::string macro_with_members(const std::vector<std::string>& names) {
    std::string text = METADATA_START;
    for (const std::string& name : names) {
        text += ",\"" + name + "\":0";
    }
    text += R"(}, "events": [{"timestamp_ms": 0, "type": "key_press", "key": "a"}]})";
    return text;
}

// A macro whose one event has a "type" of the given text.
std::string macro_with_type(const std::string& type) {
    return METADATA_START + R"(}, "events": [{"timestamp_ms": 0, "type": ")" + type + R"(", "key": "a"}]})";
}

std::filesystem::path write_file(const std::string& name, const std::string& text) {
    const auto folder = std::filesystem::temp_directory_path() / "korvel-bench";
    std::filesystem::create_directories(folder);
    const auto path = folder / name;
    korvel::AtomicFileWriter file(path);
    file.write(text);
    file.commit();
    return path;
}

void load(benchmark::State& state, const std::filesystem::path& path, bool loads) {
    std::size_t message_size = 0;
    for (auto _ : state) {
        const korvel::LoadReport report = korvel::load_macro_report(path);
        if (report.macro.has_value() != loads) {
            state.SkipWithError(("unexpected result: " + report.message.substr(0, 200)).c_str());
            break;
        }
        message_size = report.message.size();
        benchmark::DoNotOptimize(report);
    }
    const auto bytes = static_cast<double>(std::filesystem::file_size(path));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["file_MB"] = bytes / 1e6;
    state.counters["message_chars"] = static_cast<double>(message_size);
}

void BM_CraftedNames(benchmark::State& state) {
    static const auto path = write_file("crafted-names.json",
                                        macro_with_members(korvel::test::std_hash_colliding_names(
                                            CRAFTED_MEMBERS, CRAFTED_NAME_LENGTH, CRAFTED_TABLE_BITS, CRAFTED_WINDOW)));
    load(state, path, true);
}

void BM_OrdinaryNames(benchmark::State& state) {
    static const auto path = write_file(
        "ordinary-names.json", macro_with_members(korvel::test::ordinary_names(CRAFTED_MEMBERS, CRAFTED_NAME_LENGTH)));
    load(state, path, true);
}

constexpr std::size_t BIG_VALUE = 1'000'000;

void BM_HugeBadType(benchmark::State& state) {
    static const auto path = write_file("huge-bad-type.json", macro_with_type(std::string(BIG_VALUE, 'x')));
    load(state, path, false);
}

// The same size, all of it in a member the checks never look at.
void BM_HugeGoodFile(benchmark::State& state) {
    static const auto path = write_file(
        "huge-good-file.json", macro_with_type("key_press\", \"note\": \"" + std::string(BIG_VALUE - 21, 'x')));
    load(state, path, true);
}

// One object of range(0) members: parse only.
void BM_OneObject(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::string text = "{";
    for (std::size_t i = 0; i < count; ++i) {
        text += '"' + std::to_string(i) + "\":" + std::to_string(i) + ',';
    }
    text += "\"0\":-1}";
    for (auto _ : state) {
        Json value = korvel::parse_json(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(count) * state.iterations());
}

BENCHMARK(BM_OrdinaryNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CraftedNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HugeGoodFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HugeBadType)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneObject)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
