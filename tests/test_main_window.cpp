// SPDX-License-Identifier: GPL-3.0-or-later
// Widget tests of the main window on Qt's offscreen platform: real widgets, real file dialogs and
// message boxes (answered from inside their event loops), real files in temporary folders.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "app/document/monitor_layout.h"
#include "app/platform/fake/fake_platform.h"
#include "app/ui/app_paths.h"
#include "app/ui/display_text.h"
#include "app/ui/main_window.h"
#include "app/ui/options_dialog.h"
#include "app/ui/shortcuts_dialog.h"
#include "tests/qt_application.h"
#include "tests/qt_dialogs.h"
#include "tests/shared_macro.h"

using korvel::test::choose_file;
using korvel::test::ModalScript;
using korvel::test::process_until;

namespace {

using Json = nlohmann::ordered_json;

[[maybe_unused]] const auto* const qt_environment =
    ::testing::AddGlobalTestEnvironment(new korvel::test::QtApplicationEnvironment);

// The window with its fields in reach.
// Widget tests never reach the real display: the window gets a fake platform unless a test hands it one.
korvel::platform::fake::FakePlatform& shared_fake_platform() {
    static korvel::platform::fake::FakePlatform platform;
    return platform;
}

class TestWindow : public korvel::MainWindow {
public:
    TestWindow() : TestWindow(shared_fake_platform()) {}
    explicit TestWindow(const QString& logo_file) : MainWindow(shared_fake_platform(), logo_file) {}
    explicit TestWindow(korvel::platform::Platform& platform)
        : MainWindow(platform, korvel::logo_file_in(korvel::app_directory())) {}

    using MainWindow::player;
    using MainWindow::recorder;

    using MainWindow::bridge;
    using MainWindow::elapsed_label;
    using MainWindow::elapsed_timer;
    using MainWindow::event_count_label;
    using MainWindow::infinite_playback_checkbox;
    using MainWindow::load_button;
    using MainWindow::logo_label;
    using MainWindow::logo_path;
    using MainWindow::loop_input;
    using MainWindow::macro;
    using MainWindow::macro_status_label;
    using MainWindow::play_button;
    using MainWindow::record_button;
    using MainWindow::record_keyboard_checkbox;
    using MainWindow::record_mouse_checkbox;
    using MainWindow::recording_screen_size;
    using MainWindow::save_button;
    using MainWindow::scale_coordinates_checkbox;
    using MainWindow::settings;
    using MainWindow::speed_combo;
    using MainWindow::status_badge;
    using MainWindow::stop_button;
    using MainWindow::website_button;

    using MainWindow::countdown_timer;
    using MainWindow::hotkeys;
    using MainWindow::options_button;
    using MainWindow::statusBar;
    using MainWindow::take_options;
};

// What a message box showed.
struct SeenBox {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    int button_count = 0;
};

std::function<void(QMessageBox*)> note_and_close(SeenBox& seen) {
    return [&seen](QMessageBox* box) {
        seen = {box->icon(), box->windowTitle(), box->text(), static_cast<int>(box->buttons().size())};
        box->accept();
    };
}

std::function<void(QFileDialog*)> cancel_dialog() {
    return [](QFileDialog* dialog) { dialog->reject(); };
}

// A valid macro with one mouse move per timestamp.
Json macro_json(const std::vector<std::int64_t>& timestamps, const Json& event_count) {
    Json events = Json::array();
    for (const std::int64_t ms : timestamps) {
        events.push_back({{"timestamp_ms", ms}, {"type", "mouse_move"}, {"x", 10}, {"y", 20}});
    }
    return {{"metadata",
             {{"name", "Untitled Macro"},
              {"created_at", "2026-01-02T03:04:05+00:00"},
              {"screen_width", 1280},
              {"screen_height", 1024},
              {"event_count", event_count},
              {"schema_version", 1}}},
            {"events", events}};
}

Json macro_json(const std::vector<std::int64_t>& timestamps) {
    return macro_json(timestamps, static_cast<std::int64_t>(timestamps.size()));
}

void write_file(const QString& path, const std::string& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

Json read_json(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return Json::parse(file.readAll().toStdString());
}

// Runs the LOAD command against path through the real open dialog.
void load_through_dialog(TestWindow& window, const QString& path) {
    ModalScript script;
    script.then<QFileDialog>(choose_file(path));
    window.load_macro();
    script.expect_done();
}

QString badge_colour(QLabel* badge) {
    return badge->grab().toImage().pixelColor(4, 4).name();
}

// What the window shows and holds, to compare before and after a command that must change nothing.
struct Snapshot {
    QString badge;
    QString badge_state;
    QString macro_status;
    QString event_count;
    QString elapsed;
    std::optional<Json> macro;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const TestWindow& window) {
    return {window.status_badge->text(),       window.status_badge->property("state").toString(),
            window.macro_status_label->text(), window.event_count_label->text(),
            window.elapsed_label->text(),      korvel::test::document_of(window.macro)};
}

TEST(MainWindow, StartsIdleWithEveryControlInItsInitialState) {
    TestWindow window;

    EXPECT_EQ(window.windowTitle(), "Korvel");
    EXPECT_EQ(window.minimumSize(), QSize(390, 430));
    EXPECT_EQ(window.status_badge->text(), "IDLE");
    EXPECT_EQ(window.status_badge->property("state").toString(), "idle");
    EXPECT_EQ(window.macro_status_label->text(), "MACRO LOADED/UPLOADED: NO");
    EXPECT_EQ(window.event_count_label->text(), "0");
    EXPECT_EQ(window.elapsed_label->text(), "0.0s");
    EXPECT_EQ(window.macro, nullptr);

    EXPECT_TRUE(window.record_button->isEnabled());
    EXPECT_EQ(window.record_button->text(), "REC");
    EXPECT_TRUE(window.stop_button->isEnabled());
    EXPECT_TRUE(window.load_button->isEnabled());
    EXPECT_TRUE(window.website_button->isEnabled());
    EXPECT_FALSE(window.play_button->isEnabled());
    EXPECT_FALSE(window.save_button->isEnabled());
    EXPECT_EQ(window.website_button->text(), "WEB");
    EXPECT_TRUE(QRegularExpression("^Open [A-Za-z0-9.-]+$").match(window.website_button->toolTip()).hasMatch())
        << window.website_button->toolTip().toStdString();

    const std::vector<std::pair<QCheckBox*, std::pair<const char*, bool>>> boxes = {
        {window.infinite_playback_checkbox, {"Infinite playback", false}},
        {window.record_keyboard_checkbox, {"Record keyboard input", false}},
        {window.record_mouse_checkbox, {"Record mouse movement", true}},
        {window.scale_coordinates_checkbox, {"Scale coordinates to current display", false}},
    };
    for (const auto& [box, expected] : boxes) {
        SCOPED_TRACE(expected.first);
        EXPECT_EQ(box->text(), expected.first);
        EXPECT_EQ(box->isChecked(), expected.second);
        EXPECT_TRUE(box->isEnabled());
    }

    ASSERT_EQ(window.speed_combo->count(), 3);
    const std::vector<std::pair<const char*, double>> speeds = {{"0.5x", 0.5}, {"1x", 1.0}, {"2x", 2.0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(window.speed_combo->itemText(i), speeds[i].first);
        const QVariant data = window.speed_combo->itemData(i);
        EXPECT_EQ(data.typeId(), QMetaType::Double) << "speed data must be fractional numbers";
        EXPECT_EQ(data.toDouble(), speeds[i].second);
    }
    EXPECT_EQ(window.speed_combo->currentText(), "1x");
    EXPECT_TRUE(window.speed_combo->isEnabled());
    EXPECT_EQ(window.loop_input->minimum(), 1);
    EXPECT_EQ(window.loop_input->maximum(), 100000);
    EXPECT_EQ(window.loop_input->value(), 1);
    EXPECT_TRUE(window.loop_input->isEnabled());

    EXPECT_EQ(window.elapsed_timer->interval(), 200);
    EXPECT_FALSE(window.elapsed_timer->isSingleShot());
    EXPECT_FALSE(window.elapsed_timer->isActive());
    EXPECT_EQ(window.settings->organizationName(), "Korvel");
    EXPECT_EQ(window.settings->applicationName(), "Korvel");
    EXPECT_EQ(window.recording_screen_size, QApplication::primaryScreen()->geometry().size());
}

TEST(MainWindow, BadgeShowsTheWordForEachStatusText) {
    struct Case {
        const char* status;
        const char* word;
    };
    const Case cases[] = {
        {"Playing loop 12", "PLAYING"},
        {"Playing", "PLAYING"},
        {"Recording", "RECORDING"},
        {"Idle", "IDLE"},
        {"Stopped", "STOPPED"},
        {"Playback finished", "STOPPED"},
        {"Playback stopped", "STOPPED"},
        {"playing", "STOPPED"},
        {"Recording ", "STOPPED"},
        {"", "STOPPED"},
        {"failsafe triggered", "STOPPED"},
    };
    TestWindow window;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("status \"") + c.status + "\"");
        window.update_state(c.status);
        EXPECT_EQ(window.status_badge->text(), c.word);
        EXPECT_EQ(window.status_badge->property("state").toString(), QString(c.word).toLower());
    }
}

TEST(MainWindow, InfinitePlaybackLocksTheLoopCountAndKeepsIt) {
    TestWindow window;
    window.loop_input->setValue(37);

    window.infinite_playback_checkbox->setChecked(true);
    EXPECT_FALSE(window.loop_input->isEnabled());
    EXPECT_EQ(window.loop_input->value(), 37);

    window.infinite_playback_checkbox->setChecked(false);
    EXPECT_TRUE(window.loop_input->isEnabled());
    EXPECT_EQ(window.loop_input->value(), 37);
}

TEST(MainWindow, ConfirmIsTrueOnlyForYes) {
    auto send_key = [](QMessageBox* box, Qt::Key key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
    };
    struct Case {
        const char* name;
        std::function<void(QMessageBox*)> answer;
        bool expected;
    };
    const Case cases[] = {
        {"Yes", [](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); }, true},
        {"No", [](QMessageBox* box) { box->button(QMessageBox::No)->click(); }, false},
        {"Enter takes the default", [&](QMessageBox* box) { send_key(box, Qt::Key_Return); }, false},
        {"Escape", [&](QMessageBox* box) { send_key(box, Qt::Key_Escape); }, false},
    };
    TestWindow window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeenBox seen;
        QMessageBox::StandardButtons buttons;
        bool no_is_default = false;
        ModalScript script;
        script.then<QMessageBox>([&](QMessageBox* box) {
            seen = {box->icon(), box->windowTitle(), box->text(), static_cast<int>(box->buttons().size())};
            buttons = box->standardButtons();
            no_is_default = box->defaultButton() == box->button(QMessageBox::No);
            c.answer(box);
        });
        EXPECT_EQ(window.confirm("Confirm extended loop", "This will replay the macro 11 times. Continue?"),
                  c.expected);
        script.expect_done();
        EXPECT_EQ(seen.icon, QMessageBox::Warning);
        EXPECT_EQ(seen.title, "Confirm extended loop");
        EXPECT_EQ(seen.text, "This will replay the macro 11 times. Continue?");
        EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_TRUE(no_is_default);
    }
}

