// SPDX-License-Identifier: GPL-3.0-or-later
// The macro editor on Qt's offscreen platform, driven through its list model and its actions as a user drives
// it: edits give the expected timestamps and documents the validator accepts, refusals show the loader's own
// message and change nothing, undo and redo come back to the same bytes, the views share one selection, and
// the main window's EDIT opens the editor whose Apply replaces the macro.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QImage>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>

#include "app/document/json_reader.h"
#include "app/document/json_writer.h"
#include "app/document/load_report.h"
#include "app/document/macro_edit_session.h"
#include "app/platform/fake/fake_platform.h"
#include "app/ui/app_paths.h"
#include "app/ui/editor_window.h"
#include "app/ui/event_list_model.h"
#include "app/ui/gaps_dialog.h"
#include "app/ui/main_window.h"
#include "app/ui/path_view.h"
#include "app/ui/timeline_view.h"
#include "tests/qt_application.h"
#include "tests/qt_dialogs.h"
#include "tests/shared_macro.h"
#include "tests/test_support.h"

namespace korvel {
namespace {

using test::choose_file;
using test::ModalScript;
using test::process_until;
using Json = nlohmann::ordered_json;
constexpr QRgb RGB_MASK = 0x00ffffff;

[[maybe_unused]] const auto* const qt_environment =
    ::testing::AddGlobalTestEnvironment(new test::QtApplicationEnvironment);

// A take as a file may hold it: a count written as text, two monitors, members of other programs in the
// document, the metadata and the events, a fractional position and a side button.
constexpr const char* TAKE = R"({
  "metadata": {
    "name": "take",
    "created_at": "2026-01-01T12:00:00+00:00",
    "screen_width": 1280,
    "screen_height": 1024,
    "event_count": "8",
    "schema_version": 1,
    "monitors": [
      {"x": 0, "y": 0, "width": 1280, "height": 1024, "scale": 1.0, "primary": true},
      {"x": 1280, "y": 0, "width": 1920, "height": 1080, "scale": 1.5, "primary": false}
    ],
    "tool": {"by": "hand"}
  },
  "events": [
    {"timestamp_ms": 100, "type": "mouse_move", "x": 10, "y": 20},
    {"timestamp_ms": 150, "type": "mouse_click", "x": 10, "y": 20, "note": "keep me", "button": "left", "pressed": true},
    {"timestamp_ms": 190, "type": "mouse_click", "x": 10, "y": 20, "button": "left", "pressed": false},
    {"timestamp_ms": 400, "type": "key_press", "key": "a", "extra": [1, 2]},
    {"timestamp_ms": 400, "type": "key_release", "key": "a"},
    {"timestamp_ms": 1000, "type": "mouse_scroll", "x": 5, "y": 6, "dx": 0.0, "dy": -1.0},
    {"timestamp_ms": 1100, "type": "mouse_move", "x": 1700.5, "y": 300},
    {"timestamp_ms": 1300, "type": "mouse_click", "x": 1700, "y": 300, "button": "unknown", "side_button": "back", "pressed": true}
  ],
  "trailer": null
})";

const std::vector<std::uint64_t> TAKE_TIMES = {100, 150, 190, 400, 400, 1000, 1100, 1300};

MacroDocument take() {
    MacroDocument document = parse_json(TAKE);
    validate_macro(document);
    return document;
}

std::string bytes(const MacroDocument& document) {
    return write_json(document);
}

std::vector<std::uint64_t> document_times(const MacroDocument& document) {
    std::vector<std::uint64_t> times;
    for (const Json& event : document.at("events")) {
        times.push_back(event.at("timestamp_ms").get<std::uint64_t>());
    }
    return times;
}

// What the loader says about a file holding document.
std::string loader_message(const MacroDocument& document) {
    test::TempDir folder;
    test::write_bytes(folder / "bad.json", write_json(document));
    return load_macro_report(folder / "bad.json").message;
}

std::function<void(QInputDialog*)> enter_number(int value) {
    return [value](QInputDialog* dialog) {
        dialog->setIntValue(value);
        dialog->accept();
    };
}

std::function<void(QMessageBox*)> note_text_and_press(QString& text, QMessageBox::StandardButton button) {
    return [&text, button](QMessageBox* box) {
        text = box->text();
        box->button(button)->click();
    };
}

// Receives the documents an editor applies.
struct AppliedDocuments {
    explicit AppliedDocuments(EditorWindow& editor) {
        QObject::connect(&editor, &EditorWindow::applied, &editor,
                         [this](const MacroDocument& document) { documents.push_back(document); });
    }
    std::vector<MacroDocument> documents;
};

QModelIndex cell(EditorWindow& editor, int row, int column) {
    return editor.model()->index(row, column);
}

// ---------------------------------------------------------------------------------------------------------------
// The list model.

