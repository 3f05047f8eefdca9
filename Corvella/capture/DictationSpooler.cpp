#include "Corvella/capture/DictationSpooler.h"

#include "TessalineUtils/Logging.h"
#include "platform/audiofile/AudioFile.h"

#include <QCoreApplication>
#include <QPromise>
#include <QThread>
#include <QTimer>

#include <qcoro/qcorofuture.h>

#include <future>
#include <mutex>

Q_DECLARE_LOGGING_CATEGORY(lcVoiceRecorder)

namespace corvella {

namespace {

QThread* spoolThread() {
    static QThread* thread = [] {
        auto* t = new QThread;
        t->setObjectName(QStringLiteral("dictation-spool"));
        t->start(QThread::LowPriority);
        return t;
    }();
    return thread;
}

template <typename R, typename F>
QFuture<R> onThread(QObject* context, F fn) {
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    QMetaObject::invokeMethod(
        context,
        [promise, fn = std::move(fn)]() mutable {
            try {
                promise->addResult(fn());
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        },
        Qt::QueuedConnection);
    return future;
}

}  // namespace

class DictationSpooler::Worker final : public QObject {
public:
    explicit Worker(ThreadSafeAudioBuffer& source) : source_(source) {}

    void open() {
        try {
            spool_ = std::make_unique<DictationSpool>();
        } catch (const std::exception& e) {
            qCWarning(lcVoiceRecorder).noquote()
                << QStringLiteral("dictation spool did not open: %1").arg(QString::fromUtf8(e.what()));
            return;
        }
        timer_ = new QTimer(this);
        timer_->setInterval(100);
        connect(timer_, &QTimer::timeout, this, [this] { drain(); });
        timer_->start();
    }

    void drain() {
        // Once the copy is stopped the recorder may empty the buffer before the finish runs; a drain
        // then would take the emptied buffer for a new recording and the finish would write it all
        // again. The lock makes the stop wait for a drain under way.
        if (!spool_) return;
        std::vector<float> fresh;
        {
            std::lock_guard guard(copyLock_);
            if (finishing_) return;
            const std::size_t count = source_.count();
            // The recorder emptied the buffer since; what it holds now is new.
            if (count < copied_) copied_ = 0;
            if (count > copied_) fresh = source_.samples(std::ptrdiff_t(copied_), std::ptrdiff_t(count));
            copied_ += fresh.size();
        }
        if (!fresh.empty()) spool_->append(fresh, 0, fresh.size());
    }

    // Stops the periodic copy; returns how much of the recording it wrote.
    std::size_t stopCopying() {
        std::lock_guard guard(copyLock_);
        finishing_ = true;
        return copied_;
    }

    // `rest`: the recording's samples from `offset` (where the periodic copy stopped) on, or none to
    // drain the buffer.
    void finish(const std::optional<std::vector<float>>& rest, std::size_t offset) {
        if (timer_) {
            timer_->stop();
            delete timer_;
            timer_ = nullptr;
        }
        if (!spool_ || finished_) return;
        if (rest) {
            if (offset == copied_) spool_->append(*rest, 0, rest->size());
            copied_ = offset + rest->size();
        } else {
            drain();
        }
        auto& writer = spool_->writer();
        writer.runSync([&writer] { writer.close(); });
        framesWritten_ = writer.framesWritten();
        writer.releaseOwnership();
        finished_ = true;
    }

    void keep() {
        if (!spool_) return;
        DictationSpool::unregisterInUse(spool_->url());
        spool_.reset();
    }

    void discard() {
        if (!spool_) return;
        const QString url = spool_->url();
        spool_.reset();
        DictationSpool::deleteFile(url);
    }

    void discardIfNothingHeard() {
        if (spool_ && finished_ && DictationSpool::holdsNothingHeard(spool_->url()).value_or(false)) discard();
    }

    std::vector<float> readBack() {
        if (!spool_) throw SpoolFileError::noSuchFile();
        std::vector<float> samples;
        try {
            samples = DictationSpool::readSamples(spool_->url());
        } catch (const platform::audiofile::AudioFileError& e) {
            throw SpoolFileError::unreadable(QString::fromUtf8(e.what()));
        }
        if (samples.empty()) throw SpoolFileError::corrupt();
        return samples;
    }

    ThreadSafeAudioBuffer& source_;
    std::unique_ptr<DictationSpool> spool_;
    std::mutex copyLock_;
    std::size_t copied_ = 0;  // guarded by copyLock_ until the copy stops
    bool finishing_ = false;  // guarded by copyLock_
    QTimer* timer_ = nullptr;
    std::int64_t framesWritten_ = 0;
    bool finished_ = false;
};

DictationSpooler::DictationSpooler(ThreadSafeAudioBuffer& source) : worker_(new Worker(source)) {
    worker_->moveToThread(spoolThread());
}

DictationSpooler::~DictationSpooler() {
    // Queued after every operation already posted, so those still run first.
    worker_->deleteLater();
}

void DictationSpooler::open() {
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { w->open(); }, Qt::QueuedConnection);
}

void DictationSpooler::stopCopying() {
    worker_->stopCopying();
}

void DictationSpooler::finish(std::span<const float> recording) {
    const std::size_t offset = std::min(worker_->stopCopying(), recording.size());
    std::optional<std::vector<float>> rest(std::in_place, recording.begin() + std::ptrdiff_t(offset), recording.end());
    QMetaObject::invokeMethod(
        worker_, [w = worker_, rest = std::move(rest), offset] { w->finish(rest, offset); }, Qt::QueuedConnection);
}

void DictationSpooler::finish() {
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { w->finish(std::nullopt, 0); }, Qt::QueuedConnection);
}

void DictationSpooler::keep() {
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { w->keep(); }, Qt::QueuedConnection);
}

void DictationSpooler::discardIfNothingHeard() {
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { w->discardIfNothingHeard(); }, Qt::QueuedConnection);
}

void DictationSpooler::discard() {
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { w->discard(); }, Qt::QueuedConnection);
}

QCoro::Task<std::vector<float>> DictationSpooler::readBack() {
    auto future = onThread<std::vector<float>>(worker_, [w = worker_] { return w->readBack(); });
    co_return co_await future;
}

QCoro::Task<std::int64_t> DictationSpooler::framesWritten() {
    auto future = onThread<std::int64_t>(worker_, [w = worker_] { return w->framesWritten_; });
    co_return co_await future;
}

void DictationSpooler::waitForIdle() {
    onThread<int>(worker_, [] { return 0; }).waitForFinished();
}

void DictationSpooler::afterQueuedWork(std::function<void()> then) {
    // One object on the spool thread: its queue is the one every worker's operations wait in.
    static QObject* const anchor = [] {
        auto* object = new QObject;
        object->moveToThread(spoolThread());
        return object;
    }();
    QMetaObject::invokeMethod(
        anchor,
        [then = std::move(then)]() mutable {
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, std::move(then), Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

QString DictationSpooler::url() {
    return onThread<QString>(worker_, [w = worker_] { return w->spool_ ? w->spool_->url() : QString(); }).result();
}

}  // namespace corvella
