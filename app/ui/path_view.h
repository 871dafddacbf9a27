// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QElapsedTimer>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include "app/document/macro_edit_session.h"
#include "app/ui/event_kind.h"

class QItemSelectionModel;
class QTimer;

namespace korvel {

class EventListModel;

// Where the selected events put the pointer: their positions joined in order over an outline of the
// monitors the macro was recorded on (or its recorded screen when it names none), scaled to fit. The ghost
// play moves a marker along that path in recorded time; it only paints, and sends no input at all.
class PathView : public QWidget {
    Q_OBJECT

public:
    struct Point {
        double x = 0;
        double y = 0;
        std::uint64_t time_ms = 0;
        EventKind kind = EventKind::move;
        bool pressed = false;
    };

    PathView(const MacroEditSession& session, EventListModel* model, QItemSelectionModel* selection,
             QWidget* parent = nullptr);

    // The selection's pointer events (keys have no position), in order.
    const std::vector<Point>& points() const { return _points; }
    // The recorded monitors (or the one recorded screen), in the document's pixels.
    const std::vector<QRectF>& outline() const { return _outline; }

    bool ghost_running() const;
    // The point the ghost stands on elapsed_ms of recorded time after the path's first event: the last one
    // reached by then.
    std::size_t ghost_point_at(std::uint64_t elapsed_ms) const;
    // The point the ghost shows now; meaningful while it runs.
    std::size_t ghost_point() const { return _ghost_point; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    // Starts the ghost at the path's first point; nothing when no pointer event is selected.
    void start_ghost();
    void stop_ghost();

signals:
    void ghost_running_changed(bool running);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild_outline();
    void rebuild_points();
    void ghost_tick();

    const MacroEditSession& _session;
    QPointer<QItemSelectionModel> _selection;
    std::vector<QRectF> _outline;
    std::vector<bool> _primary;
    std::vector<Point> _points;
    QTimer* _ghost_timer = nullptr;
    QElapsedTimer _ghost_clock;
    std::size_t _ghost_point = 0;
};

} // namespace korvel
