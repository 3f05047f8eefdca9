#pragma once

#include <QDir>
#include <QMetaObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>

namespace testsupport {

// The meta-object class names of Qt's own control looks (Basic, Fusion) in `engine`. A composite
// type's class name ("Button_QMLTYPE_12") is the engine's own for that file, so a control made from
// one of these files carries exactly one of these names somewhere in its chain of meta-objects.
inline QSet<QByteArray> qtDefaultControlClasses(QQmlEngine& engine) {
    static const char* const controls[] = {"BusyIndicator",
                                           "Button",
                                           "CheckBox",
                                           "CheckDelegate",
                                           "ComboBox",
                                           "DelayButton",
                                           "Dial",
                                           "Dialog",
                                           "DialogButtonBox",
                                           "Frame",
                                           "GroupBox",
                                           "ItemDelegate",
                                           "Label",
                                           "Menu",
                                           "MenuBar",
                                           "MenuBarItem",
                                           "MenuItem",
                                           "MenuSeparator",
                                           "Page",
                                           "PageIndicator",
                                           "Pane",
                                           "Popup",
                                           "ProgressBar",
                                           "RadioButton",
                                           "RadioDelegate",
                                           "RangeSlider",
                                           "RoundButton",
                                           "ScrollBar",
                                           "ScrollIndicator",
                                           "ScrollView",
                                           "Slider",
                                           "SpinBox",
                                           "SplitView",
                                           "SwipeDelegate",
                                           "Switch",
                                           "SwitchDelegate",
                                           "TabBar",
                                           "TabButton",
                                           "TextArea",
                                           "TextField",
                                           "ToolBar",
                                           "ToolButton",
                                           "ToolSeparator",
                                           "ToolTip",
                                           "Tumbler"};
    QSet<QByteArray> names;
    for (const char* style : {"Basic", "Fusion"})
        for (const char* control : controls) {
            QQmlComponent component(&engine);
            component.setData(QStringLiteral("import QtQuick.Controls.%1 as S\nS.%2 {}\n")
                                  .arg(QLatin1String(style), QLatin1String(control))
                                  .toUtf8(),
                              QUrl(QStringLiteral("qrc:/design-system-probe.qml")));
            std::unique_ptr<QObject> made(component.create());
            if (made) names.insert(made->metaObject()->className());
        }
    return names;
}

// Every object under `window` (items, popups, their content) whose type is one of Qt's default
// control looks rather than the design system's, described by type and the nearest name or text;
// and every symbol the design system has no drawing for (it shows a dashed "?" box), by name.
inline QStringList controlsNotFromDesignSystem(QQuickWindow& window) {
    QQmlEngine* engine = qmlEngine(window.contentItem()->childItems().value(0));
    if (!engine) engine = qmlEngine(&window);
    if (!engine) return {QStringLiteral("no QML engine behind the window")};
    const QSet<QByteArray> defaults = qtDefaultControlClasses(*engine);
    QStringList found;
    QSet<const QObject*> seen;
    std::function<void(QObject*)> walk = [&](QObject* object) {
        if (!object || seen.contains(object)) return;
        seen.insert(object);
        if (object->inherits("tessaline::SymbolItem") && object->property("isFallback").toBool())
            found << QStringLiteral("Symbol (%1)").arg(object->property("name").toString());
        for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass())
            if (defaults.contains(meta->className())) {
                QString what = QString::fromLatin1(meta->className()).section(u'_', 0, 0);
                QString hint = object->objectName();
                if (hint.isEmpty()) hint = object->property("text").toString();
                for (QObject* up = object->parent(); hint.isEmpty() && up; up = up->parent()) hint = up->objectName();
                found << (hint.isEmpty() ? what : QStringLiteral("%1 (%2)").arg(what, hint));
                break;
            }
        if (auto* item = qobject_cast<QQuickItem*>(object))
            for (QQuickItem* child : item->childItems()) walk(child);
        for (QObject* child : object->children()) walk(child);
    };
    walk(window.contentItem());
    for (QObject* child : window.children()) walk(child);
    return found;
}

// Pictures of views go to CORVELLA_SCREENSHOT_DIR when it is set, to be looked at.
inline void keepPicture(QQuickWindow& window, const QString& name) {
    const QString dir = qEnvironmentVariable("CORVELLA_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    window.grabWindow().save(QDir(dir).filePath(name));
}

}  // namespace testsupport
