#include "Corvella/settings/SettingsEnvironment.h"
#include "Corvella/settings/SettingsState.h"
#include "Corvella/settings/SettingsSurfaces.h"
#include "Corvella/settings/SettingsWindow.h"
#include "TessalineUtils/Preferences.h"

#include "tests/support/ImageCompare.h"
#include "tests/support/StampedInput.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace corvella;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

QStringList warnings;
QtMessageHandler previous = nullptr;
void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The software scene graph has no shaders for the previews' voice beam: not a fault of a pane.
    if ((type == QtWarningMsg || type == QtCriticalMsg) && !message.contains(QStringLiteral("does not support")) &&
        !message.contains(QStringLiteral("draws without shaders")))
        warnings << message;
    if (previous) previous(type, context, message);
}

bool isControl(QAccessible::Role role) {
    switch (role) {
        case QAccessible::Button:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ComboBox:
        case QAccessible::ButtonMenu:
        case QAccessible::PageTab:
        case QAccessible::EditableText:
        case QAccessible::Slider:
            return true;
        default:
            return false;
    }
}

// Every visible control under `node`, as "role name" lines; `unnamed` collects those without a name.
void walk(QAccessibleInterface* node, QStringList& controls, QStringList& unnamed, int depth = 0) {
    if (!node || depth > 60 || node->state().invisible) return;
    const QString name = node->text(QAccessible::Name).trimmed();
    if (isControl(node->role())) {
        controls << QStringLiteral("%1 %2").arg(int(node->role())).arg(name);
        if (name.isEmpty()) {
            QString where;
            if (QObject* object = node->object()) where = QString::fromLatin1(object->metaObject()->className());
            unnamed << QStringLiteral("role %1 (%2)").arg(int(node->role())).arg(where);
        }
    }
    for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), controls, unnamed, depth + 1);
}

QAccessibleInterface* find(QAccessibleInterface* node, QAccessible::Role role, const QString& name, int depth = 0) {
    if (!node || depth > 60 || node->state().invisible) return nullptr;
    if (node->role() == role && node->text(QAccessible::Name) == name) return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (auto* found = find(node->child(i), role, name, depth + 1)) return found;
    return nullptr;
}

// One settings file for the whole run: the shared libraries some panes open keep the store they
// were made with for the life of the process. Each test starts from an empty file.
// The first visible item under `item` that `matches`.
QQuickItem* findItem(QQuickItem* item, const std::function<bool(QQuickItem*)>& matches) {
    if (item->isVisible() && matches(item)) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, matches)) return found;
    return nullptr;
}

tessaline::Preferences& runPreferences() {
    static QTemporaryDir dir;
    static tessaline::Preferences prefs(dir.path() + QStringLiteral("/prefs.conf"));
    return prefs;
}

struct SettingsE2E : ::testing::Test {
    tessaline::Preferences& prefs = runPreferences();
    int applied = 0;
    std::unique_ptr<SettingsWindow> settings;

    SettingsE2E() {
        for (const QString& key : prefs.storedKeys()) prefs.remove(key);
        tessaline::Preferences::setStandardForTesting(&prefs);
        QAccessible::setActive(true);
        warnings.clear();
        previous = qInstallMessageHandler(collect);
        SettingsActions actions;
        actions.applyDictationSettings = [this] { ++applied; };
        settings = std::make_unique<SettingsWindow>(std::move(actions));
        settings->show(std::nullopt);
    }
    ~SettingsE2E() override {
        settings.reset();
        qInstallMessageHandler(previous);
        tessaline::Preferences::setStandardForTesting(nullptr);
    }
    QQuickWindow* window() { return settings->window(); }
    void open(SettingsSurface page) {
        settings->state()->setSelectedTab(page);
        testsupport::spinUntil(
            [&] {
                auto* pane = window()->findChild<QQuickItem*>(QStringLiteral("settingsPane"));
                return pane && pane->property("status").toInt() == 1;
            },
            std::chrono::seconds(10));
        QTest::qWait(50);
    }
    QAccessibleInterface* root() { return QAccessible::queryAccessibleInterface(window()); }
    // A real click in the middle of the control that assistive technology knows by this name.
    void click(const QList<QAccessible::Role>& roles, const QString& name) {
        QAccessibleInterface* control = nullptr;
        for (QAccessible::Role role : roles)
            if (!control) control = find(root(), role, name);
        ASSERT_TRUE(control) << name.toStdString();
        auto* item = qobject_cast<QQuickItem*>(control->object());
        ASSERT_TRUE(item) << name.toStdString();
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, {}, centre.toPoint());
        QCoreApplication::processEvents();
    }
};

}  // namespace

