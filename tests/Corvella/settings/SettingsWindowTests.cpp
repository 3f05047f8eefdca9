#include "Corvella/engines/ParakeetJapaneseEngine.h"
#include "Corvella/server/DictationLanguages.h"
#include "Corvella/settings/SettingsEnvironment.h"
#include "Corvella/settings/SettingsState.h"
#include "Corvella/settings/SettingsSurfaces.h"
#include "Corvella/server/EnhancementClient.h"
#include "Corvella/settings/SettingsWindow.h"
#include "Corvella/window/LibraryRoutes.h"
#include "Corvella/window/LibraryWindow.h"
#include "Corvella/window/OpenWindows.h"
#include "TessalineUtils/Preferences.h"
#include "platform/keys/KeyCodes.h"

#include "tests/support/DesignSystemCheck.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStyleHints>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace corvella;

namespace {

QStringList qmlWarnings;
QtMessageHandler previousHandler = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The offscreen platform says it cannot raise windows, and its software scene graph has no
    // shaders for the previews' voice beam; neither is a fault of a pane.
    if ((type == QtWarningMsg || type == QtCriticalMsg) && !message.contains(QStringLiteral("does not support")) &&
        !message.contains(QStringLiteral("draws without shaders")))
        qmlWarnings << message;
    if (previousHandler) previousHandler(type, context, message);
}

struct Window : ::testing::Test {
    QTemporaryDir dir;
    tessaline::Preferences prefs{dir.path() + QStringLiteral("/prefs.conf")};
    std::vector<bool> policies;

