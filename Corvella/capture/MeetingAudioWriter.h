#pragma once

#include "TessalineUtils/SerialExecutor.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::audiofile {
class PcmFileWriter;
}

namespace corvella {

// Writes a 16 kHz mono 16-bit recording file (container from the extension) on its own queue,
// holding an exclusive advisory lock on the file while it exists. Appends are staged and merged
// into one write per drain.
class MeetingAudioWriter {
public:
    // Throws platform::audiofile::AudioFileError when the file cannot be created or locked.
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

    static constexpr int sampleRate = 16000;

private:
    tessaline::SerialExecutor queue_;
    mutable std::mutex lock_;
    std::vector<float> staged_;
    bool drainScheduled_ = false;
    std::int64_t framesWritten_ = 0;
    std::unique_ptr<platform::audiofile::PcmFileWriter> file_;
    std::vector<float> scratch_;
    int ownership_ = -1;  // the locked descriptor
};

}  // namespace corvella