TEST(MainWindow, LoadShowsEventCountLastEventTimeAndFileName) {
    struct Case {
        const char* file;
        std::vector<std::int64_t> timestamps;
        const char* count;
        const char* elapsed;
    };
    const Case cases[] = {
        {"tie-down.json", {100, 250}, "2", "0.2s"},
        {"below-tie.json", {350}, "1", "0.3s"},
        {"tie-even.json", {0, 500, 850}, "3", "0.8s"},
        {"rounds-up.json", {999}, "1", "1.0s"},
        {"empty.json", {}, "0", "0.0s"},
        {"long.json", {1234567}, "1", "1234.6s"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = dir.filePath(c.file);
        const Json document = macro_json(c.timestamps);
        write_file(path, document.dump(2));
        TestWindow window;

        QString caption;
        QStringList filters;
        QFileDialog::FileMode mode = QFileDialog::AnyFile;
        ModalScript script;
        script.then<QFileDialog>([&](QFileDialog* dialog) {
            caption = dialog->windowTitle();
            filters = dialog->nameFilters();
            mode = dialog->fileMode();
            choose_file(path)(dialog);
        });
        window.load_macro();
        script.expect_done();

        EXPECT_EQ(caption, "Load Macro");
        EXPECT_EQ(filters, QStringList{"JSON files (*.json)"});
        EXPECT_EQ(mode, QFileDialog::ExistingFile);
        ASSERT_TRUE(window.macro != nullptr);
        EXPECT_EQ(window.macro->to_document(), document);
        EXPECT_EQ(window.event_count_label->text(), c.count);
        EXPECT_EQ(window.elapsed_label->text(), c.elapsed);
        EXPECT_EQ(window.macro_status_label->text(), QString("MACRO LOADED/UPLOADED: YES - LOADED ") + c.file);
        EXPECT_EQ(window.status_badge->text(), "STOPPED");
        EXPECT_EQ(window.status_badge->property("state").toString(), "stopped");
        EXPECT_TRUE(window.play_button->isEnabled());
        EXPECT_TRUE(window.save_button->isEnabled());
        EXPECT_TRUE(window.load_button->isEnabled());
    }
}

// A window holding a macro loaded from a file, in a folder of its own.
class MainWindowFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // event_count 3.9 counts as 3, so a save visibly rewrites it.
        write_file(dir.filePath("recorded.json"), macro_json({0, 400, 850}, 3.9).dump(2));
        load_through_dialog(window, dir.filePath("recorded.json"));
        ASSERT_TRUE(window.macro != nullptr);
    }

    QTemporaryDir dir;
    TestWindow window;
};

TEST_F(MainWindowFiles, SaveNamesTheMacroAfterTheFileAndWritesIt) {
    window.update_state("Idle"); // so that the save's own badge update shows
    QString caption;
    QStringList filters;
    QString proposed;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    ModalScript script;
    script.then<QFileDialog>([&](QFileDialog* dialog) {
        caption = dialog->windowTitle();
        filters = dialog->nameFilters();
        proposed = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        mode = dialog->acceptMode();
        choose_file(dir.filePath("korvel-macro.json"))(dialog);
    });
    window.save_macro();
    script.expect_done();

    EXPECT_EQ(caption, "Save Macro");
    EXPECT_EQ(filters, QStringList{"JSON files (*.json)"});
    EXPECT_EQ(proposed, "korvel-macro.json");
    EXPECT_EQ(mode, QFileDialog::AcceptSave);

    const Json saved = read_json(dir.filePath("korvel-macro.json"));
    Json expected = macro_json({0, 400, 850});
    expected["metadata"]["name"] = "korvel-macro";
    EXPECT_EQ(saved, expected);
    EXPECT_EQ(window.macro->to_document(), expected);
    EXPECT_EQ(window.macro_status_label->text(), "MACRO LOADED/UPLOADED: YES - SAVED korvel-macro.json");
    EXPECT_EQ(window.status_badge->text(), "STOPPED");
    EXPECT_EQ(window.event_count_label->text(), "3");
    EXPECT_EQ(window.elapsed_label->text(), "0.8s");
}

TEST_F(MainWindowFiles, CancellingEitherDialogChangesNothing) {
    const std::pair<const char*, void (TestWindow::*)()> commands[] = {
        {"load", &TestWindow::load_macro},
        {"save", &TestWindow::save_macro},
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        const Snapshot before = snapshot(window);
        const QStringList files_before = QDir(dir.path()).entryList(QDir::Files);
        ModalScript script;
        script.then<QFileDialog>(cancel_dialog());
        (window.*command)();
        script.expect_done();
        EXPECT_TRUE(snapshot(window) == before);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), files_before);
    }
}

TEST_F(MainWindowFiles, FailedLoadKeepsThePreviousMacro) {
    struct Case {
        const char* file;
        std::string content;
        QString message_start;
        bool exact;
    };
    const Case cases[] = {
        {"wrong-count.json", macro_json({0, 10}, 5).dump(2), "metadata event_count does not match events", true},
        {"broken.json", "{\"metadata\": ", "invalid JSON: ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        write_file(dir.filePath(c.file), c.content);
        const Snapshot before = snapshot(window);
        SeenBox seen;
        ModalScript script;
        script.then<QFileDialog>(choose_file(dir.filePath(c.file))).then<QMessageBox>(note_and_close(seen));
        window.load_macro();
        script.expect_done();

        EXPECT_EQ(seen.icon, QMessageBox::Critical);
        EXPECT_EQ(seen.title, "Load failed");
        if (c.exact) {
            EXPECT_EQ(seen.text, c.message_start);
        } else {
            EXPECT_TRUE(seen.text.startsWith(c.message_start)) << seen.text.toStdString();
        }
        EXPECT_EQ(seen.button_count, 1);
        EXPECT_TRUE(snapshot(window) == before);
    }
}

TEST_F(MainWindowFiles, AFileThatVanishesOrTurnsIntoAFolderAfterTheDialogFailsTheLoad) {
    const std::pair<const char*, std::function<void(const QString&)>> faults[] = {
        {"deleted", [](const QString& path) { QFile::remove(path); }},
        {"folder",
         [](const QString& path) {
             QFile::remove(path);
             QDir().mkdir(path);
         }},
    };
    for (const auto& [label, fault] : faults) {
        SCOPED_TRACE(label);
        const QString path = dir.filePath(QString("moving-%1.json").arg(label));
        write_file(path, macro_json({0, 10}).dump(2));
        const Snapshot before = snapshot(window);
        SeenBox seen;
        ModalScript script;
        script
            .then<QFileDialog>([&, fault = fault](QFileDialog* dialog) {
                // The dialog has checked that the file exists; it goes away before the load reads it.
                QObject::connect(dialog, &QDialog::accepted, [&] { fault(path); });
                choose_file(path)(dialog);
            })
            .then<QMessageBox>(note_and_close(seen));
        window.load_macro();
        script.expect_done();
        EXPECT_EQ(seen.icon, QMessageBox::Critical);
        EXPECT_EQ(seen.title, "Load failed");
        EXPECT_TRUE(seen.text.contains(QFileInfo(path).fileName())) << seen.text.toStdString();
        EXPECT_TRUE(snapshot(window) == before);
    }
}

TEST_F(MainWindowFiles, FailedSaveKeepsTheStatusLineAndALaterSaveUsesItsOwnName) {
    window.update_state("Idle"); // a failed save must not touch the badge either
    const Snapshot before = snapshot(window);
    SeenBox seen;
    ModalScript failing;
    failing.then<QFileDialog>(choose_file(dir.filePath("no-such-folder/first.json")))
        .then<QMessageBox>(note_and_close(seen));
    window.save_macro();
    failing.expect_done();

    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.title, "Save failed");
    EXPECT_FALSE(seen.text.isEmpty());
    const Snapshot after = snapshot(window);
    EXPECT_EQ(after.macro_status, before.macro_status);
    EXPECT_EQ(after.badge, "IDLE");
    EXPECT_EQ(after.event_count, before.event_count);
    EXPECT_EQ(after.elapsed, before.elapsed);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("no-such-folder/first.json")));
    EXPECT_EQ(window.macro->metadata().at("name"), "first") << "the renamed document stays renamed";

    ModalScript succeeding;
    succeeding.then<QFileDialog>(choose_file(dir.filePath("second.json")));
    window.save_macro();
    succeeding.expect_done();
    EXPECT_EQ(read_json(dir.filePath("second.json"))["metadata"]["name"], "second");
    EXPECT_EQ(window.macro_status_label->text(), "MACRO LOADED/UPLOADED: YES - SAVED second.json");
}

