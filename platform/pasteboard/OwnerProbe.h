#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <chrono>

#include <qcoro/qcorotask.h>

namespace platform {

// Asks a selection's owner for its types on Qt's connection and hears the answer as Qt's events
// come in, so nothing waits: an owner that answers is then read through Qt as usual.
class OwnerProbe final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    enum class Selection { clipboard, primary };
    ~OwnerProbe() override;

    // Whether the selection's owner answered within `bound`; true when it has none, and off X11, where
    // Qt's own reads are not ours to bound.
    QCoro::Task<bool> answers(Selection selection, std::chrono::milliseconds bound);

Q_SIGNALS:
    void answered(unsigned long selection);

private:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override;
    unsigned long atom(Selection selection) const { return selection == Selection::clipboard ? clipboard_ : primary_; }

    unsigned long window_ = 0;
    unsigned long clipboard_ = 0, primary_ = 0, targets_ = 0, property_ = 0;
    bool filtering_ = false;
};

}  // namespace platform
