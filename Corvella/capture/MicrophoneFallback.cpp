#include "Corvella/capture/MicrophoneFallback.h"

#include <algorithm>

namespace corvella {

std::vector<MicrophoneCandidate> MicrophoneFallback::candidates(const std::vector<RankedInputDevice>& ranking,
                                                                const std::vector<MicrophoneInput>& inputs,
                                                                const std::optional<QString>& defaultUID,
                                                                const std::vector<QString>& appeared,
                                                                bool excludingBuiltIn) {
    std::vector<MicrophoneInput> usable;
    for (const auto& input : inputs)
        if (!(excludingBuiltIn && input.transport == TransportType::builtIn)) usable.push_back(input);
    auto usableHas = [&](const QString& uid) {
        return std::any_of(usable.begin(), usable.end(), [&](const auto& i) { return i.uid == uid; });
    };
    std::vector<MicrophoneCandidate> out;
    std::set<QString> taken;
    auto add = [&](const QString& uid, bool follows) {
        if (taken.insert(uid).second) out.push_back({uid, follows});
    };

    for (const auto& entry : ranking)
        if (usableHas(entry.uid)) add(entry.uid, false);

    std::optional<std::uint32_t> defaultTransport;
    if (defaultUID)
        for (const auto& input : inputs)
            if (input.uid == *defaultUID) {
                defaultTransport = input.transport;
                break;
            }
    if (auto substitute = preferredInput({}, usable, defaultTransport)) add(*substitute, false);

    if (defaultUID && usableHas(*defaultUID)) add(*defaultUID, true);

    for (const auto& uid : appeared)
        if (usableHas(uid)) add(uid, false);

    for (const auto& input : usable)
        if (input.transport != TransportType::virtualDevice && input.transport != TransportType::aggregate)
            add(input.uid, false);
    return out;
}

std::optional<MicrophoneCandidate> MicrophoneFallback::firstCandidate(
    const std::vector<MicrophoneCandidate>& candidates, const std::set<QString>& excluded) {
    for (const auto& c : candidates)
        if (!excluded.count(c.uid)) return c;
    return std::nullopt;
}

MicrophoneFallback::Snapshot MicrophoneFallback::read(AudioDeviceProviding& client) {
    Snapshot s;
    s.inputs = MicrophoneInput::connected(client);
    if (const auto id = client.defaultInputDeviceID()) s.defaultUID = client.deviceUID(*id);
    s.ranking = ranking_();
    return s;
}

std::optional<QString> MicrophoneFallback::pickInput(AudioDeviceProviding& client, bool excludingBuiltIn) {
    const auto s = read(client);
    std::lock_guard guard(lock_);
    const auto first =
        firstCandidate(candidates(s.ranking, s.inputs, s.defaultUID, appeared_, excludingBuiltIn), exhausted_);
    if (!first) {
        bound_.reset();
        return std::nullopt;
    }
    bound_ = first->uid;
    if (first->followsSystemDefault) return std::nullopt;
    return first->uid;
}

bool MicrophoneFallback::moveOn(const std::vector<QString>& arrivals, AudioDeviceProviding& client,
                                bool excludingBuiltIn) {
    const auto s = read(client);
    std::lock_guard guard(lock_);
    std::vector<QString> next = arrivals;
    for (const auto& uid : appeared_)
        if (std::find(arrivals.begin(), arrivals.end(), uid) == arrivals.end()) next.push_back(uid);
    appeared_ = std::move(next);
    if (bound_) exhausted_.insert(*bound_);
    return firstCandidate(candidates(s.ranking, s.inputs, s.defaultUID, appeared_, excludingBuiltIn), exhausted_)
        .has_value();
}

void MicrophoneFallback::reset() {
    std::lock_guard guard(lock_);
    exhausted_.clear();
    bound_.reset();
    appeared_.clear();
}

std::optional<QString> MicrophoneFallback::bound() const {
    std::lock_guard guard(lock_);
    return bound_;
}

std::vector<QString> MicrophoneFallback::appeared() const {
    std::lock_guard guard(lock_);
    return appeared_;
}

}  // namespace corvella
