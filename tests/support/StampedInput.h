#pragma once

// Keys and clicks sent as the window system sends them, each with its time: what an input method hands
// back late keeps the time it was typed at.

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

namespace testsupport {

// Lower-case letters, one a millisecond from `at`.
inline void typeStamped(QQuickWindow& window, const QString& letters, ulong at) {
    for (const QChar c : letters) {
        const int key = Qt::Key_A + (c.unicode() - u'a');
        for (const QEvent::Type kind : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(kind, key, Qt::NoModifier, QString(c));
            event.setTimestamp(at);
            QCoreApplication::sendEvent(&window, &event);
        }
        ++at;
    }
    QCoreApplication::processEvents();
}

// A left click in the middle of `item`, pressed at `pressedAt` and let go at `releasedAt`.
inline void clickStamped(QQuickWindow& window, QQuickItem& item, ulong pressedAt, ulong releasedAt) {
    const QPointF at = item.mapToScene(QPointF(item.width() / 2, item.height() / 2));
    for (const auto& [kind, time] : {std::pair{QEvent::MouseButtonPress, pressedAt}, {QEvent::MouseButtonRelease, releasedAt}}) {
        QMouseEvent event(kind, at, at, window.mapToGlobal(at), Qt::LeftButton,
                          kind == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        event.setTimestamp(time);
        QCoreApplication::sendEvent(&window, &event);
    }
    QCoreApplication::processEvents();
}

}  // namespace testsupport
