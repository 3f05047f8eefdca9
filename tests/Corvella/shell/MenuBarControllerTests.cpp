#include "Corvella/onboarding/OnboardingPresenter.h"
#include "Corvella/shell/MenuBarController.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/QuitSequence.h"
#include "TessalineUtils/UnreadableFile.h"
#include "platform/statusitem/FakeStatusItem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QThread>
#include <QMenu>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTimer>
#include <QTemporaryDir>

using namespace corvella;

namespace {

struct Services : LaunchServices {
    QStringList shown;
    QList<QUrl> queued;
    std::optional<QString> call;
    std::optional<UpdateCheck> checkResult;
    bool hasUpdater = true;

    struct Recorder : MeetingRecorder {
        Phase current = Phase::idle;
        double seconds = 0;
        Phase phase() const override { return current; }
        double elapsed() const override { return seconds; }
        std::optional<QUuid> noteID() const override { return std::nullopt; }
        std::optional<QUuid> followUpTarget() const override { return std::nullopt; }
        void startByHand() override { current = Phase::recording; }
        void stop(std::function<void(std::optional<QUuid>)> done) override {
            current = Phase::idle;
            done(std::nullopt);
        }
        void finishLeftoverRecordings() override {}
        std::optional<QString> said;
        std::optional<QString> message() const override { return said; }
    } recorder;
    struct Calls : CallDetector {
        Services* owner;
        explicit Calls(Services* o) : owner(o) {}
        std::optional<QString> currentCallName() const override { return owner->call; }
    } calls{this};
    struct Queue : TranscriptionQueue {
        Services* owner;
        explicit Queue(Services* o) : owner(o) {}
        void enqueue(const QList<QUrl>& files) override { owner->queued << files; }
    } queue{this};
    struct Windows : SettingsWindowController, LibraryWindowController {
        Services* owner;
        explicit Windows(Services* o) : owner(o) {}
        void show(std::optional<SettingsSurface>) override { owner->shown << "settings"; }
        void show(std::optional<LibraryRoute> route, std::optional<QUuid>) override {
            owner->shown << (route && route->kind == LibraryRoute::Kind::surface ? "library.surface" : "library");
        }
    };
    struct Checker : Updater {
        Services* owner;
        explicit Checker(Services* o) : owner(o) {}
        bool applyStagedUpdateIfNeeded() override { return false; }
        void cleanUpAfterPreviousUpdates() override {}
        void check(std::function<void(UpdateCheck)> done) override { done(*owner->checkResult); }
        void download(const ReleaseInfo&) override { owner->shown << "download"; }
        void showUpdatePanel() override { owner->shown << "updatePanel"; }
        QString serviceHost() const override { return "updates.example"; }
        std::optional<QString> stagedVersion() const override { return owner->staged; }
        void relaunchNow() override { owner->shown << "relaunch"; }
    } checker{this};
    std::optional<QString> staged;

    MeetingRecorder* meetingRecorder() override { return &recorder; }
    CallDetector* callDetector() override { return &calls; }
    bool hasQueue = true;
    TranscriptionQueue* transcriptionQueue() override { return hasQueue ? &queue : nullptr; }
    bool atRisk = false;
    bool typingAtRisk() override { return atRisk; }
    Updater* updater() override { return hasUpdater ? &checker : nullptr; }
    std::unique_ptr<SettingsWindowController> makeSettingsWindow(AppState&) override {
        return std::make_unique<Windows>(this);
    }
    std::unique_ptr<LibraryWindowController> makeLibraryWindow(AppState&) override {
        return std::make_unique<Windows>(this);
    }
};

class MenuBarTest : public ::testing::Test {
protected:
    MenuBarTest() : prefs(dir.path() + "/prefs.conf"), state(prefs, nullptr, clock) {
        auto item = std::make_unique<platform::FakeStatusItem>();
        status = item.get();
        menuBar = std::make_unique<MenuBarController>(state, std::move(item), services);
        menuBar->showAlert = [this](const QString& m, const QString& i) { alerts << m + " | " + i; };
    }
    QStringList titles() {
        QStringList list;
        for (QAction* a : status->menu()->actions())
            list << (a->isSeparator() ? QString("---") : a->text().section(u'\t', 0, 0));
        return list;
    }
    // What the item shows in the menu's shortcut column.
    QString chordShown(int item) {
        QAction* action = status->menu()->actions().at(item);
        return action->text().section(u'\t', 1) + action->shortcut().toString(QKeySequence::NativeText);
    }