TEST_F(SettingsE2E, EveryPaneOpensWithNamedControls) {
    ASSERT_TRUE(window());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    for (SettingsSurface page : SettingsSurfaces::all()) {
        if (page == SettingsSurface::today || page == SettingsSurface::tasks) continue;
        open(page);
        QStringList controls, unnamed;
        walk(root(), controls, unnamed);
        EXPECT_FALSE(controls.isEmpty()) << SettingsSurfaces::rawValue(page).toStdString();
        EXPECT_TRUE(unnamed.isEmpty()) << SettingsSurfaces::rawValue(page).toStdString() << ": "
                                       << unnamed.join(u", ").toStdString();
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

TEST_F(SettingsE2E, AChangeInAPaneReachesTheSettingAtOnce) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    open(SettingsSurface::general);
    EXPECT_TRUE(prefs.boolValue(QStringLiteral("icloud_sync_enabled"), true));
    // Qt's switch reports itself as a check box or as a checkable button.
    click({QAccessible::CheckBox, QAccessible::Button}, QStringLiteral("Share with your other devices"));
    EXPECT_FALSE(prefs.boolValue(QStringLiteral("icloud_sync_enabled"), true));

    open(SettingsSurface::capture);
    click({QAccessible::CheckBox, QAccessible::Button}, QStringLiteral("Fetch details for links"));
    EXPECT_FALSE(prefs.boolValue(QStringLiteral("link_details_enabled"), true));

    open(SettingsSurface::rewriting);
    click({QAccessible::CheckBox, QAccessible::Button}, QStringLiteral("Rewrite dictation with AI"));
    EXPECT_TRUE(prefs.boolValue(QStringLiteral("enhancement_enabled"), false));

    open(SettingsSurface::calendar);
    click({QAccessible::CheckBox, QAccessible::Button}, QStringLiteral("Read today's meetings"));
    EXPECT_TRUE(prefs.boolValue(QStringLiteral("calendar_enabled"), false));

    open(SettingsSurface::dictation);
    EXPECT_EQ(applied, 0);
    // The key cards: a click on the one titled Right Super.
    QQuickItem* command = findItem(window()->contentItem(), [](QQuickItem* item) {
        return item->property("title").toString() == QStringLiteral("Right Super") &&
               item->property("isSelected").isValid();
    });
    ASSERT_TRUE(command);
    QTest::mouseClick(window(), Qt::LeftButton, {},
                      command->mapToScene(QPointF(command->width() / 2, command->height() / 2)).toPoint());
    EXPECT_EQ(prefs.string(QStringLiteral("dictation_key")), QStringLiteral("command"));
    EXPECT_EQ(applied, 1) << "a new key re-arms the key monitor once; opening the pane did not";
}

TEST_F(SettingsE2E, SearchingAndReturnSelectTheFirstMatch) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    window()->requestActivate();
    auto* search = window()->findChild<QQuickItem*>(QStringLiteral("settingsSearch"));
    ASSERT_TRUE(search);
    search->forceActiveFocus();
    for (char c : QByteArray("icloud")) QTest::keyClick(window(), c);
    EXPECT_EQ(settings->state()->query(), QStringLiteral("icloud"));
    QTest::keyClick(window(), Qt::Key_Return);
    EXPECT_EQ(settings->state()->selectedTab(), SettingsSurface::notes);
    EXPECT_EQ(window()->title(), QStringLiteral("Notes"));
}

