#include "TessalineUI/Animation.h"
#include "TessalineUI/QuickWindows.h"
#include "TessalineUI/Symbols.h"
#include "TessalineUI/Typography.h"
#include "TessalineUI/TessalineUiQml.h"
#include "platform/desktop/DesktopSettings.h"
#include "tests/support/DesignSystemCheck.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

// A suite of its own, so that its process has made no window and read no face before it. A face
// registered once a window exists makes that window lay out all its text again at its next frame.
TEST(FirstQuickWindow, TheSerifFaceIsInBeforeAnyWindowIsMade) {
    QSignalSpy changes(qGuiApp, &QGuiApplication::fontDatabaseChanged);
    tessaline::beforeFirstQuickWindow();
    const qsizetype before = changes.count();
    EXPECT_FALSE(tessaline::Typography::serifFamily().isEmpty());
    EXPECT_EQ(changes.count(), before) << "the face was registered only when a view read its name";
}

// A symbol built into a view is drawn on another thread before anything paints it: the view's first
// frame finds it kept. Waited for here without turning the event loop.
TEST(Symbols, ASymbolBuiltIntoAViewIsDrawnAheadOnAnotherThread) {
    platform::FakeDesktopSettings desktop;
    platform::DesktopSettings::setSharedForTesting(&desktop);
    QQmlEngine engine;
    tessaline::registerTessalineUiQml(engine);
    const QColor colour(0x12, 0x34, 0x56);
    const int pixels = static_cast<int>(std::ceil(19 * qGuiApp->devicePixelRatio()));
    ASSERT_FALSE(tessaline::Symbols::isKept("waveform", colour, pixels));
    tessaline::Symbols::prepareDrawingAhead();  // as a window's views are prepared
    QQmlComponent component(&engine);
    component.setData(R"(import QtQuick
import TessalineUI
Item { Symbol { name: "waveform"; color: "#123456"; size: 19 } })",
                      QUrl("qrc:/drawn-ahead.qml"));
    std::unique_ptr<QObject> view(component.create());
    ASSERT_TRUE(view) << component.errorString().toStdString();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!tessaline::Symbols::isKept("waveform", colour, pixels) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(tessaline::Symbols::isKept("waveform", colour, pixels));
    const QImage ahead = tessaline::Symbols::render("waveform", colour, pixels);
    EXPECT_EQ(ahead.size(), QSize(pixels, pixels));
    int inked = 0;
    for (int y = 0; y < ahead.height(); ++y)
        for (int x = 0; x < ahead.width(); ++x) inked += ahead.pixelColor(x, y).alpha() > 0;
    EXPECT_GT(inked, pixels) << "drawn ahead, not an empty stand-in";
    // Asked for again while kept or being drawn, it is not drawn twice over.
    tessaline::Symbols::drawAhead("waveform", colour, pixels);
    EXPECT_EQ(tessaline::Symbols::render("waveform", colour, pixels), ahead);
    platform::DesktopSettings::setSharedForTesting(nullptr);
}

// Every control of the module loads and builds without QML errors.
TEST(TessalineUiQml, EveryComponentBuilds) {
    platform::FakeDesktopSettings desktop;
    platform::DesktopSettings::setSharedForTesting(&desktop);
    QQmlEngine engine;
    tessaline::registerTessalineUiQml(engine);
    const QStringList types = {
        "GlassButton { text: \"Go\" }",
        "CorvellaButtonShape { text: \"Go\"; prominent: true }",
        "CircleButton { symbol: \"xmark\" }",
        "FadingScrollRow { width: 100 }",
        "Keycap { text: \"A\"; width: 28 }",
        "SidebarIcon { systemImage: \"folder\" }",
        "SelectableOptionRow { width: 300; items: [{id: \"a\", title: \"A\", symbolName: \"plus\"}] }",
        "SendButton {}",
        "GlassSurface {}",
        "ComposerSurface {}",
        "ToastSurface {}",
        "RecordButton {}",
        "RecordDial { isBusy: true }",
        "RecordingLight { isLive: true }",
        "RowActionButton { symbol: \"trash\" }",
        "RowActionMenu {}",
        "EmptyState { title: \"Nothing\" }",
        "ImageOutline {}",
        "SectionHeader { count: 3 }",
        "ActionStack { primary: \"OK\" }",
        "CommitField {}",
        "TaskRow { title: \"t\" }",
        "ProposalRow { title: \"p\" }",
        "Tick {}",
        "TravellingLine {}",
        "DesktopWallpaper {}",
        "OuterShadow {}",
        "PreviewReveal { Text { text: \"x\" } }",
        "MarkHalftone {}",
        "Symbol { name: \"mic.fill\" }",
        "Item { property int d: Motion.gentleSpring.duration; property real s: Design.spacing.standard; "
        "property real o: Opacity.faint; property color c: Colors.accent; property int h: Typography.title.lineHeight "
        "}",
        "Item { Behavior on x { FluidAnimation { spring: Motion.snappyTracking } } }",
    };
    for (const QString& type : types) {
        QQmlComponent component(&engine);
        component.setData(("import QtQuick\nimport TessalineUI\n" + type).toUtf8(), QUrl("qrc:/test.qml"));
        std::unique_ptr<QObject> object(component.create());
        EXPECT_TRUE(object) << type.toStdString() << "\n" << component.errorString().toStdString();
    }
    platform::DesktopSettings::setSharedForTesting(nullptr);
}