    QTemporaryDir dir;
    tessaline::Preferences prefs;
    tessaline::ManualClock clock;
    AppState state;
    Services services;
    platform::FakeStatusItem* status = nullptr;
    std::unique_ptr<MenuBarController> menuBar;
    QStringList alerts;
};

TEST_F(MenuBarTest, MenuIsRebuiltTheSameEveryTime) {
    status->open();
    const QStringList expected{"Start Recording",
                               "Capture\u2026",
                               "---",
                               "Notes\u2026",
                               "Ideas\u2026",
                               "Tasks\u2026",
                               "---",
                               "About you\u2026",
                               "Settings\u2026",
                               "Check for Updates\u2026",
                               "Send Feedback (not set up)",
                               "What's Planned (not set up)",
                               "---",
                               "Quit Corvella"};
    EXPECT_EQ(titles(), expected);
    status->close();
    status->open();
    EXPECT_EQ(titles(), expected);
    EXPECT_EQ(status->menu()->actions().at(8)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
}

// The key "Quit Corvella" shows quits from any window of the application (a Qt Quick one, where the
// menu action's own shortcut never fires): the event loop ends.
TEST_F(MenuBarTest, TheQuitKeyQuitsFromAnyWindow) {
    status->open();
    EXPECT_EQ(status->menu()->actions().last()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QQuickWindow window;
    QTimer press;
    press.setSingleShot(true);
    QObject::connect(&press, &QTimer::timeout, &window, [&] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, "q");
        QCoreApplication::sendEvent(&window, &key);
    });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &window, [] { QCoreApplication::exit(7); });
    press.start(0);
    giveUp.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0) << "Ctrl+Q left the application running";
}

// Typing that can be kept nowhere (its note's write failed, no drafts folder takes it): a quit from the
// menu or Ctrl+Q asks first, and only "Quit Anyway" ends the application. A second ask shows the same
// question rather than another.
TEST_F(MenuBarTest, AQuitThatWouldLoseTypingAsksFirst) {
    services.atRisk = true;
    auto question = [] {
        QList<QMessageBox*> boxes;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) boxes << box;
        return boxes;
    };
    auto button = [](QMessageBox* box, const QString& text) -> QAbstractButton* {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == text) return b;
        return nullptr;
    };
    // Another test's quit is forgotten before, and this one's after.
    tessaline::QuitSequence::resetForTests();
    struct Forget {
        ~Forget() { tessaline::QuitSequence::resetForTests(); }
    } forget;
    menuBar->askToQuit("Ctrl+Q pressed");
    menuBar->askToQuit("chosen from the menu");
    QCoreApplication::processEvents();
    ASSERT_EQ(question().size(), 1);
    EXPECT_FALSE(tessaline::QuitSequence::isQuitting());
    QAbstractButton* keep = button(question().first(), "Keep Corvella Open");
    ASSERT_TRUE(keep);
    keep->click();
    EXPECT_TRUE(testsupport::spinUntil([&] { return question().isEmpty(); }));
    EXPECT_FALSE(tessaline::QuitSequence::isQuitting()) << "kept open, as chosen";

    status->open();
    status->menu()->actions().last()->trigger();
    ASSERT_TRUE(testsupport::spinUntil([&] { return question().size() == 1; })) << "the menu's Quit asks too";
    QAbstractButton* leave = button(question().first(), "Quit Anyway");
    ASSERT_TRUE(leave);
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    QTimer::singleShot(0, leave, &QAbstractButton::click);
    giveUp.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0) << "Quit Anyway left the application running";
}