// Letters an input method hands back only after a later click on the clear button (IBus does) stay out
// of the field the click emptied; what is typed after the click is kept.
TEST_F(SettingsE2E, KeysTypedBeforeTheClearButtonsClickDoNotFillTheSearchAgain) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    auto* search = window()->findChild<QQuickItem*>(u"settingsSearch"_s);
    ASSERT_TRUE(search);
    search->forceActiveFocus();
    testsupport::typeStamped(*window(), u"roc"_s, 1000);
    ASSERT_EQ(settings->state()->query(), u"roc"_s);
    auto* clear = window()->findChild<QQuickItem*>(u"settingsSearchClear"_s);
    ASSERT_TRUE(clear);
    testsupport::clickStamped(*window(), *clear, 2000, 2050);
    ASSERT_EQ(settings->state()->query(), QString());

    testsupport::typeStamped(*window(), u"ket"_s, 1003);
    EXPECT_EQ(search->property("text").toString(), QString());
    EXPECT_EQ(settings->state()->query(), QString());
    testsupport::typeStamped(*window(), u"moon"_s, 2100);
    EXPECT_EQ(settings->state()->query(), u"moon"_s);
}

namespace {
// What shows a focus ring: a sidebar row by its name, the control that has the keyboard as "focused".
QStringList ringed(QQuickWindow* window) {
    QStringList out;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (!item->isVisible()) return;
        if (item->objectName() == u"focusRing") {
            QQuickItem* owner = item->parentItem();
            while (owner && owner != window->activeFocusItem() && owner->objectName().isEmpty())
                owner = owner->parentItem();
            out << (!owner ? u"?"_s : owner == window->activeFocusItem() ? u"focused"_s : owner->objectName());
        }
        for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(window->contentItem());
    return out;
}

QString accessibleName(QQuickItem* item) {
    QAccessibleInterface* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return node ? node->text(QAccessible::Name) : QString();
}
}  // namespace

