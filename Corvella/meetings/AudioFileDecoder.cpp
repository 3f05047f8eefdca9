#include "Corvella/meetings/AudioFileDecoder.h"

#include "Corvella/meetings/AudioFileTypes.h"
#include "Corvella/meetings/Background.h"
#include "platform/media/MediaSystem.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cmath>
#include <memory>

namespace corvella {

using platform::media::MediaError;

namespace {

QString decoderText(const char* text) {
    return QCoreApplication::translate("AudioFileDecoder", text);
}

[[noreturn]] void rethrowAsDecodeError(const MediaError& error, const QString& path) {
    switch (error.kind()) {
        case MediaError::Kind::noAudioTrack:
            throw AudioFileDecoder::DecodeError::noAudioTrack(path);
        case MediaError::Kind::converterUnavailable:
            throw AudioFileDecoder::DecodeError::converterUnavailable();
        case MediaError::Kind::readFailed:
            throw AudioFileDecoder::DecodeError::unreadable(
                path, error.detail().isEmpty() ? QStringLiteral("read failed") : error.detail());
        default:
            throw AudioFileDecoder::DecodeError::unreadable(path, error.detail());
    }
}

// Pieces read off the main thread in one go: about a second of output keeps thread hops rare.
struct Batch {
    std::vector<platform::media::DecodedPiece> pieces;
    bool ended = false;
    std::optional<MediaError> error;
};

Batch readBatch(platform::media::AudioReader& reader) {
    Batch batch;
    std::size_t samples = 0;
    try {
        while (samples < 16000) {
            std::optional<platform::media::DecodedPiece> piece = reader.next();
            if (!piece) {
                batch.ended = true;
                break;
            }
            samples += piece->samples.size();
            batch.pieces.push_back(std::move(*piece));
        }
    } catch (const MediaError& error) {
        batch.error = error;
    }
    return batch;
}

}  // namespace

AudioFileDecoder::DecodeError::DecodeError(Code code, QString message, QString reportText)
    : ErrorOf(QStringLiteral("AudioFileDecoder.DecodeError"), code, std::move(message)),
      reportText_(std::move(reportText)) {}

AudioFileDecoder::DecodeError AudioFileDecoder::DecodeError::noAudioTrack(const QString& path) {
    return DecodeError(Code::noAudioTrack, QFileInfo(path).fileName() + decoderText(" has no audio track."),
                       QStringLiteral("the file has no audio track"));
}

AudioFileDecoder::DecodeError AudioFileDecoder::DecodeError::unreadable(const QString& path,
                                                                        const QString& underlying) {
    return DecodeError(Code::unreadable, decoderText("Could not read ") + QFileInfo(path).fileName() + u": "_qs + underlying,
                       QStringLiteral("could not read the file: ") + underlying);
}

AudioFileDecoder::DecodeError AudioFileDecoder::DecodeError::converterUnavailable() {
    const QString text = decoderText("Could not create an audio converter for this file.");
    return DecodeError(Code::converterUnavailable, text, text);
}

const QSet<QString>& AudioFileDecoder::supportedExtensions() {
    return AudioFileTypes::supportedExtensions();
}

bool AudioFileDecoder::isSupported(const QString& path) {
    return AudioFileTypes::isSupported(path);
}

QCoro::Task<> AudioFileDecoder::decode(platform::media::MediaSystem& media, QString path, ChunkHandler handler) {
    auto opening = runInBackground([&media, path]() -> std::shared_ptr<platform::media::AudioReader> {
        try {
            return media.openAudio(path);
        } catch (const MediaError& error) {
            rethrowAsDecodeError(error, path);
        }
    });
    std::shared_ptr<platform::media::AudioReader> reader = co_await std::move(opening);
    const double total = reader->duration();
    double decoded = 0;
    while (true) {
        auto reading = runInBackground([reader] { return readBatch(*reader); });
        Batch batch = co_await std::move(reading);
        for (platform::media::DecodedPiece& piece : batch.pieces) {
            // An empty piece hands nothing on but still moves the time base, so the fraction and
            // later timestamps keep step with the file.
            if (piece.samples.empty()) {
                decoded += piece.sourceSeconds;
                continue;
            }
            const double fraction =
                (!std::isfinite(total) || total <= 0) ? 0.0 : std::min(1.0, (decoded + piece.sourceSeconds) / total);
            auto handling = handler(std::move(piece.samples), fraction);
            const bool goOn = co_await std::move(handling);
            if (!goOn) co_return;
            decoded += piece.sourceSeconds;
        }
        if (batch.error) rethrowAsDecodeError(*batch.error, path);
        if (batch.ended) co_return;
    }
}

QCoro::Task<double> AudioFileDecoder::duration(platform::media::MediaSystem& media, QString path) {
    auto reading = runInBackground([&media, path]() -> double {
        try {
            return media.duration(path);
        } catch (const MediaError& error) {
            throw DecodeError::unreadable(path, error.detail());
        }
    });
    co_return co_await std::move(reading);
}

}  // namespace corvella
