#include "TessalineTranscription/ASR/MemoryPressure.h"

#include <QFile>
#include <QRegularExpression>

namespace tessaline {
namespace {

// Stalled share over the last ten seconds (percent) above which the level is reached.
constexpr double kWarningSomeAvg10 = 10.0;
constexpr double kCriticalFullAvg10 = 10.0;
// Available memory share (percent) below which the level is reached.
constexpr double kWarningAvailable = 10.0;
constexpr double kCriticalAvailable = 4.0;

std::optional<double> avg10(const QByteArray& text, const char* kind) {
    static const QRegularExpression line(QStringLiteral("^(some|full) avg10=([0-9.]+)"),
                                         QRegularExpression::MultilineOption);
    auto it = line.globalMatch(QString::fromLatin1(text));
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(1) == QLatin1String(kind)) return m.captured(2).toDouble();
    }
    return std::nullopt;
}

std::optional<double> meminfoKiB(const QByteArray& text, const char* key) {
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+)").arg(QLatin1String(key)),
                                  QRegularExpression::MultilineOption);
    const auto m = line.match(QString::fromLatin1(text));
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toDouble();
}

}  // namespace

LinuxMemoryPressure::LinuxMemoryPressure(QObject* parent, QString pressurePath, QString meminfoPath, int intervalMs)
    : QObject(parent), pressurePath_(std::move(pressurePath)), meminfoPath_(std::move(meminfoPath)) {
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, &LinuxMemoryPressure::poll);
}

void LinuxMemoryPressure::setHandler(std::function<void(MemoryPressureLevel)> handler) {
    handler_ = std::move(handler);
    if (handler_ && !timer_.isActive() && timer_.interval() > 0) timer_.start();
}

MemoryPressureLevel LinuxMemoryPressure::read() const {
    QFile pressure(pressurePath_);
    if (pressure.open(QIODevice::ReadOnly)) {
        const QByteArray text = pressure.readAll();
        const auto some = avg10(text, "some");
        const auto full = avg10(text, "full");
        if (some || full) {
            if (full.value_or(0) >= kCriticalFullAvg10) return MemoryPressureLevel::critical;
            if (some.value_or(0) >= kWarningSomeAvg10) return MemoryPressureLevel::warning;
            return MemoryPressureLevel::normal;
        }
    }
    QFile meminfo(meminfoPath_);
    if (!meminfo.open(QIODevice::ReadOnly)) return MemoryPressureLevel::normal;
    const QByteArray text = meminfo.readAll();
    const auto total = meminfoKiB(text, "MemTotal");
    const auto available = meminfoKiB(text, "MemAvailable");
    if (!total || !available || *total <= 0) return MemoryPressureLevel::normal;
    const double share = 100.0 * *available / *total;
    if (share < kCriticalAvailable) return MemoryPressureLevel::critical;
    if (share < kWarningAvailable) return MemoryPressureLevel::warning;
    return MemoryPressureLevel::normal;
}

void LinuxMemoryPressure::poll() {
    const MemoryPressureLevel level = read();
    const bool rose = static_cast<int>(level) > static_cast<int>(last_);
    last_ = level;
    if (rose && handler_) handler_(level);
}

}  // namespace tessaline

#include "moc_MemoryPressure.cpp"