// From the keyboard alone: Tab reaches the sidebar and the pane's switches with a ring that shows,
// the arrows move the sidebar's ring, Return and Space show a page or toggle a switch, Escape closes.
TEST_F(SettingsE2E, TheKeyboardMovesAVisibleRingTogglesAndCloses) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    open(SettingsSurface::general);
    window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    const QString shots = qEnvironmentVariable("CORVELLA_E2E_SHOTS");
    auto shoot = [&](const QString& name) {
        if (shots.isEmpty()) return;
        QDir().mkpath(shots);
        window()->grabWindow().save(QDir(shots).filePath(name));
    };
    auto press = [&](Qt::Key key) {
        QTest::keyClick(window(), key);
        QCoreApplication::processEvents();
    };
    auto focused = [&] { return window()->activeFocusItem(); };
    EXPECT_TRUE(ringed(window()).isEmpty());

    press(Qt::Key_Tab);
    ASSERT_TRUE(focused());
    EXPECT_EQ(focused()->objectName(), u"settingsSearch"_s);
    EXPECT_EQ(ringed(window()), QStringList{u"settingsSearchBox"_s});
    press(Qt::Key_Tab);
    ASSERT_TRUE(focused());
    EXPECT_EQ(focused()->objectName(), u"settingsSidebarRows"_s);
    EXPECT_EQ(ringed(window()), QStringList{u"settingsSidebarRow:general"_s}) << "the ring starts on the page shown";
    press(Qt::Key_Down);
    const QStringList moved = ringed(window());
    ASSERT_EQ(moved.size(), 1);
    EXPECT_NE(moved.first(), u"settingsSidebarRow:general"_s);
    EXPECT_EQ(settings->state()->selectedTab(), SettingsSurface::general) << "the arrows only move the ring";
    shoot(u"settings-sidebar-ring.png"_s);
    press(Qt::Key_Return);
    EXPECT_EQ(u"settingsSidebarRow:"_s + settings->state()->selectedPage(), moved.first());
    press(Qt::Key_Up);
    press(Qt::Key_Space);
    EXPECT_EQ(settings->state()->selectedTab(), SettingsSurface::general);
    open(SettingsSurface::general);

    press(Qt::Key_Tab);
    EXPECT_EQ(accessibleName(focused()), u"Open Corvella at login"_s);
    EXPECT_EQ(ringed(window()), QStringList{u"focused"_s});
    press(Qt::Key_Tab);
    EXPECT_EQ(accessibleName(focused()), u"Share with your other devices"_s);
    EXPECT_EQ(ringed(window()), QStringList{u"focused"_s});
    shoot(u"settings-switch-ring.png"_s);
    ASSERT_TRUE(prefs.boolValue(u"icloud_sync_enabled"_s, true));
    press(Qt::Key_Return);
    EXPECT_FALSE(prefs.boolValue(u"icloud_sync_enabled"_s, true));
    press(Qt::Key_Space);
    EXPECT_TRUE(prefs.boolValue(u"icloud_sync_enabled"_s, false));
    // Back again with Shift+Tab; a click of the mouse puts the ring away.
    QTest::keyClick(window(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(accessibleName(focused()), u"Open Corvella at login"_s);
    QTest::mouseClick(window(), Qt::LeftButton, {}, QPoint(window()->width() - 8, window()->height() - 8));
    EXPECT_TRUE(ringed(window()).isEmpty());

    // In a row of choices the arrows choose, as a click does.
    open(SettingsSurface::dictation);
    QQuickItem* duck = findItem(window()->contentItem(), [](QQuickItem* item) {
        return item->property("selectedID").toString() == u"mute" && item->property("ringedIndex").isValid();
    });
    ASSERT_TRUE(duck);
    duck->forceActiveFocus(Qt::TabFocusReason);
    press(Qt::Key_Right);
    EXPECT_EQ(prefs.string(u"voice_audio_duck_mode"_s), u"duck"_s);
    EXPECT_EQ(ringed(window()), QStringList{u"focused"_s});
    shoot(u"settings-choices-ring.png"_s);
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    EXPECT_EQ(prefs.string(u"voice_audio_duck_mode"_s), u"mute"_s);

    // Escape leaves the search field first, then closes the window.
    auto* search = window()->findChild<QQuickItem*>(u"settingsSearch"_s);
    ASSERT_TRUE(search);
    search->forceActiveFocus();
    press(Qt::Key_Escape);
    ASSERT_TRUE(window()) << "Escape in the search field closed the window";
    EXPECT_EQ(focused()->objectName(), u"settingsSidebarRows"_s);
    press(Qt::Key_Escape);
    EXPECT_FALSE(window());

    // Ctrl+W closes it as well.
    settings->show(std::nullopt);
    ASSERT_TRUE(window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    QTest::keyClick(window(), Qt::Key_W, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window());
}

// Tab and Shift+Tab round every page: each stop is a control that can be used, shown,
// with its ring showing; never a greyed-out one (the dictation key picker's Fn) or one nobody sees.
TEST_F(SettingsE2E, EveryTabStopShowsItsRing) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    for (SettingsSurface page : SettingsSurfaces::all()) {
        if (page == SettingsSurface::today || page == SettingsSurface::tasks) continue;
        const std::string name = SettingsSurfaces::rawValue(page).toStdString();
        open(page);
        window()->contentItem()->forceActiveFocus();
        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            QList<QQuickItem*> stops;
            for (int i = 0; i < 80; ++i) {
                QTest::keyClick(window(), key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
                QCoreApplication::processEvents();
                QQuickItem* at = window()->activeFocusItem();
                ASSERT_TRUE(at) << name;
                if (stops.contains(at)) break;  // round once
                stops << at;
                const std::string where = name + " stop " + std::to_string(i + 1) + ": " +
                                          at->metaObject()->className() + " \"" + at->objectName().toStdString() +
                                          "\" " + accessibleName(at).toStdString();
                EXPECT_TRUE(at->isVisible() && at->isEnabled()) << where;
                EXPECT_NE(at->property("isAvailable"), QVariant(false)) << where;
                EXPECT_EQ(ringed(window()).size(), 1) << where << " shows no ring, or more than one: "
                                                      << ringed(window()).join(u", ").toStdString();
            }
        }
    }
}

TEST_F(SettingsE2E, PanesLookAsTheirReferences) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    const QDir references(QStringLiteral(SETTINGS_REFERENCES));
    const bool update = qEnvironmentVariableIsSet("CORVELLA_UPDATE_REFERENCES");
    for (SettingsSurface page : {SettingsSurface::general, SettingsSurface::capture, SettingsSurface::archive,
                                 SettingsSurface::rewriting, SettingsSurface::calendar}) {
        open(page);
        const QImage shot = window()->grabWindow().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shot.size(), QSize(680, 760));
        const QString file = references.filePath(SettingsSurfaces::rawValue(page) + QStringLiteral(".png"));
        if (update) {
            QDir().mkpath(references.path());
            shot.save(file);
            continue;
        }
        const QImage reference(file);
        ASSERT_FALSE(reference.isNull()) << file.toStdString() << " (set CORVELLA_UPDATE_REFERENCES to make it)";
        // Fonts and antialiasing differ a little between machines; layout changes move far more.
        const int off = testsupport::differingPixels(shot, reference.convertToFormat(QImage::Format_RGB32), 48);
        EXPECT_LT(off, shot.width() * shot.height() / 50) << SettingsSurfaces::rawValue(page).toStdString();
    }
}

