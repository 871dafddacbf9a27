// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include <QMainWindow>
#include <QString>

#include "app/document/macro_edit_session.h"
#include "app/ui/event_kind.h"
#include "app/ui/macro_metatype.h"

class QAction;
class QItemSelectionModel;
class QLabel;
class QPushButton;
class QTableView;

namespace korvel {

class EventListModel;
class PathView;
class TimelineView;

// The macro editor: a timeline above the list of events, the pointer path of the selection beside it, and
// the edits of a MacroEditSession as actions with undo and redo. It edits a copy; Apply hands the edited
// document over through applied(). Given a parent (the main window) it is still a window of its own, which
// that window's recordings leave out as they leave out the window itself.
//
// Actions work on the selection's row ranges, never on one object per row, so that selecting and editing
// 100,000 events stays quick.
class EditorWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit EditorWindow(MacroDocument document, QWidget* parent = nullptr);
    ~EditorWindow() override;

    MacroEditSession& session() { return *_session; }
    EventListModel* model() const { return _model; }
    QTableView* list() const { return _list; }
    QItemSelectionModel* selection() const;
    TimelineView* timeline() const { return _timeline; }
    PathView* path_view() const { return _path; }
    // The selected rows, sorted.
    std::vector<std::size_t> selected_rows() const;
    // Selects rows first..last (inclusive), replacing the selection.
    void select_range(std::size_t first, std::size_t last);

    // Called by a receiver of applied() during the signal: it keeps its macro, and the edits stay unapplied.
    void refuse_apply() { _apply_refused = true; }

    QAction* undo_action = nullptr;
    QAction* redo_action = nullptr;
    QAction* select_all_action = nullptr;
    std::array<QAction*, EVENT_KIND_COUNT> select_kind_actions{};
    QAction* delete_action = nullptr;
    QAction* insert_delay_action = nullptr;
    QAction* set_gaps_action = nullptr;
    QAction* shift_action = nullptr;
    QAction* edit_action = nullptr;
    QAction* ghost_action = nullptr;
    QAction* zoom_in_action = nullptr;
    QAction* zoom_out_action = nullptr;
    QAction* zoom_fit_action = nullptr;
    QAction* apply_action = nullptr;
    QAction* close_action = nullptr;
    QPushButton* apply_button = nullptr;
    QPushButton* close_button = nullptr;
    QLabel* status_label = nullptr;

public slots:
    void select_all();
    void select_kind(korvel::EventKind kind);
    void delete_selected();
    // Asks for a delay and puts it before the first selected event (the current one when none is selected).
    void insert_delay();
    // Asks how, then sets the gaps of the selected events.
    void set_gaps();
    // Asks by how many milliseconds, then moves the selected range; only an unbroken range.
    void shift_selected();
    // Starts editing the current event in the list: its button or key, or its position.
    void edit_current();
    void undo();
    void redo();
    void toggle_ghost();
    // Emits applied() with the edited document; unless its receiver refused it, the edits count as applied.
    // Returns whether they were.
    bool apply();

signals:
    void applied(const korvel::MacroDocument& document);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build_actions();
    void build_ui();
    // Runs one edit of the session; a refusal is shown with its reason and changes nothing.
    bool run_edit(const std::function<void()>& edit);
    void after_change();
    void update_title();
    void update_actions();
    void update_status();
    void show_refusal(const QString& text);

    std::unique_ptr<MacroEditSession> _session;
    QString _name;
    EventListModel* _model = nullptr;
    QTableView* _list = nullptr;
    TimelineView* _timeline = nullptr;
    PathView* _path = nullptr;
    bool _apply_refused = false;
};

} // namespace korvel