// A held plain button fades to 0.75; one on glass keeps its opacity and darkens by 0.08 instead;
// neither changes size.
TEST(TessalineUiQml, PressFeedbackOffAndOnGlass) {
    platform::FakeDesktopSettings desktop;
    platform::DesktopSettings::setSharedForTesting(&desktop);
    tessaline::ReducedMotion::setOverride(true);
    QQmlEngine engine;
    tessaline::registerTessalineUiQml(engine);
    QQmlComponent component(&engine);
    component.setData(R"(import QtQuick
import TessalineUI
Window {
    width: 260; height: 120; color: Colors.windowBackground
    PressButton {
        objectName: "plain"; x: 20; y: 20; width: 100; height: 46
        background: Rectangle { radius: 23; color: Colors.accentFill }
        contentItem: Text { text: "Plain"; color: "white"; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
    }
    PressButton {
        objectName: "glass"; onGlass: true; x: 140; y: 20; width: 100; height: 46
        background: GlassSurface { radius: 23 }
        contentItem: Text { text: "Glass"; color: Colors.primary; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
    }
})",
                      QUrl("qrc:/press.qml"));
    std::unique_ptr<QObject> made(component.create());
    auto* window = qobject_cast<QQuickWindow*>(made.get());
    ASSERT_TRUE(window) << component.errorString().toStdString();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* plain = window->findChild<QQuickItem*>("plain");
    auto* glass = window->findChild<QQuickItem*>("glass");
    ASSERT_TRUE(plain && glass);
    const auto darkening = [](QQuickItem* button) {
        for (QQuickItem* child : button->childItems())
            if (child->inherits("QQuickRectangle") && child->property("color").value<QColor>() == QColor(Qt::black))
                return child->opacity();
        return -1.0;
    };
    testsupport::keepPicture(*window, "press-released.png");
    for (QQuickItem* button : {plain, glass}) {
        const QPoint centre = button->mapToScene(QPointF(50, 23)).toPoint();
        QTest::mousePress(window, Qt::LeftButton, {}, centre);
        QCoreApplication::processEvents();
        testsupport::keepPicture(*window, QStringLiteral("press-held-%1.png").arg(button->objectName()));
        if (button == plain) {
            EXPECT_DOUBLE_EQ(plain->opacity(), 0.75);
            EXPECT_DOUBLE_EQ(darkening(plain), 0);
        } else {
            EXPECT_DOUBLE_EQ(glass->opacity(), 1);
            EXPECT_DOUBLE_EQ(darkening(glass), 0.08);
        }
        EXPECT_EQ(button->size(), QSizeF(100, 46));
        QTest::mouseRelease(window, Qt::LeftButton, {}, centre);
        QCoreApplication::processEvents();
        EXPECT_DOUBLE_EQ(button->opacity(), 1);
        EXPECT_DOUBLE_EQ(darkening(button), 0);
    }
    tessaline::ReducedMotion::setOverride(std::nullopt);
    platform::DesktopSettings::setSharedForTesting(nullptr);
}

// A window made from QML text with the design system's module, on the fake desktop settings, shown.
struct ShownQmlWindow {
    platform::FakeDesktopSettings desktop;
    QQmlEngine engine;
    std::unique_ptr<QObject> made;
    QQuickWindow* window = nullptr;

    ShownQmlWindow(const char* qml, const char* url) {
        platform::DesktopSettings::setSharedForTesting(&desktop);
        tessaline::registerTessalineUiQml(engine);
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QString::fromLatin1(url)));
        made.reset(component.create());
        window = qobject_cast<QQuickWindow*>(made.get());
        error = component.errorString();
        if (window) {
            window->show();
            exposed = QTest::qWaitForWindowExposed(window);
        }
    }
    ~ShownQmlWindow() {
        made.reset();
        platform::DesktopSettings::setSharedForTesting(nullptr);
    }
    QString error;
    bool exposed = false;
};

