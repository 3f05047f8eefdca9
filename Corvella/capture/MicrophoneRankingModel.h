#pragma once

#include "Corvella/capture/RankedInputDevice.h"

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace tessaline {
class Preferences;
}

namespace corvella {

// The connected inputs, the system default and the stored ranking behind the microphone list;
// edits rewrite the stored ranking. Main thread.
class MicrophoneRankingModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings that show it")
    Q_PROPERTY(QVariantList ranking READ rankingList NOTIFY rankingChanged)
    Q_PROPERTY(QVariantList unrankedDevices READ unrankedList NOTIFY connectedChanged)
    Q_PROPERTY(QString systemDefaultName READ systemDefaultNameText NOTIFY systemDefaultChanged)
    Q_PROPERTY(bool hasSystemDefaultName READ hasSystemDefaultName NOTIFY systemDefaultChanged)
    Q_PROPERTY(QString inUseUID READ inUseUIDText NOTIFY stateChanged)
    Q_PROPERTY(bool systemDefaultInUse READ systemDefaultInUse NOTIFY stateChanged)
    Q_PROPERTY(bool prefersBuiltInOverBluetooth READ prefersBuiltInOverBluetooth NOTIFY stateChanged)
    Q_PROPERTY(bool isClamshell READ isClamshell NOTIFY isClamshellChanged)
    // The connected inputs' names by UID, and the UIDs of those shut in a closed lid: rows read them, and
    // follow the devices that come and go.
    Q_PROPERTY(QVariantMap connectedNames READ connectedNames NOTIFY connectedChanged)
    Q_PROPERTY(QStringList lidClosedUIDs READ lidClosedUIDs NOTIFY stateChanged)

public:
    struct ConnectedDevice {
        QString uid;
        QString name;
        std::uint32_t transport = 0;
        bool operator==(const ConnectedDevice&) const = default;
    };

    MicrophoneRankingModel(std::shared_ptr<AudioDeviceProviding> client, std::function<bool()> clamshell,
                           tessaline::Preferences& prefs, QObject* parent = nullptr);
    ~MicrophoneRankingModel() override;

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void startObserving();
    Q_INVOKABLE void stopObserving();

    const std::vector<RankedInputDevice>& ranking() const { return ranking_; }
    const std::vector<ConnectedDevice>& connected() const { return connected_; }
    const std::optional<QString>& systemDefaultName() const { return systemDefaultName_; }
    const std::optional<std::uint32_t>& systemDefaultTransport() const { return systemDefaultTransport_; }
    bool isClamshell() const { return isClamshell_; }

    std::optional<QString> inUseUID() const;
    bool prefersBuiltInOverBluetooth() const;
    std::vector<ConnectedDevice> unrankedDevices() const;
    bool isConnected(const QString& uid) const;
    bool isLidClosed(const QString& uid) const;
    QVariantMap connectedNames() const;
    QStringList lidClosedUIDs() const;

    void add(const RankedInputDevice& device);
    Q_INVOKABLE void add(const QString& uid, const QString& name) { add(RankedInputDevice{uid, name}); }
    Q_INVOKABLE void remove(const QString& uid);
    Q_INVOKABLE void moveBy(const QString& uid, int offset);
    Q_INVOKABLE void moveTo(const QString& uid, int index);

    std::function<void()> onChange;

signals:
    void rankingChanged();
    void connectedChanged();
    void systemDefaultChanged();
    void isClamshellChanged();
    // Anything the in-use mark depends on.
    void stateChanged();

private:
    QVariantList rankingList() const;
    QVariantList unrankedList() const;
    QString systemDefaultNameText() const { return systemDefaultName_.value_or(QString()); }
    bool hasSystemDefaultName() const { return systemDefaultName_.has_value(); }
    QString inUseUIDText() const { return inUseUID().value_or(QString()); }
    bool systemDefaultInUse() const { return !inUseUID().has_value(); }
    void apply(std::vector<RankedInputDevice> next);
    void setRanking(std::vector<RankedInputDevice> next);

    std::vector<RankedInputDevice> ranking_;
    std::vector<ConnectedDevice> connected_;
    std::optional<QString> systemDefaultName_;
    std::optional<std::uint32_t> systemDefaultTransport_;
    bool isClamshell_ = false;
    std::shared_ptr<AudioDeviceProviding> client_;
    std::function<bool()> clamshell_;
    tessaline::Preferences& prefs_;
    QMetaObject::Connection screenObserver_;
};

}  // namespace corvella
