#pragma once

#include "Corvella/library/LibraryServices.h"
#include "TessalineUtils/Error.h"

#include <memory>

namespace platform::media {
class MediaSystem;
}

namespace corvella {

enum class AudioJoinErrorCode { nothingToJoin, noAudioTrack, exportFailed };

class AudioJoinError : public ErrorOf<AudioJoinError, AudioJoinErrorCode> {
public:
    static AudioJoinError nothingToJoin();
    static AudioJoinError noAudioTrack(const QString& input);
    static AudioJoinError exportFailed(const QString& message);

private:
    using ErrorOf::ErrorOf;
};

// Lays recordings end to end into one AAC file: each input's first audio track, decoded to 16 kHz
// mono and encoded again. Offsets count decoded samples, so they add up exactly.
class MediaAudioJoin final : public AudioJoin {
public:
    explicit MediaAudioJoin(std::shared_ptr<platform::media::MediaSystem> media);
    QCoro::Task<AudioJoinResult> join(QStringList inputs, QString destination) override;

private:
    std::shared_ptr<platform::media::MediaSystem> media_;
};

}  // namespace corvella
