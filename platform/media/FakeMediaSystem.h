#pragma once

#include "platform/media/MediaSystem.h"

#include <QHash>
#include <QString>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::media {

// Media files that exist only in memory, for tests. Files written through `createAac` are kept here
// (and a small stand-in file is put on disk when they are finished, so that existence checks see
// them) and read back as registered files.
class FakeMediaSystem final : public MediaSystem {
public:
    struct File {
        // Decoded 16 kHz pieces, in order; `pieceSeconds` (when given) is each one's source length.
        std::vector<std::vector<float>> pieces;
        std::vector<double> pieceSeconds;
        double duration = std::numeric_limits<double>::quiet_NaN();
        std::optional<MediaError::Kind> openError;
        QString openDetail;
        // Reading fails once this many pieces were handed out.
        std::optional<std::size_t> failAfter;
    };

    void addFile(const QString& path, File file);
    // A file of `seconds` of a constant level, in one-second pieces, with its duration.
    void addTone(const QString& path, double seconds, float level = 0.1f);
    std::optional<std::vector<float>> encoded(const QString& path) const;
    void failEncoding(bool fail);
    // Runs on the encoding thread just before a written file is finished (tests hold it there).
    void setBeforeFinish(std::function<void()> hook);
    int encodersMade() const;

    std::unique_ptr<AudioReader> openAudio(const QString& path) override;
    double duration(const QString& path) override;
    std::unique_ptr<AudioEncoder> createAac(const QString& path, int sampleRate, int bitRate) override;

private:
    friend class FakeEncoder;
    void store(const QString& path, std::vector<float> samples);

    mutable std::mutex lock_;
    QHash<QString, File> files_;
    QHash<QString, std::vector<float>> encoded_;
    bool failEncoding_ = false;
    std::function<void()> beforeFinish_;
    int encodersMade_ = 0;
};

}  // namespace platform::media