TEST_F(MenuBarTest, ChordsAreShownInTheAppsOwnWordsOrNotAtAll) {
    struct Case {
        const char* name;
        const char* captureChord;  // stored; null: none stored
        const char* recordingChord;
        const char* captureShown;
        const char* recordingShown;
    };
    const Case cases[] = {
        {"defaults", nullptr, nullptr, "Alt+Super+C", ""},
        // Control-Shift-K (key code 40, control and shift bits) and Command-Option-R (key code 15).
        {"chosen chords", "40,4608,\u2303\u21e7K", "15,2304,\u2325\u2318R", "Ctrl+Shift+K", "Alt+Super+R"},
        {"a chord without a key", "40,4608,\u2303\u21e7", nullptr, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto [key, chord] :
             {std::pair{"quick_capture_chord", c.captureChord}, std::pair{"recording_chord", c.recordingChord}}) {
            if (chord)
                prefs.setValue(key, QString::fromUtf8(chord));
            else
                prefs.remove(key);
        }
        status->open();
        EXPECT_EQ(titles().at(1), "Capture\u2026");
        EXPECT_EQ(chordShown(1), QString::fromUtf8(c.captureShown));
        EXPECT_EQ(chordShown(0), QString::fromUtf8(c.recordingShown));
        status->close();
    }
}

TEST_F(MenuBarTest, RecordingLineTicksAndCallsOfferToRecordTheMeeting) {
    services.call = "Meeting app";
    status->open();
    EXPECT_EQ(titles().first(), "Record This Meeting");

    services.recorder.current = MeetingRecorder::Phase::recording;
    services.recorder.seconds = 3599;
    status->open();
    EXPECT_EQ(titles().mid(0, 2), (QStringList{"Recording  59:59", "Stop Recording"}));
    EXPECT_TRUE(menuBar->isTicking());
    services.recorder.seconds = 3600;
    menuBar->tick();
    EXPECT_EQ(menuBar->elapsedItem()->text(), "Recording  1:00:00");
    services.recorder.current = MeetingRecorder::Phase::idle;
    menuBar->tick();
    EXPECT_FALSE(menuBar->isTicking()) << "the tick stops itself when the recording ends";
    EXPECT_EQ(menuBar->elapsedItem()->text(), "Recording  1:00:00");
    status->close();
    EXPECT_EQ(menuBar->elapsedItem(), nullptr);
}

TEST_F(MenuBarTest, NoticesComeFirstWithTheirUndoItem) {
    state.noteEnhancementFallback({FallbackReason::Kind::appBlocked, "ed"});
    state.setLastLearnedCorrection(CorrectionCandidate{"teh", "the", {}, {}});
    status->open();
    const QStringList shown = titles();
    EXPECT_EQ(shown.mid(0, 5), (QStringList{"Rewriting is off in ed.", "Learned teh \u2192 the", "Undo Learning", "---",
                                            "Start Recording"}));
    EXPECT_FALSE(status->menu()->actions().at(0)->isEnabled());

    // A menu item draws one line only: a notice wider than the menu is one item per line (two at
    // most), each showing the whole notice as its tool tip.
    const QString whole = "Rewriting is off in org.example.a-very-long-application-name.";
    state.noteEnhancementFallback({FallbackReason::Kind::appBlocked, "org.example.a-very-long-application-name"});
    status->open();
    const QList<QAction*> items = status->menu()->actions();
    ASSERT_GE(items.size(), 3);
    ASSERT_TRUE(items[1]->text().endsWith(u'\u2026'));
    EXPECT_TRUE(whole.startsWith(items[0]->text() + u' ' + items[1]->text().chopped(1)));
    for (QAction* line : items.mid(0, 2)) {
        EXPECT_FALSE(line->isEnabled());
        EXPECT_EQ(line->toolTip(), whole);
    }
    EXPECT_EQ(items[2]->text(), "Learned teh \u2192 the");
    EXPECT_TRUE(status->menu()->toolTipsVisible()) << "the tool tips are shown";
}

TEST_F(MenuBarTest, TheRecordersMessageIsANoticeAtTheTop) {
    services.recorder.said = "This recording reached the length you set and was stopped. It has been kept.";
    status->open();
    const QList<QAction*> items = status->menu()->actions();
    QStringList notice;
    for (QAction* line : items) {
        if (line->isSeparator()) break;
        EXPECT_FALSE(line->isEnabled());
        notice << line->text().chopped(line->text().endsWith(u'\u2026') ? 1 : 0);
    }
    EXPECT_TRUE(services.recorder.said->startsWith(notice.join(u' '))) << notice.join(u'|').toStdString();
    EXPECT_EQ(titles().at(notice.size() + 1), "Start Recording");
    services.recorder.said.reset();
    status->open();
    EXPECT_EQ(titles().first(), "Start Recording");
}