TEST_F(SettingsE2E, AnotherKeyOpensTheRecorderAndCancelKeepsTheKey) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    open(SettingsSurface::dictation);
    click({QAccessible::Button, QAccessible::RadioButton, QAccessible::CheckBox}, QStringLiteral("Another key"));
    QTest::qWait(100);
    QAccessibleInterface* use = find(root(), QAccessible::Button, QStringLiteral("Use it"));
    ASSERT_TRUE(use) << "the recorder sheet is up";
    auto* useButton = qobject_cast<QQuickItem*>(use->object());
    ASSERT_TRUE(useButton);
    EXPECT_FALSE(useButton->isEnabled()) << "nothing pressed yet";
    click({QAccessible::Button}, QStringLiteral("Cancel"));
    QTest::qWait(100);
    EXPECT_FALSE(find(root(), QAccessible::Button, QStringLiteral("Use it")));
    EXPECT_FALSE(prefs.contains(QStringLiteral("dictation_key")));
}

namespace {
// The visible texts of the indicator's placement rows that name a kind of display.
QStringList displayLabels(QQuickItem* item) {
    QStringList out;
    if (!item->isVisible()) return out;
    const QString text = item->property("text").toString();
    if (text == u"Built-in display" || text == u"External display") out << text;
    for (QQuickItem* child : item->childItems()) out += displayLabels(child);
    return out;
}

int run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10'000);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}
}  // namespace

// A monitor plugged in while the Dictation page is open gets its own row of placements at once.
TEST_F(SettingsE2E, APlugInDisplayShowsItsOwnPlacementRowWhileThePageIsOpen) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    open(SettingsSurface::dictation);
    auto* rows = window()->findChild<QQuickItem*>(QStringLiteral("placementRows"));
    ASSERT_TRUE(rows);
    EXPECT_TRUE(displayLabels(rows).isEmpty()) << "one kind of display: no labels";
    if (const QString shots = qEnvironmentVariable("CORVELLA_E2E_SHOTS"); !shots.isEmpty()) {
        // Scrolled into view, below the key and language groups.
        for (QQuickItem* up = rows->parentItem(); up; up = up->parentItem())
            if (up->property("contentY").isValid() && up->property("contentItem").isValid()) {
                auto* content = up->property("contentItem").value<QQuickItem*>();
                up->setProperty("contentY", rows->mapToItem(content, QPointF(0, 0)).y() - 40);
                break;
            }
        QTest::qWait(300);
        QDir().mkpath(shots);
        const QRectF area = rows->mapRectToScene(QRectF(0, 0, rows->width(), rows->height()));
        window()->grabWindow().copy(area.toAlignedRect().adjusted(-8, -8, 8, 8)).save(
            QDir(shots).filePath(QStringLiteral("8-indicator-placements.png")));
    }
    // The screen the display server started with is no laptop panel; a laptop panel joins it.
    const int before = int(QGuiApplication::screens().size());
    if (run(QStringLiteral("xrandr"),
            {QStringLiteral("--setmonitor"), QStringLiteral("eDP-1"), QStringLiteral("640/169x400/106+0+0"),
             QStringLiteral("none")}) != 0)
        GTEST_SKIP() << "this display server cannot add a monitor";
    const bool joined = testsupport::spinUntil(
        [&] { return displayLabels(rows) == QStringList{u"Built-in display"_s, u"External display"_s}; }, 10s);
    const int after = int(QGuiApplication::screens().size());
    run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("eDP-1")});
    if (!joined && after == before)
        GTEST_SKIP() << "the toolkit does not see monitors added to this display server";
    EXPECT_TRUE(joined) << displayLabels(rows).join(u", ").toStdString();
}
