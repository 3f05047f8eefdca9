#pragma once

#include "Corvella/gateway/RemoteTranscriber.h"

#include <QSet>
#include <functional>
#include <memory>

namespace platform::media {
class MediaSystem;
}
namespace tessaline {
class Preferences;
}

namespace corvella {
class AsrGate;
class AudioJoin;
class EngineRouter;
}  // namespace corvella

namespace corvella::gateway {

// Transcribes audio files of the library with the on-device recognisers into a new meeting note.
// Main thread. A run that fails or is cancelled leaves no note folder behind.
class LibraryTranscriber final : public RemoteTranscriber {
public:
    struct Environment {
        // A fresh router for each operation.
        std::function<std::shared_ptr<EngineRouter>()> makeRouter;
        std::shared_ptr<platform::media::MediaSystem> media;
        std::shared_ptr<AudioJoin> join;
        tessaline::Preferences* preferences = nullptr;  // the word lists applied to the transcript
        AsrGate* gate = nullptr;                        // none: the shared gate
    };

    explicit LibraryTranscriber(Environment environment);

    static const QSet<QString>& readableExtensions();

    QCoro::Task<JSONValue> transcribe(Request request, const RemoteLibrary& library,
                                      tessaline::CancellationToken token) override;

private:
    Environment env_;
};

}  // namespace corvella::gateway