TEST(EditorList, ShowsEveryKindOfEventAndOffersOnlyItsEditableMembers) {
    MacroEditSession session(take());
    EventListModel model(session);
    ASSERT_EQ(model.rowCount(), 8);
    ASSERT_EQ(model.columnCount(), EventListModel::column_count);

    struct Row {
        const char* time;
        const char* gap;
        const char* type;
        const char* position;
        const char* detail;
        const char* position_edit; // nullptr: not editable
        const char* detail_edit;
    };
    const Row rows[] = {
        {"0.100", "100", "move", "10, 20", "", "10, 20", nullptr},
        {"0.150", "50", "click", "10, 20", "left pressed", "10, 20", "left"},
        {"0.190", "40", "click", "10, 20", "left released", "10, 20", "left"},
        {"0.400", "210", "key press", "", "a press", nullptr, "a"},
        {"0.400", "0", "key release", "", "a release", nullptr, "a"},
        {"1.000", "600", "scroll", "5, 6", "dx 0.0, dy -1.0", "5, 6", nullptr},
        {"1.100", "100", "move", "1700.5, 300", "", "1700.5, 300", nullptr},
        {"1.300", "200", "click", "1700, 300", "unknown (back) pressed", "1700, 300", "unknown"},
    };
    for (int r = 0; r < 8; ++r) {
        SCOPED_TRACE(r);
        const Row& expected = rows[r];
        const auto text = [&](int column, int role = Qt::DisplayRole) {
            return model.data(model.index(r, column), role).toString().toStdString();
        };
        EXPECT_EQ(text(EventListModel::time_column), expected.time);
        EXPECT_EQ(text(EventListModel::gap_column), expected.gap);
        EXPECT_EQ(text(EventListModel::type_column), expected.type);
        EXPECT_EQ(text(EventListModel::position_column), expected.position);
        EXPECT_EQ(text(EventListModel::detail_column), expected.detail);
        for (const auto& [column, edit] : {std::pair{int{EventListModel::position_column}, expected.position_edit},
                                           std::pair{int{EventListModel::detail_column}, expected.detail_edit}}) {
            const bool editable = (model.flags(model.index(r, column)) & Qt::ItemIsEditable) != 0;
            EXPECT_EQ(editable, edit != nullptr) << "column " << column;
            if (edit != nullptr) {
                EXPECT_EQ(text(column, Qt::EditRole), edit) << "column " << column;
            }
        }
        for (const int column :
             {EventListModel::time_column, EventListModel::gap_column, EventListModel::type_column}) {
            EXPECT_FALSE(model.flags(model.index(r, column)) & Qt::ItemIsEditable) << "column " << column;
        }
    }
    // Times past an hour keep their milliseconds.
    EXPECT_EQ(milliseconds_as_seconds(3'723'004), "3723.004");
    EXPECT_EQ(milliseconds_as_seconds(0), "0.000");
}

TEST(EditorList, FollowsEditsMadeElsewhereByResetOrByChangedRows) {
    MacroEditSession session(take());
    EventListModel model(session);
    int resets = 0;
    int changes = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& top, const QModelIndex& bottom) {
        ++changes;
        EXPECT_EQ(top.row(), 0);
        EXPECT_EQ(bottom.row(), model.rowCount() - 1);
        EXPECT_EQ(bottom.column(), EventListModel::column_count - 1);
    });

    model.refresh(); // nothing happened
    EXPECT_EQ(resets + changes, 0);

    session.set_gaps({1}, {.rule = GapSetting::Rule::Fixed, .fixed_ms = 10, .factor = 1.0});
    model.refresh();
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model.data(model.index(2, EventListModel::time_column)).toString(), "0.150");

    session.delete_events({0});
    model.refresh();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(model.rowCount(), 7);

    session.undo();
    model.refresh();
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(model.rowCount(), 8);
    model.refresh();
    EXPECT_EQ(resets + changes, 3);
}

// ---------------------------------------------------------------------------------------------------------------
// Edits through the window's actions.

TEST(EditorWindow, DeletingARangeGivesTheRemainingTimesAndAValidDocument) {
    EditorWindow editor(take());
    editor.select_range(1, 2);
    EXPECT_TRUE(editor.delete_action->isEnabled());
    editor.delete_action->trigger();

    EXPECT_EQ(editor.session().timestamps(), (std::vector<std::uint64_t>{100, 400, 400, 1000, 1100, 1300}));
    EXPECT_EQ(editor.model()->rowCount(), 6);
    EXPECT_FALSE(editor.selection()->hasSelection());
    EXPECT_EQ(editor.selection()->currentIndex().row(), 1) << "the list keeps its place";
    const MacroDocument edited = edited_document(editor.session());
    EXPECT_NO_THROW(validate_macro(edited));
    EXPECT_EQ(edited["metadata"]["event_count"], 6);
    EXPECT_EQ(editor.undo_action->text(), "Undo Delete 2 events");
    EXPECT_EQ(editor.status_label->text(), "6 events, 0 selected, 1.300 s");
    EXPECT_FALSE(editor.delete_action->isEnabled()) << "nothing selected";

    // With nothing selected a delay goes before the current event; with no current event there is no place.
    ModalScript script;
    script.then<QInputDialog>(enter_number(20));
    editor.insert_delay_action->trigger();
    script.expect_done();
    EXPECT_EQ(editor.session().timestamps(), (std::vector<std::uint64_t>{100, 420, 420, 1020, 1120, 1320}));
    EditorWindow fresh(take());
    EXPECT_FALSE(fresh.insert_delay_action->isEnabled());
}

struct GapCase {
    const char* label;
    std::function<void(GapsDialog*)> choose;
    std::vector<std::uint64_t> expected;
};

