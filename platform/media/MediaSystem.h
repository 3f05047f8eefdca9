#pragma once

#include <QString>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace platform::media {

// Failures of opening, reading or writing a media file. `detail` is the library's own text; it never
// carries the file's name, so it can be shown or reported as it is.
class MediaError : public std::runtime_error {
public:
    enum class Kind { cannotOpen, noAudioTrack, converterUnavailable, readFailed, writeFailed };
    MediaError(Kind kind, const QString& detail) : std::runtime_error(detail.toStdString()), kind_(kind) {}
    Kind kind() const { return kind_; }
    QString detail() const { return QString::fromStdString(what()); }

private:
    Kind kind_;
};

// One piece of decoded audio: 16 kHz mono float samples, and how much of the source it covers.
struct DecodedPiece {
    std::vector<float> samples;
    double sourceSeconds = 0;
    // The codec rejected this piece; `samples` is silence of its length so later audio keeps its time.
    bool skipped = false;
};

// The first audio track of a file, decoded and resampled to 16 kHz mono as it is read. The resampler's
// state carries from piece to piece, so the output keeps exact time however the source is cut.
class AudioReader {
public:
    virtual ~AudioReader() = default;
    // Seconds the container says the file plays; NaN when it does not say.
    virtual double duration() const = 0;
    virtual double sourceSampleRate() const = 0;
    virtual int sourceChannels() const = 0;
    // The next piece, or none at the end. Throws MediaError(readFailed).
    virtual std::optional<DecodedPiece> next() = 0;
};

// AAC in an MPEG-4 audio file, from mono float samples at the writer's rate.
class AudioEncoder {
public:
    virtual ~AudioEncoder() = default;
    // Throws MediaError(writeFailed).
    virtual void write(const float* samples, std::size_t count) = 0;
    // Flushes the encoder and writes the file's index. Throws MediaError(writeFailed).
    virtual void finish() = 0;
};

class MediaSystem {
public:
    virtual ~MediaSystem() = default;
    static constexpr int outputRate = 16000;

    // Throws MediaError(cannotOpen | noAudioTrack | converterUnavailable).
    virtual std::unique_ptr<AudioReader> openAudio(const QString& path) = 0;
    // Seconds the container says the file plays, NaN when unknown. Throws MediaError(cannotOpen).
    virtual double duration(const QString& path) = 0;
    // Creates (replacing) an AAC file, which takes its place at finish(): until then the earlier file stays, and
    // an encoder dropped unfinished leaves it. Throws MediaError(writeFailed).
    virtual std::unique_ptr<AudioEncoder> createAac(const QString& path, int sampleRate, int bitRate) = 0;

    // The FFmpeg libraries.
    static std::shared_ptr<MediaSystem> live();
};

}  // namespace platform::media