TEST_F(MenuBarTest, OpensOnlyAudioAndVideoFiles) {
    EXPECT_TRUE(menuBar->openFiles({QUrl::fromLocalFile("/m/TALK.WAV"), QUrl::fromLocalFile("/m/notes.txt")}));
    EXPECT_EQ(services.queued, QList<QUrl>{QUrl::fromLocalFile("/m/TALK.WAV")});
    EXPECT_EQ(services.shown, QStringList{"library"});
    EXPECT_FALSE(menuBar->openFiles({QUrl::fromLocalFile("/m/folder")}));

    // Files dropped on the status item go the same way; a drop of nothing it takes is refused.
    ASSERT_TRUE(status->onDrop);
    EXPECT_TRUE(status->onDrop({QUrl::fromLocalFile("/m/a.mp3"), QUrl::fromLocalFile("/m/b.m4a")}));
    EXPECT_EQ(services.queued.mid(1), (QList<QUrl>{QUrl::fromLocalFile("/m/a.mp3"), QUrl::fromLocalFile("/m/b.m4a")}));
    EXPECT_FALSE(status->onDrop({QUrl::fromLocalFile("/m/folder")}));
    EXPECT_EQ(services.queued.size(), 3);

    // A drag is offered a copy only of files it would take; nothing at all without a queue.
    ASSERT_TRUE(status->takesDrop);
    EXPECT_FALSE(status->takesDrop({QUrl::fromLocalFile("/m/paper.pdf"), QUrl::fromLocalFile("/m/notes.txt")}));
    EXPECT_TRUE(status->takesDrop({QUrl::fromLocalFile("/m/paper.pdf"), QUrl::fromLocalFile("/m/talk.MOV")}));
    services.hasQueue = false;
    EXPECT_FALSE(status->takesDrop({QUrl::fromLocalFile("/m/talk.mp3")}));
    EXPECT_FALSE(status->onDrop({QUrl::fromLocalFile("/m/talk.mp3")}));
    EXPECT_EQ(services.queued.size(), 3);

    menuBar->presentSurface(SettingsSurface::today);
    menuBar->presentSurface(SettingsSurface::general);
    EXPECT_EQ(services.shown, (QStringList{"library", "library", "library.surface", "settings"}));
}

TEST_F(MenuBarTest, GlyphTurnsOrangeWhileAPermissionIsMissing) {
    EXPECT_EQ(status->description(), "Corvella");
    state.setPermissionState(PermissionState::microphoneMissing);
    EXPECT_EQ(status->description(), "Corvella, a permission is missing");
    const QImage orange = status->image();
    bool sawOrange = false;
    for (int y = 0; y < orange.height() && !sawOrange; ++y)
        for (int x = 0; x < orange.width(); ++x) {
            const QColor c = orange.pixelColor(x, y);
            if (c.alpha() == 255 && c.red() == 0xff && c.green() == 0x95 && c.blue() == 0) sawOrange = true;
        }
    EXPECT_TRUE(sawOrange);
    EXPECT_EQ(orange.pixelColor(0, 0).alpha(), 0) << "only the glyph's own pixels take the colour";
    state.setPermissionState(PermissionState::ready);
    EXPECT_EQ(status->description(), "Corvella");
}

TEST_F(MenuBarTest, UpdateCheckOutcomes) {
    state.setAvailableUpdate(ReleaseInfo{"2.0", {}});
    services.checkResult = UpdateCheck{UpdateCheck::Kind::unknown, {}};
    menuBar->checkForUpdates();
    EXPECT_EQ(state.availableUpdate()->version, "2.0") << "a failed check keeps what is known";
    EXPECT_EQ(alerts.last(),
              "Could not check for updates. | Corvella could not reach updates.example. Try again later.");
    services.checkResult = UpdateCheck{UpdateCheck::Kind::upToDate, {}};
    menuBar->checkForUpdates();
    EXPECT_FALSE(state.availableUpdate());
    EXPECT_TRUE(alerts.last().startsWith("Corvella is up to date. | You are running "));
    services.checkResult = UpdateCheck{UpdateCheck::Kind::available, ReleaseInfo{"3.0", {}}};
    menuBar->checkForUpdates();
    EXPECT_EQ(state.availableUpdate()->version, "3.0");
    EXPECT_EQ(services.shown, (QStringList{"download", "updatePanel"}));
    EXPECT_EQ(alerts.size(), 2);

}