TEST(EditorWindow, SetGapsAppliesTheRuleChosenInItsDialogToTheSelection) {
    const GapCase cases[] = {
        {"fixed", [](GapsDialog* d) { d->fixed_ms->setValue(30); }, {100, 130, 160, 370, 370, 970, 1070, 1270}},
        {"times", [](GapsDialog* d) { d->factor->setValue(2.0); }, {100, 200, 280, 490, 490, 1090, 1190, 1390}},
        {"none", [](GapsDialog* d) { d->none->setChecked(true); }, {100, 100, 100, 310, 310, 910, 1010, 1210}},
    };
    for (const GapCase& c : cases) {
        SCOPED_TRACE(c.label);
        EditorWindow editor(take());
        editor.select_range(1, 2);
        ModalScript script;
        script.then<GapsDialog>([&](GapsDialog* dialog) {
            c.choose(dialog);
            dialog->accept();
        });
        editor.set_gaps_action->trigger();
        script.expect_done();
        EXPECT_EQ(editor.session().timestamps(), c.expected);
        EXPECT_EQ(document_times(edited_document(editor.session())), c.expected);
        EXPECT_NO_THROW(validate_macro(edited_document(editor.session())));
        EXPECT_TRUE(editor.selection()->isRowSelected(1) && editor.selection()->isRowSelected(2))
            << "a retime keeps the selection";
    }

    // "As recorded" brings back the gaps of the take even where edits came between.
    EditorWindow editor(take());
    editor.select_range(0, 0);
    editor.delete_action->trigger();
    editor.select_all_action->trigger();
    ModalScript script;
    script.then<GapsDialog>([](GapsDialog* dialog) {
        dialog->as_recorded->setChecked(true);
        dialog->accept();
    });
    editor.set_gaps_action->trigger();
    script.expect_done();
    EXPECT_EQ(editor.session().timestamps(), (std::vector<std::uint64_t>{50, 90, 300, 300, 900, 1000, 1200}));

    // Cancelled, the dialog changes nothing.
    ModalScript cancel;
    cancel.then<GapsDialog>([](GapsDialog* dialog) { dialog->reject(); });
    const std::uint64_t revision = editor.session().revision();
    editor.set_gaps_action->trigger();
    cancel.expect_done();
    EXPECT_EQ(editor.session().revision(), revision);
}

TEST(EditorWindow, UndoAndRedoWalkEveryEditBackAndForthToTheSameBytes) {
    const MacroDocument original = take();
    EditorWindow editor(original);
    std::vector<std::string> states = {bytes(edited_document(editor.session()))};
    const auto note_state = [&] { states.push_back(bytes(edited_document(editor.session()))); };

    editor.select_range(1, 2);
    editor.delete_action->trigger();
    note_state();
    {
        editor.select_range(2, 2);
        ModalScript script;
        script.then<QInputDialog>(enter_number(250));
        editor.insert_delay_action->trigger();
        script.expect_done();
        note_state();
    }
    {
        editor.select_range(0, 0);
        ModalScript script;
        script.then<QInputDialog>(enter_number(-60));
        editor.shift_action->trigger();
        script.expect_done();
        note_state();
    }
    ASSERT_TRUE(editor.model()->setData(cell(editor, 0, EventListModel::position_column), "11, 21"));
    note_state();
    ASSERT_TRUE(editor.model()->setData(cell(editor, 1, EventListModel::detail_column), "Key.shift"));
    note_state();
    EXPECT_EQ(editor.session().timestamps(), (std::vector<std::uint64_t>{40, 400, 650, 1250, 1350, 1550}));
    EXPECT_EQ(editor.undo_action->text(), "Undo Change key");

    for (std::size_t step = states.size() - 1; step > 0; --step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(editor.undo_action->isEnabled());
        editor.undo_action->trigger();
        EXPECT_EQ(bytes(edited_document(editor.session())), states[step - 1]);
    }
    EXPECT_EQ(bytes(edited_document(editor.session())), bytes(original));
    EXPECT_FALSE(editor.undo_action->isEnabled());
    EXPECT_FALSE(editor.session().modified());
    EXPECT_EQ(editor.windowTitle(), "take - Korvel editor");
    for (std::size_t step = 1; step < states.size(); ++step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(editor.redo_action->isEnabled());
        editor.redo_action->trigger();
        EXPECT_EQ(bytes(edited_document(editor.session())), states[step]);
    }
    EXPECT_FALSE(editor.redo_action->isEnabled());
    EXPECT_NO_THROW(validate_macro(edited_document(editor.session())));
}

TEST(EditorWindow, ApplyingWithoutAnEditGivesBackTheDocumentByteForByte) {
    const MacroDocument original = take();
    EditorWindow editor(original);
    AppliedDocuments applied(editor);
    editor.apply_button->click();
    ASSERT_EQ(applied.documents.size(), 1U);
    EXPECT_EQ(bytes(applied.documents.front()), bytes(original));

    // An edit undone is no edit either.
    editor.select_all_action->trigger();
    editor.delete_action->trigger();
    editor.undo_action->trigger();
    editor.apply_action->trigger();
    ASSERT_EQ(applied.documents.size(), 2U);
    EXPECT_EQ(bytes(applied.documents.back()), bytes(original));
}

struct RefusalCase {
    const char* label;
    // Makes the edit in the editor.
    std::function<void(EditorWindow&)> edit;
    // Answers the dialogs the edit opens before the refusal.
    std::function<void(ModalScript&)> answers;
    // The same change made to the document by hand, for the loader to judge.
    std::function<void(MacroDocument&)> by_hand;
};

TEST(EditorWindow, AnEditTheLoaderWouldRefuseShowsItsMessageAndChangesNothing) {
    const RefusalCase cases[] = {
        {"empty key",
         [](EditorWindow& e) { e.model()->setData(e.model()->index(3, EventListModel::detail_column), ""); },
         {},
         [](MacroDocument& d) { d["events"][3]["key"] = ""; }},
        {"unknown button",
         [](EditorWindow& e) { e.model()->setData(e.model()->index(1, EventListModel::detail_column), "thumb"); },
         {},
         [](MacroDocument& d) { d["events"][1]["button"] = "thumb"; }},
        {"shift past a neighbour",
         [](EditorWindow& e) {
             e.select_range(1, 2);
             e.shift_action->trigger();
         },
         [](ModalScript& script) { script.then<QInputDialog>(enter_number(300)); },
         [](MacroDocument& d) {
             d["events"][1]["timestamp_ms"] = 450;
             d["events"][2]["timestamp_ms"] = 490;
         }},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.label);
        MacroDocument by_hand = take();
        c.by_hand(by_hand);
        const std::string expected = loader_message(by_hand);
        ASSERT_FALSE(expected.empty());

        EditorWindow editor(take());
        QString shown;
        ModalScript script;
        if (c.answers) {
            c.answers(script);
        }
        script.then<QMessageBox>([&](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), "Edit refused");
            shown = box->text();
            box->accept();
        });
        c.edit(editor);
        ASSERT_TRUE(process_until([&] { return !shown.isEmpty(); }));
        script.expect_done();
        EXPECT_EQ(shown.toStdString(), expected);
        EXPECT_EQ(bytes(edited_document(editor.session())), bytes(take()));
        EXPECT_FALSE(editor.session().can_undo());
        EXPECT_EQ(editor.windowTitle(), "take - Korvel editor");
    }
}