TEST_F(MainWindowFiles, SaveWritesNothingWhenTheMacroWentAwayDuringTheDialog) {
    const Snapshot before = snapshot(window);
    ModalScript script;
    script.then<QFileDialog>([&](QFileDialog* dialog) {
        // What a recording started from a global shortcut does while the dialog is open.
        window.macro.reset();
        choose_file(dir.filePath("late.json"))(dialog);
    });
    window.save_macro();
    script.expect_done();

    EXPECT_FALSE(QFileInfo::exists(dir.filePath("late.json")));
    EXPECT_EQ(window.macro, nullptr);
    EXPECT_EQ(window.macro_status_label->text(), before.macro_status);
    EXPECT_EQ(window.status_badge->text(), before.badge);
}

TEST(MainWindow, SaveWithoutMacroExplainsInsteadOfAsking) {
    TestWindow window;
    SeenBox seen;
    QString background;
    ModalScript script;
    script.then<QMessageBox>([&](QMessageBox* box) {
        // The box takes the window's dark look because the window is its parent.
        background = box->grab().toImage().pixelColor(1, 1).name();
        note_and_close(seen)(box);
    });
    window.save_macro();
    script.expect_done();

    EXPECT_EQ(seen.icon, QMessageBox::Information);
    EXPECT_EQ(seen.title, "No macro to save");
    EXPECT_EQ(seen.text, "Record or load a macro first.");
    EXPECT_EQ(seen.button_count, 1);
    EXPECT_EQ(background, "#090b13");
    EXPECT_EQ(window.macro_status_label->text(), "MACRO LOADED/UPLOADED: NO");
    EXPECT_EQ(window.status_badge->text(), "IDLE");
}

TEST(MainWindowStyle, CommandButtonsKeepTheirColoursWhenDisabled) {
    TestWindow window;
    window.show();
    ASSERT_FALSE(window.play_button->isEnabled());
    ASSERT_FALSE(window.save_button->isEnabled());
    auto background = [](QWidget* widget) { return widget->grab().toImage().pixelColor(4, 4).name(); };
    EXPECT_EQ(background(window.play_button), "#7cff6b");
    EXPECT_EQ(background(window.save_button), "#11131b");
    EXPECT_EQ(background(window.load_button), "#111827");
    EXPECT_EQ(background(window.record_button), "#38bdf8");
    EXPECT_EQ(background(window.stop_button), "#dc2626");
    EXPECT_TRUE(qApp->styleSheet().isEmpty()) << "the sheet belongs to the window, not the application";
}

TEST(MainWindowStyle, BadgeColourFollowsTheState) {
    const std::pair<const char*, const char*> cases[] = {
        {"Recording", "#dc2626"},
        {"Playing loop 1", "#7cff6b"},
        {"Playback finished", "#f59e0b"},
        {"Idle", "#d1d5db"},
    };
    TestWindow window;
    window.show();
    EXPECT_EQ(badge_colour(window.status_badge), "#d1d5db");
    for (const auto& [status, colour] : cases) {
        SCOPED_TRACE(status);
        window.update_state(status);
        EXPECT_EQ(badge_colour(window.status_badge), colour);
    }
}

TEST(MainWindowLogo, IsFoundBesideTheExecutable) {
    TestWindow window;
    EXPECT_TRUE(QFileInfo(window.logo_path).isAbsolute());
    EXPECT_TRUE(QFileInfo::exists(window.logo_path)) << window.logo_path.toStdString();
    EXPECT_FALSE(window.windowIcon().isNull());
    const QPixmap picture = window.logo_label->pixmap();
    ASSERT_FALSE(picture.isNull());
    EXPECT_LE(picture.width(), 34);
    EXPECT_LE(picture.height(), 34);
    EXPECT_EQ(window.logo_label->size(), QSize(38, 38));
}

TEST(MainWindowLogo, MissingOrUndecodableLogoLeavesAnEmptyLabel) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    write_file(dir.filePath("garbage.png"), "not a picture");
    const QString cases[] = {dir.filePath("missing/korvel-logo.png"), dir.filePath("garbage.png")};
    for (const QString& logo : cases) {
        SCOPED_TRACE(logo.toStdString());
        TestWindow window(logo);
        window.show();
        EXPECT_TRUE(window.logo_label->pixmap().isNull());
        EXPECT_TRUE(window.windowIcon().isNull());
        EXPECT_EQ(window.logo_label->size(), QSize(38, 38));
        EXPECT_EQ(window.logo_path, logo);
        // The header keeps its layout: the empty label still comes before the title.
        auto* title = window.findChild<QLabel*>("Title");
        ASSERT_NE(title, nullptr);
        EXPECT_GE(title->mapTo(&window, QPoint(0, 0)).x(), window.logo_label->mapTo(&window, QPoint(0, 0)).x() + 38);
    }
}

TEST(MainWindowPaths, FindsTheAppDirectoryOfBuildAndInstalledTrees) {
    struct Case {
        const char* name;
        std::vector<const char*> logos;
        const char* executable_dir;
        const char* expected;
    };
    const Case cases[] = {
        {"build tree", {"build/app/assets/korvel-logo.png"}, "build", "build/app"},
        {"installed", {"prefix/share/korvel/app/assets/korvel-logo.png"}, "prefix/bin", "prefix/share/korvel/app"},
        {"both: beside the executable wins",
         {"prefix/bin/app/assets/korvel-logo.png", "prefix/share/korvel/app/assets/korvel-logo.png"},
         "prefix/bin",
         "prefix/bin/app"},
        {"none: the first candidate", {}, "prefix/bin", "prefix/bin/app"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QDir root(dir.path());
        ASSERT_TRUE(root.mkpath(c.executable_dir));
        for (const char* logo : c.logos) {
            ASSERT_TRUE(root.mkpath(QFileInfo(logo).path()));
            write_file(root.filePath(logo), "png");
        }
        const QString found = korvel::find_app_directory(root.filePath(c.executable_dir));
        EXPECT_EQ(found, QDir::cleanPath(root.filePath(c.expected)));
        EXPECT_TRUE(QFileInfo(korvel::logo_file_in(found)).isAbsolute());
    }
}

TEST(MainWindowText, BaseNameDropsOnlyARealExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"korvel-macro.json", "korvel-macro"},
        {"/tmp/macros/a.b.json", "a.b"},
        {".json", ".json"},
        {"noext", "noext"},
        {"name.", "name."},
        {"/tmp/dir.d/noext", "noext"},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(korvel::macro_base_name(path), expected) << path;
    }
}

TEST(MainWindowText, SecondsRoundTheExactDoubleTiesToEven) {
    // 0.05, 0.15 and 0.85 lie below their decimal value as doubles; 0.25 and 0.75 are exact ties.
    const std::pair<double, const char*> cases[] = {
        {0.049, "0.0s"}, {0.05, "0.1s"}, {0.15, "0.1s"},  {0.25, "0.2s"},      {0.35, "0.3s"},
        {0.75, "0.8s"},  {0.85, "0.8s"}, {0.999, "1.0s"}, {3600.0, "3600.0s"},
    };
    for (const auto& [seconds, expected] : cases) {
        EXPECT_EQ(korvel::seconds_text(seconds), expected) << seconds;
    }
}

TEST(MainWindowBridge, RelaysWorkerThreadSignalsToTheGuiThreadInOrder) {
    korvel::Bridge bridge;
    std::vector<std::string> received;
    bool all_on_gui_thread = true;
    auto note = [&](std::string what) {
        received.push_back(std::move(what));
        all_on_gui_thread = all_on_gui_thread && QThread::currentThread() == qApp->thread();
    };
    QObject::connect(&bridge, &korvel::Bridge::recording_event, &bridge,
                     [&](const korvel::MacroEvent& event) { note("event " + event.dump()); });
    QObject::connect(&bridge, &korvel::Bridge::player_progress, &bridge,
                     [&](const QString& text) { note("progress " + text.toStdString()); });
    QObject::connect(&bridge, &korvel::Bridge::player_finished, &bridge, [&](bool success, const QString& text) {
        note("finished " + std::to_string(success) + " " + text.toStdString());
    });

    const korvel::MacroEvent event = {{"timestamp_ms", 5}, {"type", "key_press"}, {"key", "Key.shift"}};
    std::thread worker([&] {
        emit bridge.recording_event(event);
        emit bridge.player_progress("Playing loop 1");
        emit bridge.player_finished(true, "Playback finished");
    });
    worker.join();
    EXPECT_TRUE(received.empty()) << "signals from a worker thread must be queued";

    QCoreApplication::sendPostedEvents();
    const std::vector<std::string> expected = {
        "event " + event.dump(),
        "progress Playing loop 1",
        "finished 1 Playback finished",
    };
    EXPECT_EQ(received, expected);
    EXPECT_TRUE(all_on_gui_thread);
}

} // namespace