// A menu choice that opens a confirmation leaves the keyboard with the confirmation: the menu's closing
// does not hand it back to the button behind, so Escape answers the confirmation.
TEST(TessalineUiQml, AConfirmationOpenedFromAMenuKeepsTheKeyboard) {
    ShownQmlWindow shown(R"(import QtQuick
import QtQuick.Controls
import TessalineUI
Window {
    width: 400; height: 300
    Button { objectName: "opener"; text: "More"; focus: true; onClicked: menu.open() }
    Menu {
        id: menu
        objectName: "menu"
        MenuItem { objectName: "remove"; text: "Remove"; onTriggered: confirm.open() }
    }
    ConfirmationDialog { id: confirm; objectName: "confirm"; title: "Remove?"; actionTitle: "Remove" }
})",
                         "qrc:/menuconfirm.qml");
    QQuickWindow* window = shown.window;
    ASSERT_TRUE(window) << shown.error.toStdString();
    ASSERT_TRUE(shown.exposed);
    auto* opener = window->findChild<QQuickItem*>("opener");
    auto* menu = window->findChild<QObject*>("menu");
    auto* confirm = window->findChild<QObject*>("confirm");
    ASSERT_TRUE(opener && menu && confirm);
    opener->forceActiveFocus();
    QMetaObject::invokeMethod(menu, "open");
    ASSERT_TRUE(testsupport::spinUntil([&] { return menu->property("opened").toBool(); }));
    auto* remove = window->findChild<QQuickItem*>("remove");
    ASSERT_TRUE(remove);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      remove->mapToScene(QPointF(remove->width() / 2, remove->height() / 2)).toPoint());
    ASSERT_TRUE(testsupport::spinUntil(
        [&] { return !menu->property("visible").toBool() && confirm->property("opened").toBool(); }));
    QTest::qWait(50);
    EXPECT_NE(window->activeFocusItem(), opener) << "the closing menu took the keyboard back";
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(testsupport::spinUntil([&] { return !confirm->property("visible").toBool(); }))
        << "Escape did not reach the confirmation";
}

// The pop-up list of a picker reads each entry's title, whether the entries are plain objects
// (as settings rows hand them) or roles of a list model.
TEST(TessalineUiQml, APickersListShowsTheTitleOfEveryEntry) {
    ShownQmlWindow shown(R"(import QtQuick
import QtQuick.Controls
Window {
    width: 300; height: 300
    ComboBox {
        objectName: "objects"; textRole: "title"; valueRole: "value"
        model: [{value: "1h", title: "1 hour"}, {value: "2h", title: "2 hours"}]
    }
    ComboBox {
        objectName: "roles"; y: 150; textRole: "title"
        model: ListModel { ListElement { title: "Left" } ListElement { title: "Right" } }
    }
    ComboBox { objectName: "strings"; x: 150; model: ["Red", "Green"] }
})",
                         "qrc:/picker.qml");
    QQuickWindow* window = shown.window;
    ASSERT_TRUE(window) << shown.error.toStdString();
    ASSERT_TRUE(shown.exposed);
    const QList<std::pair<const char*, QStringList>> cases = {
        {"objects", {"1 hour", "2 hours"}}, {"roles", {"Left", "Right"}}, {"strings", {"Red", "Green"}}};
    for (const auto& [name, titles] : cases) {
        auto* picker = window->findChild<QQuickItem*>(name);
        ASSERT_TRUE(picker) << name;
        auto* popup = picker->property("popup").value<QObject*>();
        ASSERT_TRUE(popup) << name;
        popup->setProperty("visible", true);
        QCoreApplication::processEvents();
        auto* list = popup->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(list) << name;
        QStringList shown;
        for (int i = 0; i < titles.size(); ++i) {
            QQuickItem* delegate = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, delegate), Q_ARG(int, i));
            ASSERT_TRUE(delegate) << name << " " << i;
            shown << delegate->property("text").toString();
        }
        popup->setProperty("visible", false);
        EXPECT_EQ(shown, titles) << name;
    }
}