TEST(EditorWindow, ShiftTakesOnlyAnUnbrokenRangeAndSaysSo) {
    EditorWindow editor(take());
    QItemSelection scattered;
    scattered.select(cell(editor, 0, 0), cell(editor, 0, EventListModel::column_count - 1));
    scattered.select(cell(editor, 2, 0), cell(editor, 2, EventListModel::column_count - 1));
    editor.selection()->select(scattered, QItemSelectionModel::ClearAndSelect);

    QString said;
    ModalScript script;
    script.then<QMessageBox>(note_text_and_press(said, QMessageBox::Ok));
    editor.shift_action->trigger();
    script.expect_done();
    EXPECT_TRUE(said.contains("unbroken range")) << said.toStdString();
    EXPECT_EQ(editor.session().revision(), 0U);
}

TEST(EditorWindow, MembersTheEditDoesNotTouchKeepTheirValuesAndPlaces) {
    EditorWindow editor(take());
    ASSERT_TRUE(editor.model()->setData(cell(editor, 1, EventListModel::detail_column), "right"));
    ASSERT_TRUE(editor.model()->setData(cell(editor, 1, EventListModel::position_column), "12, -34"));
    ASSERT_TRUE(editor.model()->setData(cell(editor, 3, EventListModel::detail_column), "b"));
    ASSERT_TRUE(editor.model()->setData(cell(editor, 7, EventListModel::detail_column), "middle"));

    // The same changes by hand, each member in its place.
    MacroDocument expected = take();
    expected["events"][1]["button"] = "right";
    expected["events"][1]["x"] = 12;
    expected["events"][1]["y"] = -34;
    expected["events"][3]["key"] = "b";
    expected["events"][7]["button"] = "middle";
    EXPECT_EQ(bytes(edited_document(editor.session())), bytes(expected));
    EXPECT_EQ(
        editor.session().event(1).dump(),
        R"({"timestamp_ms":150,"type":"mouse_click","x":12,"y":-34,"note":"keep me","button":"right","pressed":true})");
    EXPECT_EQ(editor.session().event(7).at("side_button"), "back");
    // A position is one edit: one undo takes both numbers back.
    editor.undo_action->trigger();
    editor.undo_action->trigger();
    editor.undo_action->trigger();
    EXPECT_EQ(editor.session().event(1).at("x"), 10);
    EXPECT_EQ(editor.session().event(1).at("y"), 20);
    EXPECT_EQ(editor.session().event(1).at("button"), "right");
}

TEST(EditorWindow, APositionThatIsNotTwoWholeNumbersIsRefusedWithAReason) {
    EditorWindow editor(take());
    for (const char* text : {"10", "ten, 20", "10.5, 20", "1, 2, 3", "99999999999999999999, 1"}) {
        SCOPED_TRACE(text);
        QString said;
        ModalScript script;
        script.then<QMessageBox>(note_text_and_press(said, QMessageBox::Ok));
        EXPECT_FALSE(editor.model()->setData(cell(editor, 0, EventListModel::position_column), text));
        ASSERT_TRUE(process_until([&] { return !said.isEmpty(); }));
        script.expect_done();
        EXPECT_TRUE(said.contains(text)) << said.toStdString();
    }
    EXPECT_EQ(editor.session().revision(), 0U);
    // Spaces and a comma are both fine as the separator.
    EXPECT_TRUE(editor.model()->setData(cell(editor, 0, EventListModel::position_column), " -5  7 "));
    EXPECT_EQ(editor.session().event(0).at("x"), -5);
    EXPECT_EQ(editor.session().event(0).at("y"), 7);
}

TEST(EditorWindow, TitleMarksUnappliedEditsAndClosingAsksAboutThem) {
    const MacroDocument original = take();
    EditorWindow editor(original);
    AppliedDocuments applied(editor);
    editor.show();
    EXPECT_EQ(editor.windowTitle(), "take - Korvel editor");
    editor.select_range(0, 0);
    editor.delete_action->trigger();
    EXPECT_EQ(editor.windowTitle(), "take* - Korvel editor");
    editor.undo_action->trigger();
    EXPECT_EQ(editor.windowTitle(), "take - Korvel editor");
    editor.redo_action->trigger();
    EXPECT_EQ(editor.windowTitle(), "take* - Korvel editor");

    // Cancel keeps the window and the edits.
    {
        QString asked;
        ModalScript script;
        script.then<QMessageBox>(note_text_and_press(asked, QMessageBox::Cancel));
        EXPECT_FALSE(editor.close());
        script.expect_done();
        EXPECT_FALSE(asked.isEmpty());
        EXPECT_TRUE(editor.isVisible());
        EXPECT_TRUE(editor.session().modified());
        EXPECT_TRUE(applied.documents.empty());
    }
    // Apply hands the edits over, then closes.
    {
        QString asked;
        ModalScript script;
        script.then<QMessageBox>(note_text_and_press(asked, QMessageBox::Apply));
        EXPECT_TRUE(editor.close());
        script.expect_done();
        ASSERT_EQ(applied.documents.size(), 1U);
        EXPECT_EQ(document_times(applied.documents.front()),
                  (std::vector<std::uint64_t>{150, 190, 400, 400, 1000, 1100, 1300}));
        EXPECT_EQ(editor.windowTitle(), "take - Korvel editor");
    }
    // Discard closes without handing anything over; with nothing unapplied nothing is asked.
    editor.show();
    editor.select_range(0, 0);
    editor.delete_action->trigger();
    {
        QString asked;
        ModalScript script;
        script.then<QMessageBox>(note_text_and_press(asked, QMessageBox::Discard));
        EXPECT_TRUE(editor.close());
        script.expect_done();
        EXPECT_EQ(applied.documents.size(), 1U);
    }
    EditorWindow clean(original);
    clean.show();
    ModalScript none;
    EXPECT_TRUE(clean.close());
    none.expect_done();
}

