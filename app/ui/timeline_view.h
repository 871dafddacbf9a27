// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <QAbstractScrollArea>
#include <QItemSelection>
#include <QPointer>

#include "app/document/macro_edit_session.h"
#include "app/ui/event_kind.h"

class QItemSelectionModel;

namespace korvel {

class EventListModel;

// The macro on a time axis: one lane per kind of event, a tick wherever events fall, the gaps as the space
// between. Zoomed with the wheel (Shift or a horizontal wheel scrolls) or zoom_in()/zoom_out()/zoom_to_fit().
// It shares the list's selection model: a click or a drag selects the events under it (Ctrl adds to the
// selection), and what the list selects is highlighted here.
//
// Events are binned per pixel column of the visible stretch of time, so painting costs the width of the
// view, not the number of events.
class TimelineView : public QAbstractScrollArea {
    Q_OBJECT

public:
    TimelineView(const MacroEditSession& session, EventListModel* model, QItemSelectionModel* selection,
                 QWidget* parent = nullptr);

    // Milliseconds one pixel column covers.
    double ms_per_pixel() const { return _ms_per_px; }
    // The time at the left edge of column x of the viewport, and the column a time falls in.
    double time_at(double x) const;
    double x_of(double ms) const;
    // The rows whose events fall in columns x_from..x_to (inclusive) of the viewport, as [first, last).
    std::pair<std::size_t, std::size_t> rows_in_columns(int x_from, int x_to) const;

    // Selects the rows under columns x_from..x_to as a click or drag there does.
    void select_columns(int x_from, int x_to, bool add);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void zoom_in();
    void zoom_out();
    void zoom_to_fit();
    // Zooms by factor (above 1 shows more detail) keeping the time under viewport column anchor_x in place.
    void zoom_by(double factor, int anchor_x);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void rebuild();
    void sync_selection();
    void select_rows_under(int x_from, int x_to, const QItemSelection& base);
    double total_ms() const;
    double fit_ms_per_pixel() const;
    void set_scale(double ms_per_px, double keep_ms, int keep_x);
    void update_scroll_range();
    QRect lanes_area() const;
    void paint_axis(class QPainter& painter, const QRect& area) const;

    const MacroEditSession& _session;
    QPointer<EventListModel> _model;
    QPointer<QItemSelectionModel> _selection;
    // Per event, kept beside the session's timestamps and rebuilt when its revision changes.
    std::vector<EventKind> _kinds;
    std::vector<char> _selected;
    std::uint64_t _revision = 0;
    double _ms_per_px = 1.0;
    // Whether the whole macro is shown, which a resize keeps.
    bool _fit = true;
    // A drag in progress: where it began and the selection it adds to.
    bool _dragging = false;
    int _drag_from = 0;
    QItemSelection _drag_base;
};

} // namespace korvel
