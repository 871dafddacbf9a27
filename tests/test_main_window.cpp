// Widget tests of the main window on Qt's offscreen platform: real widgets, real file dialogs and
// message boxes (answered from inside their event loops), real files in temporary folders.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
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
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "app/ui/app_paths.h"
#include "app/ui/display_text.h"
#include "app/ui/main_window.h"

// Readable failure messages for Qt strings; found by argument-dependent lookup.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

using Json = nlohmann::ordered_json;

// One QApplication for the whole program, made before any test builds a widget.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        // Keeps QSettings and the file dialog's remembered state out of the user's configuration.
        QStandardPaths::setTestModeEnabled(true);
        _app = std::make_unique<QApplication>(_argc, _argv);
    }
    void TearDown() override { _app.reset(); }

private:
    int _argc = 1;
    char _name[32] = "test_main_window";
    char* _argv[2] = {_name, nullptr};
    std::unique_ptr<QApplication> _app;
};

[[maybe_unused]] const auto* const qt_environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// The window with its fields in reach.
class TestWindow : public korvel::MainWindow {
public:
    TestWindow() = default;
    explicit TestWindow(const QString& logo_file) : MainWindow(logo_file) {}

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
};

// Answers, in order, the modal dialogs that a command opens, from inside their own event loops. A dialog
// that no step expects is noted and rejected, so a faulty command fails its test instead of hanging it.
class ModalScript {
public:
    ModalScript() {
        _timer.setInterval(5);
        QObject::connect(&_timer, &QTimer::timeout, [this] { poll(); });
        _timer.start();
    }

    template <typename Dialog>
    ModalScript& then(std::function<void(Dialog*)> answer) {
        _steps.push_back([answer = std::move(answer)](QWidget* modal) {
            auto* dialog = qobject_cast<Dialog*>(modal);
            if (dialog == nullptr) {
                return false;
            }
            answer(dialog);
            return true;
        });
        return *this;
    }

    // Ends the script: every step must have been answered and nothing unexpected seen.
    void expect_done() {
        _timer.stop();
        EXPECT_TRUE(_steps.empty()) << _steps.size() << " expected dialog(s) never opened";
        EXPECT_TRUE(_unexpected.isEmpty()) << "unexpected dialogs: " << _unexpected.join(", ").toStdString();
    }

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == _answered) {
            return;
        }
        _answered = modal;
        if (!_steps.empty() && _steps.front()(modal)) {
            _steps.pop_front();
            return;
        }
        _unexpected << QString::fromLatin1(modal->metaObject()->className()) + " \"" + modal->windowTitle() + "\"";
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        }
    }

    std::deque<std::function<bool(QWidget*)>> _steps;
    QPointer<QWidget> _answered;
    QStringList _unexpected;
    QTimer _timer;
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

std::function<void(QFileDialog*)> choose_file(const QString& path) {
    return [path](QFileDialog* dialog) {
        dialog->selectFile(path);
        // QFileDialog hides accept(); through QDialog it still runs the file dialog's own checks.
        static_cast<QDialog*>(dialog)->accept();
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
            window.elapsed_label->text(),      window.macro};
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
    EXPECT_FALSE(window.macro.has_value());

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
        ASSERT_TRUE(window.macro.has_value());
        EXPECT_EQ(*window.macro, document);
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
        ASSERT_TRUE(window.macro.has_value());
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
    EXPECT_EQ(*window.macro, expected);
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
    EXPECT_EQ(window.macro->at("metadata").at("name"), "first") << "the renamed document stays renamed";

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
    EXPECT_FALSE(window.macro.has_value());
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
