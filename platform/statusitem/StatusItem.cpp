#include "platform/statusitem/StatusItem.h"

#include "platform/statusitem/TrayStatusItem.h"
#include "platform/statusitem/XEmbedStatusItem.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>

namespace platform {

namespace {
// A StatusNotifier host (a panel that draws the items itself) owns the tray. Asked at launch on the
// interface thread: a watcher that does not answer within the bound counts as none (Qt's own interface
// object would wait 25 s for its description, and as long again for the property).
bool statusNotifierHostRuns() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(watcher)) return false;
    QDBusMessage get =
        QDBusMessage::createMethodCall(watcher, QStringLiteral("/StatusNotifierWatcher"),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << watcher << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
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
