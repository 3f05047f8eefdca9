#include "platform/hardware/Hardware.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>

namespace platform::hardware {

namespace {
QString readTrimmed(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).trimmed();
}

QStringList guiScreenNames() {
    QStringList names;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return names;
    for (auto* screen : QGuiApplication::screens()) names << screen->name();
    return names;
}
}  // namespace

LinuxHardware::LinuxHardware(QString sysRoot, QString procRoot, std::function<QStringList()> screenNames)
    : sysRoot_(std::move(sysRoot)), procRoot_(std::move(procRoot)), screenNames_(std::move(screenNames)) {}

bool LinuxHardware::hasInternalBattery() {
    std::call_once(batteryOnce_, [this] { battery_ = readInternalBattery(); });
    return battery_;
}

bool LinuxHardware::readInternalBattery() const {
    const QDir dir(sysRoot_ + QStringLiteral("/class/power_supply"));
    for (const auto& entry : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString base = dir.filePath(entry);
        if (readTrimmed(base + QStringLiteral("/type")) != QLatin1String("Battery")) continue;
        // Peripherals (mice, headsets) report their batteries with the scope "Device".
        if (readTrimmed(base + QStringLiteral("/scope")) == QLatin1String("Device")) continue;
        return true;
    }
    return false;
}

bool LinuxHardware::isInternalConnector(const QString& name) {
    return name.startsWith(QLatin1String("eDP"), Qt::CaseInsensitive) ||
           name.startsWith(QLatin1String("LVDS"), Qt::CaseInsensitive) ||
           name.startsWith(QLatin1String("DSI"), Qt::CaseInsensitive);
}

bool LinuxHardware::isLidClosed() const {
    const QDir dir(procRoot_ + QStringLiteral("/acpi/button/lid"));
    for (const auto& entry : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // "state:      closed"
        if (readTrimmed(dir.filePath(entry) + QStringLiteral("/state")).endsWith(QLatin1String("closed"))) return true;
    }
    return false;
}

bool LinuxHardware::hasBuiltInDisplay() {
    bool panel = false;
    for (const auto& name : screenNames_()) panel = panel || isInternalConnector(name);
    // A closed lid can leave the panel listed while it shows nothing.
    return panel && !isLidClosed();
}

int LinuxHardware::connectedScreenCount() {
    return int(screenNames_().size());
}

Hardware& Hardware::live() {
    static LinuxHardware hardware(QStringLiteral("/sys"), QStringLiteral("/proc"), guiScreenNames);
    return hardware;
}

}  // namespace platform::hardware
