// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/editor_window.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/ui/event_list_model.h"
#include "app/ui/gaps_dialog.h"
#include "app/ui/path_view.h"
#include "app/ui/row_selection.h"
#include "app/ui/style_sheet.h"
#include "app/ui/timeline_view.h"

namespace korvel {

namespace {

// The longest delay or shift one step asks for: a day.
constexpr int MOST_STEP_MS = 24 * 60 * 60 * 1000;

QString macro_name(const MacroDocument& document) {
    const auto& metadata = document.at("metadata");
    const auto name = metadata.find("name");
    if (name == metadata.end()) {
        return QStringLiteral("Untitled Macro");
    }
    return name->is_string() ? QString::fromStdString(name->get_ref<const std::string&>())
                             : QString::fromStdString(name->dump());
}

QAction* make_action(const QString& text, const QList<QKeySequence>& keys, const QString& tip, QObject* parent) {
    auto* action = new QAction(text, parent);
    action->setShortcuts(keys);
    QString tool_tip = tip;
    if (!keys.isEmpty()) {
        tool_tip += QStringLiteral(" (") + keys.front().toString(QKeySequence::NativeText) + QLatin1Char(')');
    }
    action->setToolTip(tool_tip);
    return action;
}

} // namespace

EditorWindow::EditorWindow(MacroDocument document, QWidget* parent)
    : QMainWindow(parent), _session(std::make_unique<MacroEditSession>(std::move(document))) {
    // A window of its own even with the main window as its parent.
    setWindowFlag(Qt::Window, true);
    setObjectName(QStringLiteral("EditorWindow"));
    _name = macro_name(_session->document());
    _model = new EventListModel(*_session, this);
    build_actions();
    build_ui();
    setStyleSheet(window_style_sheet());
    after_change();
}

EditorWindow::~EditorWindow() {
    // The views and the model read the session until they are gone, and children outlive the members.
    delete centralWidget();
    delete _model;
}

QItemSelectionModel* EditorWindow::selection() const {
    return _list->selectionModel();
}

void EditorWindow::build_actions() {
    undo_action = make_action(QStringLiteral("Undo"), {QKeySequence::Undo}, QStringLiteral("Undo the last edit"), this);
    redo_action = make_action(QStringLiteral("Redo"),
                              {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)},
                              QStringLiteral("Redo the edit undone last"), this);
    select_all_action = make_action(QStringLiteral("Select all"), {QKeySequence::SelectAll},
                                    QStringLiteral("Select every event"), this);
    for (int k = 0; k < EVENT_KIND_COUNT; ++k) {
        const auto kind = static_cast<EventKind>(k);
        select_kind_actions[static_cast<std::size_t>(k)] = make_action(
            QStringLiteral("Select all ") + event_kind_plural(kind), {QKeySequence(Qt::CTRL | (Qt::Key_1 + k))},
            QStringLiteral("Select every event of this kind"), this);
        connect(select_kind_actions[static_cast<std::size_t>(k)], &QAction::triggered, this,
                [this, kind] { select_kind(kind); });
    }
    delete_action = make_action(QStringLiteral("Delete"), {QKeySequence::Delete},
                                QStringLiteral("Delete the selected events"), this);
    insert_delay_action = make_action(
        QStringLiteral("Insert delay..."), {QKeySequence(Qt::Key_Insert)},
        QStringLiteral("Wait longer before the first selected event: it and every later event move later"), this);
    set_gaps_action = make_action(QStringLiteral("Set gaps..."), {QKeySequence(Qt::CTRL | Qt::Key_G)},
                                  QStringLiteral("The time before each selected event: as recorded, fixed, scaled "
                                                 "or none"),
                                  this);
    shift_action = make_action(QStringLiteral("Shift..."), {QKeySequence(Qt::CTRL | Qt::Key_T)},
                               QStringLiteral("Move an unbroken range of events earlier or later"), this);
    edit_action = make_action(QStringLiteral("Edit event"), {QKeySequence(Qt::Key_F2)},
                              QStringLiteral("Change the current event's button or key, or its position"), this);
    ghost_action =
        make_action(QStringLiteral("Ghost play"), {QKeySequence(Qt::CTRL | Qt::Key_P)},
                    QStringLiteral("Show the selection's pointer path in recorded time (sends no input)"), this);
    ghost_action->setCheckable(true);
    zoom_in_action =
        make_action(QStringLiteral("Zoom in"), {QKeySequence::ZoomIn}, QStringLiteral("Zoom the timeline in"), this);
    zoom_out_action =
        make_action(QStringLiteral("Zoom out"), {QKeySequence::ZoomOut}, QStringLiteral("Zoom the timeline out"), this);
    zoom_fit_action = make_action(QStringLiteral("Fit"), {QKeySequence(Qt::CTRL | Qt::Key_0)},
                                  QStringLiteral("Show the whole macro on the timeline"), this);
    apply_action = make_action(QStringLiteral("Apply"), {QKeySequence(Qt::CTRL | Qt::Key_Return)},
                               QStringLiteral("Replace the main window's macro with the edited one"), this);
    close_action =
        make_action(QStringLiteral("Close"), {QKeySequence::Close}, QStringLiteral("Close the editor"), this);

