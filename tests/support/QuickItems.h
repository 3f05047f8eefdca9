#pragma once

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QList>
#include <QQuickItem>
#include <QQuickWindow>

namespace testsupport {

// Items of the visual tree under `root` that `matches` accepts, in tree order (rows made by
// repeaters and list views are found here, not among the object children).
template <typename F>
QList<QQuickItem*> quickItems(QQuickItem* root, const F& matches) {
    QList<QQuickItem*> out;
    if (!root) return out;
    for (QQuickItem* child : root->childItems()) {
        if (matches(child)) out.append(child);
        out.append(quickItems(child, matches));
    }
    return out;
}

inline QList<QQuickItem*> quickItemsNamed(QQuickItem* root, const QString& name) {
    return quickItems(root, [&](QQuickItem* item) { return item->objectName() == name; });
}

// The task rows (TaskRow) under `root`.
inline QList<QQuickItem*> taskRows(QQuickItem* root) {
    return quickItems(root, [](QQuickItem* item) {
        return item->property("pendingTick").isValid() && item->property("isDone").isValid();
    });
}

inline QQuickItem* taskRowTitled(QQuickItem* root, const QString& title) {
    for (QQuickItem* row : taskRows(root))
        if (row->property("title").toString() == title && row->isVisible()) return row;
    return nullptr;
}

// Ticks off two task rows a fifth of a second apart, as a quick hand does.
inline void tickTwoRowsApart(QQuickItem* first, QQuickItem* second) {
    QMetaObject::invokeMethod(first, "tick");
    spinUntil([] { return false; }, std::chrono::milliseconds(200));
    QMetaObject::invokeMethod(second, "tick");
}

// Puts `item` in `window`, shown at `size`, as a view is in the application.
inline void showInWindow(QQuickWindow& window, QQuickItem* item, QSize size) {
    item->setParentItem(window.contentItem());
    window.resize(size);
    window.show();
    window.requestActivate();
    spinUntil([&] { return window.isExposed(); }, std::chrono::seconds(5));
    QCoreApplication::processEvents();
}

}  // namespace testsupport
