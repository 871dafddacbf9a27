// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ui/style_sheet.h"

namespace korvel {

// Object-name rules outweigh QPushButton:hover and :disabled, so REC, STOP, PLAY and WEB keep their
// colours in every state; SAVE, LOAD and the message boxes' buttons take the generic looks. The badge
// has no rule for "idle": the plain #StatusBadge rule is the idle look.
QString window_style_sheet() {
    return QStringLiteral(R"(QWidget {
    font-family: "Consolas", "Courier New", monospace;
    font-size: 12px;
    color: #d7faff;
    background: #090b13;
}
#Title {
    font-size: 21px;
    font-weight: 900;
    color: #7cff6b;
}
#Subtitle {
    color: #7a8aa0;
    font-size: 10px;
}
#Logo {
    border: 0;
    background: transparent;
}
#StatusPanel {
    border: 2px solid #2dd4bf;
    border-radius: 0;
    background: #111827;
}
#MacroStatus {
    color: #a7f3d0;
    font-size: 10px;
    font-weight: 700;
}
#SettingsPanel {
    border: 2px solid #374151;
    border-radius: 0;
    background: #0f172a;
}
QComboBox, QSpinBox {
    min-height: 24px;
    padding: 2px 6px;
    border: 2px solid #4b5563;
    border-radius: 0;
    color: #f8fafc;
    background: #111827;
    selection-color: #050816;
    selection-background-color: #7cff6b;
}
QComboBox:disabled, QSpinBox:disabled {
    color: #6b7280;
    background: #11131b;
    border-color: #242b38;
}
QCheckBox {
    color: #d7faff;
    spacing: 6px;
    font-size: 11px;
}
QCheckBox:disabled {
    color: #6b7280;
}
QPushButton {
    padding: 6px 9px;
    border: 2px solid #4b5563;
    border-radius: 0;
    color: #d7faff;
    background: #111827;
    font-weight: 900;
}
QPushButton:hover {
    background: #1f2937;
    border-color: #2dd4bf;
}
QPushButton:disabled {
    color: #6b7280;
    background: #11131b;
    border-color: #242b38;
}
#RecordButton {
    color: #050816;
    background: #38bdf8;
    border-color: #bae6fd;
    font-size: 14px;
}
#StopButton {
    color: #ffffff;
    background: #dc2626;
    border-color: #fecaca;
    font-size: 14px;
}
#WebsiteButton {
    color: #050816;
    background: #7cff6b;
    border-color: #dcfce7;
    min-width: 52px;
}
#OptionsDialog {
    border: 2px solid #38bdf8;
}
#OptionsButton, #EditButton {
    color: #e5e7eb;
    background: #111827;
    border-color: #64748b;
    min-width: 52px;
}
#PlayButton {
    color: #050816;
    background: #7cff6b;
    border-color: #dcfce7;
    font-size: 14px;
}
#StatusBadge {
    color: #050816;
    background: #d1d5db;
    border: 2px solid #f8fafc;
    border-radius: 0;
    min-width: 170px;
    padding: 5px 8px;
    font-weight: 900;
}
#StatusBadge[state="recording"] {
    color: #ffffff;
    background: #dc2626;
    border-color: #fecaca;
}
#StatusBadge[state="playing"] {
    color: #050816;
    background: #7cff6b;
    border-color: #dcfce7;
}
#StatusBadge[state="countdown"] {
    color: #050816;
    background: #38bdf8;
    border-color: #bae6fd;
}
#StatusBadge[state="paused"] {
    color: #050816;
    background: #c4b5fd;
    border-color: #ede9fe;
}
QStatusBar {
    color: #9ca3af;
    font-size: 11px;
}
#StatusBadge[state="stopped"] {
    color: #050816;
    background: #f59e0b;
    border-color: #fde68a;
}
#StatsFrame {
    border: 2px solid #374151;
    border-radius: 0;
    background: #0f172a;
    color: #d7faff;
}
#Warning {
    color: #fde68a;
    background: #1f1300;
    border: 2px solid #f59e0b;
    border-radius: 0;
    padding: 5px;
    font-size: 10px;
}
#EditorWindow QTableView {
    color: #d7faff;
    background: #0f172a;
    alternate-background-color: #111827;
    border: 2px solid #374151;
    selection-color: #050816;
    selection-background-color: #2dd4bf;
}
#EditorWindow QHeaderView::section {
    color: #7a8aa0;
    background: #111827;
    border: 0;
    border-right: 1px solid #374151;
    border-bottom: 2px solid #374151;
    padding: 3px 6px;
    font-weight: 700;
}
#EditorWindow QLineEdit {
    color: #f8fafc;
    background: #111827;
    border: 2px solid #2dd4bf;
    border-radius: 0;
    selection-color: #050816;
    selection-background-color: #7cff6b;
}
#EditorWindow QMenuBar {
    background: #090b13;
    border-bottom: 1px solid #1f2937;
}
#EditorWindow QMenuBar::item:selected, #EditorWindow QMenu::item:selected {
    color: #050816;
    background: #2dd4bf;
}
#EditorWindow QMenu {
    background: #111827;
    border: 2px solid #374151;
}
#EditorWindow QMenu::item {
    padding: 4px 18px;
}
#EditorWindow QMenu::item:disabled {
    color: #6b7280;
}
#EditorWindow QToolBar {
    background: #090b13;
    border: 0;
    border-bottom: 2px solid #1f2937;
    padding: 4px;
    spacing: 4px;
}
#EditorWindow QToolButton {
    color: #d7faff;
    background: #111827;
    border: 2px solid #4b5563;
    border-radius: 0;
    padding: 3px 7px;
    font-weight: 900;
}
#EditorWindow QToolButton:hover {
    background: #1f2937;
    border-color: #2dd4bf;
}
#EditorWindow QToolButton:checked {
    color: #050816;
    background: #fde68a;
    border-color: #f59e0b;
}
#EditorWindow QToolButton:disabled {
    color: #6b7280;
    background: #11131b;
    border-color: #242b38;
}
#EditorWindow QSplitter::handle {
    background: #1f2937;
}
#EditorWindow QScrollBar {
    background: #0f172a;
    border: 0;
}
#EditorWindow QScrollBar:horizontal {
    height: 12px;
}
#EditorWindow QScrollBar:vertical {
    width: 12px;
}
#EditorWindow QScrollBar::handle {
    background: #374151;
    min-width: 24px;
    min-height: 24px;
}
#EditorWindow QScrollBar::handle:hover {
    background: #4b5563;
}
#EditorWindow QScrollBar::add-line, #EditorWindow QScrollBar::sub-line {
    width: 0;
    height: 0;
}
#EditorWindow QScrollBar::add-page, #EditorWindow QScrollBar::sub-page {
    background: transparent;
}
#EditorWindow QRadioButton {
    color: #d7faff;
    spacing: 6px;
}
#EditorWindow QDoubleSpinBox {
    min-height: 24px;
    padding: 2px 6px;
    border: 2px solid #4b5563;
    border-radius: 0;
    color: #f8fafc;
    background: #111827;
}
#Timeline, #PathView {
    border: 2px solid #374151;
}
#EditorStatus {
    color: #9ca3af;
    font-size: 11px;
}
#ApplyButton {
    color: #050816;
    background: #7cff6b;
    border-color: #dcfce7;
    min-width: 70px;
}
#CloseButton {
    min-width: 70px;
}
)");
}

} // namespace korvel
