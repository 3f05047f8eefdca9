#include "platform/hardware/Hardware.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMutex>
#include <QScreen>
#include <QThread>

namespace platform::hardware {

namespace {
QString readTrimmed(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).trimmed();
}

// The screen list may only be read on the main thread, but the microphone choice also runs on the
// capture-start thread. So the main thread keeps a copy, refreshed when screens come and go, and
// other threads read the copy.
class ScreenNames {
public:
    QStringList get() {
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        if (!app) return {};
        if (QThread::currentThread() == app->thread()) {
            watch(app);
            return refresh();
        }
        QMutexLocker lock(&mutex_);
        if (!watching_)
            QMetaObject::invokeMethod(app, [this, app] {
                watch(app);
                refresh();
            });
        return names_;
    }

private:
    QStringList refresh() {
        QStringList names;
        for (auto* screen : QGuiApplication::screens()) names << screen->name();
        QMutexLocker lock(&mutex_);
        names_ = names;
        return names;
    }
    void watch(QGuiApplication* app) {
        {
            QMutexLocker lock(&mutex_);
            if (watching_) return;
            watching_ = true;
        }
        QObject::connect(app, &QGuiApplication::screenAdded, app, [this] { refresh(); });
        QObject::connect(app, &QGuiApplication::screenRemoved, app, [this] { refresh(); });
    }

    QMutex mutex_;
    QStringList names_;
    bool watching_ = false;
};

QStringList guiScreenNames() {
    static ScreenNames names;
    return names.get();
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
    static LinuxHardware hardware = [] {
        guiScreenNames();  // on the main thread (where this is first called) it starts the copy
        return LinuxHardware(QStringLiteral("/sys"), QStringLiteral("/proc"), guiScreenNames);
    }();
    return hardware;
}

}  // namespace platform::hardware
