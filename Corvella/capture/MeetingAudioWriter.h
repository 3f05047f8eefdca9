#pragma once

#include "TessalineUtils/SerialExecutor.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::audiofile {
class PcmFileWriter;
}
namespace platform::media {
class MediaSystem;
}

namespace corvella {

// Writes a 16 kHz mono 16-bit recording file (container from the extension) on its own queue,
// holding an exclusive advisory lock on the file while it exists. Appends are staged and merged
// into one write per drain. A failed write closes the file for good; what reached the disk stays
// readable.
class MeetingAudioWriter {
public:
    // Throws platform::audiofile::AudioFileError when the file cannot be created. A file somebody
    // else holds locked is still written; the writer then has no ownership.
    explicit MeetingAudioWriter(const QString& path);
    ~MeetingAudioWriter();
    MeetingAudioWriter(const MeetingAudioWriter&) = delete;
    MeetingAudioWriter& operator=(const MeetingAudioWriter&) = delete;

    // Any thread: stages samples and queues one drain if none is pending.
    void append(const float* samples, std::size_t count);
    // On the writer's queue.
    void flush();
    void close();
    // Runs `fn` on the writer's queue and waits for it.
    void runSync(const std::function<void()>& fn);

    std::int64_t framesWritten() const;
    // Drops the file lock.
    void releaseOwnership();
    bool hasOwnership() const;
    const QString& workingURL() const { return workingURL_; }
    // Called once, on the writer's queue, with the text of the first failed write.
    void setFailureHandler(std::function<void(QString)> handler);
    std::optional<QString> firstFailure() const;

    // Re-encodes a finished working file as AAC (16 kHz mono, 32 kbit/s) at `destination`, one second
    // at a time. A source without frames is deleted and nothing is written. Throws the media or audio
    // file layer's errors.
    static void encodeAAC(platform::media::MediaSystem& media, const QString& source, const QString& destination);

    static constexpr int sampleRate = 16000;
    static constexpr int aacBitRate = 32000;

private:
    void writeTaken();

    tessaline::SerialExecutor queue_;
    mutable std::mutex lock_;
    std::vector<float> staged_;
    bool drainScheduled_ = false;
    std::int64_t framesWritten_ = 0;
    std::optional<QString> firstFailure_;
    std::function<void(QString)> failureHandler_;
    std::unique_ptr<platform::audiofile::PcmFileWriter> file_;
    std::vector<float> scratch_;
    QString workingURL_;
    int ownership_ = -1;  // the locked descriptor
};

}  // namespace corvella