TEST(EditorWindow, ARefusedApplyKeepsTheEditsUnapplied) {
    EditorWindow editor(take());
    QObject::connect(&editor, &EditorWindow::applied, &editor, [&] { editor.refuse_apply(); });
    editor.select_range(0, 0);
    editor.delete_action->trigger();
    editor.apply_action->trigger();
    EXPECT_TRUE(editor.session().modified());
    EXPECT_EQ(editor.windowTitle(), "take* - Korvel editor");
}

// ---------------------------------------------------------------------------------------------------------------
// The views: one selection between list, timeline and path.

TEST(EditorViews, SelectingAKindSelectsItsEventsEverywhere) {
    EditorWindow editor(take());
    editor.show();
    struct KindCase {
        EventKind kind;
        std::vector<std::size_t> rows;
        std::size_t path_points; // keys have no position
    };
    const KindCase cases[] = {{EventKind::move, {0, 6}, 2},
                              {EventKind::click, {1, 2, 7}, 3},
                              {EventKind::scroll, {5}, 1},
                              {EventKind::key, {3, 4}, 0}};
    for (const KindCase& c : cases) {
        SCOPED_TRACE(event_kind_plural(c.kind).toStdString());
        editor.select_kind_actions[static_cast<std::size_t>(c.kind)]->trigger();
        EXPECT_EQ(editor.selected_rows(), c.rows);
        ASSERT_EQ(editor.path_view()->points().size(), c.path_points);
        for (std::size_t i = 0; i < c.path_points; ++i) {
            const MacroEvent& event = editor.session().event(c.rows[i]);
            EXPECT_EQ(editor.path_view()->points()[i].x, event.at("x").get<double>());
            EXPECT_EQ(editor.path_view()->points()[i].y, event.at("y").get<double>());
            EXPECT_EQ(editor.path_view()->points()[i].time_ms, editor.session().timestamps()[c.rows[i]]);
        }
    }
    editor.select_all_action->trigger();
    EXPECT_EQ(editor.selected_rows().size(), 8U);
    EXPECT_EQ(editor.path_view()->points().size(), 6U);
    EXPECT_EQ(editor.status_label->text(), "8 events, 8 selected, 1.300 s");
}

TEST(EditorViews, TheTimelineSelectsWhatLiesUnderAClickOrADrag) {
    EditorWindow editor(take());
    editor.show();
    TimelineView* timeline = editor.timeline();
    const auto x_at = [&](std::uint64_t ms) { return static_cast<int>(std::floor(timeline->x_of(double(ms)))); };

    // A click on the keys' column takes both keys (same moment); one a pixel beside a tick still takes it.
    timeline->select_columns(x_at(400), x_at(400), false);
    EXPECT_EQ(editor.selected_rows(), (std::vector<std::size_t>{3, 4}));
    EXPECT_EQ(editor.selection()->currentIndex().row(), 3) << "the list scrolls to what the timeline took";
    timeline->select_columns(x_at(1000) + 2, x_at(1000) + 2, false);
    EXPECT_EQ(editor.selected_rows(), (std::vector<std::size_t>{5}));
    // Ctrl adds.
    timeline->select_columns(x_at(1300), x_at(1300), true);
    EXPECT_EQ(editor.selected_rows(), (std::vector<std::size_t>{5, 7}));

    // A real drag on the viewport, from the first click to past the second.
    QWidget* viewport = timeline->viewport();
    const auto send = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(x, 40), viewport->mapToGlobal(QPointF(x, 40)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress, x_at(150), Qt::LeftButton);
    send(QEvent::MouseMove, x_at(190) + 1, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, x_at(190) + 1, Qt::NoButton);
    EXPECT_EQ(editor.selected_rows(), (std::vector<std::size_t>{1, 2}));

    // Clicking empty space far from any event clears the selection.
    timeline->select_columns(x_at(700), x_at(700), false);
    EXPECT_TRUE(editor.selected_rows().empty());
}

TEST(EditorViews, TheTimelineZoomsAroundItsAnchorAndBackToTheWholeMacro) {
    EditorWindow editor(take());
    editor.show();
    TimelineView* timeline = editor.timeline();
    const double fit = timeline->ms_per_pixel();
    EXPECT_LE(timeline->x_of(1300), timeline->viewport()->width()) << "the whole macro shows";

    const int anchor = static_cast<int>(timeline->x_of(400));
    const double at_anchor = timeline->time_at(anchor);
    timeline->zoom_by(8.0, anchor);
    EXPECT_DOUBLE_EQ(timeline->ms_per_pixel(), fit / 8.0);
    EXPECT_NEAR(timeline->time_at(anchor), at_anchor, timeline->ms_per_pixel()) << "the time under the wheel stays";
    editor.zoom_out_action->trigger();
    EXPECT_GT(timeline->ms_per_pixel(), fit / 8.0);
    editor.zoom_out_action->trigger();
    editor.zoom_out_action->trigger();
    editor.zoom_out_action->trigger();
    editor.zoom_out_action->trigger();
    editor.zoom_out_action->trigger();
    EXPECT_DOUBLE_EQ(timeline->ms_per_pixel(), fit) << "no further out than the whole macro";
    editor.zoom_in_action->trigger();
    editor.zoom_fit_action->trigger();
    EXPECT_DOUBLE_EQ(timeline->ms_per_pixel(), fit);
}