namespace {

using korvel::platform::fake::FakePlatform;

// Delivers what the listener threads queued through the relay.
void deliver_queued_signals() {
    QCoreApplication::sendPostedEvents();
}

TEST(MainWindowRecording, RecLocksTheControlsAndEndRecMakesAnUnsavedDocument) {
    FakePlatform platform;
    TestWindow window(platform);
    window.record_keyboard_checkbox->setChecked(true);
    window.record_button->click();

    EXPECT_EQ(window.status_badge->text(), "RECORDING");
    EXPECT_EQ(window.record_button->text(), "END REC");
    EXPECT_EQ(window.macro_status_label->text(), "MACRO LOADED/UPLOADED: NO - RECORDING");
    EXPECT_TRUE(window.elapsed_timer->isActive());
    EXPECT_TRUE(window.record_button->isEnabled());
    EXPECT_TRUE(window.stop_button->isEnabled());
    EXPECT_TRUE(window.website_button->isEnabled());
    for (QWidget* locked : std::initializer_list<QWidget*>{
             window.play_button, window.save_button, window.load_button, window.record_keyboard_checkbox,
             window.record_mouse_checkbox, window.scale_coordinates_checkbox, window.infinite_playback_checkbox,
             window.speed_combo, window.loop_input}) {
        EXPECT_FALSE(locked->isEnabled()) << locked->metaObject()->className();
    }

    // Reports arrive on another thread, as from a real listener.
    std::thread listener([&] {
        platform.pointer()->move(10, 20);
        platform.pointer()->click(10, 20, "Button.left", true);
        platform.keyboard()->press("a", "a");
        platform.keyboard()->press("Key.f8");
    });
    listener.join();
    deliver_queued_signals();
    EXPECT_EQ(window.event_count_label->text(), "3");

    window.record_button->click();
    EXPECT_EQ(window.status_badge->text(), "STOPPED");
    EXPECT_EQ(window.record_button->text(), "REC");
    EXPECT_EQ(window.macro_status_label->text(), "MACRO LOADED/UPLOADED: YES - UNSAVED");
    EXPECT_FALSE(window.elapsed_timer->isActive());
    EXPECT_TRUE(window.play_button->isEnabled());
    EXPECT_TRUE(window.save_button->isEnabled());
    ASSERT_TRUE(window.macro != nullptr);
    const Json& metadata = window.macro->metadata();
    EXPECT_EQ(metadata["name"], "Untitled Macro");
    EXPECT_EQ(metadata["event_count"], 3);
    EXPECT_EQ(metadata["screen_width"], window.recording_screen_size.width());
    EXPECT_EQ(window.macro->to_document()["events"][2]["key"], "a");
    EXPECT_FALSE(platform.pointer()->running());
    EXPECT_FALSE(platform.keyboard()->running());
}

TEST(MainWindowRecording, RecDropsTheDocumentAndAnEmptyRecordingIsStillADocument) {
    FakePlatform platform;
    TestWindow window(platform);
    window.macro = korvel::test::shared_macro(macro_json({0, 250}));
    window.update_state("Stopped");
    window.toggle_recording();
    EXPECT_EQ(window.macro, nullptr);
    EXPECT_EQ(platform.keyboard_listeners_created(), 0); // keyboard recording is off
    window.toggle_recording();
    ASSERT_TRUE(window.macro != nullptr);
    EXPECT_TRUE(window.macro->to_document()["events"].empty());
    EXPECT_EQ(window.event_count_label->text(), "0");
    EXPECT_TRUE(window.play_button->isEnabled());
}

TEST(MainWindowRecording, FailedStartShowsWhyAndLeavesNoDocument) {
    FakePlatform platform;
    TestWindow window(platform);
    window.macro = korvel::test::shared_macro(macro_json({0}));
    window.event_count_label->setText("7");
    platform.fail_next_pointer_listener("the X display :0 lacks the RECORD extension, which global input needs");

    SeenBox seen;
    ModalScript script;
    script.then<QMessageBox>([&](QMessageBox* box) {
        // The recorder is already forgotten while the box is open.
        EXPECT_EQ(window.recorder, nullptr);
        note_and_close(seen)(box);
    });
    window.toggle_recording();
    script.expect_done();

    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    EXPECT_EQ(seen.title, "Recording could not start");
    EXPECT_EQ(seen.text, "the X display :0 lacks the RECORD extension, which global input needs");
    EXPECT_EQ(window.macro, nullptr);
    EXPECT_EQ(window.macro_status_label->text(), "MACRO LOADED/UPLOADED: NO");
    EXPECT_EQ(window.status_badge->text(), "STOPPED");
    EXPECT_EQ(window.event_count_label->text(), "7"); // labels keep their values
    EXPECT_FALSE(window.play_button->isEnabled());
    EXPECT_EQ(window.record_button->text(), "REC");
}

TEST(MainWindowRecording, ElapsedLabelFollowsTheRecorderWhileRecording) {
    FakePlatform platform;
    TestWindow window(platform);
    window.toggle_recording();
    EXPECT_EQ(window.elapsed_label->text(), "0.0s");
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    window.update_elapsed();
    const double shown = window.elapsed_label->text().chopped(1).toDouble();
    EXPECT_GE(shown, 0.1);
    window.toggle_recording();
    window.elapsed_label->setText("9.9s");
    window.update_elapsed(); // no recording: the label is left alone
    EXPECT_EQ(window.elapsed_label->text(), "9.9s");
}

} // namespace

namespace {

class MainWindowPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        window.settings->remove("suppressInfinitePlaybackWarning");
        // Recorded on this very screen, so that no size question comes unless a test asks for it.
        const QSize screen = window.current_screen_size();
        Json document = macro_json({0, 5});
        document["metadata"]["screen_width"] = screen.width();
        document["metadata"]["screen_height"] = screen.height();
        window.macro = korvel::test::shared_macro(document);
        window.update_state("Stopped");
    }
    void TearDown() override {
        if (window.player) {
            window.player->stop();
            EXPECT_TRUE(process_until([&] { return window.player == nullptr; }));
        }
    }
    // Plays with a script of answers; returns the titles and texts of the boxes seen.
    std::vector<SeenBox> play_answering(const std::vector<QMessageBox::StandardButton>& answers) {
        std::vector<SeenBox> seen(answers.size());
        ModalScript script;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            script.then<QMessageBox>([&seen, i, answer = answers[i]](QMessageBox* box) {
                seen[i] = {box->icon(), box->windowTitle(), box->text(), static_cast<int>(box->buttons().size())};
                box->button(answer)->click(); // the static boxes report the clicked button
            });
        }
        window.play_button->click();
        script.expect_done();
        return seen;
    }

    FakePlatform platform;
    TestWindow window{platform};
};

TEST_F(MainWindowPlayback, TenLoopsStartAtOnceAndElevenAskFirst) {
    window.loop_input->setValue(10);
    EXPECT_TRUE(play_answering({}).empty());
    ASSERT_NE(window.player, nullptr);
    EXPECT_EQ(window.status_badge->text(), "PLAYING");
    ASSERT_TRUE(process_until([&] { return window.player == nullptr; }));
    EXPECT_EQ(window.status_badge->text(), "STOPPED");

    window.loop_input->setValue(11);
    const auto seen = play_answering({QMessageBox::No});
    EXPECT_EQ(seen[0].title, "Confirm extended loop");
    EXPECT_EQ(seen[0].text, "This will replay the macro 11 times. Continue?");
    EXPECT_EQ(window.player, nullptr);
    EXPECT_EQ(window.status_badge->text(), "STOPPED");
}

TEST_F(MainWindowPlayback, InfinitePlaybackAsksOnlyItsOwnQuestionAndRemembersTheChoice) {
    window.infinite_playback_checkbox->setChecked(true);
    window.loop_input->setValue(500);

    // Cancel with the check box ticked stores nothing.
    ModalScript cancel;
    cancel.then<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->windowTitle(), "Confirm infinite playback");
        EXPECT_EQ(box->text(), "Replay this macro until stopped?");
        EXPECT_EQ(box->button(QMessageBox::Yes)->text(), "Continue");
        EXPECT_EQ(box->button(QMessageBox::No)->text(), "Cancel");
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        box->checkBox()->setChecked(true);
        box->button(QMessageBox::No)->click();
    });
    window.play_button->click();
    cancel.expect_done();
    EXPECT_EQ(window.player, nullptr);
    EXPECT_FALSE(window.settings->contains("suppressInfinitePlaybackWarning"));

    // Continue with the box ticked: stored, and the next endless playback starts without a question.
    ModalScript go;
    go.then<QMessageBox>([](QMessageBox* box) {
        box->checkBox()->setChecked(true);
        box->button(QMessageBox::Yes)->click();
    });
    window.play_button->click();
    go.expect_done();
    ASSERT_NE(window.player, nullptr);
    EXPECT_TRUE(window.settings->value("suppressInfinitePlaybackWarning").toBool());
    window.stop_button->click();
    ASSERT_TRUE(process_until([&] { return window.player == nullptr; }));
    EXPECT_TRUE(play_answering({}).empty());
    EXPECT_NE(window.player, nullptr);
}

