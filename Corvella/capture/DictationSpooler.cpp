#include "Corvella/capture/DictationSpooler.h"

#include "TessalineUtils/Logging.h"
#include "platform/audiofile/AudioFile.h"

#include <QPromise>
#include <QThread>
#include <QTimer>

#include <qcoro/qcorofuture.h>

#include <atomic>
#include <future>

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
        // Once a finish is posted the recorder may empty the buffer before the finish runs; a drain
        // then would take the emptied buffer for a new recording and the finish would write it all again.
        // The count is read before the flag: the flag is set before the buffer is emptied, so a count
        // that already sees the emptying also sees the flag.
        if (!spool_) return;
        const std::size_t count = source_.count();
        if (finishing_.load()) return;
        if (count > copied_) {
            const auto fresh = source_.samples(std::ptrdiff_t(copied_), std::ptrdiff_t(count));
            copied_ += fresh.size();
            spool_->append(fresh, 0, fresh.size());
        } else if (count < copied_) {
            // The recorder emptied the buffer since; what it holds now is new.
            copied_ = 0;
            if (count > 0) {
                const auto fresh = source_.samples(0, std::ptrdiff_t(count));
                copied_ = fresh.size();
                spool_->append(fresh, 0, fresh.size());
            }
        }
    }

    void finish(const std::optional<std::vector<float>>& samples) {
        if (timer_) {
            timer_->stop();
            delete timer_;
            timer_ = nullptr;
        }
        if (!spool_ || finished_) return;
        if (samples) {
            if (copied_ < samples->size()) spool_->append(*samples, copied_, samples->size());
            copied_ = samples->size();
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
    std::size_t copied_ = 0;
    QTimer* timer_ = nullptr;
    std::int64_t framesWritten_ = 0;
    bool finished_ = false;
    std::atomic<bool> finishing_{false};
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

void DictationSpooler::finish(std::optional<std::vector<float>> samples) {
    if (samples) worker_->finishing_.store(true);
    QMetaObject::invokeMethod(
        worker_, [w = worker_, samples = std::move(samples)] { w->finish(samples); }, Qt::QueuedConnection);
}

void DictationSpooler::keep() {
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { w->keep(); }, Qt::QueuedConnection);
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

QString DictationSpooler::url() {
    return onThread<QString>(worker_, [w = worker_] { return w->spool_ ? w->spool_->url() : QString(); }).result();
}

}  // namespace corvella