// A macro of n events one millisecond apart, the kinds taking turns.
MacroDocument long_macro(std::size_t n) {
    std::vector<MacroEvent> events;
    events.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto t = static_cast<std::int64_t>(i);
        switch (i % 4) {
        case 0:
            events.push_back({{"timestamp_ms", t}, {"type", "mouse_move"}, {"x", t % 1000}, {"y", 5}});
            break;
        case 1:
            events.push_back({{"timestamp_ms", t},
                              {"type", "mouse_click"},
                              {"x", 1},
                              {"y", 2},
                              {"button", "left"},
                              {"pressed", true}});
            break;
        case 2:
            events.push_back({{"timestamp_ms", t}, {"type", "mouse_scroll"}, {"x", 1}, {"y", 2}, {"dx", 0}, {"dy", 1}});
            break;
        default:
            events.push_back({{"timestamp_ms", t}, {"type", "key_press"}, {"key", "a"}});
        }
    }
    return create_macro("long", 1280, 1024, events, "2026-01-01T00:00:00+00:00");
}

// The colour at the middle of kind's lane in column x of the timeline's picture, as 8-bit RGB.
QRgb lane_colour(const QImage& picture, int x, EventKind kind) {
    constexpr int axis = 18; // the time axis above the lanes
    const int lane = (picture.height() - axis) / EVENT_KIND_COUNT;
    return picture.pixel(x, axis + lane * static_cast<int>(kind) + lane / 2) & RGB_MASK;
}

// A kind's tick colour as painted, unselected or selected.
QRgb tick(EventKind kind, bool selected) {
    const QColor colour = event_kind_colour(kind);
    return (selected ? colour.lighter(150) : colour).rgb() & RGB_MASK;
}

