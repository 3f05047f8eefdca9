#pragma once

#include "Corvella/capture/RankedInputDevice.h"

#include <functional>
#include <mutex>
#include <set>

namespace corvella {

struct MicrophoneCandidate {
    QString uid;
    bool followsSystemDefault = false;
    bool operator==(const MicrophoneCandidate&) const = default;
};

// Chooses the microphone at each capture start and writes off one that stayed silent.
// Safe from any thread; device and ranking reads happen before the lock is taken.
class MicrophoneFallback {
public:
    using RankingSource = std::function<std::vector<RankedInputDevice>()>;
    explicit MicrophoneFallback(RankingSource ranking = [] { return RankedInputDevice::load(); })
        : ranking_(std::move(ranking)) {}

    static std::vector<MicrophoneCandidate> candidates(const std::vector<RankedInputDevice>& ranking,
                                                       const std::vector<MicrophoneInput>& inputs,
                                                       const std::optional<QString>& defaultUID,
                                                       const std::vector<QString>& appeared, bool excludingBuiltIn);
    static std::optional<MicrophoneCandidate> firstCandidate(const std::vector<MicrophoneCandidate>& candidates,
                                                             const std::set<QString>& excluded);

    // The uid to pin, or none for the system default input.
    std::optional<QString> pickInput(AudioDeviceProviding& client, bool excludingBuiltIn);
    // Writes off the bound microphone; true when another candidate remains.
    bool moveOn(const std::vector<QString>& arrivals, AudioDeviceProviding& client, bool excludingBuiltIn);

    // A new dictation: nothing written off, nothing bound, nothing appeared.
    void reset();

    // For tests and summaries.
    std::optional<QString> bound() const;
    std::vector<QString> appeared() const;

private:
    struct Snapshot {
        std::vector<MicrophoneInput> inputs;
        std::optional<QString> defaultUID;
        std::vector<RankedInputDevice> ranking;
    };
    Snapshot read(AudioDeviceProviding& client);

    mutable std::mutex lock_;
    std::set<QString> exhausted_;
    std::optional<QString> bound_;
    std::vector<QString> appeared_;
    RankingSource ranking_;
};

}  // namespace corvella
