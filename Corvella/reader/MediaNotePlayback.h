#pragma once

#include "Corvella/reader/NotePlayer.h"

#include <memory>

namespace platform::audio {
class AudioSystem;
}
namespace platform::media {
class MediaSystem;
}

namespace corvella {

// A recording decoded as it plays through the media layer and played through the sound server. A
// decoding thread stays a couple of seconds ahead of the output, so a long recording is never held
// in memory whole.
class MediaNotePlayback final : public NotePlayback {
public:
    // None when the file has no readable audio.
    static std::shared_ptr<MediaNotePlayback> open(const QString& path,
                                                   std::shared_ptr<platform::media::MediaSystem> media,
                                                   std::shared_ptr<platform::audio::AudioSystem> audio);
    ~MediaNotePlayback() override;

    double duration() const override;
    void play(double from) override;
    void pause() override;
    double position() const override;
    bool isAtEnd() const override;

    struct State;

private:
    explicit MediaNotePlayback(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

// The player's opener on the live media layer and sound server.
NotePlayer::Opener mediaNotePlayerOpener();

}  // namespace corvella
