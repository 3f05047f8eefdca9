#include "Corvella/capture/MeetingAudioWriter.h"

#include "platform/audiofile/AudioFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <future>

namespace corvella {

MeetingAudioWriter::MeetingAudioWriter(const QString& path) : queue_(QStringLiteral("meeting-writer")) {
    file_ = std::make_unique<platform::audiofile::PcmFileWriter>(path, sampleRate, 1);
    const QByteArray native = QFile::encodeName(path);
    ownership_ = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (ownership_ < 0 || ::flock(ownership_, LOCK_EX | LOCK_NB) != 0) {
        if (ownership_ >= 0) ::close(ownership_);
        ownership_ = -1;
        file_.reset();
        throw platform::audiofile::AudioFileError("the recording file is in use");
    }
}

MeetingAudioWriter::~MeetingAudioWriter() {
    runSync([this] { close(); });
    queue_.waitForIdle();
    releaseOwnership();
}

void MeetingAudioWriter::append(const float* samples, std::size_t count) {
    if (count == 0) return;
    bool schedule = false;
    {
        std::lock_guard guard(lock_);
        staged_.insert(staged_.end(), samples, samples + count);
        if (!drainScheduled_) drainScheduled_ = schedule = true;
    }
    if (schedule) queue_.post([this] { flush(); });
}

void MeetingAudioWriter::flush() {
    {
        std::lock_guard guard(lock_);
        scratch_.swap(staged_);
        drainScheduled_ = false;
    }
    if (!scratch_.empty() && file_) {
        file_->write(scratch_.data(), std::int64_t(scratch_.size()));
        std::lock_guard guard(lock_);
        framesWritten_ = file_->framesWritten();
    }
    scratch_.clear();
}

void MeetingAudioWriter::close() {
    flush();
    if (file_) file_->close();
    file_.reset();
    scratch_ = {};
}

void MeetingAudioWriter::runSync(const std::function<void()>& fn) {
    std::promise<void> done;
    auto future = done.get_future();
    queue_.post([&] {
        fn();
        done.set_value();
    });
    future.wait();
}

std::int64_t MeetingAudioWriter::framesWritten() const {
    std::lock_guard guard(lock_);
    return framesWritten_;
}

void MeetingAudioWriter::releaseOwnership() {
    if (ownership_ < 0) return;
    ::flock(ownership_, LOCK_UN);
    ::close(ownership_);
    ownership_ = -1;
}

}  // namespace corvella
