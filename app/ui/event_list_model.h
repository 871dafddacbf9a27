// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>

#include <QAbstractTableModel>
#include <QString>

#include "app/document/macro_edit_session.h"

namespace korvel {

// The events of an edit session as table rows. Every cell is computed from the session when a view asks for
// it, so a macro of any length costs nothing per row. Positions and button or key texts are editable in
// place; an edit the session refuses changes nothing and is reported through edit_refused().
class EventListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { time_column, gap_column, type_column, position_column, detail_column, column_count };

    explicit EventListModel(MacroEditSession& session, QObject* parent = nullptr);

    MacroEditSession& session() const { return _session; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Position as "x, y"; button or key as its text. Through the session, so undo takes it back.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Brings the rows in line with the session after an edit, undo or redo made elsewhere: a reset when the
    // number of events changed, otherwise one dataChanged over every row; nothing when the session's revision
    // is the one last seen.
    void refresh();

signals:
    // An in-place edit went through (the rows are refreshed already).
    void edited();
    // An in-place edit was refused with this text; the session is unchanged.
    void edit_refused(const QString& message);

private:
    QVariant display_text(std::size_t row, int column) const;
    QVariant edit_text(std::size_t row, int column) const;
    bool set_position(std::size_t row, const QString& text);
    bool set_detail(std::size_t row, const QString& text);
    // Runs one edit of the session: a refusal is reported with its reason; a change redraws and is announced.
    bool run_edit(const std::function<void()>& edit);

    MacroEditSession& _session;
    std::uint64_t _revision = 0;
    int _rows = 0;
};

// Texts the list shows, also for tests and the status line.
// Milliseconds as seconds with three decimals: 1234 gives "1.234".
QString milliseconds_as_seconds(std::uint64_t ms);
// An event's position as "x, y", numbers as the file writes them.
QString position_text(const MacroEvent& event);

} // namespace korvel