    Window() {
        tessaline::Preferences::setStandardForTesting(&prefs);
        OpenWindows::activationPolicy() = [this](bool regular) { policies.push_back(regular); };
        qmlWarnings.clear();
        previousHandler = qInstallMessageHandler(collectWarnings);
    }
    ~Window() override {
        qInstallMessageHandler(previousHandler);
        OpenWindows::activationPolicy() = nullptr;
        tessaline::Preferences::setStandardForTesting(nullptr);
    }
    static void close(SettingsWindow& settings) {
        settings.window()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

}  // namespace

TEST_F(Window, OpensOnDictationSwitchesPagesAndForgetsItsStateWhenClosed) {
    SettingsWindow settings(SettingsActions{});
    settings.show(std::nullopt);
    ASSERT_TRUE(settings.window()) << qmlWarnings.join(u'\n').toStdString();
    EXPECT_EQ(settings.window()->size(), QSize(680, 760));
    EXPECT_EQ(settings.window()->minimumSize(), QSize(680, 760));
    EXPECT_EQ(settings.state()->selectedTab(), SettingsSurface::dictation);
    EXPECT_EQ(settings.window()->title(), QStringLiteral("Dictation"));
    EXPECT_EQ(OpenWindows::count(), 1);

    QQuickWindow* first = settings.window();
    settings.show(SettingsSurface::languages);
    EXPECT_EQ(settings.window(), first);
    EXPECT_EQ(settings.window()->title(), QStringLiteral("Languages"));
    settings.show(SettingsSurface::today);
    EXPECT_EQ(settings.state()->selectedTab(), SettingsSurface::languages) << "Today belongs to the library window";
    settings.state()->setQuery(QStringLiteral("icloud"));

    close(settings);
    EXPECT_FALSE(settings.window());
    EXPECT_EQ(OpenWindows::count(), 0);
    settings.show(SettingsSurface::tasks);
    ASSERT_TRUE(settings.window());
    EXPECT_EQ(settings.state()->selectedTab(), SettingsSurface::dictation);
    EXPECT_TRUE(settings.state()->query().isEmpty());
    close(settings);
    EXPECT_EQ(policies, (std::vector<bool>{true, false, true, false}));
}

TEST_F(Window, SharesTheOpenCountWithTheLibraryWindow) {
    OpenWindows::opened();  // the library window
    SettingsWindow settings(SettingsActions{});
    settings.show(std::nullopt);
    EXPECT_EQ(OpenWindows::count(), 2);
    close(settings);
    EXPECT_EQ(OpenWindows::count(), 1);
    EXPECT_EQ(policies, std::vector<bool>{true}) << "the library window keeps the policy regular";
    OpenWindows::closed();
    OpenWindows::closed();  // a stray close
    EXPECT_EQ(OpenWindows::count(), 0);
    EXPECT_EQ(policies, (std::vector<bool>{true, false, false}));
}

TEST_F(Window, EveryListedPageLoadsItsPaneWithoutWarnings) {
    SettingsWindow settings(SettingsActions{});
    settings.show(std::nullopt);
    ASSERT_TRUE(settings.window());
    for (SettingsSurface surface : SettingsSurfaces::all()) {
        if (surface == SettingsSurface::today || surface == SettingsSurface::tasks) continue;
        settings.state()->setSelectedTab(surface);
        QCoreApplication::processEvents();
        auto* pane = settings.window()->findChild<QQuickItem*>(QStringLiteral("settingsPane"));
        ASSERT_TRUE(pane);
        EXPECT_TRUE(pane->property("status").toInt() == 1) << SettingsSurfaces::rawValue(surface).toStdString();
    }
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
    close(settings);

    // Inside the library window a page shows its own pane too, never the stand-in of a missing one.
    // (In the same test: the panes' process-wide libraries keep the preferences they were made with.)
    LibraryWindow::Seams seams;
    seams.preparePanes = [](QQmlEngine& engine) { registerSettingsQml(engine); };
    LibraryWindow library(prefs, seams);
    library.setPane(QStringLiteral("surface"), librarySurfacePane);
    for (SettingsSurface surface : SettingsSurfaces::all()) {
        if (surface == SettingsSurface::today) continue;  // the Today pane of the tasks views
        SCOPED_TRACE(SettingsSurfaces::rawValue(surface).toStdString());
        library.show(LibraryRoute::onSurface(surface), std::nullopt);
        ASSERT_TRUE(library.window());
        QCoreApplication::processEvents();
        auto* content = library.window()->findChild<QQuickItem*>(QStringLiteral("detailContent"));
        ASSERT_TRUE(content);
        EXPECT_EQ(content->property("source").toUrl(), librarySurfacePane);
        const bool isTasks = surface == SettingsSurface::tasks;
        auto* page = content->property("item").value<QObject*>();
        ASSERT_TRUE(page);
        auto* pane =
            page->findChild<QQuickItem*>(isTasks ? QStringLiteral("surfaceTasksPane") : QStringLiteral("settingsPane"));
        ASSERT_TRUE(pane);
        EXPECT_EQ(pane->property("status").toInt(), 1);
        EXPECT_TRUE(pane->property("item").value<QObject*>());
        EXPECT_EQ(library.window()->title(), LibraryRoutes::title(LibraryRoute::onSurface(surface)));
        if (const QString dir = qEnvironmentVariable("CORVELLA_SCREENSHOT_DIR"); !dir.isEmpty()) {
            library.window()->resize(1000, 700);
            QTest::qWait(100);
            library.window()->grabWindow().save(dir + u"/library-surface-"_qs + SettingsSurfaces::rawValue(surface) +
                                                u".png"_qs);
        }
    }
    // The Archive page holds the Trash.
    library.show(LibraryRoute::onSurface(SettingsSurface::archive), std::nullopt);
    QCoreApplication::processEvents();
    auto* archive = library.window()->findChild<QQuickItem*>(QStringLiteral("detailContent"));
    ASSERT_TRUE(archive);
    auto* archivePage = archive->property("item").value<QObject*>();
    ASSERT_TRUE(archivePage);
    EXPECT_TRUE(archivePage->findChild<QQuickItem*>(QStringLiteral("libraryTrashList")));
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join(u'\n').toStdString();
}

// Every page's buttons, fields, switches and menus are the design system's, never Qt's own look.
TEST_F(Window, EveryPageIsDrawnByTheDesignSystem) {
    SettingsWindow settings(SettingsActions{});
    settings.show(SettingsSurface::notes);
    ASSERT_TRUE(settings.window());
    settings.window()->resize(760, 1400);
    for (SettingsSurface surface : SettingsSurfaces::all()) {
        if (surface == SettingsSurface::today || surface == SettingsSurface::tasks) continue;
        settings.state()->setSelectedTab(surface);
        QCoreApplication::processEvents();
        const QString name = SettingsSurfaces::rawValue(surface);
        testsupport::keepPicture(*settings.window(), QStringLiteral("settings-%1.png").arg(name));
        EXPECT_EQ(testsupport::controlsNotFromDesignSystem(*settings.window()), QStringList()) << name.toStdString();
    }
    close(settings);
}

namespace {
QQuickItem* findItem(QQuickItem* from, const QString& name) {
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* hit = findItem(child, name)) return hit;
    return nullptr;
}
}  // namespace

