// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/engine/playback_report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "app/base/message_text.h"

namespace korvel {

namespace {

constexpr std::int64_t NS_PER_US = 1000;
constexpr std::int64_t LINEAR_LIMIT_NS = static_cast<std::int64_t>(LatenessHistogram::LINEAR_BUCKETS) * NS_PER_US;

std::size_t bucket_of(std::int64_t ns) {
    if (ns < LINEAR_LIMIT_NS) {
        return static_cast<std::size_t>(ns / NS_PER_US);
    }
    const double doublings = std::log2(static_cast<double>(ns) / static_cast<double>(LINEAR_LIMIT_NS));
    const auto step = static_cast<std::size_t>(doublings * LatenessHistogram::BUCKETS_PER_DOUBLING);
    return std::min(LatenessHistogram::LINEAR_BUCKETS + step, LatenessHistogram::BUCKET_COUNT - 1);
}

// The middle of a bucket: arithmetic for the linear ones, geometric for the others.
double bucket_middle_ns(std::size_t index) {
    if (index < LatenessHistogram::LINEAR_BUCKETS) {
        return static_cast<double>(index) * NS_PER_US + NS_PER_US / 2.0;
    }
    const double step = static_cast<double>(index - LatenessHistogram::LINEAR_BUCKETS) + 0.5;
    return static_cast<double>(LINEAR_LIMIT_NS) *
           std::exp2(step / static_cast<double>(LatenessHistogram::BUCKETS_PER_DOUBLING));
}

double to_ms(std::chrono::nanoseconds value) {
    return std::chrono::duration<double, std::milli>(value).count();
}

// A number with this many decimals, its whole part grouped; the same in every locale.
std::string fixed(double value, int decimals) {
    std::array<char, 64> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    if (error != std::errc()) {
        return "?";
    }
    std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    std::string sign;
    if (!text.empty() && text.front() == '-') {
        sign = "-";
        text.remove_prefix(1);
    }
    const std::size_t point = std::min(text.find('.'), text.size());
    return sign + grouped_digits(text.substr(0, point)) + std::string(text.substr(point));
}

double rounded(double value, double scale) {
    return std::round(value * scale) / scale;
}

} // namespace

LatenessHistogram::LatenessHistogram() : _buckets(BUCKET_COUNT, 0) {}

void LatenessHistogram::add(std::chrono::nanoseconds lateness) {
    const std::int64_t ns = std::max<std::int64_t>(lateness.count(), 0);
    ++_buckets[bucket_of(ns)];
    if (_count == 0 || ns < _least) {
        _least = ns;
    }
    _worst = std::max(_worst, ns);
    ++_count;
}

std::chrono::nanoseconds LatenessHistogram::quantile(double q) const {
    if (_count == 0) {
        return std::chrono::nanoseconds(0);
    }
    const double wanted = std::ceil(std::clamp(q, 0.0, 1.0) * static_cast<double>(_count));
    const std::uint64_t rank = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(wanted), 1, _count);
    std::uint64_t seen = 0;
    std::size_t index = 0;
    for (; index + 1 < _buckets.size(); ++index) {
        seen += _buckets[index];
        if (seen >= rank) {
            break;
        }
    }
    const double middle = bucket_middle_ns(index);
    const double kept = std::clamp(middle, static_cast<double>(_least), static_cast<double>(_worst));
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(kept)));
}

std::string report_line(const PlaybackReport& report) {
    std::string line = grouped_digits(std::to_string(report.events)) + (report.events == 1 ? " event" : " events");
    line += ": late by " + fixed(report.median_lateness_ms, 2) + " ms median, " + fixed(report.p99_lateness_ms, 2) +
            " ms p99, " + fixed(report.worst_lateness_ms, 2) + " ms worst; drift " + fixed(report.drift_ms, 2) +
            " ms; speed ";
    line += report.achieved_speed ? fixed(*report.achieved_speed, 2) + "x" : "n/a";
    return line;
}

nlohmann::ordered_json report_json(const PlaybackReport& report) {
    nlohmann::ordered_json json;
    json["events"] = report.events;
    json["lateness_ms"] = {{"median", rounded(report.median_lateness_ms, 1e3)},
                           {"p99", rounded(report.p99_lateness_ms, 1e3)},
                           {"worst", rounded(report.worst_lateness_ms, 1e3)}};
    json["drift_ms"] = rounded(report.drift_ms, 1e3);
    json["achieved_speed"] =
        report.achieved_speed ? nlohmann::ordered_json(rounded(*report.achieved_speed, 1e4)) : nullptr;
    return json;
}

void PlaybackTimer::begin_pass() {
    if (_pass_has_events) {
        _recorded_ms += static_cast<double>(_last_timestamp - _first_timestamp);
        _wall += (_last_start - _first_start) - (_last_paused - _first_paused);
    }
    _pass_has_events = false;
}

void PlaybackTimer::dispatched(std::uint64_t timestamp_ms, Clock::time_point due, Clock::time_point started,
                               Clock::duration paused) {
    _last_lateness =
        std::max(std::chrono::duration_cast<std::chrono::nanoseconds>(started - due), std::chrono::nanoseconds(0));
    _lateness.add(_last_lateness);
    if (!_pass_has_events) {
        _pass_has_events = true;
        _first_timestamp = timestamp_ms;
        _first_start = started;
        _first_paused = paused;
    }
    // Timestamps never decrease within a valid macro; a smaller one (never played) would not shrink the span.
    _last_timestamp = std::max(timestamp_ms, _first_timestamp);
    _last_start = started;
    _last_paused = paused;
}

PlaybackReport PlaybackTimer::report() const {
    PlaybackReport report;
    report.events = _lateness.count();
    report.median_lateness_ms = to_ms(_lateness.quantile(0.5));
    report.p99_lateness_ms = to_ms(_lateness.quantile(0.99));
    report.worst_lateness_ms = to_ms(_lateness.worst());
    report.drift_ms = to_ms(_last_lateness);
    double recorded_ms = _recorded_ms;
    Clock::duration wall = _wall;
    if (_pass_has_events) {
        recorded_ms += static_cast<double>(_last_timestamp - _first_timestamp);
        wall += (_last_start - _first_start) - (_last_paused - _first_paused);
    }
    const double wall_ms = std::chrono::duration<double, std::milli>(wall).count();
    if (recorded_ms > 0 && wall_ms > 0) {
        report.achieved_speed = recorded_ms / wall_ms;
    }
    return report;
}

} // namespace korvel
