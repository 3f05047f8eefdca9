#include "Corvella/capture/MeetingAudioWriter.h"

#include "platform/audiofile/AudioFile.h"
#include "platform/media/MediaSystem.h"

#include <QFile>
#include <QLoggingCategory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <future>

Q_LOGGING_CATEGORY(lcMeetingWriter, "com.corvella.MeetingAudioWriter")

namespace corvella {

MeetingAudioWriter::MeetingAudioWriter(const QString& path)
    : queue_(QStringLiteral("meeting-writer")), workingURL_(path) {
    file_ = std::make_unique<platform::audiofile::PcmFileWriter>(path, sampleRate, 1);
    const QByteArray native = QFile::encodeName(path);
    ownership_ = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (ownership_ >= 0 && ::flock(ownership_, LOCK_EX | LOCK_NB) != 0) {
        ::close(ownership_);
        ownership_ = -1;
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
        staged_.clear();
        drainScheduled_ = false;
    }
    writeTaken();
    scratch_.clear();
}

void MeetingAudioWriter::writeTaken() {
    if (scratch_.empty() || !file_) return;
    if (file_->write(scratch_.data(), std::int64_t(scratch_.size()))) {
        std::lock_guard guard(lock_);
        framesWritten_ = file_->framesWritten();
        return;
    }
    const QString reason = file_->lastError();
    qCCritical(lcMeetingWriter, "write failed: %s", qUtf8Printable(reason));
    file_->close();
    file_.reset();
    std::function<void(QString)> handler;
    {
        std::lock_guard guard(lock_);
        firstFailure_ = reason;
        handler.swap(failureHandler_);
    }
    if (handler) handler(reason);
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
    std::lock_guard guard(lock_);
    if (ownership_ < 0) return;
    ::flock(ownership_, LOCK_UN);
    ::close(ownership_);
    ownership_ = -1;
}

bool MeetingAudioWriter::hasOwnership() const {
    std::lock_guard guard(lock_);
    return ownership_ >= 0;
}

void MeetingAudioWriter::setFailureHandler(std::function<void(QString)> handler) {
    std::lock_guard guard(lock_);
    failureHandler_ = std::move(handler);
}

std::optional<QString> MeetingAudioWriter::firstFailure() const {
    std::lock_guard guard(lock_);
    return firstFailure_;
}

void MeetingAudioWriter::encodeAAC(platform::media::MediaSystem& media, const QString& source,
                                   const QString& destination) {
    platform::audiofile::PcmFileReader reader(source);
    if (reader.frames() < 1) {
        QFile::remove(source);
        return;
    }
    auto encoder = media.createAac(destination, sampleRate, aacBitRate);
    std::vector<float> block(static_cast<std::size_t>(sampleRate));
    while (reader.position() < reader.frames()) {
        const std::int64_t got = reader.read(block.data(), std::int64_t(block.size()));
        if (got <= 0) break;
        encoder->write(block.data(), std::size_t(got));
    }
    encoder->finish();
}

}  // namespace corvella
