// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/event_list_model.h"

#include <exception>
#include <string>

#include <QRegularExpression>

#include "app/document/json_writer.h"
#include "app/ui/event_kind.h"

namespace korvel {

namespace {

QString number_text(const nlohmann::ordered_json& value) {
    if (value.is_number_float()) {
        std::string text;
        append_json_double(text, value.get<double>());
        return QString::fromStdString(text);
    }
    return QString::fromStdString(value.dump());
}

QString type_text(const MacroEvent& event) {
    const std::string& type = event.at("type").get_ref<const std::string&>();
    if (type == "key_press") {
        return QStringLiteral("key press");
    }
    if (type == "key_release") {
        return QStringLiteral("key release");
    }
    return type == "mouse_move" ? QStringLiteral("move")
                                : (type == "mouse_click" ? QStringLiteral("click") : QStringLiteral("scroll"));
}

// The member that the detail column shows and edits: a click's button, a key event's key; none for the rest.
const char* detail_member(EventKind kind) {
    switch (kind) {
    case EventKind::click:
        return "button";
    case EventKind::key:
        return "key";
    case EventKind::move:
    case EventKind::scroll:
        break;
    }
    return nullptr;
}

QString string_member(const MacroEvent& event, const char* member) {
    const auto found = event.find(member);
    if (found == event.end()) {
        return {};
    }
    return found->is_string() ? QString::fromStdString(found->get_ref<const std::string&>())
                              : QString::fromStdString(found->dump());
}

QString detail_text(const MacroEvent& event) {
    const EventKind kind = event_kind(event);
    if (kind == EventKind::click) {
        QString text = event.contains("button") ? string_member(event, "button") : QStringLiteral("left");
        if (event.contains("side_button")) {
            text += QStringLiteral(" (") + string_member(event, "side_button") + QLatin1Char(')');
        }
        return text + (event.at("pressed").get<bool>() ? QStringLiteral(" pressed") : QStringLiteral(" released"));
    }
    if (kind == EventKind::key) {
        const bool press = event.at("type").get_ref<const std::string&>() == "key_press";
        return string_member(event, "key") + (press ? QStringLiteral(" press") : QStringLiteral(" release"));
    }
    if (kind == EventKind::scroll) {
        return QStringLiteral("dx %1, dy %2").arg(number_text(event.at("dx")), number_text(event.at("dy")));
    }
    return {};
}

} // namespace

QString milliseconds_as_seconds(std::uint64_t ms) {
    return QStringLiteral("%1.%2").arg(ms / 1000).arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QString position_text(const MacroEvent& event) {
    return number_text(event.at("x")) + QStringLiteral(", ") + number_text(event.at("y"));
}

EventListModel::EventListModel(MacroEditSession& session, QObject* parent)
    : QAbstractTableModel(parent), _session(session), _revision(session.revision()),
      _rows(static_cast<int>(session.size())) {}

int EventListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : _rows;
}

int EventListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : column_count;
}

QVariant EventListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= _rows) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return display_text(row, index.column());
    case Qt::EditRole:
        return edit_text(row, index.column());
    case Qt::TextAlignmentRole:
        if (index.column() == time_column || index.column() == gap_column) {
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        }
        return {};
    case Qt::ForegroundRole:
        if (index.column() == type_column) {
            return event_kind_colour(event_kind(_session.event(row)));
        }
        return {};
    default:
        return {};
    }
}

QVariant EventListModel::display_text(std::size_t row, int column) const {
    switch (column) {
    case time_column:
        return milliseconds_as_seconds(_session.timestamps()[row]);
    case gap_column:
        return QString::number(_session.gap(row));
    case type_column:
        return type_text(_session.event(row));
    case position_column: {
        const MacroEvent& event = _session.event(row);
        return has_position(event_kind(event)) ? position_text(event) : QString();
    }
    case detail_column:
        return detail_text(_session.event(row));
    default:
        return {};
    }
}

QVariant EventListModel::edit_text(std::size_t row, int column) const {
    const MacroEvent& event = _session.event(row);
    if (column == position_column && has_position(event_kind(event))) {
        return position_text(event);
    }
    if (const char* member = detail_member(event_kind(event)); column == detail_column && member != nullptr) {
        return string_member(event, member);
    }
    return display_text(row, column);
}

QVariant EventListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
    case time_column:
        return QStringLiteral("Time (s)");
    case gap_column:
        return QStringLiteral("Gap (ms)");
    case type_column:
        return QStringLiteral("Type");
    case position_column:
        return QStringLiteral("Position");
    case detail_column:
        return QStringLiteral("Button / key");
    default:
        return {};
    }
}

Qt::ItemFlags EventListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!index.isValid() || index.row() >= _rows) {
        return flags;
    }
    const EventKind kind = event_kind(_session.event(static_cast<std::size_t>(index.row())));
    if ((index.column() == position_column && has_position(kind)) ||
        (index.column() == detail_column && detail_member(kind) != nullptr)) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

bool EventListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) {
        return false;
    }
    const auto row = static_cast<std::size_t>(index.row());
    const QString text = value.toString();
    return index.column() == position_column ? set_position(row, text) : set_detail(row, text);
}

bool EventListModel::set_position(std::size_t row, const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*([-+]?\d+)\s*(?:,\s*|\s+)([-+]?\d+)\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    bool x_ok = false;
    bool y_ok = false;
    const qlonglong x = match.hasMatch() ? match.captured(1).toLongLong(&x_ok) : 0;
    const qlonglong y = match.hasMatch() ? match.captured(2).toLongLong(&y_ok) : 0;
    if (!x_ok || !y_ok) {
        emit edit_refused(QStringLiteral("A position is two whole numbers, x and y: \"%1\" is not.").arg(text));
        return false;
    }
    // x and y in one edit, so that one undo takes the move back.
    const nlohmann::ordered_json members = {{"x", static_cast<std::int64_t>(x)}, {"y", static_cast<std::int64_t>(y)}};
    return run_edit([&] { _session.set_members(row, members); });
}

bool EventListModel::set_detail(std::size_t row, const QString& text) {
    return run_edit(
        [&] { _session.set_member(row, detail_member(event_kind(_session.event(row))), text.toStdString()); });
}

bool EventListModel::run_edit(const std::function<void()>& edit) {
    const std::uint64_t revision = _session.revision();
    try {
        edit();
    } catch (const std::exception& error) {
        emit edit_refused(QString::fromUtf8(error.what()));
        return false;
    }
    // A value equal to the one there is no edit.
    if (_session.revision() != revision) {
        refresh();
        emit edited();
    }
    return true;
}

void EventListModel::refresh() {
    if (_session.revision() == _revision) {
        return;
    }
    _revision = _session.revision();
    const int rows = static_cast<int>(_session.size());
    if (rows != _rows) {
        beginResetModel();
        _rows = rows;
        endResetModel();
    } else if (_rows > 0) {
        emit dataChanged(index(0, 0), index(_rows - 1, column_count - 1));
    }
}

} // namespace korvel