    connect(undo_action, &QAction::triggered, this, &EditorWindow::undo);
    connect(redo_action, &QAction::triggered, this, &EditorWindow::redo);
    connect(select_all_action, &QAction::triggered, this, &EditorWindow::select_all);
    connect(delete_action, &QAction::triggered, this, &EditorWindow::delete_selected);
    connect(insert_delay_action, &QAction::triggered, this, &EditorWindow::insert_delay);
    connect(set_gaps_action, &QAction::triggered, this, &EditorWindow::set_gaps);
    connect(shift_action, &QAction::triggered, this, &EditorWindow::shift_selected);
    connect(edit_action, &QAction::triggered, this, &EditorWindow::edit_current);
    connect(ghost_action, &QAction::triggered, this, &EditorWindow::toggle_ghost);
    connect(apply_action, &QAction::triggered, this, &EditorWindow::apply);
    connect(close_action, &QAction::triggered, this, &QWidget::close);
}

void EditorWindow::build_ui() {
    auto* edit_menu = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit_menu->addAction(undo_action);
    edit_menu->addAction(redo_action);
    edit_menu->addSeparator();
    edit_menu->addAction(delete_action);
    edit_menu->addAction(insert_delay_action);
    edit_menu->addAction(set_gaps_action);
    edit_menu->addAction(shift_action);
    edit_menu->addAction(edit_action);
    edit_menu->addSeparator();
    edit_menu->addAction(apply_action);
    edit_menu->addAction(close_action);
    auto* select_menu = menuBar()->addMenu(QStringLiteral("&Select"));
    select_menu->addAction(select_all_action);
    for (QAction* action : select_kind_actions) {
        select_menu->addAction(action);
    }
    auto* view_menu = menuBar()->addMenu(QStringLiteral("&View"));
    view_menu->addAction(zoom_in_action);
    view_menu->addAction(zoom_out_action);
    view_menu->addAction(zoom_fit_action);
    view_menu->addSeparator();
    view_menu->addAction(ghost_action);

    auto* tools = addToolBar(QStringLiteral("Edit"));
    tools->setObjectName(QStringLiteral("EditorTools"));
    tools->setMovable(false);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tools->addAction(undo_action);
    tools->addAction(redo_action);
    tools->addSeparator();
    tools->addAction(delete_action);
    tools->addAction(insert_delay_action);
    tools->addAction(set_gaps_action);
    tools->addAction(shift_action);
    tools->addSeparator();
    tools->addAction(ghost_action);
    tools->addSeparator();
    tools->addAction(zoom_in_action);
    tools->addAction(zoom_out_action);
    tools->addAction(zoom_fit_action);

    auto* root = new QWidget(this);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    _list = new QTableView(root);
    _list->setObjectName(QStringLiteral("EventList"));
    _list->setModel(_model);
    // One fixed height for every row, so that the view places 100,000 rows without measuring any, and finds
    // a row's place by arithmetic (a tree view searches its rows for it).
    _list->verticalHeader()->hide();
    _list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    _list->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    _list->setShowGrid(false);
    _list->setWordWrap(false);
    _list->setCornerButtonEnabled(false);
    _list->setAlternatingRowColors(true);
    _list->horizontalHeader()->setHighlightSections(false);
    _list->setSelectionBehavior(QAbstractItemView::SelectRows);
    _list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked);
    _list->horizontalHeader()->setStretchLastSection(true);
    _list->horizontalHeader()->setSectionsMovable(false);
    const std::array<int, EventListModel::column_count> widths = {90, 72, 92, 110, 140};
    for (int column = 0; column < EventListModel::column_count; ++column) {
        _list->horizontalHeader()->resizeSection(column, widths[static_cast<std::size_t>(column)]);
    }

    _timeline = new TimelineView(*_session, _model, _list->selectionModel(), root);
    _path = new PathView(*_session, _model, _list->selectionModel(), root);

    auto* lower = new QSplitter(Qt::Horizontal, root);
    lower->addWidget(_list);
    lower->addWidget(_path);
    lower->setStretchFactor(0, 3);
    lower->setStretchFactor(1, 2);
    lower->setChildrenCollapsible(false);
    auto* split = new QSplitter(Qt::Vertical, root);
    split->addWidget(_timeline);
    split->addWidget(lower);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);
    layout->addWidget(split, 1);

    auto* bottom = new QHBoxLayout();
    bottom->setSpacing(6);
    status_label = new QLabel(root);
    status_label->setObjectName(QStringLiteral("EditorStatus"));
    apply_button = new QPushButton(QStringLiteral("APPLY"), root);
    apply_button->setObjectName(QStringLiteral("ApplyButton"));
    apply_button->setToolTip(apply_action->toolTip());
    close_button = new QPushButton(QStringLiteral("CLOSE"), root);
    close_button->setObjectName(QStringLiteral("CloseButton"));
    close_button->setToolTip(close_action->toolTip());
    bottom->addWidget(status_label, 1);
    bottom->addWidget(apply_button);
    bottom->addWidget(close_button);
    layout->addLayout(bottom);
    setCentralWidget(root);

    connect(apply_button, &QPushButton::clicked, this, &EditorWindow::apply);
    connect(close_button, &QPushButton::clicked, this, &QWidget::close);
    connect(zoom_in_action, &QAction::triggered, _timeline, &TimelineView::zoom_in);
    connect(zoom_out_action, &QAction::triggered, _timeline, &TimelineView::zoom_out);
    connect(zoom_fit_action, &QAction::triggered, _timeline, &TimelineView::zoom_to_fit);
    connect(_path, &PathView::ghost_running_changed, ghost_action, &QAction::setChecked);
    connect(_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        update_actions();
        update_status();
    });
    // Insert delay and Edit event also work on the current event alone.
    connect(_list->selectionModel(), &QItemSelectionModel::currentChanged, this, &EditorWindow::update_actions);
    connect(_model, &EventListModel::edited, this, &EditorWindow::after_change);
    // Shown once the list's editor has closed: a box inside its commit would reopen the commit.
    connect(_model, &EventListModel::edit_refused, this, &EditorWindow::show_refusal, Qt::QueuedConnection);

    resize(960, 640);
}