// A confirmation owned by a list row whose action removes that row: the dialog goes with the row, so
// nothing of it may run after the action.
TEST(TessalineUiQml, AConfirmationMayRemoveTheRowThatOwnsIt) {
    ShownQmlWindow shown(R"(import QtQuick
import TessalineUI
Window {
    width: 400; height: 300
    property alias rows: list
    ListModel { id: list; ListElement { name: "Work" } }
    Repeater {
        objectName: "rowsView"
        model: list
        Item {
            required property int index
            ConfirmationDialog {
                objectName: "confirm"
                title: "Delete?"
                actionTitle: "Delete"
                onConfirmed: list.remove(parent.index)
            }
        }
    }
})",
                         "qrc:/confirm.qml");
    QQuickWindow* window = shown.window;
    ASSERT_TRUE(window) << shown.error.toStdString();
    ASSERT_TRUE(shown.exposed);
    auto* rowsView = window->findChild<QQuickItem*>("rowsView");
    ASSERT_TRUE(rowsView);
    QQuickItem* row = nullptr;
    QMetaObject::invokeMethod(rowsView, "itemAt", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, 0));
    ASSERT_TRUE(row);
    auto* confirm = row->findChild<QObject*>("confirm");
    ASSERT_TRUE(confirm);
    QMetaObject::invokeMethod(confirm, "open");
    QCoreApplication::processEvents();
    auto* content = confirm->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(content);
    auto* action = content->findChild<QQuickItem*>("confirmAction");
    ASSERT_TRUE(action);
    QMetaObject::invokeMethod(action, "clicked");
    QCoreApplication::processEvents();
    EXPECT_EQ(window->property("rows").value<QObject*>()->property("count").toInt(), 0);
}

}  // namespace

// An option row follows its setting after the user tapped it too: a change made elsewhere while it is
// shown moves the plate, and a tap the owner refuses snaps back to what is stored.
TEST(TessalineUiQml, AnOptionRowKeepsFollowingItsSettingAfterATap) {
    ShownQmlWindow shown(R"(import QtQuick
import TessalineUI
Window {
    width: 400; height: 100
    property string stored: "a"
    property bool refuses: false
    SelectableOptionRow {
        objectName: "row"; width: 360
        items: [{id: "a", title: "A", symbolName: "mic"}, {id: "b", title: "B", symbolName: "mic"},
                {id: "c", title: "C", symbolName: "mic"}]
        selection: stored
        onPicked: id => { if (!refuses) stored = id }
    }
})",
                         "qrc:/option-row.qml");
    QQuickWindow* window = shown.window;
    ASSERT_TRUE(window) << shown.error.toStdString();
    ASSERT_TRUE(shown.exposed);
    auto* row = window->findChild<QQuickItem*>("row");
    ASSERT_TRUE(row);
    const auto tap = [&](double fraction) {
        QTest::mouseClick(window, Qt::LeftButton, {}, row->mapToScene(QPointF(row->width() * fraction, 26)).toPoint());
        QCoreApplication::processEvents();
    };
    const auto shows = [&] { return row->property("buffered").toString(); };
    tap(0.5);
    EXPECT_EQ(window->property("stored").toString(), "b");
    EXPECT_EQ(shows(), "b");
    window->setProperty("stored", "c");  // changed elsewhere, after the tap
    EXPECT_EQ(row->property("selection").toString(), "c");
    EXPECT_EQ(shows(), "c");
    window->setProperty("refuses", true);
    tap(0.1);
    EXPECT_EQ(window->property("stored").toString(), "c");
    EXPECT_EQ(shows(), "c") << "a refused tap shows what is stored";
    window->setProperty("stored", "a");
    EXPECT_EQ(shows(), "a");
}
