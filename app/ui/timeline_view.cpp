// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/timeline_view.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "app/ui/event_list_model.h"
#include "app/ui/row_selection.h"

namespace korvel {

namespace {

// Room left and right of the macro, so that the first and the last tick are not on the edge.
constexpr int MARGIN = 6;
constexpr int AXIS_HEIGHT = 18;
// The most pixels one millisecond may take, and the most pixels the whole macro may take.
constexpr double MOST_PX_PER_MS = 50.0;
constexpr double MOST_CONTENT_PX = 1e9;
constexpr double ZOOM_STEP = 1.5;
// A click on empty space picks the nearest event this close.
constexpr int PICK_RADIUS = 4;

const QColor BACKGROUND(0x0f, 0x17, 0x2a);
const QColor LANE_LINE(0x1f, 0x29, 0x37);
const QColor AXIS_TEXT(0x7a, 0x8a, 0xa0);
const QColor SELECTED_BACKGROUND(0x2d, 0xd4, 0xbf, 90);

// A round step of the axis, in ms, that puts labels at least min_px apart.
double axis_step(double ms_per_px, double min_px) {
    const double least = ms_per_px * min_px;
    double step = 1.0;
    while (step < least) {
        for (const double factor : {2.0, 2.5, 2.0}) {
            step *= factor;
            if (step >= least) {
                break;
            }
        }
    }
    return step;
}

QString axis_label(double ms, double step) {
    if (step >= 1000.0) {
        return QString::number(ms / 1000.0, 'f', step >= 10000.0 || std::fmod(step, 1000.0) == 0.0 ? 0 : 1) +
               QStringLiteral(" s");
    }
    return QString::number(ms / 1000.0, 'f', step >= 100.0 ? 1 : (step >= 10.0 ? 2 : 3)) + QStringLiteral(" s");
}

} // namespace

TimelineView::TimelineView(const MacroEditSession& session, EventListModel* model, QItemSelectionModel* selection,
                           QWidget* parent)
    : QAbstractScrollArea(parent), _session(session), _model(model), _selection(selection) {
    setObjectName(QStringLiteral("Timeline"));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(false);
    setToolTip(QStringLiteral("Click or drag to select events (Ctrl adds); the wheel zooms, Shift+wheel scrolls"));
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        rebuild();
        sync_selection();
    });
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { rebuild(); });
    connect(selection, &QItemSelectionModel::selectionChanged, this, [this] { sync_selection(); });
    rebuild();
    sync_selection();
}

void TimelineView::rebuild() {
    if (_revision == _session.revision() && _kinds.size() == _session.size()) {
        viewport()->update();
        return;
    }
    _revision = _session.revision();
    _kinds.resize(_session.size());
    for (std::size_t i = 0; i < _kinds.size(); ++i) {
        _kinds[i] = event_kind(_session.event(i));
    }
    if (_fit) {
        _ms_per_px = fit_ms_per_pixel();
    }
    _ms_per_px = std::clamp(_ms_per_px, std::max(1.0 / MOST_PX_PER_MS, total_ms() / MOST_CONTENT_PX),
                            std::max(fit_ms_per_pixel(), 1.0 / MOST_PX_PER_MS));
    update_scroll_range();
    viewport()->update();
}

void TimelineView::sync_selection() {
    _selected.assign(_session.size(), 0);
    if (_selection) {
        for (const QItemSelectionRange& range : _selection->selection()) {
            const auto last =
                std::min<std::size_t>(static_cast<std::size_t>(std::max(range.bottom(), 0)) + 1, _selected.size());
            for (auto row = static_cast<std::size_t>(std::max(range.top(), 0)); row < last; ++row) {
                _selected[row] = 1;
            }
        }
    }
    viewport()->update();
}

double TimelineView::total_ms() const {
    const auto& times = _session.timestamps();
    return times.empty() ? 0.0 : static_cast<double>(times.back());
}

double TimelineView::fit_ms_per_pixel() const {
    const int room = std::max(1, viewport()->width() - 2 * MARGIN);
    return std::max(total_ms(), 1.0) / room;
}

double TimelineView::time_at(double x) const {
    return (x - MARGIN + horizontalScrollBar()->value()) * _ms_per_px;
}

double TimelineView::x_of(double ms) const {
    return ms / _ms_per_px - horizontalScrollBar()->value() + MARGIN;
}

std::pair<std::size_t, std::size_t> TimelineView::rows_in_columns(int x_from, int x_to) const {
    const auto& times = _session.timestamps();
    // Column x holds the events whose x_of() lies in [x, x + 1).
    const double from = time_at(x_from);
    const double to = time_at(x_to + 1);
    const auto first = std::lower_bound(times.begin(), times.end(), from,
                                        [](std::uint64_t t, double ms) { return static_cast<double>(t) < ms; });
    const auto last = std::lower_bound(first, times.end(), to,
                                       [](std::uint64_t t, double ms) { return static_cast<double>(t) < ms; });
    return {static_cast<std::size_t>(first - times.begin()), static_cast<std::size_t>(last - times.begin())};
}

