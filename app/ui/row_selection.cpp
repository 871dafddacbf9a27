// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/row_selection.h"

#include <algorithm>
#include <utility>

#include <QAbstractItemModel>
#include <QItemSelectionModel>

namespace korvel {

namespace {

// The selection's row spans, sorted and merged where they overlap or touch.
std::vector<std::pair<std::size_t, std::size_t>> merged_spans(const QItemSelection& selection) {
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    spans.reserve(static_cast<std::size_t>(selection.size()));
    for (const QItemSelectionRange& range : selection) {
        if (range.isValid()) {
            spans.emplace_back(static_cast<std::size_t>(range.top()), static_cast<std::size_t>(range.bottom()));
        }
    }
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<std::size_t, std::size_t>> merged;
    for (const auto& span : spans) {
        if (!merged.empty() && span.first <= merged.back().second + 1) {
            merged.back().second = std::max(merged.back().second, span.second);
        } else {
            merged.push_back(span);
        }
    }
    return merged;
}

} // namespace

std::vector<std::size_t> selected_rows(const QItemSelection& selection) {
    const auto spans = merged_spans(selection);
    std::vector<std::size_t> rows;
    std::size_t count = 0;
    for (const auto& [first, last] : spans) {
        count += last - first + 1;
    }
    rows.reserve(count);
    for (const auto& [first, last] : spans) {
        for (std::size_t row = first; row <= last; ++row) {
            rows.push_back(row);
        }
    }
    return rows;
}

std::size_t selected_row_count(const QItemSelection& selection) {
    std::size_t count = 0;
    for (const auto& [first, last] : merged_spans(selection)) {
        count += last - first + 1;
    }
    return count;
}

QItemSelection row_range_selection(const QAbstractItemModel& model, std::size_t first, std::size_t last) {
    QItemSelection selection;
    const int columns = model.columnCount();
    if (columns > 0 && first <= last) {
        selection.select(model.index(static_cast<int>(first), 0), model.index(static_cast<int>(last), columns - 1));
    }
    return selection;
}

void replace_selection(QItemSelectionModel& model, const QItemSelection& selection) {
    model.clearSelection();
    if (!selection.isEmpty()) {
        model.select(selection, QItemSelectionModel::Select);
    }
}

QItemSelection rows_selection(const QAbstractItemModel& model, const std::vector<std::size_t>& rows) {
    QItemSelection selection;
    std::size_t i = 0;
    while (i < rows.size()) {
        std::size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) {
            ++j;
        }
        selection.append(row_range_selection(model, rows[i], rows[j]));
        i = j + 1;
    }
    return selection;
}

} // namespace korvel