// What this copy was built without is greyed in the menu with the reason on the item, before any click:
// no updater (no release feed or signing key), no feedback board (this test process has none).
TEST_F(MenuBarTest, ItemsWithNothingConfiguredSaySoUpFront) {
    services.hasUpdater = false;
    QList<QUrl> opened;
    menuBar->openURL = [&](const QUrl& url) {
        opened << url;
        return true;
    };
    status->open();
    const struct {
        const char* title;
        const char* why;
    } cases[] = {
        {"Check for Updates (not set up)", "no release feed or update signing key"},
        {"Send Feedback (not set up)", "no feedback board"},
        {"What's Planned (not set up)", "no feedback board"},
    };
    for (const auto& c : cases) {
        QAction* item = nullptr;
        for (QAction* a : status->menu()->actions())
            if (a->text() == QString::fromUtf8(c.title)) item = a;
        ASSERT_TRUE(item) << c.title << " in " << titles().join(" / ").toStdString();
        EXPECT_FALSE(item->isEnabled()) << c.title;
        EXPECT_TRUE(item->toolTip().contains(QString::fromUtf8(c.why))) << item->toolTip().toStdString();
    }
    menuBar->checkForUpdates();
    menuBar->openFeedback();
    menuBar->openRoadmap();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(" / ").toStdString();

    services.hasUpdater = true;
    status->close();
    status->open();
    EXPECT_TRUE(titles().contains("Check for Updates\u2026"));
}

// The onboarding's last slide pictures this menu: every row it shows is a live row of the real menu, in the
// menu's order, with an icon only where the menu has one; here in a copy with nothing configured.
TEST_F(MenuBarTest, TheOnboardingPictureShowsOnlyWhatTheMenuHas) {
    services.hasUpdater = false;
    status->open();
    QQmlEngine engine;
    registerOnboardingQml(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Corvella/Slides/qml/MenuBarDemo.qml")));
    const std::unique_ptr<QObject> picture(component.create());
    ASSERT_TRUE(picture) << component.errorString().toStdString();
    const QVariantList rows = picture->property("rows").toList();
    ASSERT_FALSE(rows.isEmpty());
    const QList<QAction*> items = status->menu()->actions();
    qsizetype next = 0;
    for (const QVariant& row : rows) {
        const QVariantMap shown = row.toMap();
        if (shown.value(QStringLiteral("separator")).toBool()) continue;
        const QString title = shown.value(QStringLiteral("title")).toString();
        while (next < items.size() && items[next]->text().section(u'\t', 0, 0) != title) ++next;
        ASSERT_LT(next, items.size()) << title.toStdString() << " is not in order in " << titles().join(" / ").toStdString();
        EXPECT_TRUE(items[next]->isEnabled()) << title.toStdString();
        if (shown.contains(QStringLiteral("symbol"))) EXPECT_FALSE(items[next]->icon().isNull()) << title.toStdString();
    }
}

TEST_F(MenuBarTest, RecordingShortcutStartsAndStopsAndClosesTheMenu) {
    status->open();
    menuBar->performShortcut(GlobalShortcut::recording);
    EXPECT_EQ(services.recorder.current, MeetingRecorder::Phase::recording);
    EXPECT_FALSE(status->isOpen);
    menuBar->performShortcut(GlobalShortcut::recording);
    EXPECT_EQ(services.recorder.current, MeetingRecorder::Phase::idle);
    EXPECT_EQ(services.shown, QStringList{"library"}) << "a fresh recording opens the library at once";
}

}  // namespace

namespace {

// A menu over a settings file of the test's own, with its alerts collected.
struct MenuOverSettings {
    explicit MenuOverSettings(const QString& path) : prefs(path) {
        menuBar.showAlert = [this](const QString& m, const QString& i) { alerts << m + " | " + i; };
    }
    tessaline::Preferences prefs;
    tessaline::ManualClock clock;
    AppState state{prefs, nullptr, clock};
    Services services;
    MenuBarController menuBar{state, std::make_unique<platform::FakeStatusItem>(), services};
    QStringList alerts;
};

}  // namespace

