#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include <QtQml/qqmlregistration.h>

namespace tessaline {

// Keeps the keys typed before a click on a field's clear button out of the field it emptied. An input
// method may hand a key back only once it has looked at it (IBus does, as Qt talks to it), after a
// click that came later: "rocket" typed and cleared at once left "ket" in the field. Such keys are told
// by their time, which the window system gives keys and clicks alike (QTest's clicks keep a clock of
// their own).
class KeysBeforeClear : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* field READ field WRITE setField NOTIFY fieldChanged)
    Q_PROPERTY(QQuickItem* button READ button WRITE setButton NOTIFY buttonChanged)

public:
    using QObject::QObject;

    QQuickItem* field() const { return field_; }
    void setField(QQuickItem* field);
    QQuickItem* button() const { return button_; }
    void setButton(QQuickItem* button);
    // The button's click cleared the field: keys typed before that click are dropped.
    Q_INVOKABLE void cleared();

signals:
    void fieldChanged();
    void buttonChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QQuickItem> field_;
    QPointer<QQuickItem> button_;
    ulong releasedAt_ = 0;  // the button's last release
    ulong clearedAt_ = 0;   // 0 once no key typed before the clear can come
};

}  // namespace tessaline
