#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

namespace corvella::OpenWindows {

// The settings and library windows share one count of open windows. While it is above 0 the
// application acts as a regular windowed one; at 0 it is the tray application again.
int count();
void opened();
// Never below zero, so an unmatched close cannot make it negative.
void closed();
// A tray application has no dock presence to switch on Linux; the hook is where a desktop that
// wants one would be told, and where tests watch the switches (true: regular, false: accessory).
std::function<void(bool regular)>& activationPolicy();

// A closed window (and what goes with it) is deleted by the event loop, later. An owner that goes
// first deletes what is still waiting, so that no window outlives the QML engine it was made in:
// its animations would go on writing through the dead engine at the next event loop.
class DeferredDeletions {
public:
    DeferredDeletions() = default;
    DeferredDeletions(const DeferredDeletions&) = delete;
    DeferredDeletions& operator=(const DeferredDeletions&) = delete;
    ~DeferredDeletions() { deleteWaiting(); }

    // Schedules `object`'s deletion and keeps it until then.
    void add(QObject* object);
    void deleteWaiting();

private:
    QList<QPointer<QObject>> waiting_;
};

}  // namespace corvella::OpenWindows