// The computer's audio is recorded only once allowed here; the group asking for it follows that source.
TEST_F(Window, TheRecordingPageAsksForTheComputersAudioWhileThatSourceIsOn) {
    SettingsWindow settings(SettingsActions{});
    settings.show(SettingsSurface::recording);
    ASSERT_TRUE(settings.window());
    settings.window()->resize(760, 1400);
    QCoreApplication::processEvents();
    QQuickItem* group = findItem(settings.window()->contentItem(), u"permissionGroup"_qs);
    ASSERT_TRUE(group);
    EXPECT_TRUE(group->isVisible());
    QQuickItem* row = findItem(group, u"systemAudioPermission"_qs);
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->property("isOn").toBool());
    testsupport::keepPicture(*settings.window(), u"settings-recording-permission.png"_qs);

    QMetaObject::invokeMethod(row, "toggled", Q_ARG(bool, true));
    EXPECT_TRUE(prefs.boolValue(u"notetaker_system_audio_consent"_qs, false));
    EXPECT_TRUE(row->property("isOn").toBool());

    prefs.setValue(u"notetaker_captures_system_audio"_qs, false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(group->isVisible());
    prefs.setValue(u"notetaker_captures_system_audio"_qs, true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(group->isVisible());
    close(settings);
}

TEST_F(Window, GoingAwayRightAfterAClosePutsAwayTheClosedWindowToo) {
    QPointer<QQuickWindow> closed;
    QPointer<SettingsState> state;
    {
        SettingsWindow settings(SettingsActions{});
        settings.show(std::nullopt);
        ASSERT_TRUE(settings.window());
        settings.state()->setSelectedTab(SettingsSurface::languages);  // the tab pill starts moving
        closed = settings.window();
        state = settings.state();
        settings.window()->close();  // its deletion waits for the event loop
        ASSERT_TRUE(closed);
    }
    EXPECT_FALSE(closed) << "left behind, its animations write through the engine that went with the owner";
    EXPECT_FALSE(state);
    EXPECT_EQ(OpenWindows::count(), 0);
}

namespace {
// Every item of that name in the visual tree (delegates of a repeater included).
QList<QQuickItem*> findItems(QQuickWindow& window, const QString& name) {
    QList<QQuickItem*> found;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName() == name) found << item;
        for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(window.contentItem());
    return found;
}

void clickItem(QQuickWindow& window, QQuickItem* item) {
    QTest::mouseClick(&window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// Counts the key presses that reach it.
struct KeyProbe : QObject {
    int presses = 0;
    bool event(QEvent* event) override {
        if (event->type() == QEvent::KeyPress) ++presses;
        return QObject::event(event);
    }
};
}  // namespace

// A recorder still running when its page goes away would keep every key of the app and hold the
// dictation key off, with nothing on screen left to end it.
TEST_F(Window, LeavingTheDictationPageEndsTheRecordingsOnIt) {
    std::vector<bool> capture;
    SettingsActions actions;
    actions.setKeyCaptureActive = [&capture](bool on) { capture.push_back(on); };
    SettingsWindow settings(actions);
    struct Case {
        const char* control;
        bool closesWindow;
    };
    const Case cases[] = {{"chordButton1", false}, {"chordButton1", true}, {"otherKeyCard", false}, {"otherKeyCard", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + (c.closesWindow ? " / window closed" : " / another page"));
        capture.clear();
        settings.show(SettingsSurface::dictation);
        ASSERT_TRUE(settings.window());
        settings.window()->resize(760, 1400);
        QCoreApplication::processEvents();
        QQuickItem* control = findItem(settings.window()->contentItem(), QString::fromLatin1(c.control));
        ASSERT_TRUE(control);
        clickItem(*settings.window(), control);
        QCoreApplication::processEvents();
        ASSERT_EQ(capture, std::vector<bool>{true});

        if (c.closesWindow)
            close(settings);
        else
            settings.state()->setSelectedTab(SettingsSurface::languages);
        QCoreApplication::processEvents();
        EXPECT_EQ(capture, (std::vector<bool>{true, false}));

        // The keyboard is the app's again: Backspace reaches its target and clears no shortcut.
        KeyProbe probe;
        QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier,
                            *platform::x11KeyCodeForInternal(51), 0, 0);
        QCoreApplication::sendEvent(&probe, &backspace);
        EXPECT_EQ(probe.presses, 1);
        EXPECT_FALSE(prefs.contains(u"quick_capture_chord"_qs));
        if (!c.closesWindow) close(settings);
    }
}

// The dictation page says how the dictation key is Corvella's as the running tap found it: its own
// alone, another application's too with some modifiers, or with any.
TEST_F(Window, TheDictationPageSaysWhetherAnotherApplicationHoldsTheKeyToo) {
    const struct {
        const char* sharing;
        const char* key;
        const char* says;
    } cases[] = {
        {"", "option", "Corvella takes this key over completely"},
        {"", "shiftRight", "Corvella takes Right Shift over completely"},
        {"some", "option", "Another application has a shortcut with this key"},
        {"all", "shiftRight", "Another application already takes this key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sharing) + " / " + c.key);
        prefs.setValue(u"dictation_key"_qs, QString::fromLatin1(c.key));
        SettingsActions actions;
        actions.dictationKeySharing = [&c] { return QString::fromLatin1(c.sharing); };
        SettingsWindow settings(actions);
        settings.show(SettingsSurface::dictation);
        ASSERT_TRUE(settings.window());
        QQuickItem* text = nullptr;
        ASSERT_TRUE(testsupport::spinUntil(
            [&] { return (text = findItem(settings.window()->contentItem(), u"dictationKeyTakeover"_qs)) != nullptr; }));
        EXPECT_TRUE(text->property("text").toString().startsWith(QString::fromLatin1(c.says)))
            << text->property("text").toString().toStdString();
        close(settings);
    }
}

// With no server no summary can be written: the page says so on the switch, which shows off and cannot be
// turned on; the stored choice is kept for a copy that has one.
// The same for tracking open questions, whose card the server writes.
TEST_F(Window, WithoutAServerTheRecordingPageOffersNoAutomaticSummary) {
    const QString noServer = EnhancementClient::notConfiguredMessage();
    prefs.setValue(u"notes_automatic_summary"_qs, true);
    prefs.setValue(u"meeting_brief_enabled"_qs, true);
    const struct {
        const char* name;
        QString said;
    } cases[] = {{"no server", noServer}, {"a server", QString()}};
    const struct {
        QString row, key, offered;
    } switches[] = {
        {u"automaticSummarySwitch"_qs, u"notes_automatic_summary"_qs, u"Overview, key points and who does what."_qs},
        {u"openQuestionsSwitch"_qs, u"meeting_brief_enabled"_qs,
         u"A card lists what's still unasked. It sends About you during calls."_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsActions actions;
        actions.noServer = [said = c.said] { return said; };
        SettingsWindow settings(std::move(actions));
        settings.show(SettingsSurface::recording);
        ASSERT_TRUE(settings.window());
        settings.window()->resize(760, 1400);
        QCoreApplication::processEvents();
        for (const auto& s : switches) {
            SCOPED_TRACE(s.row.toStdString());
            QQuickItem* row = findItem(settings.window()->contentItem(), s.row);
            ASSERT_TRUE(row);
            const bool served = c.said.isEmpty();
            EXPECT_EQ(row->property("subtitle").toString(), served ? s.offered : noServer);
            EXPECT_EQ(row->isEnabled(), served);
            EXPECT_EQ(row->property("isOn").toBool(), served);
            EXPECT_TRUE(prefs.boolValue(s.key, false)) << "the stored choice is kept";
        }
        close(settings);
    }
}

// The info glyph opens its explanation and, clicked again, closes it for good.
TEST_F(Window, AnInfoButtonClickedAgainClosesItsPopover) {
    SettingsWindow settings(SettingsActions{});
    settings.show(SettingsSurface::recording);
    ASSERT_TRUE(settings.window());
    settings.window()->resize(760, 1400);
    QCoreApplication::processEvents();
    // The lowest one, with room for its popover above it; and the highest, without.
    QQuickItem* info = nullptr;
    QQuickItem* top = nullptr;
    for (auto* item : findItems(*settings.window(), u"settingsInfoButton"_qs)) {
        if (!item->isVisible()) continue;
        const double y = item->mapToScene(QPointF()).y();
        if (!info || y > info->mapToScene(QPointF()).y()) info = item;
        if (!top || y < top->mapToScene(QPointF()).y()) top = item;
    }
    ASSERT_TRUE(info);
    auto popoverShown = [&] {
        for (QObject* child : info->children())
            if (child->inherits("QQuickPopup")) return child->property("visible").toBool();
        return false;
    };
    for (QQuickItem* button : {info, top}) {
        SCOPED_TRACE(button == info ? "room above" : "no room above");
        info = button;
        clickItem(*settings.window(), info);
        EXPECT_TRUE(testsupport::spinUntil([&] { return popoverShown(); }));
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);  // two clicks, not a double
        clickItem(*settings.window(), info);
        QTest::qWait(300);  // any reopening would have happened by now
        EXPECT_FALSE(info->property("isPresented").toBool());
        EXPECT_FALSE(popoverShown());
    }
    close(settings);
}

// At the window's smallest size the Style tabs show their whole titles ("Personal messages", not
// "Personal …"): the short titles give up the room they do not need.
TEST_F(Window, TheStyleTabsShowWholeTitlesAtTheSmallestWindow) {
    SettingsWindow settings(SettingsActions{});
    settings.show(SettingsSurface::style);
    ASSERT_TRUE(settings.window());
    QCoreApplication::processEvents();
    const auto titles = findItems(*settings.window(), u"settingsTabTitle"_qs);
    ASSERT_EQ(titles.size(), 5);
    for (QQuickItem* title : titles) {
        EXPECT_FALSE(title->property("truncated").toBool())
            << title->property("text").toString().toStdString() << " " << title->width() << " of "
            << title->implicitWidth() << " in " << title->parentItem()->parentItem()->width();
        EXPECT_GT(title->width(), 0);
    }
    // The tabs still fill the strip, edge to edge.
    double sum = 0;
    const auto tabs = findItems(*settings.window(), u"settingsTab"_qs);
    for (QQuickItem* tab : tabs) sum += tab->width();
    ASSERT_FALSE(tabs.isEmpty());
    EXPECT_NEAR(sum, tabs.first()->parentItem()->parentItem()->width() - 4, 0.5);
    close(settings);
}

namespace {
// A Japanese model that is not installed; the test says what its installation does.
struct FakeJapaneseInstallation final : JapaneseModelInstallation {
    bool installed = false;
    bool installable = true;
    bool installing = false;
    int installs = 0;
    bool isInstalled() override { return installed; }
    bool canInstall() override { return installable; }
    bool isInstalling() override { return installing; }
    std::optional<double> progress() override { return installing ? std::optional<double>(0.42) : std::nullopt; }
    std::optional<tessaline::DownloadAmount> amount_;
    std::optional<tessaline::DownloadAmount> amount() override { return amount_; }
    QCoro::Task<> ensureInstalled() override {
        ++installs;
        installing = true;
        co_return;
    }
    QCoro::Task<> repairFile(QString, QString) override { co_return; }
};
}  // namespace

// A language whose own model is missing says so on its row and offers the download; one whose model
// cannot be had here says it is not available on this computer.
TEST_F(Window, ALanguageWithoutItsModelSaysSoAndOffersTheDownload) {
    auto japanese = std::make_shared<FakeJapaneseInstallation>();
    JapaneseModelInstallation::setShared(japanese);
    DictationLanguages::save({u"en"_qs, u"ja"_qs}, prefs);
    SettingsWindow settings(SettingsActions{});
    settings.show(SettingsSurface::languages);
    ASSERT_TRUE(settings.window());
    QCoreApplication::processEvents();
    const QString japaneseName = u"日本語"_qs;  // each language by its own name
    auto japaneseRow = [&]() -> QString {
        for (QQuickItem* name : findItems(*settings.window(), u"languageName"_qs))
            if (name->property("text").toString().startsWith(japaneseName)) return name->property("text").toString();
        return {};
    };
    EXPECT_EQ(japaneseRow(), japaneseName + u" (not downloaded yet)"_qs);
    QQuickItem* download = nullptr;
    for (QQuickItem* button : findItems(*settings.window(), u"downloadModel"_qs))
        if (button->isVisible()) download = button;
    ASSERT_TRUE(download);
    clickItem(*settings.window(), download);
    EXPECT_EQ(japanese->installs, 1);
    EXPECT_TRUE(testsupport::spinUntil([&] { return japaneseRow() == japaneseName + u" (downloading, 42 %)"_qs; }));
    EXPECT_FALSE(download->isVisible());
    // On a slow line the bytes show it coming long before the next whole file.
    japanese->amount_ = tessaline::DownloadAmount{1'234, 600'000'000};
    EXPECT_TRUE(testsupport::spinUntil(
        [&] { return japaneseRow() == japaneseName + u" (downloading, 42 %, 1.2\u00a0kB of 600\u00a0MB)"_qs; }));
    japanese->amount_->received = 1'534;
    EXPECT_TRUE(testsupport::spinUntil(
        [&] { return japaneseRow() == japaneseName + u" (downloading, 42 %, 1.5\u00a0kB of 600\u00a0MB)"_qs; }));
    japanese->installing = false;
    japanese->installed = true;
    EXPECT_TRUE(testsupport::spinUntil([&] { return japaneseRow() == japaneseName; }));
    close(settings);

    japanese->installed = false;
    japanese->installable = false;
    settings.show(SettingsSurface::languages);
    QCoreApplication::processEvents();
    EXPECT_EQ(japaneseRow(), japaneseName + u" (not available on this computer)"_qs);
    close(settings);
    JapaneseModelInstallation::setShared(nullptr);
}