TEST_F(MainWindowPlayback, ADifferentScreenSizeIsQuestionedEvenWithoutScaling) {
    window.macro->metadata()["screen_width"] = window.current_screen_size().width() + 1;
    const auto seen = play_answering({QMessageBox::No});
    EXPECT_EQ(seen[0].title, "Screen size changed");
    EXPECT_EQ(seen[0].text, QString("Recorded at %1x%2, current display is %3x%2.\n\nPlayback coordinates may not "
                                    "line up. Continue?")
                                .arg(window.current_screen_size().width() + 1)
                                .arg(window.current_screen_size().height())
                                .arg(window.current_screen_size().width()));
    EXPECT_EQ(window.player, nullptr);
}

// A macro that carries its monitors is played through them: the same layout plays without a question whatever
// the screen size says, a changed one shows where each monitor's events go, and a missing monitor plays on
// the primary only when the user accepts.
TEST_F(MainWindowPlayback, AMacroWithItsMonitorsShowsThePreflightInsteadOfTheSizeQuestion) {
    korvel::MacroDocument macro = window.macro->to_document();
    macro["events"].push_back(
        {{"timestamp_ms", 5}, {"type", "mouse_click"}, {"x", 1680}, {"y", 300}, {"button", "left"}, {"pressed", true}});
    macro["events"].push_back({{"timestamp_ms", 5},
                               {"type", "mouse_click"},
                               {"x", 1680},
                               {"y", 300},
                               {"button", "left"},
                               {"pressed", false}});
    macro["metadata"]["event_count"] = 4;
    macro["metadata"]["screen_width"] = window.current_screen_size().width() + 1;
    const korvel::MonitorLayout recorded = {{0, 0, 1280, 1024, 1.0, true}, {1280, 0, 800, 600, 1.0, false}};
    korvel::set_monitor_layout(macro, recorded);
    window.macro = korvel::test::shared_macro(macro);

    platform.synthesizer().set_monitors(recorded);
    EXPECT_TRUE(play_answering({}).empty());
    ASSERT_NE(window.player, nullptr);
    ASSERT_TRUE(process_until([&] { return window.player == nullptr; }));
    const auto called = [&](const std::string& call) {
        const auto calls = platform.synthesizer().calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    };
    EXPECT_TRUE(called("mouse_down 1680 300 left"));

    platform.synthesizer().set_monitors({{0, 0, 1920, 1080, 1.0, true}});
    const auto refused = play_answering({QMessageBox::No});
    EXPECT_EQ(refused[0].title, "Monitor layout changed");
    EXPECT_EQ(refused[0].text,
              "Recorded on 2 monitors; this desktop has 1.\n"
              "Monitor 1 (primary, 1280x1024 at 0,0) -> monitor 1 (primary, 1920x1080 at 0,0): 2 events\n"
              "Monitor 2 (800x600 at 1280,0) -> missing: its 2 events would go to the primary monitor\n"
              "4 of 4 events with a position move; none would land outside every monitor.\n\n"
              "Play those events on the primary monitor?");
    EXPECT_EQ(window.player, nullptr);

    EXPECT_EQ(play_answering({QMessageBox::Yes}).size(), 1u);
    ASSERT_NE(window.player, nullptr);
    ASSERT_TRUE(process_until([&] { return window.player == nullptr; }));
    EXPECT_EQ(window.status_badge->text(), "STOPPED");
    EXPECT_TRUE(called("move_to 15 21"));
    EXPECT_TRUE(called("mouse_down 961 540 left"));
}

// Any speed from 0.1x to 20x can be typed into the speed box; anything else is refused before a question.
TEST_F(MainWindowPlayback, ATypedSpeedPlaysAndOneOutOfRangeIsRefused) {
    for (const char* refused : {"25x", "0", "fast", ""}) {
        SCOPED_TRACE(refused);
        window.speed_combo->setEditText(refused);
        const auto seen = play_answering({QMessageBox::Ok});
        EXPECT_EQ(seen[0].title, "Invalid speed");
        EXPECT_EQ(seen[0].text,
                  QString("\"%1\" is not a speed: type a number from 0.1 to 20, such as 1.5x.").arg(refused));
        EXPECT_EQ(window.player, nullptr);
    }
    window.speed_combo->setEditText("7.3x");
    EXPECT_TRUE(play_answering({}).empty());
    ASSERT_NE(window.player, nullptr);
    ASSERT_TRUE(process_until([&] { return window.player == nullptr; }));
    EXPECT_EQ(window.status_badge->text(), "STOPPED");
}

TEST_F(MainWindowPlayback, StopShowsStoppedAtOnceAndPlayWaitsForTheFinishNotice) {
    window.macro = korvel::test::shared_macro(macro_json({0, 60000}));
    const QSize screen = window.current_screen_size();
    window.macro->metadata()["screen_width"] = screen.width();
    window.macro->metadata()["screen_height"] = screen.height();
    window.play_button->click();
    ASSERT_NE(window.player, nullptr);
    // While playing, PLAY pauses.
    EXPECT_TRUE(window.play_button->isEnabled());
    EXPECT_EQ(window.play_button->text(), "PAUSE");
    EXPECT_FALSE(window.record_button->isEnabled());
    // Attach (failsafe on, no pause), then the first move; the second is a minute away.
    ASSERT_TRUE(platform.synthesizer().wait_for_calls(3, 10));

    window.stop_button->click();
    EXPECT_EQ(window.status_badge->text(), "STOPPED");
    ASSERT_TRUE(process_until([&] { return window.player == nullptr; }));
    EXPECT_EQ(window.status_badge->text(), "STOPPED");
    EXPECT_TRUE(window.play_button->isEnabled());
    // The first move was played, the second never.
    const auto calls = platform.synthesizer().calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.starts_with("move_to"); }),
              1);
}

TEST_F(MainWindowPlayback, PlayWhileRecordingAndEscWhileRecordingDoNothing) {
    window.toggle_recording();
    window.macro = korvel::test::shared_macro(macro_json({0})); // even with a document somehow present
    window.play_macro();
    EXPECT_EQ(window.player, nullptr);
    window.emergency_stop();
    EXPECT_TRUE(window.recorder->is_recording());
    EXPECT_EQ(window.status_badge->text(), "RECORDING");
    window.stop_all(); // STOP ends the recording
    EXPECT_FALSE(window.recorder->is_recording());
    EXPECT_EQ(window.status_badge->text(), "STOPPED");
}

TEST_F(MainWindowPlayback, AnEmptyMacroPlaysAndFinishes) {
    Json empty = macro_json({});
    empty["metadata"]["screen_width"] = window.current_screen_size().width();
    empty["metadata"]["screen_height"] = window.current_screen_size().height();
    window.macro = korvel::test::shared_macro(empty);
    window.play_macro();
    EXPECT_EQ(window.status_badge->text(), "PLAYING");
    ASSERT_TRUE(process_until([&] { return window.player == nullptr; }));
    EXPECT_EQ(window.status_badge->text(), "STOPPED");
}

TEST_F(MainWindowPlayback, APlayerThatCannotBeMadeLeavesEverythingAsItWas) {
    platform.synthesizer().fail_next_attach("cannot open the X display :5");
    testing::internal::CaptureStderr();
    window.play_macro();
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(window.player, nullptr);
    EXPECT_EQ(window.status_badge->text(), "STOPPED");
    EXPECT_NE(report.find("cannot open the X display :5"), std::string::npos) << report;
}

TEST_F(MainWindowPlayback, ClosingWhilePlayingStopsThePlayer) {
    window.macro = korvel::test::shared_macro(macro_json({0, 60000}));
    window.macro->metadata()["screen_width"] = window.current_screen_size().width();
    window.macro->metadata()["screen_height"] = window.current_screen_size().height();
    window.show();
    window.play_macro();
    ASSERT_NE(window.player, nullptr);
    window.close();
    ASSERT_TRUE(process_until([&] { return window.player == nullptr; }));
    EXPECT_EQ(window.status_badge->text(), "STOPPED");
}

} // namespace