TEST(EditorViews, TheTimelinePaintsEveryColumnOfAHundredThousandEventsInTheirLanes) {
    EditorWindow editor(long_macro(100'000));
    editor.show();
    ASSERT_EQ(editor.model()->rowCount(), 100'000);
    editor.select_all_action->trigger();
    EXPECT_EQ(editor.status_label->text(), "100000 events, 100000 selected, 99.999 s");

    TimelineView* timeline = editor.timeline();
    const QImage picture = timeline->viewport()->grab().toImage();
    // Each column of the macro holds every kind: all four lanes show their (selected, so lighter) colour.
    for (const double ms : {0.0, 25'000.0, 50'000.0, 99'000.0}) {
        const int x = static_cast<int>(std::floor(timeline->x_of(ms)));
        for (int k = 0; k < EVENT_KIND_COUNT; ++k) {
            const auto kind = static_cast<EventKind>(k);
            EXPECT_EQ(lane_colour(picture, x, kind), tick(kind, true)) << "at " << ms << " ms, lane " << k;
        }
    }
    // Past the end, nothing.
    const int after = static_cast<int>(std::ceil(timeline->x_of(99'999.0))) + 3;
    ASSERT_LT(after, picture.width());
    for (int k = 0; k < EVENT_KIND_COUNT; ++k) {
        EXPECT_NE(lane_colour(picture, after, static_cast<EventKind>(k)), tick(static_cast<EventKind>(k), true));
    }

    // A selection of 25,000 separate rows, then one long range deleted and brought back.
    editor.select_kind_actions[static_cast<std::size_t>(EventKind::click)]->trigger();
    EXPECT_EQ(editor.selected_rows().size(), 25'000U);
    EXPECT_EQ(editor.selected_rows()[24'999], 99'997U);
    editor.select_range(10, 60'009);
    EXPECT_EQ(editor.selected_rows().size(), 60'000U);
    editor.delete_action->trigger();
    EXPECT_EQ(editor.model()->rowCount(), 40'000);
    EXPECT_EQ(editor.session().timestamps()[10], 60'010U);
    editor.undo_action->trigger();
    EXPECT_EQ(editor.model()->rowCount(), 100'000);
    EXPECT_EQ(bytes(edited_document(editor.session())), bytes(long_macro(100'000)));
}

TEST(EditorViews, TheTimelineShowsKindsInTheirLanesAndGapsAsEmptySpace) {
    EditorWindow editor(take());
    editor.show();
    TimelineView* timeline = editor.timeline();
    editor.select_range(5, 5);
    const QImage picture = timeline->viewport()->grab().toImage();
    const auto column = [&](std::uint64_t ms) { return static_cast<int>(std::floor(timeline->x_of(double(ms)))); };
    struct Tick {
        std::uint64_t ms;
        EventKind kind;
        bool selected;
    };
    for (const Tick& at : {Tick{100, EventKind::move, false}, Tick{150, EventKind::click, false},
                           Tick{400, EventKind::key, false}, Tick{1000, EventKind::scroll, true}}) {
        SCOPED_TRACE(at.ms);
        EXPECT_EQ(lane_colour(picture, column(at.ms), at.kind), tick(at.kind, at.selected));
    }
    // The gap between 400 and 1000 ms holds no tick in any lane.
    for (int k = 0; k < EVENT_KIND_COUNT; ++k) {
        const auto kind = static_cast<EventKind>(k);
        const QRgb seen = lane_colour(picture, column(700), kind);
        EXPECT_NE(seen, tick(kind, false));
        EXPECT_NE(seen, tick(kind, true));
    }
}

TEST(EditorViews, ThePathIsDrawnOverTheRecordedMonitorsOrTheRecordedScreen) {
    EditorWindow with_layout(take());
    ASSERT_EQ(with_layout.path_view()->outline().size(), 2U);
    EXPECT_EQ(with_layout.path_view()->outline()[0], QRectF(0, 0, 1280, 1024));
    EXPECT_EQ(with_layout.path_view()->outline()[1], QRectF(1280, 0, 1920, 1080));

    MacroDocument plain = take();
    plain["metadata"].erase("monitors");
    EditorWindow without(plain);
    ASSERT_EQ(without.path_view()->outline().size(), 1U);
    EXPECT_EQ(without.path_view()->outline()[0], QRectF(0, 0, 1280, 1024));

    // The path shows where the selection's pointer events are: a pixel of the path's colour at the scroll.
    with_layout.resize(900, 600);
    with_layout.show();
    with_layout.select_range(5, 6);
    const QImage picture = with_layout.path_view()->grab().toImage();
    int painted = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            painted += (picture.pixel(x, y) & RGB_MASK) == tick(EventKind::scroll, false) ? 1 : 0;
        }
    }
    EXPECT_GT(painted, 0) << "the scroll's mark";
    with_layout.select_range(0, 0);
    const QImage without_scroll = with_layout.path_view()->grab().toImage();
    painted = 0;
    for (int y = 0; y < without_scroll.height(); ++y) {
        for (int x = 0; x < without_scroll.width(); ++x) {
            painted += (without_scroll.pixel(x, y) & RGB_MASK) == tick(EventKind::scroll, false) ? 1 : 0;
        }
    }
    EXPECT_EQ(painted, 0) << "no scroll selected, no scroll's mark";
}

TEST(EditorViews, TheGhostStandsOnTheLastPointReachedInRecordedTime) {
    EditorWindow editor(take());
    PathView* path = editor.path_view();
    editor.select_all_action->trigger(); // pointer points at 100, 150, 190, 1000, 1100, 1300 ms
    const std::pair<std::uint64_t, std::size_t> cases[] = {
        {0, 0}, {49, 0}, {50, 1}, {89, 1}, {90, 2}, {899, 2}, {900, 3}, {1000, 4}, {1199, 4}, {1200, 5}, {99999, 5}};
    for (const auto& [elapsed, point] : cases) {
        EXPECT_EQ(path->ghost_point_at(elapsed), point) << elapsed << " ms";
    }

    editor.ghost_action->trigger();
    EXPECT_TRUE(path->ghost_running());
    EXPECT_TRUE(editor.ghost_action->isChecked());
    // A new selection ends it.
    editor.select_range(0, 1);
    EXPECT_FALSE(path->ghost_running());
    EXPECT_FALSE(editor.ghost_action->isChecked());

    // Keys alone have no path to play.
    editor.select_range(3, 4);
    editor.ghost_action->trigger();
    EXPECT_FALSE(path->ghost_running());
    EXPECT_FALSE(editor.ghost_action->isChecked());
}

// ---------------------------------------------------------------------------------------------------------------
// The main window's EDIT.

platform::fake::FakePlatform& shared_platform() {
    static platform::fake::FakePlatform platform;
    return platform;
}

class EditorHost : public MainWindow {
public:
    explicit EditorHost(platform::Platform& platform = shared_platform())
        : MainWindow(platform, logo_file_in(app_directory())) {}
    using MainWindow::edit_button;
    using MainWindow::editor;
    using MainWindow::elapsed_label;
    using MainWindow::event_count_label;
    using MainWindow::macro;
    using MainWindow::macro_status_label;
    using MainWindow::options_button;
    using MainWindow::status_badge;
};

class MainWindowEditor : public ::testing::Test {
protected:
    void SetUp() override {
        test::write_bytes(folder / "take.json", TAKE);
        test::write_bytes(folder / "other.json", bytes(long_macro(3)));
    }
    QString path(const char* name) const { return QString::fromStdString((folder / name).string()); }
    void load(EditorHost& window, const char* name) {
        ModalScript script;
        script.then<QFileDialog>(choose_file(path(name)));
        window.load_macro();
        script.expect_done();
        ASSERT_TRUE(window.macro != nullptr);
    }
    test::TempDir folder;
};

TEST_F(MainWindowEditor, EditSitsLeftOfOptInItsStyleAndIsThereWhenIdleWithAMacro) {
    platform::fake::FakePlatform platform;
    EditorHost window(platform);
    window.show();
    EXPECT_EQ(window.edit_button->text(), "EDIT");
    EXPECT_EQ(window.edit_button->objectName(), "EditButton");
    EXPECT_FALSE(window.edit_button->toolTip().isEmpty());
    EXPECT_EQ(window.edit_button->geometry().top(), window.options_button->geometry().top());
    EXPECT_EQ(window.edit_button->size(), window.options_button->size());
    EXPECT_LT(window.edit_button->geometry().right(), window.options_button->geometry().left());
    EXPECT_EQ(window.edit_button->grab().toImage().pixelColor(4, 4),
              window.options_button->grab().toImage().pixelColor(4, 4));

    EXPECT_FALSE(window.edit_button->isEnabled()) << "no macro";
    load(window, "take.json");
    EXPECT_TRUE(window.edit_button->isEnabled());
    window.start_recording();
    EXPECT_FALSE(window.edit_button->isEnabled()) << "recording";
    window.stop_all();
    EXPECT_TRUE(window.edit_button->isEnabled()) << "the new take";
}

TEST_F(MainWindowEditor, EditOpensOneEditorOnACopyAndApplyReplacesTheMacroAsALoadWould) {
    EditorHost window;
    window.show();
    load(window, "take.json");
    const MacroDocument loaded = window.macro->to_document();

    window.edit_button->click();
    ASSERT_FALSE(window.editor.isNull());
    QPointer<EditorWindow> editor = window.editor;
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->isWindow());
    EXPECT_EQ(editor->windowTitle(), "take - Korvel editor");
    window.edit_button->click();
    EXPECT_EQ(window.editor, editor) << "a second press brings the same editor forward";
    EXPECT_EQ(window.findChildren<EditorWindow*>().size(), 1);

    editor->select_range(0, 1);
    editor->delete_action->trigger();
    EXPECT_EQ(bytes(window.macro->to_document()), bytes(loaded)) << "the editor works on a copy";
    editor->apply_button->click();

    const MacroDocument edited = edited_document(editor->session());
    ASSERT_TRUE(window.macro != nullptr);
    EXPECT_EQ(bytes(window.macro->to_document()), bytes(edited));
    EXPECT_EQ(window.event_count_label->text(), "6");
    EXPECT_EQ(window.elapsed_label->text(), "1.3s");
    EXPECT_EQ(window.macro_status_label->text(), "MACRO LOADED/UPLOADED: YES - EDITED");
    EXPECT_EQ(window.status_badge->text(), "STOPPED");
    EXPECT_EQ(editor->windowTitle(), "take - Korvel editor");

    // SAVE writes the edited macro.
    ModalScript save;
    save.then<QFileDialog>(choose_file(path("saved.json")));
    window.save_macro();
    save.expect_done();
    const MacroDocument saved = load_macro(folder / "saved.json");
    EXPECT_EQ(saved["events"], edited["events"]);
    EXPECT_EQ(saved["metadata"]["event_count"], 6);

    // Closed, the editor is gone, and the next press opens a new one on the current macro.
    editor->close();
    ASSERT_TRUE(process_until([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return editor.isNull();
    }));
    window.edit_button->click();
    ASSERT_FALSE(window.editor.isNull());
    EXPECT_EQ(window.editor->model()->rowCount(), 6);
    EXPECT_EQ(window.editor->windowTitle(), "saved - Korvel editor");
    window.editor->close();
}

TEST_F(MainWindowEditor, ApplyAsksBeforeReplacingAMacroLoadedSinceTheEditorOpened) {
    EditorHost window;
    window.show();
    load(window, "take.json");
    window.edit_button->click();
    QPointer<EditorWindow> editor = window.editor;
    editor->select_range(0, 0);
    editor->delete_action->trigger();
    load(window, "other.json");
    const std::string other = bytes(window.macro->to_document());

    QString asked;
    {
        ModalScript script;
        script.then<QMessageBox>(note_text_and_press(asked, QMessageBox::No));
        editor->apply_action->trigger();
        script.expect_done();
    }
    EXPECT_TRUE(asked.contains("replaced")) << asked.toStdString();
    EXPECT_EQ(bytes(window.macro->to_document()), other);
    EXPECT_EQ(editor->windowTitle(), "take* - Korvel editor") << "still unapplied";

    {
        ModalScript script;
        script.then<QMessageBox>(note_text_and_press(asked, QMessageBox::Yes));
        editor->apply_action->trigger();
        script.expect_done();
    }
    EXPECT_EQ(bytes(window.macro->to_document()), bytes(edited_document(editor->session())));
    EXPECT_EQ(window.event_count_label->text(), "7");
    EXPECT_EQ(editor->windowTitle(), "take - Korvel editor");

    // Applied once, the editor's macro is the window's: the next Apply asks nothing.
    editor->select_range(0, 0);
    editor->delete_action->trigger();
    ModalScript quiet;
    editor->apply_action->trigger();
    quiet.expect_done();
    EXPECT_EQ(window.event_count_label->text(), "6");
    editor->close();
}

TEST_F(MainWindowEditor, RecordingAndGhostPlayKeepToThemselvesWhileTheEditorIsOpen) {
    platform::fake::FakePlatform platform;
    EditorHost window(platform);
    window.show();
    load(window, "take.json");
    window.edit_button->click();
    QPointer<EditorWindow> editor = window.editor;

    // The ghost runs through its whole path and sends nothing.
    editor->select_range(0, 2);
    editor->ghost_action->trigger();
    ASSERT_TRUE(editor->path_view()->ghost_running());
    ASSERT_TRUE(process_until([&] { return !editor->path_view()->ghost_running(); }));
    EXPECT_TRUE(platform.synthesizer().calls().empty());

    // A recording runs beside the editor; Apply waits for it to end.
    editor->delete_action->trigger();
    window.start_recording();
    ASSERT_TRUE(window.status_badge->text() == "RECORDING");
    QString said;
    {
        ModalScript script;
        script.then<QMessageBox>(note_text_and_press(said, QMessageBox::Ok));
        editor->apply_action->trigger();
        script.expect_done();
    }
    EXPECT_TRUE(said.contains("recording")) << said.toStdString();
    EXPECT_EQ(window.status_badge->text(), "RECORDING");
    EXPECT_EQ(editor->windowTitle(), "take* - Korvel editor");
    window.stop_all();
    EXPECT_EQ(window.macro_status_label->text(), "MACRO LOADED/UPLOADED: YES - UNSAVED");

    // Closing the main window asks about the edits first; Cancel keeps both.
    {
        QString asked;
        ModalScript script;
        script.then<QMessageBox>(note_text_and_press(asked, QMessageBox::Cancel));
        EXPECT_FALSE(window.close());
        script.expect_done();
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(editor->isVisible());
    }
    {
        QString asked;
        ModalScript script;
        script.then<QMessageBox>(note_text_and_press(asked, QMessageBox::Discard));
        EXPECT_TRUE(window.close());
        script.expect_done();
    }
    EXPECT_EQ(window.macro_status_label->text(), "MACRO LOADED/UPLOADED: YES - UNSAVED") << "discarded";
}

} // namespace
} // namespace korvel
