// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <vector>

#include <QItemSelection>

class QAbstractItemModel;
class QItemSelectionModel;

namespace korvel {

// Row lists and item selections of whole rows, converted through their ranges: a selection of 100,000 rows
// is a handful of ranges, never one index per cell.

// The rows a selection touches, sorted, without repeats.
std::vector<std::size_t> selected_rows(const QItemSelection& selection);

// How many rows a selection touches.
std::size_t selected_row_count(const QItemSelection& selection);

// Whole rows of model, one range per run of consecutive rows; rows must be sorted.
QItemSelection rows_selection(const QAbstractItemModel& model, const std::vector<std::size_t>& rows);

// Whole rows first..last (inclusive) of model.
QItemSelection row_range_selection(const QAbstractItemModel& model, std::size_t first, std::size_t last);

// Makes selection the model's whole selection. Cleared first: Qt compares the old and the new selection range by
// range, which for two selections of thousands of ranges each would take seconds.
void replace_selection(QItemSelectionModel& model, const QItemSelection& selection);

// Whether sorted, repeat-free rows form one unbroken run.
inline bool is_contiguous(const std::vector<std::size_t>& rows) {
    return !rows.empty() && rows.back() - rows.front() + 1 == rows.size();
}

} // namespace korvel