namespace {

using korvel::platform::HotkeyKey;

// Presses a global key as the hotkey listener's thread would, and lets the relay deliver it.
void press_hotkey(FakePlatform& platform, HotkeyKey key) {
    std::thread listener([&] { platform.hotkeys()->press(key); });
    listener.join();
    QCoreApplication::sendPostedEvents();
}

TEST_F(MainWindowPlayback, GlobalKeysDriveTheWindow) {
    press_hotkey(platform, HotkeyKey::F8);
    EXPECT_EQ(window.status_badge->text(), "RECORDING");
    press_hotkey(platform, HotkeyKey::Esc); // Esc stops only a playback
    press_hotkey(platform, HotkeyKey::F9);  // nothing to play while recording
    EXPECT_EQ(window.status_badge->text(), "RECORDING");
    EXPECT_EQ(window.player, nullptr);
    press_hotkey(platform, HotkeyKey::F8);
    EXPECT_EQ(window.status_badge->text(), "STOPPED");
    ASSERT_TRUE(window.macro != nullptr);

    press_hotkey(platform, HotkeyKey::F9);
    ASSERT_NE(window.player, nullptr);
    EXPECT_EQ(window.status_badge->text(), "PLAYING");
    ASSERT_TRUE(process_until([&] { return window.player == nullptr; }));

    window.infinite_playback_checkbox->setChecked(true);
    window.settings->setValue("suppressInfinitePlaybackWarning", true);
    press_hotkey(platform, HotkeyKey::F9);
    ASSERT_NE(window.player, nullptr);
    press_hotkey(platform, HotkeyKey::F10);
    EXPECT_EQ(window.status_badge->text(), "STOPPED");
    ASSERT_TRUE(process_until([&] { return window.player == nullptr; }));
}

TEST_F(MainWindowPlayback, F9DuringAPlayQuestionLeadsToOnePlaybackOnly) {
    window.macro->set_timestamp(1, 60000); // keeps the first player running
    window.loop_input->setValue(11);
    std::vector<QString> titles;
    ModalScript script;
    // While the first question is open, F9 arrives and runs a second play command with its own question.
    script
        .then<QMessageBox>([&](QMessageBox* first) {
            titles.push_back(first->windowTitle());
            std::thread listener([&] { platform.hotkeys()->press(HotkeyKey::F9); });
            listener.join();
        })
        .then<QMessageBox>([&](QMessageBox* second) {
            titles.push_back(second->windowTitle());
            second->button(QMessageBox::Yes)->click();
        })
        .then<QMessageBox>([&](QMessageBox* first_again) {
            EXPECT_NE(window.player, nullptr); // the shortcut's playback runs
            first_again->button(QMessageBox::Yes)->click();
        });
    window.play_button->click();
    script.expect_done();
    EXPECT_EQ(titles, (std::vector<QString>{"Confirm extended loop", "Confirm extended loop"}));
    // One player only: the one the shortcut started, still the window's and within reach of STOP.
    ASSERT_NE(window.player, nullptr);
    EXPECT_EQ(platform.synthesizer().live_synthesizers(), 1);
    window.stop_all();
    ASSERT_TRUE(process_until([&] { return window.player == nullptr; }));
}

TEST_F(MainWindowPlayback, F8DuringTheSaveDialogWritesNothing) {
    QTemporaryDir folder;
    const QString path = folder.filePath("saved.json");
    ModalScript script;
    script.then<QFileDialog>([&](QFileDialog* dialog) {
        std::thread listener([&] { platform.hotkeys()->press(HotkeyKey::F8); });
        listener.join();
        ASSERT_TRUE(process_until([&] { return window.recorder && window.recorder->is_recording(); }));
        choose_file(path)(dialog);
    });
    window.save_button->click();
    script.expect_done();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(window.status_badge->text(), "RECORDING");
    window.stop_all();
}

TEST(MainWindowHotkeys, AListenerThatCannotStartIsReportedOnceAndTheButtonsStillWork) {
    FakePlatform platform;
    platform.fail_next_hotkey_listener("cannot open the X display :4");
    SeenBox seen;
    ModalScript script;
    script.then<QMessageBox>(note_and_close(seen));
    TestWindow window(platform);
    script.expect_done();
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_EQ(seen.title, "Global shortcuts unavailable");
    EXPECT_EQ(seen.text, "cannot open the X display :4");
    EXPECT_EQ(window.status_badge->text(), "IDLE");
    window.record_button->click();
    EXPECT_EQ(window.status_badge->text(), "RECORDING");
    window.record_button->click();
    EXPECT_TRUE(window.macro != nullptr);
}

TEST(MainWindowHotkeys, ClosingTheWindowStopsTheListener) {
    FakePlatform platform;
    TestWindow window(platform);
    window.show();
    EXPECT_TRUE(platform.hotkeys()->running());
    window.close();
    EXPECT_FALSE(platform.hotkeys()->running());
}

} // namespace