void TimelineView::select_columns(int x_from, int x_to, bool add) {
    select_rows_under(x_from, x_to, add && _selection ? _selection->selection() : QItemSelection());
}

void TimelineView::select_rows_under(int x_from, int x_to, const QItemSelection& base) {
    if (!_selection || !_model) {
        return;
    }
    if (x_from > x_to) {
        std::swap(x_from, x_to);
    }
    auto [first, last] = rows_in_columns(x_from, x_to);
    if (first == last && x_from == x_to) {
        // A click beside a tick still takes it: the nearest event within a few pixels, with every event at
        // that moment.
        const auto [near_first, near_last] = rows_in_columns(x_from - PICK_RADIUS, x_to + PICK_RADIUS);
        if (near_first != near_last) {
            const auto& times = _session.timestamps();
            const auto begin = times.begin() + static_cast<std::ptrdiff_t>(near_first);
            const auto end = times.begin() + static_cast<std::ptrdiff_t>(near_last);
            const double at = time_at(x_from + 0.5);
            // The column is empty: the events in reach lie either before it or after it.
            const auto after = std::lower_bound(begin, end, at,
                                                [](std::uint64_t t, double ms) { return static_cast<double>(t) < ms; });
            auto best = after == end ? after - 1 : after;
            if (after != begin && after != end &&
                at - static_cast<double>(*(after - 1)) < static_cast<double>(*after) - at) {
                best = after - 1;
            }
            first = static_cast<std::size_t>(std::lower_bound(times.begin(), times.end(), *best) - times.begin());
            last = static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), *best) - times.begin());
        }
    }
    QItemSelection chosen = base;
    if (first < last) {
        chosen.merge(row_range_selection(*_model, first, last - 1), QItemSelectionModel::Select);
    }
    replace_selection(*_selection, chosen);
    if (first < last) {
        // The list scrolls to the first event taken.
        _selection->setCurrentIndex(_model->index(static_cast<int>(first), 0), QItemSelectionModel::NoUpdate);
    }
}

void TimelineView::zoom_in() {
    zoom_by(ZOOM_STEP, viewport()->width() / 2);
}

void TimelineView::zoom_out() {
    zoom_by(1.0 / ZOOM_STEP, viewport()->width() / 2);
}

void TimelineView::zoom_to_fit() {
    _fit = true;
    set_scale(fit_ms_per_pixel(), 0.0, MARGIN);
}

void TimelineView::zoom_by(double factor, int anchor_x) {
    const double keep = time_at(anchor_x);
    const double fit = fit_ms_per_pixel();
    const double wanted = _ms_per_px / factor;
    _fit = wanted >= fit;
    set_scale(_fit ? fit : wanted, _fit ? 0.0 : keep, _fit ? MARGIN : anchor_x);
}

void TimelineView::set_scale(double ms_per_px, double keep_ms, int keep_x) {
    const double finest = std::max(1.0 / MOST_PX_PER_MS, total_ms() / MOST_CONTENT_PX);
    _ms_per_px = std::max(ms_per_px, finest);
    update_scroll_range();
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(keep_ms / _ms_per_px - (keep_x - MARGIN))));
    viewport()->update();
}

void TimelineView::update_scroll_range() {
    const double content = total_ms() / _ms_per_px + 2 * MARGIN;
    const int room = viewport()->width();
    const int most = std::max(0, static_cast<int>(std::ceil(content)) - room);
    horizontalScrollBar()->setRange(0, most);
    horizontalScrollBar()->setPageStep(std::max(1, room));
    horizontalScrollBar()->setSingleStep(std::max(1, room / 10));
}

QSize TimelineView::sizeHint() const {
    return {640, 130};
}

QSize TimelineView::minimumSizeHint() const {
    return {120, 90};
}

QRect TimelineView::lanes_area() const {
    return viewport()->rect().adjusted(0, AXIS_HEIGHT, 0, 0);
}

void TimelineView::paint_axis(QPainter& painter, const QRect& area) const {
    QFont small = painter.font();
    small.setPixelSize(10);
    painter.setFont(small);
    const QFontMetrics metrics = painter.fontMetrics();
    // The legend, right-aligned: a swatch and a word per lane; the axis labels keep out of its way.
    int legend = area.width() - 6;
    for (int k = EVENT_KIND_COUNT - 1; k >= 0; --k) {
        const auto kind = static_cast<EventKind>(k);
        const QString word = event_kind_plural(kind);
        legend -= metrics.horizontalAdvance(word);
        painter.setPen(AXIS_TEXT);
        painter.drawText(legend, AXIS_HEIGHT - 5, word);
        legend -= 10;
        painter.fillRect(legend, AXIS_HEIGHT - 12, 7, 7, event_kind_colour(kind));
        legend -= 8;
    }
    const double step = axis_step(_ms_per_px, 90.0);
    const double first = std::max(0.0, std::floor(time_at(0) / step) * step);
    painter.setPen(AXIS_TEXT);
    for (double ms = first; x_of(ms) < legend; ms += step) {
        const int x = static_cast<int>(std::floor(x_of(ms)));
        const QString label = axis_label(ms, step);
        painter.drawLine(x, AXIS_HEIGHT - 4, x, AXIS_HEIGHT - 1);
        if (x + 3 + metrics.horizontalAdvance(label) < legend - 6) {
            painter.drawText(x + 3, AXIS_HEIGHT - 5, label);
        }
    }
}

