#pragma once

#include "TessalineSound/SoundRecipe.h"

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <vector>

namespace platform::audio {
class AudioSystem;
class PlaybackStream;
}  // namespace platform::audio

namespace tessaline::sound {

// Plays the catalogue's sounds: each is rendered once at the default output's rate and mixed from
// a pool of eight voices into one playback stream, so short sounds overlap and a ninth cuts off the
// oldest. A change of the default output or of its rate drops everything; the next play renders
// again at the new rate. Main thread only; the sound server mixes on its own thread.
class SoundPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr int poolSize = 8;

    explicit SoundPlayer(std::shared_ptr<platform::audio::AudioSystem> audio, QObject* parent = nullptr);
    ~SoundPlayer() override;

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    // Clamped to 0…1; a value that is not a number counts as 0.
    void setVolume(float volume);
    float volume() const { return volume_; }
    // Renders the sounds not yet rendered, when the output can be opened.
    void prepare(const std::vector<SoundName>& names);
    void play(SoundName name, float volume);

    // What tests and the diagnostics read.
    bool hasEngine() const { return engine_ != nullptr; }
    bool isRunning() const;
    double sampleRate() const;
    bool isCached(SoundName name) const { return buffers_.count(name) != 0; }
    int renderCount() const { return renderCount_; }
    int nextPlayer() const { return nextPlayer_; }
    // The voice's volume and the sound it plays (none when it plays nothing).
    float voiceVolume(int voice) const;
    std::optional<SoundName> voiceSound(int voice) const;
    // Stops the stream once nothing has sounded for this long; the next play starts it again.
    void setIdleStop(int milliseconds) { idleStopMs_ = milliseconds; }

    // The default output or its rate may have changed.
    void handleConfigurationChange();

private:
    struct Mixer;
    struct Engine;

    bool ensureRunning();
    void buildEngine();
    std::shared_ptr<const std::vector<float>> buffer(SoundName name);
    void scheduleIdleStop();
    std::pair<QString, double> currentOutput() const;

    std::shared_ptr<platform::audio::AudioSystem> audio_;
    std::unique_ptr<Engine> engine_;
    std::map<SoundName, std::shared_ptr<const std::vector<float>>> buffers_;
    bool enabled_ = true;
    float volume_ = 1.0f;
    int nextPlayer_ = 0;
    int renderCount_ = 0;
    int subscription_ = -1;
    int idleStopMs_ = 3000;
    std::uint64_t idleGeneration_ = 0;
};

// The process's player over the desktop's sound server.
namespace InteractionSound {
SoundPlayer& shared();
inline void setEnabled(bool enabled) {
    shared().setEnabled(enabled);
}
inline void setVolume(float volume) {
    shared().setVolume(volume);
}
inline void prepare(const std::vector<SoundName>& names) {
    shared().prepare(names);
}
inline void play(SoundName name, float volume) {
    shared().play(name, volume);
}
}  // namespace InteractionSound

}  // namespace tessaline::sound