std::vector<std::size_t> EditorWindow::selected_rows() const {
    return korvel::selected_rows(selection()->selection());
}

void EditorWindow::select_range(std::size_t first, std::size_t last) {
    replace_selection(*selection(), row_range_selection(*_model, first, last));
    selection()->setCurrentIndex(_model->index(static_cast<int>(first), 0), QItemSelectionModel::NoUpdate);
}

void EditorWindow::select_all() {
    if (_session->size() > 0) {
        replace_selection(*selection(), row_range_selection(*_model, 0, _session->size() - 1));
    }
}

void EditorWindow::select_kind(EventKind kind) {
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < _session->size(); ++row) {
        if (event_kind(_session->event(row)) == kind) {
            rows.push_back(row);
        }
    }
    replace_selection(*selection(), rows_selection(*_model, rows));
    if (!rows.empty()) {
        selection()->setCurrentIndex(_model->index(static_cast<int>(rows.front()), 0), QItemSelectionModel::NoUpdate);
    }
}

void EditorWindow::delete_selected() {
    const std::vector<std::size_t> rows = selected_rows();
    if (rows.empty()) {
        return;
    }
    if (run_edit([&] { _session->delete_events(rows); }) && _session->size() > 0) {
        // The list keeps its place: the event after the deleted ones becomes the current one.
        const auto row = static_cast<int>(std::min(rows.front(), _session->size() - 1));
        selection()->setCurrentIndex(_model->index(row, 0), QItemSelectionModel::NoUpdate);
    }
}

void EditorWindow::insert_delay() {
    // Before the first selected event, or the current one. A macro ends with its last event: a delay after it
    // would change nothing.
    const std::vector<std::size_t> rows = selected_rows();
    const QModelIndex current = selection()->currentIndex();
    if (rows.empty() && !current.isValid()) {
        return;
    }
    const std::size_t before = rows.empty() ? static_cast<std::size_t>(current.row()) : rows.front();
    bool ok = false;
    const int delay = QInputDialog::getInt(this, QStringLiteral("Insert delay"),
                                           QStringLiteral("Milliseconds to wait before event %1:").arg(before + 1), 500,
                                           1, MOST_STEP_MS, 100, &ok);
    if (ok) {
        run_edit([&] { _session->insert_delay(before, static_cast<std::uint64_t>(delay)); });
    }
}

void EditorWindow::set_gaps() {
    const std::vector<std::size_t> rows = selected_rows();
    if (rows.empty()) {
        return;
    }
    GapsDialog dialog(rows.size(), this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const GapSetting setting = dialog.setting();
    run_edit([&] { _session->set_gaps(rows, setting); });
}

void EditorWindow::shift_selected() {
    const std::vector<std::size_t> rows = selected_rows();
    if (rows.empty()) {
        return;
    }
    if (!is_contiguous(rows)) {
        QMessageBox box(this);
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QStringLiteral("Shift"));
        box.setText(QStringLiteral("Shift moves one unbroken range of events. Select consecutive events only "
                                   "(click the first, Shift+click the last), then shift again."));
        box.exec();
        return;
    }
    bool ok = false;
    const int delta =
        QInputDialog::getInt(this, QStringLiteral("Shift"),
                             QStringLiteral("Move events %1 to %2 by milliseconds (less than 0 for earlier):")
                                 .arg(rows.front() + 1)
                                 .arg(rows.back() + 1),
                             0, -MOST_STEP_MS, MOST_STEP_MS, 10, &ok);
    if (ok && delta != 0) {
        run_edit([&] { _session->shift(rows.front(), rows.back(), delta); });
    }
}

