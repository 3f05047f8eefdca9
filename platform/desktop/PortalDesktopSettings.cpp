#include "platform/desktop/DesktopSettings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSettings>
#include <QStandardPaths>

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

// Older portals wrap the value in a second variant.
QVariant unwrap(QVariant value) {
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

class PortalDesktopSettings final : public DesktopSettings {
    Q_OBJECT
public:
    explicit PortalDesktopSettings(QObject* parent) : DesktopSettings(parent) {
        auto bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            // From any sender: naming the portal has Qt ask the bus for its owner, its D-Bus thread waiting
            // 25 s and the interface thread with it when the bus hangs. Only this user's programs are on the
            // session bus, and they can as well write the settings files read below.
            bus.connect(QString(), kPath, kInterface, QStringLiteral("SettingChanged"), this,
                        SLOT(onSettingChanged(QString, QString, QDBusVariant)));
            for (const auto& [ns, key] : watched()) read(ns, key);
        }
        const QString kdeglobals =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kdeglobals");
        readKdeGlobals(kdeglobals);
        watcher_.addPath(QFileInfo(kdeglobals).absolutePath());
        connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this, kdeglobals] {
            if (readKdeGlobals(kdeglobals)) emit changed();
        });
    }

    bool reduceMotion() const override { return !gnomeAnimations_ || kdeAnimationFactor_ == 0.0; }
    ColorScheme colorScheme() const override { return scheme_; }
    bool highContrast() const override { return portalContrast_ || gnomeHighContrast_; }

private slots:
    void onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
        if (apply(ns, key, unwrap(value.variant()))) emit changed();
    }

private:
    static QList<std::pair<QString, QString>> watched() {
        return {{"org.freedesktop.appearance", "color-scheme"},
                {"org.freedesktop.appearance", "contrast"},
                {"org.gnome.desktop.interface", "enable-animations"},
                {"org.gnome.desktop.a11y.interface", "high-contrast"},
                {"org.kde.kdeglobals.KDE", "AnimationDurationFactor"}};
    }

    void read(const QString& ns, const QString& key) {
        auto message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
        message << ns << key;
        auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, 2000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, ns, key](QDBusPendingCallWatcher* w) {
            QDBusPendingReply<QDBusVariant> reply = *w;
            w->deleteLater();
            if (reply.isError()) return;
            if (apply(ns, key, unwrap(reply.value().variant()))) emit changed();
        });
    }

    bool apply(const QString& ns, const QString& key, const QVariant& value) {
        auto store = [](auto& field, auto next) {
            if (field == next) return false;
            field = next;
            return true;
        };
        if (ns == "org.freedesktop.appearance" && key == "color-scheme") {
            const uint v = value.toUInt();
            return store(scheme_, v == 1 ? ColorScheme::dark : v == 2 ? ColorScheme::light : ColorScheme::noPreference);
        }
        if (ns == "org.freedesktop.appearance" && key == "contrast") return store(portalContrast_, value.toUInt() == 1);
        if (ns == "org.gnome.desktop.interface" && key == "enable-animations")
            return store(gnomeAnimations_, value.toBool());
        if (ns == "org.gnome.desktop.a11y.interface" && key == "high-contrast")
            return store(gnomeHighContrast_, value.toBool());
        if (ns == "org.kde.kdeglobals.KDE" && key == "AnimationDurationFactor") {
            bool ok = false;
            const double factor = value.toDouble(&ok);
            return ok && store(kdeAnimationFactor_, factor);
        }
        return false;
    }

    bool readKdeGlobals(const QString& path) {
        if (!QFileInfo::exists(path)) return false;
        QSettings file(path, QSettings::IniFormat);
        bool ok = false;
        const double factor = file.value(QStringLiteral("KDE/AnimationDurationFactor")).toDouble(&ok);
        if (!ok || factor == kdeAnimationFactor_) return false;
        kdeAnimationFactor_ = factor;
        return true;
    }

    ColorScheme scheme_ = ColorScheme::noPreference;
    bool portalContrast_ = false;
    bool gnomeAnimations_ = true;
    bool gnomeHighContrast_ = false;
    double kdeAnimationFactor_ = 1.0;
    QFileSystemWatcher watcher_;
};

DesktopSettings* sharedOverride = nullptr;

}  // namespace

std::unique_ptr<DesktopSettings> makeDesktopSettings(QObject* parent) {
    return std::make_unique<PortalDesktopSettings>(parent);
}

DesktopSettings& DesktopSettings::shared() {
    if (sharedOverride) return *sharedOverride;
    static auto* settings = makeDesktopSettings().release();
    return *settings;
}

void DesktopSettings::setSharedForTesting(DesktopSettings* settings) {
    sharedOverride = settings;
}

}  // namespace platform

#include "PortalDesktopSettings.moc"

#include "moc_DesktopSettings.cpp"
