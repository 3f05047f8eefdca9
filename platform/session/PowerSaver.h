#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <memory>

#include "platform/dbus/ServiceSignals.h"

namespace platform {

// Whether the machine runs in the power-saver profile of the power-profiles daemon (on the system bus).
// Without the daemon it is never on. Read without blocking: the first answer arrives as a change.
class PowerSaver : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    explicit PowerSaver(QDBusConnection bus, QObject* parent = nullptr);
    ~PowerSaver() override;

    bool isOn() const { return on_; }

    static QString serviceName() { return QStringLiteral("net.hadess.PowerProfiles"); }
    static QString objectPath() { return QStringLiteral("/net/hadess/PowerProfiles"); }

signals:
    void changed(bool on);

private slots:
    void onPropertiesChanged(const QString& interface, const QVariantMap& changedProperties,
                             const QStringList& invalidated);

private:
    void readProfile();
    void takeProfile(const QString& profile);

    QDBusConnection bus_;
    dbus::ServiceSender sender_;
    bool on_ = false;
};

std::unique_ptr<PowerSaver> makePowerSaver(QObject* parent = nullptr);

}  // namespace platform