void EditorWindow::edit_current() {
    QModelIndex current = selection()->currentIndex();
    if (!current.isValid()) {
        const std::vector<std::size_t> rows = selected_rows();
        if (rows.empty()) {
            return;
        }
        current = _model->index(static_cast<int>(rows.front()), 0);
    }
    const int row = current.row();
    const QModelIndex detail = _model->index(row, EventListModel::detail_column);
    const QModelIndex target = (_model->flags(detail) & Qt::ItemIsEditable) != 0
                                   ? detail
                                   : _model->index(row, EventListModel::position_column);
    _list->scrollTo(target);
    _list->edit(target);
}

void EditorWindow::undo() {
    if (_session->can_undo()) {
        run_edit([&] { _session->undo(); });
    }
}

void EditorWindow::redo() {
    if (_session->can_redo()) {
        run_edit([&] { _session->redo(); });
    }
}

void EditorWindow::toggle_ghost() {
    if (_path->ghost_running()) {
        _path->stop_ghost();
        return;
    }
    _path->start_ghost();
    if (!_path->ghost_running()) {
        ghost_action->setChecked(false);
        status_label->setText(QStringLiteral("Select pointer events (moves, clicks, scrolls) to play their path."));
    }
}

bool EditorWindow::apply() {
    _apply_refused = false;
    emit applied(edited_document(*_session));
    if (_apply_refused) {
        return false;
    }
    _session->mark_clean();
    after_change();
    return true;
}

void EditorWindow::closeEvent(QCloseEvent* event) {
    if (_session->modified()) {
        QMessageBox box(this);
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(QStringLiteral("Unapplied edits"));
        box.setText(QStringLiteral("Apply the edits to the macro before closing the editor?"));
        box.setStandardButtons(QMessageBox::Apply | QMessageBox::Discard | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Apply);
        const int answer = box.exec();
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Apply && !apply())) {
            event->ignore();
            return;
        }
    }
    _path->stop_ghost();
    QMainWindow::closeEvent(event);
}

bool EditorWindow::run_edit(const std::function<void()>& edit) {
    try {
        edit();
    } catch (const std::exception& error) {
        after_change();
        show_refusal(QString::fromUtf8(error.what()));
        return false;
    }
    after_change();
    return true;
}

void EditorWindow::after_change() {
    _model->refresh();
    update_title();
    update_actions();
    update_status();
}

void EditorWindow::update_title() {
    setWindowTitle(_name + (_session->modified() ? QStringLiteral("*") : QString()) +
                   QStringLiteral(" - Korvel editor"));
}

void EditorWindow::update_actions() {
    const bool any = _session->size() > 0;
    const bool selected = selection()->hasSelection();
    undo_action->setEnabled(_session->can_undo());
    undo_action->setText(_session->can_undo() ? QStringLiteral("Undo ") + QString::fromStdString(_session->undo_text())
                                              : QStringLiteral("Undo"));
    redo_action->setEnabled(_session->can_redo());
    redo_action->setText(_session->can_redo() ? QStringLiteral("Redo ") + QString::fromStdString(_session->redo_text())
                                              : QStringLiteral("Redo"));
    select_all_action->setEnabled(any);
    for (QAction* action : select_kind_actions) {
        action->setEnabled(any);
    }
    delete_action->setEnabled(selected);
    insert_delay_action->setEnabled(selected || selection()->currentIndex().isValid());
    set_gaps_action->setEnabled(selected);
    shift_action->setEnabled(selected);
    edit_action->setEnabled(selected || selection()->currentIndex().isValid());
    ghost_action->setEnabled(selected);
}

void EditorWindow::update_status() {
    const auto& times = _session->timestamps();
    const std::size_t selected = selected_row_count(selection()->selection());
    status_label->setText(QStringLiteral("%1 events, %2 selected, %3 s")
                              .arg(_session->size())
                              .arg(selected)
                              .arg(milliseconds_as_seconds(times.empty() ? 0 : times.back())));
}

void EditorWindow::show_refusal(const QString& text) {
    QMessageBox box(this);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QStringLiteral("Edit refused"));
    // Messages quote values from the document: plain text, shown as written.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.exec();
}

} // namespace korvel
