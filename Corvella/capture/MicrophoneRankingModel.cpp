#include "Corvella/capture/MicrophoneRankingModel.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <algorithm>

namespace corvella {

MicrophoneRankingModel::MicrophoneRankingModel(std::shared_ptr<AudioDeviceProviding> client,
                                               std::function<bool()> clamshell, tessaline::Preferences& prefs,
                                               QObject* parent)
    : QObject(parent), client_(std::move(client)), clamshell_(std::move(clamshell)), prefs_(prefs) {}

MicrophoneRankingModel::~MicrophoneRankingModel() {
    stopObserving();
}

void MicrophoneRankingModel::refresh() {
    setRanking(RankedInputDevice::load(prefs_));

    std::vector<ConnectedDevice> connected;
    for (const auto id : client_->inputDeviceIDs()) {
        const auto uid = client_->deviceUID(id);
        const auto name = client_->deviceName(id);
        if (!uid || !name) continue;
        connected.push_back({*uid, *name, client_->transportType(id)});
    }
    if (connected != connected_) {
        connected_ = std::move(connected);
        emit connectedChanged();
        emit stateChanged();
    }

    std::optional<QString> name;
    std::optional<std::uint32_t> transport;
    if (const auto id = client_->defaultInputDeviceID()) {
        name = client_->deviceName(*id);
        transport = client_->transportType(*id);
    }
    if (name != systemDefaultName_ || transport != systemDefaultTransport_) {
        systemDefaultName_ = name;
        systemDefaultTransport_ = transport;
        emit systemDefaultChanged();
        emit stateChanged();
    }

    const bool clamshell = clamshell_ ? clamshell_() : false;
    if (clamshell != isClamshell_) {
        isClamshell_ = clamshell;
        emit isClamshellChanged();
        emit stateChanged();
    }
}

void MicrophoneRankingModel::startObserving() {
    refresh();
    QPointer<MicrophoneRankingModel> self(this);
    client_->observeDeviceList([self] {
        if (self) self->refresh();
    });
    client_->observeDefaultInput([self] {
        if (self) self->refresh();
    });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::disconnect(screenObserver_);
        // A lid closed or a display attached shows up as screens coming and going.
        screenObserver_ = connect(app, &QGuiApplication::screenAdded, this, [this] { refresh(); });
        connect(app, &QGuiApplication::screenRemoved, this, [this] { refresh(); });
    }
}

void MicrophoneRankingModel::stopObserving() {
    client_->stopObservingDefaultDevice();
    client_->stopObservingDefaultInput();
    client_->stopObservingDeviceList();
    client_->stopObservingVolume();
    if (auto* app = QCoreApplication::instance()) disconnect(app, nullptr, this, nullptr);
    screenObserver_ = {};
}

std::optional<QString> MicrophoneRankingModel::inUseUID() const {
    std::vector<MicrophoneInput> inputs;
    for (const auto& d : connected_)
        if (!(isClamshell_ && d.transport == TransportType::builtIn)) inputs.push_back({d.uid, d.transport});
    return preferredInput(ranking_, inputs, systemDefaultTransport_);
}

bool MicrophoneRankingModel::prefersBuiltInOverBluetooth() const {
    const auto uid = inUseUID();
    if (!uid) return false;
    return std::none_of(ranking_.begin(), ranking_.end(), [&](const auto& e) { return e.uid == *uid; });
}

std::vector<MicrophoneRankingModel::ConnectedDevice> MicrophoneRankingModel::unrankedDevices() const {
    std::vector<ConnectedDevice> out;
    for (const auto& d : connected_)
        if (std::none_of(ranking_.begin(), ranking_.end(), [&](const auto& e) { return e.uid == d.uid; }))
            out.push_back(d);
    return out;
}

bool MicrophoneRankingModel::isConnected(const QString& uid) const {
    return std::any_of(connected_.begin(), connected_.end(), [&](const auto& d) { return d.uid == uid; });
}

bool MicrophoneRankingModel::isLidClosed(const QString& uid) const {
    for (const auto& d : connected_)
        if (d.uid == uid) return d.transport == TransportType::builtIn && isClamshell_;
    return false;
}

QVariantMap MicrophoneRankingModel::connectedNames() const {
    QVariantMap out;
    for (const auto& d : connected_) out.insert(d.uid, d.name);
    return out;
}

QStringList MicrophoneRankingModel::lidClosedUIDs() const {
    QStringList out;
    for (const auto& d : connected_)
        if (isLidClosed(d.uid)) out << d.uid;
    return out;
}

void MicrophoneRankingModel::add(const RankedInputDevice& device) {
    auto next = ranking_;
    next.push_back(device);
    apply(std::move(next));
}

void MicrophoneRankingModel::remove(const QString& uid) {
    auto next = ranking_;
    std::erase_if(next, [&](const auto& e) { return e.uid == uid; });
    apply(std::move(next));
}

void MicrophoneRankingModel::moveBy(const QString& uid, int offset) {
    const auto it = std::find_if(ranking_.begin(), ranking_.end(), [&](const auto& e) { return e.uid == uid; });
    if (it == ranking_.end()) return;
    moveTo(uid, int(it - ranking_.begin()) + offset);
}

void MicrophoneRankingModel::moveTo(const QString& uid, int index) {
    const auto it = std::find_if(ranking_.begin(), ranking_.end(), [&](const auto& e) { return e.uid == uid; });
    if (it == ranking_.end()) return;
    const int current = int(it - ranking_.begin());
    if (index == current || index < 0 || index >= int(ranking_.size())) return;
    auto next = ranking_;
    const auto entry = next[current];
    next.erase(next.begin() + current);
    next.insert(next.begin() + index, entry);
    apply(std::move(next));
}

void MicrophoneRankingModel::apply(std::vector<RankedInputDevice> next) {
    RankedInputDevice::save(next, prefs_);
    setRanking(std::move(next));
    if (onChange) onChange();
}

void MicrophoneRankingModel::setRanking(std::vector<RankedInputDevice> next) {
    if (next == ranking_) return;
    ranking_ = std::move(next);
    emit rankingChanged();
    emit connectedChanged();  // the unranked list follows the ranking too
    emit stateChanged();
}

QVariantList MicrophoneRankingModel::rankingList() const {
    QVariantList out;
    for (const auto& e : ranking_)
        out.append(QVariantMap{{QStringLiteral("uid"), e.uid}, {QStringLiteral("name"), e.name}});
    return out;
}

QVariantList MicrophoneRankingModel::unrankedList() const {
    QVariantList out;
    for (const auto& d : unrankedDevices())
        out.append(QVariantMap{{QStringLiteral("uid"), d.uid}, {QStringLiteral("name"), d.name}});
    return out;
}

}  // namespace corvella

#include "moc_MicrophoneRankingModel.cpp"
