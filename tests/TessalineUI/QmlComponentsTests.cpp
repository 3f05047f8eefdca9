#include "TessalineUI/TessalineUiQml.h"
#include "platform/desktop/DesktopSettings.h"

#include <gtest/gtest.h>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

namespace {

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

}  // namespace
