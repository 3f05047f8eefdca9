#pragma once

#include "Corvella/capture/AudioDeviceClient.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace tessaline {
class Preferences;
}
namespace platform::hardware {
class Hardware;
}

namespace corvella {

// One entry of the user's microphone ranking.
struct RankedInputDevice {
    QString uid;
    QString name;
    const QString& id() const { return uid; }
    bool operator==(const RankedInputDevice&) const = default;

    // "voice_input_ranking": a JSON array of {"uid","name"} objects. Unreadable data is an empty list.
    static std::vector<RankedInputDevice> load(const tessaline::Preferences& prefs);
    static std::vector<RankedInputDevice> load();
    static void save(const std::vector<RankedInputDevice>& ranking, tessaline::Preferences& prefs);
    static void save(const std::vector<RankedInputDevice>& ranking);

    static QByteArray encode(const std::vector<RankedInputDevice>& ranking);
    static std::optional<std::vector<RankedInputDevice>> decode(const QByteArray& data);
};

// A connected input reduced to what the preference rules need.
struct MicrophoneInput {
    QString uid;
    std::uint32_t transport = 0;
    bool operator==(const MicrophoneInput&) const = default;

    // One per input-capable device whose uid can be read, in the client's order.
    static std::vector<MicrophoneInput> connected(AudioDeviceProviding& client);
};

// The first connected ranked input; else, with a Bluetooth default, the first built-in input.
std::optional<QString> preferredInput(const std::vector<RankedInputDevice>& ranking,
                                      const std::vector<MicrophoneInput>& inputs,
                                      std::optional<std::uint32_t> defaultTransport);

bool isBluetooth(std::uint32_t transport);

// A laptop whose own screen is not in use while another screen is: its built-in microphone sits
// behind a closed lid.
bool isClamshellMode(platform::hardware::Hardware& hardware);

}  // namespace corvella
