#include "Corvella/capture/AudioDeviceClient.h"
#include "Corvella/capture/DictationSpool.h"
#include "Corvella/capture/RankedInputDevice.h"
#include "Corvella/dictation/DictationController.h"
#include "Corvella/dictation/DictationControllerLog.h"
#include "TessalineErrors/LogFormats.h"

#include <cmath>

namespace corvella {

QString DictationController::transportName(int transport) {
    const auto t = std::uint32_t(transport);
    if (t == fourCC("airp")) return QStringLiteral("airplay");
    if (t == TransportType::bluetooth || t == TransportType::bluetoothLE) return QStringLiteral("bluetooth");
    if (t == TransportType::builtIn) return QStringLiteral("built-in");
    if (t == fourCC("ccwd") || t == fourCC("ccwl")) return QStringLiteral("continuity");
    if (t == fourCC("dprt") || t == fourCC("hdmi")) return QStringLiteral("display");
    if (t == TransportType::aggregate) return QStringLiteral("aggregate");
    if (t == fourCC("thun")) return QStringLiteral("thunderbolt");
    if (t == TransportType::usb) return QStringLiteral("usb");
    if (t == TransportType::virtualDevice) return QStringLiteral("virtual");
    return QStringLiteral("other");
}

QString DictationController::captureSummaryLine(std::span<const float> samples, std::int64_t spooled, int restarts,
                                                int fallbacks, const QString& input, tessaline::Duration spoken) {
    float peak = -120;
    bool heard = false;
    if (!samples.empty()) {
        float m = 0;
        for (float v : samples) m = std::max(m, std::fabs(v));
        peak = m > 0 ? 20.0f * std::log10(m) : -120.0f;
        heard = m >= DictationSpool::heardMagnitude;
    }
    return QStringLiteral(
               "capture summary: spoken %1, captured %2 frames, spooled %3 frames, peak %4 dBFS, heard %5, "
               "restarts %6, fallbacks %7, input %8")
        .arg(tessaline::formatLogDuration(spoken))
        .arg(qint64(samples.size()))
        .arg(spooled)
        .arg(double(peak), 0, 'f', 1)
        .arg(heard ? QStringLiteral("YES") : QStringLiteral("NO"))
        .arg(restarts)
        .arg(fallbacks)
        .arg(input);
}

QCoro::Task<> DictationController::logCaptureSummary(const tessaline::SharedSamples& samples,
                                                     DictationCaptures captures, CaptureCounts counts) {
    QPointer<DictationController> self(this);
    auto counting = captures.writtenFrames();
    const std::int64_t spooled = co_await std::move(counting);
    if (!self) co_return;
    QString input = QStringLiteral("default");
    if (const auto bound = recorder_->inputFallback.bound(); bound && services_.deviceClient) {
        for (const auto& device : MicrophoneInput::connected(*services_.deviceClient))
            if (device.uid == *bound) input = transportName(int(device.transport));
    }
    qCInfo(lcDictationController).noquote()
        << captureSummaryLine(samples, spooled, recorder_->engineRestarts() - counts.restartsAtStart, counts.fallbacks,
                              input, clock_.monotonic() - counts.startedAt);
}

}  // namespace corvella