TEST(MenuBarSettingsWrites, AFailedSettingsWriteIsShownOnce) {
    QTemporaryDir dir;
    // A plain file where the settings folder should be: every write fails, even for root.
    QFile blocker(dir.path() + "/config");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MenuOverSettings menu(dir.path() + "/config/prefs.conf");
    menu.prefs.setValue("first", 1);
    menu.prefs.setValue("second", 2);
    ASSERT_EQ(menu.alerts.size(), 1);
    EXPECT_TRUE(menu.alerts.first().startsWith("Corvella could not save its settings. | "));
}

// A settings file damaged before launch is told once the menu is up; one damaged while running, when found.
TEST(MenuBarSettingsWrites, ADamagedSettingsFileIsToldOnce) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/prefs.conf";
    auto damage = [&path](const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    damage("[General]\nkept=1\nnot a setting\n");
    MenuOverSettings menu(path);
    QStringList& alerts = menu.alerts;
    ASSERT_TRUE(testsupport::spinUntil([&] { return !alerts.isEmpty(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(
        alerts.first().startsWith("Corvella could not read one of its files. | “prefs.conf” could not be "
                                  "read; it was kept as “prefs (unreadable "))
        << alerts.first().toStdString();
    menu.prefs.setValue("first", 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(alerts.size(), 1);

    damage("[General]\nkept=1\nfirst=1\n[broken\n");
    menu.prefs.setValue("second", 2);
    menu.prefs.setValue("third", 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(alerts.size(), 2);
}

// A store that kept a file aside before the menu was made (a profile at launch) is told once the menu is up;
// one kept while running (a Spaces or queue file, a remote write) as it happens. Each is told once.
TEST(MenuBarSettingsWrites, FilesKeptAsideByTheStoresAreToldOnce) {
    QTemporaryDir dir;
    tessaline::UnreadableFile::Notices::shared().takeUntold();
    tessaline::UnreadableFile::tell("“profile.json” could not be read; it was kept as “profile-unreadable-x.json”.");
    QCoreApplication::processEvents();
    MenuOverSettings menu(dir.path() + "/prefs.conf");
    QCoreApplication::processEvents();
    EXPECT_EQ(menu.alerts, QStringList{"Corvella could not read one of its files. | “profile.json” could not be read; "
                                       "it was kept as “profile-unreadable-x.json”."});
    tessaline::UnreadableFile::tell("“spaces.json” could not be read; it was kept as “spaces (unreadable x).json”.");
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(menu.alerts.size(), 2);
    EXPECT_TRUE(menu.alerts.last().endsWith("“spaces (unreadable x).json”."));
    EXPECT_TRUE(tessaline::UnreadableFile::Notices::shared().takeUntold().isEmpty());
}

// The alert about a file kept aside is shown without a loop of its own: the launch goes on at once.
TEST(MenuBarSettingsWrites, AnAlertLeavesTheLaunchRunning) {
    QTemporaryDir dir;
    tessaline::UnreadableFile::Notices::shared().takeUntold();
    tessaline::Preferences prefs(dir.path() + "/prefs.conf");
    tessaline::ManualClock clock;
    AppState state{prefs, nullptr, clock};
    Services services;
    MenuBarController menuBar{state, std::make_unique<platform::FakeStatusItem>(), services};
    QCoreApplication::processEvents();
    tessaline::UnreadableFile::tell("“spaces.json” could not be read; it was kept as “spaces (unreadable x).json”.");
    // Queued behind the alert: had the alert a loop of its own, this would run inside it (and end it).
    const int level = QThread::currentThread()->loopLevel();
    std::optional<int> levelAfterAlert;
    bool modal = false;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            levelAfterAlert = QThread::currentThread()->loopLevel();
            modal = QApplication::activeModalWidget() != nullptr;
            if (QWidget* widget = QApplication::activeModalWidget()) widget->close();
        },
        Qt::QueuedConnection);
    QCoreApplication::processEvents();
    ASSERT_TRUE(levelAfterAlert);
    EXPECT_EQ(*levelAfterAlert, level) << "the alert ran an event loop of its own";
    EXPECT_FALSE(modal);
    QMessageBox* shown = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) shown = box;
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text(), "Corvella could not read one of its files.");
    QPointer<QMessageBox> closing(shown);
    shown->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(closing) << "a closed alert goes away";
}

// The library window's write pill has no panel of its own: it opens capture as "Capture…" does.
TEST_F(MenuBarTest, TheLibraryWindowsWriteActionOpensCaptureLikeTheMenu) {
    struct Capture : CaptureController {
        bool recording = false;
        QStringList calls;
        bool isRecording() const override { return recording; }
        void clearTarget() override { calls << "clearTarget"; }
        bool isPanelVisible() const override { return false; }
        void closePanel() override {}
        void show(bool keep) override { calls << (keep ? "show(keep)" : "show"); }
    } capture;
    ASSERT_TRUE(menuBar->library().openCapture);
    menuBar->library().openCapture();  // no capture controller yet: nothing happens

    menuBar->currentCapture = [&]() -> CaptureController* { return &capture; };
    menuBar->library().openCapture();
    EXPECT_EQ(capture.calls, (QStringList{"clearTarget", "show"}));
    capture.calls.clear();
    capture.recording = true;  // a recording in the panel keeps its draft and its note
    menuBar->library().openCapture();
    EXPECT_EQ(capture.calls, QStringList{"show(keep)"});
}

TEST_F(MenuBarTest, AnUpdateFoundByAScheduledCheckShowsInTheMenu) {
    ReleaseInfo release;
    release.version = "2.0";
    const auto itemBeforeCheck = [&] {
        const QStringList list = titles();
        const qsizetype check = list.indexOf(QRegularExpression("Check for Updates.*"));
        return check > 0 ? list.at(check - 1) : QString();
    };
    status->open();
    EXPECT_EQ(itemBeforeCheck(), "Settings\u2026") << "nothing known: no update item";
    status->close();

    // The scheduled check remembers what it found; the menu offers it on its next opening.
    state.setAvailableUpdate(release);
    status->open();
    ASSERT_EQ(itemBeforeCheck(), "Download Update 2.0\u2026");
    status->menu()->actions().at(titles().indexOf("Download Update 2.0\u2026"))->trigger();
    EXPECT_EQ(services.shown, (QStringList{"download", "updatePanel"}));
    status->close();

    // Once it is downloaded, the menu offers the restart that finishes it.
    services.staged = "2.0";
    status->open();
    ASSERT_EQ(itemBeforeCheck(), "Restart to Finish Updating");
    EXPECT_EQ(titles().count("Restart to Finish Updating"), 1);
    status->menu()->actions().at(titles().indexOf("Restart to Finish Updating"))->trigger();
    EXPECT_EQ(services.shown.last(), "relaunch");
    status->close();

    // Without an updater there is nothing to offer.
    services.hasUpdater = false;
    status->open();
    EXPECT_EQ(itemBeforeCheck(), "Settings\u2026");
}

TEST_F(MenuBarTest, ARecordingShowsInTheTrayIconAndItsToolTip) {
    const QImage idle = status->image();
    ASSERT_FALSE(idle.isNull());
    EXPECT_EQ(status->description(), "Corvella");

    services.recorder.current = MeetingRecorder::Phase::recording;
    services.recorder.seconds = 59 * 60 + 59;
    menuBar->followRecording(MeetingRecorder::Phase::recording);
    EXPECT_EQ(status->description(), "Corvella\nRecording  59:59");
    EXPECT_NE(status->image(), idle);
    // The light is red, in the lower right corner, where the plain mark has none.
    const QColor corner = status->image().pixelColor(status->image().width() - 3, status->image().height() - 3);
    EXPECT_GT(corner.red(), 200);
    EXPECT_LT(corner.green(), 120);

    // The time in the tool tip ticks on while the recording lasts.
    services.recorder.seconds = 60 * 60;
    EXPECT_TRUE(testsupport::spinUntil([&] { return status->description() == "Corvella\nRecording  1:00:00"; },
                                       std::chrono::seconds(3)));

    // A missing permission still shows, together with the recording.
    state.setPermissionState(PermissionState::microphoneMissing);
    EXPECT_EQ(status->description(), "Corvella, a permission is missing\nRecording  1:00:00");

    state.setPermissionState(PermissionState::ready);
    services.recorder.current = MeetingRecorder::Phase::idle;
    menuBar->followRecording(MeetingRecorder::Phase::idle);
    EXPECT_EQ(status->description(), "Corvella");
    EXPECT_EQ(status->image(), idle);
}
