#include "Corvella/meetings/AudioJoin.h"

#include "Corvella/meetings/AudioFileDecoder.h"
#include "Corvella/meetings/Background.h"
#include "platform/media/MediaSystem.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace corvella {

using platform::media::MediaError;
using platform::media::MediaSystem;

namespace {
QString joinText(const char* text) {
    return QCoreApplication::translate("AudioJoin", text);
}
}  // namespace

AudioJoinError AudioJoinError::nothingToJoin() {
    return AudioJoinError(u"AudioJoin.JoinError"_qs, Code::nothingToJoin, joinText("Nothing to join."));
}

AudioJoinError AudioJoinError::noAudioTrack(const QString& input) {
    return AudioJoinError(u"AudioJoin.JoinError"_qs, Code::noAudioTrack,
                          QFileInfo(input).fileName() + joinText(" has no audio in it."));
}

AudioJoinError AudioJoinError::exportFailed(const QString& message) {
    return AudioJoinError(u"AudioJoin.JoinError"_qs, Code::exportFailed, message);
}

MediaAudioJoin::MediaAudioJoin(std::shared_ptr<MediaSystem> media) : media_(std::move(media)) {}

QCoro::Task<AudioJoinResult> MediaAudioJoin::join(QStringList inputs, QString destination) {
    if (inputs.isEmpty()) throw AudioJoinError::nothingToJoin();
    auto work = [media = media_, inputs, destination]() -> AudioJoinResult {
        // Every input is opened before the output is made; the encoder puts the file in place only once it
        // is whole, so until then (and after any failure) the earlier file stays as it was.
        std::vector<std::unique_ptr<platform::media::AudioReader>> readers;
        for (const QString& input : inputs) {
            try {
                readers.push_back(media->openAudio(input));
            } catch (const MediaError& error) {
                if (error.kind() == MediaError::Kind::noAudioTrack) throw AudioJoinError::noAudioTrack(input);
                throw AudioFileDecoder::DecodeError::unreadable(input, error.detail());
            }
        }
        std::unique_ptr<platform::media::AudioEncoder> encoder;
        try {
            encoder = media->createAac(destination, MediaSystem::outputRate, 32000);
        } catch (const MediaError&) {
            throw AudioJoinError::exportFailed(joinText("The joined recording could not be started."));
        }
        AudioJoinResult result;
        std::int64_t cursor = 0;
        try {
            for (std::size_t i = 0; i < readers.size(); ++i) {
                result.offsets.append(double(cursor) / MediaSystem::outputRate);
                while (std::optional<platform::media::DecodedPiece> piece = readers[i]->next()) {
                    encoder->write(piece->samples.data(), piece->samples.size());
                    cursor += std::int64_t(piece->samples.size());
                }
            }
            encoder->finish();
        } catch (const MediaError& error) {
            throw AudioJoinError::exportFailed(error.detail());
        }
        result.length = double(cursor) / MediaSystem::outputRate;
        return result;
    };
    auto running = runInBackground(std::move(work));
    co_return co_await std::move(running);
}

}  // namespace corvella
