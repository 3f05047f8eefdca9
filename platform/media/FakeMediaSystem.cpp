#include "platform/media/FakeMediaSystem.h"

#include <QSaveFile>

namespace platform::media {

namespace {

class FakeReader final : public AudioReader {
public:
    explicit FakeReader(FakeMediaSystem::File file) : file_(std::move(file)) {}
    double duration() const override { return file_.duration; }
    double sourceSampleRate() const override { return MediaSystem::outputRate; }
    int sourceChannels() const override { return 1; }
    std::optional<DecodedPiece> next() override {
        if (file_.failAfter && next_ >= *file_.failAfter)
            throw MediaError(MediaError::Kind::readFailed, QStringLiteral("read failed"));
        if (next_ >= file_.pieces.size()) return std::nullopt;
        DecodedPiece piece;
        piece.samples = file_.pieces[next_];
        piece.sourceSeconds =
            next_ < file_.pieceSeconds.size() ? file_.pieceSeconds[next_] : double(piece.samples.size()) / outputRate;
        ++next_;
        return piece;
    }

private:
    static constexpr int outputRate = MediaSystem::outputRate;
    FakeMediaSystem::File file_;
    std::size_t next_ = 0;
};

}  // namespace

class FakeEncoder final : public AudioEncoder {
public:
    // The file is opened when the encoder is made, as a real muxer does, and like the real one takes its place
    // only at finish: until then the earlier file stays, and an encoder dropped unfinished leaves it.
    FakeEncoder(FakeMediaSystem& owner, QString path)
        : owner_(owner), path_(std::move(path)), stub_(new QSaveFile(path_)) {
        if (!stub_->open(QIODevice::WriteOnly)) throw MediaError(MediaError::Kind::writeFailed, stub_->errorString());
    }
    void write(const float* samples, std::size_t count) override {
        samples_.insert(samples_.end(), samples, samples + count);
    }
    void finish() override {
        std::function<void()> hook;
        {
            std::lock_guard guard(owner_.lock_);
            hook = owner_.beforeFinish_;
        }
        if (hook) hook();
        stub_->write("fake aac");
        if (!stub_->commit()) throw MediaError(MediaError::Kind::writeFailed, stub_->errorString());
        owner_.store(path_, std::move(samples_));
    }

private:
    FakeMediaSystem& owner_;
    QString path_;
    std::vector<float> samples_;
    std::unique_ptr<QSaveFile> stub_;
};

void FakeMediaSystem::addFile(const QString& path, File file) {
    std::lock_guard guard(lock_);
    files_.insert(path, std::move(file));
}

void FakeMediaSystem::addTone(const QString& path, double seconds, float level) {
    File file;
    auto remaining = std::size_t(seconds * outputRate + 0.5);
    while (remaining > 0) {
        const std::size_t n = std::min<std::size_t>(remaining, outputRate);
        file.pieces.emplace_back(n, level);
        remaining -= n;
    }
    file.duration = seconds;
    addFile(path, std::move(file));
}

std::optional<std::vector<float>> FakeMediaSystem::encoded(const QString& path) const {
    std::lock_guard guard(lock_);
    auto it = encoded_.find(path);
    if (it == encoded_.end()) return std::nullopt;
    return *it;
}

void FakeMediaSystem::failEncoding(bool fail) {
    std::lock_guard guard(lock_);
    failEncoding_ = fail;
}

void FakeMediaSystem::setBeforeFinish(std::function<void()> hook) {
    std::lock_guard guard(lock_);
    beforeFinish_ = std::move(hook);
}

int FakeMediaSystem::encodersMade() const {
    std::lock_guard guard(lock_);
    return encodersMade_;
}

std::unique_ptr<AudioReader> FakeMediaSystem::openAudio(const QString& path) {
    std::lock_guard guard(lock_);
    auto it = files_.find(path);
    if (it == files_.end()) throw MediaError(MediaError::Kind::cannotOpen, QStringLiteral("No such file or directory"));
    if (it->openError) throw MediaError(*it->openError, it->openDetail);
    return std::make_unique<FakeReader>(*it);
}

double FakeMediaSystem::duration(const QString& path) {
    std::lock_guard guard(lock_);
    auto it = files_.find(path);
    if (it == files_.end()) throw MediaError(MediaError::Kind::cannotOpen, QStringLiteral("No such file or directory"));
    return it->duration;
}

std::unique_ptr<AudioEncoder> FakeMediaSystem::createAac(const QString& path, int, int) {
    std::lock_guard guard(lock_);
    if (failEncoding_) throw MediaError(MediaError::Kind::writeFailed, QStringLiteral("the disk is full"));
    ++encodersMade_;
    return std::make_unique<FakeEncoder>(*this, path);
}

void FakeMediaSystem::store(const QString& path, std::vector<float> samples) {
    std::lock_guard guard(lock_);
    File file;
    file.duration = double(samples.size()) / outputRate;
    for (std::size_t at = 0; at < samples.size(); at += outputRate)
        file.pieces.emplace_back(samples.begin() + std::ptrdiff_t(at),
                                 samples.begin() + std::ptrdiff_t(std::min(samples.size(), at + outputRate)));
    files_.insert(path, std::move(file));
    encoded_.insert(path, std::move(samples));
}

}  // namespace platform::media
