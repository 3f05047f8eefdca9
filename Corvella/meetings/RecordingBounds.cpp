#include "Corvella/meetings/RecordingBounds.h"

#include "TessalineErrors/LogFormats.h"
#include "TessalineUtils/Preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QStorageInfo>

#include <algorithm>
#include <cstring>

Q_LOGGING_CATEGORY(lcLatency, "com.corvella.DictationLatency")

namespace corvella {

namespace StorageFloor {

Failure::Failure(QString message, std::int64_t available, std::int64_t needed)
    : ErrorOf(u"StorageFloor.Failure"_qs, 0, std::move(message)), available_(available), needed_(needed) {}

Failure Failure::notEnoughSpace(std::int64_t available, std::int64_t needed) {
    const QLocale locale;
    const auto bytes = [&](std::int64_t n) { return locale.formattedDataSize(n, 0, QLocale::DataSizeSIFormat); };
    const QString message =
        QCoreApplication::translate("StorageFloor",
                                    "Your storage is almost full, with %1 left. Recording needs at least %2 free.")
            .arg(bytes(available), bytes(needed));
    return Failure(message, available, needed);
}

std::optional<std::int64_t> freeBytes(const QString& folder) {
    QString path = QDir::cleanPath(folder);
    while (!QFileInfo::exists(path)) {
        if (path.count(u'/') < 2 && path.size() <= 1) break;
        const QString parent = QFileInfo(path).path();
        if (parent == path) break;
        path = parent;
    }
    const QStorageInfo storage(path);
    if (!storage.isValid() || !storage.isReady()) return std::nullopt;
    const qint64 available = storage.bytesAvailable();
    if (available < 0) return std::nullopt;
    return available;
}

}  // namespace StorageFloor

namespace NotetakerLimits {

QString rawValue(NotetakerLimit limit) {
    switch (limit) {
        case NotetakerLimit::oneHour:
            return u"oneHour"_qs;
        case NotetakerLimit::twoHours:
            return u"twoHours"_qs;
        case NotetakerLimit::fourHours:
            return u"fourHours"_qs;
        case NotetakerLimit::none:
            return u"none"_qs;
    }
    return {};
}

std::optional<NotetakerLimit> fromRaw(const QString& text) {
    for (NotetakerLimit l :
         {NotetakerLimit::oneHour, NotetakerLimit::twoHours, NotetakerLimit::fourHours, NotetakerLimit::none})
        if (rawValue(l) == text) return l;
    return std::nullopt;
}

QString title(NotetakerLimit limit) {
    switch (limit) {
        case NotetakerLimit::oneHour:
            return QCoreApplication::translate("NotetakerLimit", "1 hour");
        case NotetakerLimit::twoHours:
            return QCoreApplication::translate("NotetakerLimit", "2 hours");
        case NotetakerLimit::fourHours:
            return QCoreApplication::translate("NotetakerLimit", "4 hours");
        case NotetakerLimit::none:
            return QCoreApplication::translate("NotetakerLimit", "No limit");
    }
    return {};
}

NotetakerLimit current(const tessaline::Preferences& prefs) {
    const std::optional<QVariant> stored = prefs.object(u"notetaker_maximum_minutes"_qs);
    if (!stored || stored->typeId() != QMetaType::QString) return NotetakerLimit::twoHours;
    return fromRaw(stored->toString()).value_or(NotetakerLimit::twoHours);
}

std::optional<double> seconds(NotetakerLimit limit) {
    switch (limit) {
        case NotetakerLimit::oneHour:
            return 3600;
        case NotetakerLimit::twoHours:
            return 7200;
        case NotetakerLimit::fourHours:
            return 14400;
        case NotetakerLimit::none:
            return std::nullopt;
    }
    return 7200;
}

}  // namespace NotetakerLimits

void SampleQueue::append(const float* samples, std::size_t count) {
    std::lock_guard guard(lock_);
    if (count >= capacity) {
        const auto surplus = std::int64_t(samples_.size() + count - capacity);
        samples_.assign(samples + (count - capacity), samples + count);
        dropped_ += surplus;
        droppedSinceTake_ += surplus;
        return;
    }
    samples_.insert(samples_.end(), samples, samples + count);
    if (samples_.size() > capacity) {
        const std::size_t surplus = samples_.size() - capacity;
        samples_.erase(samples_.begin(), samples_.begin() + std::ptrdiff_t(surplus));
        dropped_ += std::int64_t(surplus);
        droppedSinceTake_ += std::int64_t(surplus);
    }
}

SampleQueue::Drained SampleQueue::drain() {
    std::lock_guard guard(lock_);
    Drained out;
    out.samples.reserve(samples_.capacity());
    out.samples.swap(samples_);
    out.droppedSinceTake = droppedSinceTake_;
    droppedSinceTake_ = 0;
    return out;
}

std::int64_t SampleQueue::dropped() const {
    std::lock_guard guard(lock_);
    return dropped_;
}

QString stopToTranscriptLine(const StopLatency& l) {
    const QLocale posix(QLocale::C);
    return u"stop to transcript %1 for %2s recorded: tail window %3, save %4, then compress %5, dropped %6 samples (%7s)"_qs
        .arg(tessaline::formatLogDuration(l.stopToTranscript))
        .arg(qint64(l.recordedSeconds))
        .arg(tessaline::formatLogDuration(l.tailWindow), tessaline::formatLogDuration(l.save),
             l.compress ? tessaline::formatLogDuration(*l.compress) : u"none"_qs)
        .arg(l.droppedSamples)
        .arg(posix.toString(double(l.droppedSamples) / 16000.0, 'f', 1));
}

void logStopToTranscript(const StopLatency& latency) {
    if (!lcLatency().isInfoEnabled()) return;
    qCInfo(lcLatency).noquote() << stopToTranscriptLine(latency);
}

}  // namespace corvella
