#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>

namespace platform::hardware {

// The machine facts the microphone rules need: is this a laptop, and is its own screen in use.
class Hardware {
public:
    virtual ~Hardware() = default;
    // A system battery (not a mouse or headset battery). The live machine reads it once.
    virtual bool hasInternalBattery() = 0;
    // A connected screen is the machine's own panel and its lid is not closed.
    virtual bool hasBuiltInDisplay() = 0;
    virtual int connectedScreenCount() = 0;

    static Hardware& live();
};

class LinuxHardware final : public Hardware {
public:
    // `screenNames` lists the connector names of the connected screens ("eDP-1", "HDMI-1", …).
    LinuxHardware(QString sysRoot, QString procRoot, std::function<QStringList()> screenNames);

    bool hasInternalBattery() override;
    bool hasBuiltInDisplay() override;
    int connectedScreenCount() override;

    bool isLidClosed() const;
    bool readInternalBattery() const;
    static bool isInternalConnector(const QString& name);

private:
    std::once_flag batteryOnce_;
    bool battery_ = false;
    QString sysRoot_;
    QString procRoot_;
    std::function<QStringList()> screenNames_;
};

class FakeHardware final : public Hardware {
public:
    bool battery = false;
    bool builtInDisplay = false;
    int screens = 1;
    bool hasInternalBattery() override { return battery; }
    bool hasBuiltInDisplay() override { return builtInDisplay; }
    int connectedScreenCount() override { return screens; }
};

}  // namespace platform::hardware
