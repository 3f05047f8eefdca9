#include "platform/statusitem/StatusItem.h"

#include "platform/statusitem/TrayStatusItem.h"
#include "platform/statusitem/XEmbedStatusItem.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QGuiApplication>

namespace platform {

namespace {
// A StatusNotifier host (a panel that draws the items itself) owns the tray.
bool statusNotifierHostRuns() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(watcher)) return false;
    QDBusInterface properties(watcher, QStringLiteral("/StatusNotifierWatcher"), watcher, bus);
    return properties.property("IsStatusNotifierHostRegistered").toBool();
}
}  // namespace

std::unique_ptr<StatusItem> makeStatusItem(QObject* parent) {
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !statusNotifierHostRuns())
        return std::make_unique<XEmbedStatusItem>(parent);
    return std::make_unique<TrayStatusItem>(parent);
}

}  // namespace platform

#include "moc_FakeStatusItem.cpp"
#include "moc_StatusItem.cpp"