void TimelineView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(viewport());
    const QRect area = viewport()->rect();
    painter.fillRect(area, BACKGROUND);
    const QRect lanes = lanes_area();
    const int lane_height = std::max(1, lanes.height() / EVENT_KIND_COUNT);
    for (int k = 1; k < EVENT_KIND_COUNT; ++k) {
        painter.setPen(LANE_LINE);
        painter.drawLine(0, lanes.top() + k * lane_height, area.width(), lanes.top() + k * lane_height);
    }
    paint_axis(painter, area);
    if (_kinds.size() != _session.size()) {
        return;
    }

    // One cell per column: a bit per kind present, and one for "some event here is selected".
    const int width = area.width();
    std::vector<std::uint8_t> columns(static_cast<std::size_t>(std::max(width, 0)), 0);
    const auto [first, last] = rows_in_columns(0, width - 1);
    const auto& times = _session.timestamps();
    for (std::size_t row = first; row < last; ++row) {
        const int x = static_cast<int>(std::floor(x_of(static_cast<double>(times[row]))));
        if (x < 0 || x >= width) {
            continue;
        }
        auto& cell = columns[static_cast<std::size_t>(x)];
        cell |= static_cast<std::uint8_t>(1U << static_cast<unsigned>(_kinds[row]));
        if (row < _selected.size() && _selected[row] != 0) {
            cell |= 0x80U;
        }
    }

    // Selected columns as one band per run, then the ticks; a tick is wider when a millisecond is wide.
    for (int x = 0; x < width;) {
        if ((columns[static_cast<std::size_t>(x)] & 0x80U) == 0) {
            ++x;
            continue;
        }
        int end = x;
        while (end < width && (columns[static_cast<std::size_t>(end)] & 0x80U) != 0) {
            ++end;
        }
        painter.fillRect(QRect(x - 1, lanes.top(), end - x + 2, lanes.height()), SELECTED_BACKGROUND);
        x = end;
    }
    // Ticks are wider where they are few, so that a short macro reads at a glance; crowded, one column each.
    const int tick = (_ms_per_px < 0.25 || (last - first) * 4 < static_cast<std::size_t>(width)) ? 3 : 1;
    for (int k = 0; k < EVENT_KIND_COUNT; ++k) {
        const QColor colour = event_kind_colour(static_cast<EventKind>(k));
        const QColor bright = colour.lighter(150);
        const int top = lanes.top() + k * lane_height + 3;
        const int height = std::max(1, lane_height - 6);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t cell = columns[static_cast<std::size_t>(x)];
            if ((cell & (1U << k)) != 0) {
                painter.fillRect(QRect(x - tick / 2, top, tick, height), (cell & 0x80U) != 0 ? bright : colour);
            }
        }
    }
}

void TimelineView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (_fit) {
        _ms_per_px = fit_ms_per_pixel();
    }
    update_scroll_range();
}

void TimelineView::scrollContentsBy(int /*dx*/, int /*dy*/) {
    viewport()->update();
}

void TimelineView::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    if ((event->modifiers() & Qt::ShiftModifier) != 0 || std::abs(delta.x()) > std::abs(delta.y())) {
        const int steps = (delta.x() != 0 ? delta.x() : delta.y()) / 120;
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - steps * horizontalScrollBar()->singleStep());
    } else if (delta.y() != 0) {
        zoom_by(std::pow(ZOOM_STEP, delta.y() / 120.0), static_cast<int>(event->position().x()));
    }
    event->accept();
}

void TimelineView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    _dragging = true;
    _drag_from = static_cast<int>(event->position().x());
    const bool adds = (event->modifiers() & Qt::ControlModifier) != 0;
    _drag_base = adds && _selection ? _selection->selection() : QItemSelection();
    select_rows_under(_drag_from, _drag_from, _drag_base);
    event->accept();
}

void TimelineView::mouseMoveEvent(QMouseEvent* event) {
    if (!_dragging) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    const int x = std::clamp(static_cast<int>(event->position().x()), 0, viewport()->width() - 1);
    select_rows_under(_drag_from, x, _drag_base);
    event->accept();
}

void TimelineView::mouseReleaseEvent(QMouseEvent* event) {
    if (_dragging && event->button() == Qt::LeftButton) {
        _dragging = false;
        _drag_base = QItemSelection();
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

} // namespace korvel
