#include "Corvella/quickcapture/ScreenRecordingCapture.h"

#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

Q_DECLARE_LOGGING_CATEGORY(lcScreenRecordingCapture)
CORVELLA_LOG(lcScreenRecordingCapture, "ScreenRecordingCapture")

namespace corvella::quickcapture {

using platform::screencapture::PickedContent;
using platform::screencapture::ScreenStream;

ScreenRecordingCapture::ScreenRecordingCapture(platform::screencapture::ScreenCaptureSystem& screens,
                                               tessaline::Clock& clock, QString folder, QObject* parent)
    : QObject(parent),
      screens_(screens),
      clock_(clock),
      folder_(folder.isEmpty() ? tessaline::Paths::privateTempFolder() : std::move(folder)) {}

ScreenRecordingCapture::~ScreenRecordingCapture() {
    fallback_.cancel();
}

QString ScreenRecordingCapture::fileName(const QDateTime& date) {
    return QStringLiteral("Screen Recording ") +
           QLocale::c().toString(date.toLocalTime(), QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss")) +
           QStringLiteral(".mov");
}

void ScreenRecordingCapture::setPhase(Phase phase) {
    if (phase_ == phase) return;
    phase_ = phase;
    emit phaseChanged();
}

void ScreenRecordingCapture::setStartedAt(std::optional<QDateTime> date) {
    if (startedAt_ == date) return;
    startedAt_ = std::move(date);
    emit startedAtChanged();
}

void ScreenRecordingCapture::start(std::function<void()> onStart,
                                   std::function<void(std::optional<QString>)> completion) {
    if (phase_ != Phase::idle) return;
    onStart_ = std::move(onStart);
    completion_ = std::move(completion);
    setPhase(Phase::picking);
    QPointer<ScreenRecordingCapture> self(this);
    screens_.picker().present({
        [self](PickedContent content) {
            if (self) self->beginRecording(content);
        },
        [self] {
            if (self && self->phase_ == Phase::picking) self->finish(std::nullopt);
        },
        [self](const QString& error) {
            if (!self) return;
            qCCritical(lcScreenRecordingCapture, "picker failed: %s", qPrintable(error));
            self->finish(std::nullopt);
        },
    });
}

void ScreenRecordingCapture::beginRecording(const PickedContent& content) {
    if (phase_ != Phase::picking) return;
    auto stream = screens_.makeStream();
    const QString file = QDir(folder_).filePath(fileName(clock_.now()));
    connect(stream.get(), &ScreenStream::finished, this, &ScreenRecordingCapture::streamFinished);
    connect(stream.get(), &ScreenStream::failed, this, &ScreenRecordingCapture::streamFailed);
    connect(stream.get(), &ScreenStream::stoppedWithError, this, &ScreenRecordingCapture::streamStopped);
    if (const std::optional<QString> error = stream->start(content, file)) {
        qCCritical(lcScreenRecordingCapture, "could not start: %s", qPrintable(*error));
        return finish(std::nullopt);
    }
    stream_ = std::move(stream);
    file_ = file;
    setStartedAt(clock_.now());
    setPhase(Phase::recording);
    if (onStart_) onStart_();
}

void ScreenRecordingCapture::stop() {
    switch (phase_) {
        case Phase::picking:
            return finish(std::nullopt);
        case Phase::recording:
            setPhase(Phase::finishing);
            if (stream_)
                if (const std::optional<QString> error = stream_->stop())
                    qCCritical(lcScreenRecordingCapture, "stop failed: %s", qPrintable(*error));
            armFallback();
            return;
        case Phase::idle:
        case Phase::finishing:
            return;
    }
}

void ScreenRecordingCapture::armFallback() {
    fallback_.cancel();
    fallback_ = clock_.schedule(stopFallback, this, [this] { fallback(); });
}

void ScreenRecordingCapture::fallback() {
    if (phase_ != Phase::finishing) return;
    finish(file_ && QFileInfo::exists(*file_) ? file_ : std::nullopt);
}

void ScreenRecordingCapture::streamFinished() {
    if (phase_ != Phase::idle) finish(file_);
}

void ScreenRecordingCapture::streamFailed(const QString& error) {
    qCCritical(lcScreenRecordingCapture, "recording failed: %s", qPrintable(error));
    if (phase_ != Phase::idle) finish(std::nullopt);
}

void ScreenRecordingCapture::streamStopped(const QString& error) {
    qCCritical(lcScreenRecordingCapture, "stream stopped: %s", qPrintable(error));
    if (phase_ != Phase::recording) return;
    setPhase(Phase::finishing);
    // A movie that is never reported closed must not keep the recorder finishing for good.
    armFallback();
}

void ScreenRecordingCapture::finish(std::optional<QString> file) {
    fallback_.cancel();
    screens_.picker().dismiss();
    // The stream may be the sender of the report that ends it.
    if (stream_) {
        stream_->disconnect(this);
        stream_.release()->deleteLater();
    }
    file_.reset();
    setStartedAt(std::nullopt);
    setPhase(Phase::idle);
    auto done = std::exchange(completion_, {});
    onStart_ = {};
    if (done) done(std::move(file));
}

}  // namespace corvella::quickcapture

#include "moc_ScreenRecordingCapture.cpp"
