// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/path_view.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>
#include <utility>

#include <QItemSelectionModel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "app/document/monitor_layout.h"
#include "app/ui/event_list_model.h"
#include "app/ui/row_selection.h"

namespace korvel {

namespace {

constexpr int MARGIN = 10;
// The ghost's frame rate, and how long it stays on the last point before it ends.
constexpr int GHOST_FRAME_MS = 16;
constexpr std::uint64_t GHOST_HOLD_MS = 500;
// The most segments of a path drawn smoothed.
constexpr std::size_t SMOOTH_SEGMENTS = 20000;

const QColor BACKGROUND(0x09, 0x0b, 0x13);
const QColor MONITOR_FILL(0x11, 0x18, 0x27);
const QColor MONITOR_EDGE(0x37, 0x41, 0x51);
const QColor PRIMARY_EDGE(0x64, 0x74, 0x8b);
const QColor LABEL(0x7a, 0x8a, 0xa0);
const QColor PATH(0x38, 0xbd, 0xf8, 200);
const QColor GHOST(0xfd, 0xe6, 0x8a);

// Maps document pixels into the widget, keeping the aspect ratio.
struct Mapping {
    double scale = 1.0;
    double dx = 0.0;
    double dy = 0.0;
    QPointF operator()(double x, double y) const { return {x * scale + dx, y * scale + dy}; }
};

} // namespace

PathView::PathView(const MacroEditSession& session, EventListModel* model, QItemSelectionModel* selection,
                   QWidget* parent)
    : QWidget(parent), _session(session), _selection(selection) {
    setObjectName(QStringLiteral("PathView"));
    _ghost_timer = new QTimer(this);
    _ghost_timer->setInterval(GHOST_FRAME_MS);
    connect(_ghost_timer, &QTimer::timeout, this, &PathView::ghost_tick);
    // The path follows the selection and every change of the events; either ends a ghost play.
    connect(selection, &QItemSelectionModel::selectionChanged, this, &PathView::rebuild_points);
    connect(model, &QAbstractItemModel::modelReset, this, &PathView::rebuild_points);
    connect(model, &QAbstractItemModel::dataChanged, this, &PathView::rebuild_points);
    rebuild_outline();
    rebuild_points();
}

void PathView::rebuild_outline() {
    _outline.clear();
    _primary.clear();
    std::optional<MonitorLayout> layout;
    try {
        layout = recorded_monitor_layout(_session.document());
    } catch (const std::exception&) {
        layout.reset(); // a valid document has a readable layout; the screen size is the fallback anyway
    }
    if (layout) {
        for (const Monitor& monitor : *layout) {
            _outline.emplace_back(static_cast<double>(monitor.x), static_cast<double>(monitor.y),
                                  static_cast<double>(monitor.width), static_cast<double>(monitor.height));
            _primary.push_back(monitor.primary);
        }
        return;
    }
    const ScreenSize screen = recorded_screen_size(_session.document());
    _outline.emplace_back(0.0, 0.0, static_cast<double>(screen.width()), static_cast<double>(screen.height()));
    _primary.push_back(true);
}

void PathView::rebuild_points() {
    stop_ghost();
    _points.clear();
    if (_selection) {
        for (const std::size_t row : selected_rows(_selection->selection())) {
            if (row >= _session.size()) {
                break;
            }
            const MacroEvent& event = _session.event(row);
            const EventKind kind = event_kind(event);
            if (!has_position(kind)) {
                continue;
            }
            const auto pressed = event.find("pressed");
            _points.push_back({event.at("x").get<double>(), event.at("y").get<double>(), _session.timestamps()[row],
                               kind, pressed != event.end() && pressed->is_boolean() && pressed->get<bool>()});
        }
    }
    update();
}

bool PathView::ghost_running() const {
    return _ghost_timer->isActive();
}

std::size_t PathView::ghost_point_at(std::uint64_t elapsed_ms) const {
    if (_points.empty()) {
        return 0;
    }
    const std::uint64_t start = _points.front().time_ms;
    const std::uint64_t at = start + std::min(elapsed_ms, UINT64_MAX - start);
    const auto reached = std::upper_bound(_points.begin(), _points.end(), at,
                                          [](std::uint64_t t, const Point& point) { return t < point.time_ms; });
    return static_cast<std::size_t>(reached - _points.begin()) - 1;
}

void PathView::start_ghost() {
    if (_points.empty()) {
        return;
    }
    _ghost_point = 0;
    _ghost_clock.start();
    _ghost_timer->start();
    emit ghost_running_changed(true);
    update();
}

void PathView::stop_ghost() {
    if (!_ghost_timer->isActive()) {
        return;
    }
    _ghost_timer->stop();
    emit ghost_running_changed(false);
    update();
}

void PathView::ghost_tick() {
    const auto elapsed = static_cast<std::uint64_t>(_ghost_clock.elapsed());
    _ghost_point = ghost_point_at(elapsed);
    const std::uint64_t length = _points.back().time_ms - _points.front().time_ms;
    if (elapsed > length && elapsed - length > GHOST_HOLD_MS) {
        stop_ghost();
        return;
    }
    update();
}

QSize PathView::sizeHint() const {
    return {320, 240};
}

QSize PathView::minimumSizeHint() const {
    return {160, 120};
}

void PathView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), BACKGROUND);
    if (_outline.empty()) {
        return;
    }
    // Everything drawn fits: the monitors, and points that lie off them.
    QRectF bounds = _outline.front();
    for (const QRectF& monitor : _outline) {
        bounds = bounds.united(monitor);
    }
    for (const Point& point : _points) {
        bounds = bounds.united(QRectF(point.x, point.y, 1.0, 1.0));
    }
    const double room_w = std::max(1, width() - 2 * MARGIN);
    const double room_h = std::max(1, height() - 2 * MARGIN);
    Mapping map;
    map.scale = std::min(room_w / std::max(bounds.width(), 1.0), room_h / std::max(bounds.height(), 1.0));
    map.dx = MARGIN + (room_w - bounds.width() * map.scale) / 2.0 - bounds.left() * map.scale;
    map.dy = MARGIN + (room_h - bounds.height() * map.scale) / 2.0 - bounds.top() * map.scale;

    painter.setRenderHint(QPainter::Antialiasing, true);
    QFont small = painter.font();
    small.setPixelSize(10);
    painter.setFont(small);
    for (std::size_t i = 0; i < _outline.size(); ++i) {
        const QRectF& monitor = _outline[i];
        const QRectF shown(map(monitor.left(), monitor.top()), map(monitor.right(), monitor.bottom()));
        painter.setPen(QPen(_primary[i] ? PRIMARY_EDGE : MONITOR_EDGE, 2));
        painter.setBrush(MONITOR_FILL);
        painter.drawRect(shown);
        painter.setPen(LABEL);
        painter.drawText(shown.adjusted(5, 3, -5, -3), Qt::AlignLeft | Qt::AlignTop,
                         QStringLiteral("%1x%2").arg(monitor.width()).arg(monitor.height()));
    }

    if (_points.empty()) {
        painter.setPen(LABEL);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Select events to see their path"));
        return;
    }
    // The line through every point as its segments between pixels, each drawn once: a long selection costs the
    // pixels it crosses, not its number of events (a path that goes back and forth between two places is two
    // segments however often it does).
    std::vector<QLineF> segments;
    std::unordered_set<std::uint64_t> drawn;
    const auto pixel_key = [](QPoint a, QPoint b) {
        if (std::make_pair(a.x(), a.y()) > std::make_pair(b.x(), b.y())) {
            std::swap(a, b);
        }
        const auto part = [](int v) { return static_cast<std::uint64_t>(static_cast<std::uint16_t>(v)); };
        return part(a.x()) << 48 | part(a.y()) << 32 | part(b.x()) << 16 | part(b.y());
    };
    QPointF from = map(_points.front().x, _points.front().y);
    for (const Point& point : _points) {
        const QPointF to = map(point.x, point.y);
        const QPoint a = from.toPoint();
        const QPoint b = to.toPoint();
        if (a != b && drawn.insert(pixel_key(a, b)).second) {
            segments.emplace_back(from, to);
        }
        if (a != b) {
            from = to;
        }
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(PATH, 1.5));
    // Smoothing costs several times the plain line: only for paths a person can follow anyway.
    painter.setRenderHint(QPainter::Antialiasing, segments.size() <= SMOOTH_SEGMENTS);
    painter.drawLines(segments.data(), static_cast<int>(segments.size()));
    painter.setRenderHint(QPainter::Antialiasing, true);

    // Clicks and scrolls as marks, one per pixel.
    std::unordered_set<std::uint64_t> marked;
    for (const Point& point : _points) {
        if (point.kind == EventKind::move) {
            continue;
        }
        const QPointF at = map(point.x, point.y);
        const QPoint pixel = at.toPoint();
        const std::uint64_t key = static_cast<std::uint64_t>(static_cast<std::uint16_t>(pixel.x())) << 32 |
                                  static_cast<std::uint64_t>(static_cast<std::uint16_t>(pixel.y())) << 16 |
                                  static_cast<std::uint64_t>(point.kind) << 1 | (point.pressed ? 1U : 0U);
        if (!marked.insert(key).second) {
            continue;
        }
        const QColor colour = event_kind_colour(point.kind);
        painter.setPen(QPen(colour, 1.5));
        if (point.kind == EventKind::click) {
            painter.setBrush(point.pressed ? QBrush(colour) : QBrush(Qt::NoBrush));
            painter.drawEllipse(at, 4.0, 4.0);
        } else {
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(at.x() - 3.5, at.y() - 3.5, 7.0, 7.0));
        }
    }
    // Where the path begins.
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(map(_points.front().x, _points.front().y), 6.0, 6.0);

    if (ghost_running() && _ghost_point < _points.size()) {
        const Point& point = _points[_ghost_point];
        const QPointF at = map(point.x, point.y);
        painter.setPen(QPen(GHOST, 2));
        painter.setBrush(QColor(GHOST.red(), GHOST.green(), GHOST.blue(), 90));
        painter.drawEllipse(at, 8.0, 8.0);
        painter.drawLine(at - QPointF(12, 0), at + QPointF(12, 0));
        painter.drawLine(at - QPointF(0, 12), at + QPointF(0, 12));
    }
}

} // namespace korvel
