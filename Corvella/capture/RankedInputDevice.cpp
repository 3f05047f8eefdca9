#include "Corvella/capture/RankedInputDevice.h"

#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "platform/hardware/Hardware.h"

#include "TessalineUtils/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace corvella {

using tessaline::appendJsonString;

namespace {


QString rankingKey() {
    return tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::voiceInputRanking);
}

}  // namespace

QByteArray RankedInputDevice::encode(const std::vector<RankedInputDevice>& ranking) {
    QByteArray out = "[";
    for (std::size_t i = 0; i < ranking.size(); ++i) {
        if (i) out += ',';
        out += "{\"uid\":";
        appendJsonString(out, ranking[i].uid);
        out += ",\"name\":";
        appendJsonString(out, ranking[i].name);
        out += '}';
    }
    out += ']';
    return out;
}

std::optional<std::vector<RankedInputDevice>> RankedInputDevice::decode(const QByteArray& data) {
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    std::vector<RankedInputDevice> out;
    for (const auto& value : doc.array()) {
        const auto object = value.toObject();
        if (!value.isObject() || !object.value(QLatin1String("uid")).isString() ||
            !object.value(QLatin1String("name")).isString())
            return std::nullopt;
        out.push_back({object.value(QLatin1String("uid")).toString(), object.value(QLatin1String("name")).toString()});
    }
    return out;
}

std::vector<RankedInputDevice> RankedInputDevice::load(const tessaline::Preferences& prefs) {
    const auto data = prefs.data(rankingKey());
    if (!data) return {};
    return decode(*data).value_or(std::vector<RankedInputDevice>{});
}

std::vector<RankedInputDevice> RankedInputDevice::load() {
    return load(tessaline::Preferences::standard());
}

void RankedInputDevice::save(const std::vector<RankedInputDevice>& ranking, tessaline::Preferences& prefs) {
    prefs.setValue(rankingKey(), encode(ranking));
}

void RankedInputDevice::save(const std::vector<RankedInputDevice>& ranking) {
    save(ranking, tessaline::Preferences::standard());
}

std::vector<MicrophoneInput> MicrophoneInput::connected(AudioDeviceProviding& client) {
    std::vector<MicrophoneInput> out;
    for (const auto id : client.inputDeviceIDs()) {
        const auto uid = client.deviceUID(id);
        if (!uid) continue;
        out.push_back({*uid, client.transportType(id)});
    }
    return out;
}

bool isBluetooth(std::uint32_t transport) {
    return transport == TransportType::bluetooth || transport == TransportType::bluetoothLE;
}

std::optional<QString> preferredInput(const std::vector<RankedInputDevice>& ranking,
                                      const std::vector<MicrophoneInput>& inputs,
                                      std::optional<std::uint32_t> defaultTransport) {
    for (const auto& entry : ranking)
        for (const auto& input : inputs)
            if (input.uid == entry.uid) return input.uid;
    if (defaultTransport && isBluetooth(*defaultTransport)) {
        for (const auto& input : inputs)
            if (input.transport == TransportType::builtIn) return input.uid;
    }
    return std::nullopt;
}

bool isClamshellMode(platform::hardware::Hardware& hardware) {
    return hardware.hasInternalBattery() && !hardware.hasBuiltInDisplay() && hardware.connectedScreenCount() > 0;
}

}  // namespace corvella
