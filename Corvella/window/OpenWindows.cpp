#include "Corvella/window/OpenWindows.h"

#include <algorithm>
#include <utility>

namespace corvella::OpenWindows {

namespace {
int openCount = 0;
}

int count() {
    return openCount;
}

std::function<void(bool)>& activationPolicy() {
    static std::function<void(bool)> hook;
    return hook;
}

void opened() {
    openCount += 1;
    if (openCount == 1 && activationPolicy()) activationPolicy()(true);
}

void closed() {
    const int remaining = openCount - 1;
    openCount = std::max(remaining, 0);
    if (remaining <= 0 && activationPolicy()) activationPolicy()(false);
}

void DeferredDeletions::add(QObject* object) {
    if (!object) return;
    object->deleteLater();
    waiting_.removeIf([](const QPointer<QObject>& gone) { return gone.isNull(); });
    waiting_ << object;
}

void DeferredDeletions::deleteWaiting() {
    for (const QPointer<QObject>& object : std::exchange(waiting_, {})) delete object.data();
}

}  // namespace corvella::OpenWindows