namespace {

using korvel::platform::HotkeyKey;

TEST(MainWindowFaults, ALostDisplayEndsTheRecordingKeepingItsEventsAndSaysWhy) {
    FakePlatform platform;
    TestWindow window(platform);
    window.record_keyboard_checkbox->setChecked(true);
    window.toggle_recording();
    std::thread listener([&] {
        platform.pointer()->click(40, 50, "Button.left", true);
        platform.pointer()->click(40, 50, "Button.left", false);
        // Both listeners lose the same display, one after the other.
        platform.pointer()->fail("lost the X display :7: the server closed the connection");
        platform.keyboard()->fail("lost the X display :7: the server closed the connection");
    });
    listener.join();

    SeenBox seen;
    ModalScript script;
    script.then<QMessageBox>(note_and_close(seen));
    ASSERT_TRUE(process_until([&] { return !seen.title.isEmpty(); }));
    script.expect_done();
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_EQ(seen.title, "Recording interrupted");
    EXPECT_EQ(seen.text, "lost the X display :7: the server closed the connection");
    EXPECT_FALSE(window.recorder->is_recording());
    EXPECT_EQ(window.status_badge->text(), "STOPPED");
    ASSERT_TRUE(window.macro != nullptr);
    EXPECT_EQ(window.macro->to_document().at("events").size(), 2u);
    EXPECT_EQ(window.macro_status_label->text(), "MACRO LOADED/UPLOADED: YES - UNSAVED");
    EXPECT_TRUE(window.play_button->isEnabled());
}

TEST(MainWindowFaults, AFailureNoticeOfAnEarlierRecordingLeavesTheCurrentOneRunning) {
    FakePlatform platform;
    TestWindow window(platform);
    window.toggle_recording();
    // The first recording's listener fails just as the user ends it and starts the next one.
    std::thread listener([&] { platform.pointer()->fail("lost the X display :7"); });
    listener.join();
    window.toggle_recording();
    window.toggle_recording();
    ModalScript script; // any box would be unexpected
    QCoreApplication::sendPostedEvents();
    script.expect_done();
    EXPECT_TRUE(window.recorder->is_recording());
    EXPECT_EQ(window.status_badge->text(), "RECORDING");
    window.stop_all();
}

TEST_F(MainWindowPlayback, OnlyAPlaybackThatFailedShowsItsReason) {
    struct Case {
        const char* label;
        std::function<void()> fault; // run on the player's thread, inside the second move
        QString title;
        QString text;
    };
    window.macro = korvel::test::shared_macro(macro_json({0, 5, 60000}));
    window.macro->metadata()["screen_width"] = window.current_screen_size().width();
    window.macro->metadata()["screen_height"] = window.current_screen_size().height();
    const Case cases[] = {
        {"lost display", [] { throw korvel::platform::PlatformError("lost the connection to the X display :7"); },
         "Playback failed", "lost the connection to the X display :7"},
        {"failsafe", [] { throw korvel::platform::FailsafeError("pointer in the top-left corner"); }, "", ""},
        {"stop", [&] { window.player->stop(); }, "", ""},
        // Told apart by what happened, not by the words.
        {"error worded as a stop", [] { throw std::runtime_error("Playback stopped"); }, "Playback failed",
         "Playback stopped"},
        {"error worded as a failsafe", [] { throw std::runtime_error("X failsafe triggered: corner"); },
         "Playback failed", "X failsafe triggered: corner"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::atomic<int> moves{0};
        platform.synthesizer().set_before_call([&](const std::string& call) {
            if (call.starts_with("move_to") && ++moves == 2) {
                c.fault();
            }
        });
        SeenBox seen;
        ModalScript script;
        if (!c.title.isEmpty()) {
            script.then<QMessageBox>(note_and_close(seen));
        }
        testing::internal::CaptureStderr();
        window.play_macro();
        ASSERT_TRUE(process_until([&] { return window.player == nullptr && seen.title == c.title; }));
        testing::internal::GetCapturedStderr();
        script.expect_done();
        platform.synthesizer().set_before_call({});
        EXPECT_EQ(seen.text, c.text);
        EXPECT_EQ(window.status_badge->text(), "STOPPED");
        EXPECT_TRUE(window.play_button->isEnabled());
    }
}

// What the fake synthesizer holds down after its calls: buttons and keys pressed and not released.
std::map<std::string, int> held_inputs(const std::vector<std::string>& calls) {
    std::map<std::string, int> held;
    for (const std::string& call : calls) {
        std::istringstream words(call);
        std::string verb;
        words >> verb;
        std::string what;
        if (verb == "mouse_down" || verb == "mouse_up") {
            std::string x, y;
            words >> x >> y >> what;
            what = "button " + what;
        } else if (verb == "key_down" || verb == "key_up") {
            words >> what;
            what = "key " + what;
        } else {
            continue;
        }
        held[what] += verb.ends_with("_down") ? 1 : -1;
        if (held[what] == 0) {
            held.erase(what);
        }
    }
    return held;
}

// F8, F9, F10 and Esc arrive through the relay in random order, with recordings that capture clicks and
// keys, endless and finite playbacks, slow synthesizer calls and pauses in which players finish. After
// every step the window must be in one coherent state.
TEST_F(MainWindowPlayback, RandomShortcutsKeepTheWindowCoherent) {
    const unsigned seed =
        qEnvironmentVariableIsSet("KORVEL_SEED") ? qEnvironmentVariableIntValue("KORVEL_SEED") : std::random_device{}();
    SCOPED_TRACE("KORVEL_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };

    // A slow synthesizer call now and then, so stops land inside adapter calls too.
    std::atomic<bool> slow_calls{true};
    platform.synthesizer().set_before_call([&, call_random = std::mt19937(seed)](const std::string&) mutable {
        if (slow_calls && call_random() % 50 == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    window.settings->setValue("suppressInfinitePlaybackWarning", true);
    window.record_keyboard_checkbox->setChecked(true);
    const Json long_macro = [&] {
        Json document = macro_json({0, 40, 80, 120, 160});
        document["metadata"]["screen_width"] = window.current_screen_size().width();
        document["metadata"]["screen_height"] = window.current_screen_size().height();
        return document;
    }();

    const HotkeyKey keys[] = {HotkeyKey::F8, HotkeyKey::F9, HotkeyKey::F10, HotkeyKey::Esc};
    int playing_steps = 0;
    int recording_steps = 0;
    for (int step = 0; step < 1500; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const bool idle = !window.player && !(window.recorder && window.recorder->is_recording());
        if (idle && chance(30)) {
            // What the user may change between commands.
            if (chance(40)) {
                window.macro = korvel::test::shared_macro(long_macro);
            }
            window.infinite_playback_checkbox->setChecked(chance(50));
            window.loop_input->setValue(std::uniform_int_distribution<int>(1, 3)(random));
            window.speed_combo->setCurrentIndex(std::uniform_int_distribution<int>(0, 2)(random));
        }
        const HotkeyKey key = keys[std::uniform_int_distribution<int>(0, 3)(random)];
        press_hotkey(platform, key);
        if (window.recorder && window.recorder->is_recording() && chance(50)) {
            std::thread user([&] {
                platform.pointer()->click(30, 40, "Button.left", true);
                platform.pointer()->click(30, 40, "Button.left", false);
                platform.keyboard()->press("a", "a");
                platform.keyboard()->release("a", "a");
            });
            user.join();
        }
        if (chance(20)) {
            process_until([] { return false; }, std::uniform_int_distribution<int>(0, 30)(random));
        }
        QCoreApplication::sendPostedEvents();

        // One coherent state.
        const bool recording = window.recorder && window.recorder->is_recording();
        const bool live = window.player && window.player->is_alive();
        ASSERT_LE(platform.synthesizer().live_synthesizers(), 1) << "two players at once";
        ASSERT_FALSE(recording && window.player) << "recording while a player is held";
        const QString badge = window.status_badge->text();
        playing_steps += live && !window.player->stop_requested() ? 1 : 0;
        recording_steps += recording ? 1 : 0;
        if (recording) {
            ASSERT_EQ(badge, "RECORDING");
            ASSERT_FALSE(window.play_button->isEnabled());
        } else if (live) {
            // STOPPED at once on F10 or Esc, though the player is still winding down.
            ASSERT_EQ(badge, window.player->stop_requested() ? "STOPPED" : "PLAYING");
        } else if (!window.player) {
            ASSERT_EQ(badge, "STOPPED");
            ASSERT_EQ(window.play_button->isEnabled(), (window.macro != nullptr));
            ASSERT_TRUE(window.record_button->isEnabled());
        }
        if (live) {
            ASSERT_EQ(window.play_button->text(), "PAUSE");
            ASSERT_FALSE(window.record_button->isEnabled());
            ASSERT_FALSE(window.load_button->isEnabled());
        }
    }
    window.stop_all();
    ASSERT_TRUE(process_until([&] { return window.player == nullptr; }));
    slow_calls = false;
    EXPECT_EQ(platform.synthesizer().live_synthesizers(), 0);
    EXPECT_TRUE(held_inputs(platform.synthesizer().calls()).empty());
    // The walk went through the states it is meant to test.
    EXPECT_GT(playing_steps, 100);
    EXPECT_GT(recording_steps, 100);
}

} // namespace

// --- clean takes: options, countdowns, the window's own input ------------------------------------------

namespace {

using korvel::OptionsDialog;
using korvel::TakeOptions;

const char* const TAKE_KEYS[] = {"recordCountdownSeconds", "playCountdownSeconds", "trimIdleStartAndEnd",
                                 "recordClicksAndWheel"};

void forget_take_options(QSettings& settings) {
    for (const char* key : TAKE_KEYS) {
        settings.remove(key);
    }
}

TEST(MainWindowTakes, OptionsAreChosenInTheirDialogAndRememberedByTheNextWindow) {
    TestWindow window;
    forget_take_options(*window.settings);
    window.take_options = {};
    EXPECT_TRUE(window.options_button->isEnabled());

    // Cancel keeps everything as it was.
    ModalScript cancel;
    cancel.then<OptionsDialog>([](OptionsDialog* dialog) {
        dialog->trim_idle->setChecked(true);
        dialog->reject();
    });
    window.options_button->click();
    cancel.expect_done();
    EXPECT_EQ(window.take_options, TakeOptions{});
    EXPECT_FALSE(window.settings->contains("trimIdleStartAndEnd"));

    ModalScript choose;
    choose.then<OptionsDialog>([](OptionsDialog* dialog) {
        EXPECT_EQ(dialog->record_countdown->currentText(), "Off");
        EXPECT_TRUE(dialog->record_clicks->isChecked());
        dialog->record_countdown->setCurrentIndex(dialog->record_countdown->findText("3 s"));
        dialog->play_countdown->setCurrentIndex(dialog->play_countdown->findText("5 s"));
        dialog->trim_idle->setChecked(true);
        dialog->record_clicks->setChecked(false);
        dialog->accept();
    });
    window.options_button->click();
    choose.expect_done();
    const TakeOptions chosen{
        .record_countdown_seconds = 3, .play_countdown_seconds = 5, .trim_idle = true, .record_clicks = false};
    EXPECT_EQ(window.take_options, chosen);
    EXPECT_EQ(TestWindow().take_options, chosen);

    // Values stored in another form (edited by hand) read as the defaults, never as a countdown of 7 s.
    window.settings->setValue("recordCountdownSeconds", 7);
    window.settings->setValue("playCountdownSeconds", "soon");
    window.settings->setValue("trimIdleStartAndEnd", "maybe");
    window.settings->setValue("recordClicksAndWheel", 0);
    window.settings->sync();
    EXPECT_EQ(TestWindow().take_options, TakeOptions{});
    forget_take_options(*window.settings);
}

class MainWindowCountdown : public MainWindowPlayback {
protected:
    // Ticks come from the test alone: the window's one-second timer would race it.
    void stop_the_clock() { window.countdown_timer->stop(); }
};

TEST_F(MainWindowCountdown, TheBadgeCountsDownAndStopF10EscAndF8CancelWithNothingStarted) {
    window.take_options = {.record_countdown_seconds = 3, .play_countdown_seconds = 5};
    const korvel::MacroDocument before = window.macro->to_document();
    const std::size_t calls_before = platform.synthesizer().calls().size();

    // A recording: F10 cancels it, then F8 does, then the STOP button; the macro stays.
    const std::pair<const char*, std::function<void()>> cancels[] = {
        {"F10", [&] { press_hotkey(platform, HotkeyKey::F10); }},
        {"F8", [&] { press_hotkey(platform, HotkeyKey::F8); }},
        {"STOP", [&] { window.stop_button->click(); }},
    };
    for (const auto& [label, cancel] : cancels) {
        SCOPED_TRACE(label);
        press_hotkey(platform, HotkeyKey::F8);
        stop_the_clock();
        EXPECT_EQ(window.status_badge->text(), "REC IN 3");
        EXPECT_EQ(window.status_badge->property("state").toString(), "countdown");
        window.countdown_tick();
        EXPECT_EQ(window.status_badge->text(), "REC IN 2");
        EXPECT_EQ(window.recorder, nullptr);
        EXPECT_FALSE(window.play_button->isEnabled());
        EXPECT_FALSE(window.options_button->isEnabled());
        press_hotkey(platform, HotkeyKey::F9); // nothing else starts meanwhile
        EXPECT_EQ(window.player, nullptr);
        cancel();
        EXPECT_EQ(window.status_badge->text(), "STOPPED");
        window.countdown_tick(); // a tick already queued changes nothing
        EXPECT_EQ(window.recorder, nullptr);
        EXPECT_EQ(window.macro->to_document(), before);
        EXPECT_TRUE(window.play_button->isEnabled());
    }

    // A playback: Esc cancels it before anything is pressed; run to its end, it plays.
    window.play_button->click();
    stop_the_clock();
    EXPECT_EQ(window.status_badge->text(), "PLAY IN 5");
    press_hotkey(platform, HotkeyKey::Esc);
    EXPECT_EQ(window.status_badge->text(), "STOPPED");
    EXPECT_EQ(window.player, nullptr);
    EXPECT_EQ(platform.synthesizer().calls().size(), calls_before);

    window.play_button->click();
    stop_the_clock();
    for (int tick = 0; tick < 5; ++tick) {
        EXPECT_EQ(window.player, nullptr);
        window.countdown_tick();
    }
    ASSERT_NE(window.player, nullptr);
    EXPECT_EQ(window.status_badge->text(), "PLAYING");
    ASSERT_TRUE(process_until([&] { return window.player == nullptr; }));
    EXPECT_GT(platform.synthesizer().calls().size(), calls_before);

    // And a recording counted down to its end records.
    press_hotkey(platform, HotkeyKey::F8);
    stop_the_clock();
    for (int tick = 0; tick < 3; ++tick) {
        window.countdown_tick();
    }
    EXPECT_EQ(window.status_badge->text(), "RECORDING");
    ASSERT_NE(window.recorder, nullptr);
    press_hotkey(platform, HotkeyKey::F8);
    EXPECT_EQ(window.status_badge->text(), "STOPPED");
}

// The click on END REC and the pointer's way over the window stay out of the take; with trimming on, the
// moves after the last click are dropped; with clicks off, only moves remain.
TEST(MainWindowTakes, ATakeLeavesOutTheWindowItselfAndIsTrimmedWhenAsked) {
    FakePlatform platform;
    TestWindow window(platform);
    window.show();
    ASSERT_TRUE(process_until([&] { return window.isVisible(); }));
    const QRect frame = window.frameGeometry();
    const QPoint inside = frame.center();
    const QPoint outside = frame.bottomRight() + QPoint(40, 40);

    window.take_options = {.trim_idle = true};
    window.record_button->click();
    std::thread user([&] {
        platform.pointer()->move(outside.x(), outside.y());
        platform.pointer()->click(outside.x(), outside.y(), "Button.left", true);
        platform.pointer()->click(outside.x(), outside.y(), "Button.left", false);
        platform.pointer()->move(outside.x() + 30, outside.y());
        platform.pointer()->move(inside.x(), inside.y());
        platform.pointer()->scroll(inside.x(), inside.y(), 0, 1);
        platform.pointer()->click(inside.x(), inside.y(), "Button.left", true);
        platform.pointer()->click(inside.x(), inside.y(), "Button.left", false);
    });
    user.join();
    window.record_button->click();
    ASSERT_TRUE(window.macro != nullptr);
    std::vector<std::string> kept;
    const Json document = window.macro->to_document();
    for (const Json& event : document["events"]) {
        EXPECT_FALSE(frame.contains(event["x"].get<int>(), event["y"].get<int>())) << event.dump();
        kept.push_back(event["type"].get<std::string>());
    }
    // The move after the last click outside is trimmed away with the idle end.
    EXPECT_EQ(kept, (std::vector<std::string>{"mouse_move", "mouse_click", "mouse_click"}));
    EXPECT_EQ(window.macro->metadata()["event_count"], 3);
    EXPECT_EQ(window.event_count_label->text(), "3");

    window.take_options = {.record_clicks = false};
    window.record_button->click();
    std::thread clicker([&] {
        platform.pointer()->move(outside.x(), outside.y());
        platform.pointer()->click(outside.x(), outside.y(), "Button.left", true);
        platform.pointer()->scroll(outside.x(), outside.y(), 0, 1);
    });
    clicker.join();
    window.record_button->click();
    ASSERT_TRUE(window.macro != nullptr);
    ASSERT_EQ(window.macro->to_document()["events"].size(), 1u);
    EXPECT_EQ(window.macro->to_document()["events"][0]["type"], "mouse_move");
}

} // namespace

namespace {

using korvel::ShortcutsDialog;

// PLAY pauses a playback between two events and resumes it; the status line tells the run's timing.
TEST_F(MainWindowPlayback, PlayPausesAndResumesAndTheStatusLineTellsTheRunsTiming) {
    window.macro = korvel::test::shared_macro(macro_json({0, 400, 60000}));
    const QSize screen = window.current_screen_size();
    window.macro->metadata()["screen_width"] = screen.width();
    window.macro->metadata()["screen_height"] = screen.height();
    EXPECT_EQ(window.statusBar()->currentMessage(), "");
    window.play_button->click();
    ASSERT_NE(window.player, nullptr);
    ASSERT_TRUE(platform.synthesizer().wait_for_calls(3, 10)); // the first move
    window.play_button->click();
    EXPECT_EQ(window.play_button->text(), "RESUME");
    ASSERT_TRUE(process_until([&] { return window.status_badge->text() == "PAUSED"; }));
    EXPECT_EQ(window.status_badge->property("state").toString(), "paused");
    window.play_button->click();
    EXPECT_EQ(window.play_button->text(), "PAUSE");
    ASSERT_TRUE(process_until([&] { return window.status_badge->text() == "PLAYING"; }));
    // The second move comes after the rest of its gap; the third is a minute away.
    ASSERT_TRUE(platform.synthesizer().wait_for_calls(4, 10));
    window.stop_button->click();
    ASSERT_TRUE(process_until([&] { return window.player == nullptr; }));
    EXPECT_TRUE(window.statusBar()->currentMessage().startsWith("Last run: 2 events: late by "))
        << window.statusBar()->currentMessage().toStdString();
}

// A thumb button clicked on a field binds it, with the modifiers held; a key pressed there afterwards takes its
// place; a set that holds a button opens showing it and comes back unchanged.
TEST(ShortcutsDialogFields, AThumbButtonClickedOnAFieldBindsIt) {
    using korvel::platform::Modifier;
    using korvel::platform::Shortcut;
    ShortcutsDialog dialog(korvel::default_shortcuts(), nullptr);
    auto* line = dialog.pause->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::BackButton, Qt::BackButton,
                      Qt::ControlModifier);
    QApplication::sendEvent(line, &press);
    std::string problem;
    auto chosen = dialog.chosen(problem);
    ASSERT_TRUE(chosen) << problem;
    EXPECT_EQ(chosen->pause, (Shortcut{"Button.back", {Modifier::Ctrl}}));
    EXPECT_EQ(line->placeholderText(), "Ctrl+MouseBack");

    dialog.pause->setKeySequence(QKeySequence(QStringLiteral("F7")));
    chosen = dialog.chosen(problem);
    ASSERT_TRUE(chosen) << problem;
    EXPECT_EQ(chosen->pause, Shortcut{"Key.f7"});
    EXPECT_NE(line->placeholderText(), "Ctrl+MouseBack");

    korvel::ShortcutSet with_button = korvel::default_shortcuts();
    with_button.play = Shortcut{"Button.forward"};
    ShortcutsDialog reopened(with_button, nullptr);
    EXPECT_EQ(reopened.play->findChild<QLineEdit*>()->placeholderText(), "MouseForward");
    chosen = reopened.chosen(problem);
    ASSERT_TRUE(chosen) << problem;
    EXPECT_EQ(*chosen, with_button);
}

// Shortcuts chosen in their dialog: a clash is refused with its reason, a new set is stored and bound at once.
TEST_F(MainWindowPlayback, ShortcutsChosenInTheirDialogAreBoundAtOnceAndAClashIsRefused) {
    forget_take_options(*window.settings);
    ModalScript script;
    QString refusal;
    script
        .then<OptionsDialog>([](OptionsDialog* options) {
            // The Shortcuts dialog runs inside the click; once it is closed, OK here.
            QTimer::singleShot(0, options, [options] {
                options->shortcuts_button->click();
                options->accept();
            });
        })
        .then<ShortcutsDialog>([](ShortcutsDialog* dialog) {
            dialog->play->setKeySequence(QKeySequence(QStringLiteral("F8")));
            // F8 already records: refused with a box, and the dialog stays. Pressed from the event loop, as a
            // click would, so that the box's own loop does not run inside this step.
            QTimer::singleShot(0, dialog, [dialog] { dialog->accept(); });
        })
        .then<QMessageBox>([&refusal](QMessageBox* box) {
            refusal = box->text();
            box->accept();
        })
        .then<ShortcutsDialog>([](ShortcutsDialog* dialog) {
            dialog->play->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Alt+P")));
            dialog->pause->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Alt+Space")));
            dialog->accept();
        });
    window.options_button->click();
    script.expect_done();
    EXPECT_EQ(refusal, "F8 is already the shortcut for record");
    using korvel::platform::Modifier;
    const korvel::platform::Shortcut ctrl_alt_p{"p", {Modifier::Ctrl, Modifier::Alt}};
    EXPECT_EQ(window.take_options.shortcuts.play, ctrl_alt_p);
    EXPECT_EQ(window.settings->value("shortcutPlay").toString(), "Ctrl+Alt+P");
    EXPECT_EQ(window.settings->value("shortcutPause").toString(), "Ctrl+Alt+Space");
    EXPECT_EQ(TestWindow().take_options.shortcuts, window.take_options.shortcuts);

    // F9 no longer plays; Ctrl+Alt+P does, and Ctrl+Alt+Space pauses (the second move is a minute away).
    window.macro = korvel::test::shared_macro(macro_json({0, 60000}));
    window.macro->metadata()["screen_width"] = window.current_screen_size().width();
    window.macro->metadata()["screen_height"] = window.current_screen_size().height();
    press_hotkey(platform, HotkeyKey::F9);
    EXPECT_EQ(window.player, nullptr);
    std::thread user([&] { platform.hotkeys()->press(ctrl_alt_p); });
    user.join();
    QCoreApplication::sendPostedEvents();
    ASSERT_NE(window.player, nullptr);
    std::thread pauser([&] { platform.hotkeys()->press(*window.take_options.shortcuts.pause); });
    pauser.join();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(window.player->is_paused());
    window.stop_all();
    ASSERT_TRUE(process_until([&] { return window.player == nullptr; }));
    forget_take_options(*window.settings);
    window.settings->remove("shortcutRecord");
    window.settings->remove("shortcutPlay");
    window.settings->remove("shortcutStop");
    window.settings->remove("shortcutEmergencyStop");
    window.settings->remove("shortcutPause");
}

} // namespace
