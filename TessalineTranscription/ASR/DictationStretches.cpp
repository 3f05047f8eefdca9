#include "TessalineTranscription/ASR/DictationStretches.h"

#include "TessalineTranscription/ASR/AsrEngine.h"
#include "TessalineTranscription/ASR/PauseCut.h"

#include "TessalineUtils/Logging.h"

#include <qcoro/qcorosignal.h>

TESSALINE_LOG(lcStretches, "DictationStretches")

namespace tessaline {

QString DictationStretches::Settled::joined(const QString& other) const {
    QStringList parts;
    if (!text.isEmpty()) parts << text;
    if (!other.isEmpty()) parts << other;
    return parts.join(u' ');
}

DictationStretches::DictationStretches(StretchSource source, Configuration configuration, Decode decode, Clock& clock,
                                       QObject* parent)
    : QObject(parent),
      source_(std::move(source)),
      configuration_(configuration),
      decode_(std::move(decode)),
      clock_(clock) {}

DictationStretches::DictationStretches(AsrEngine& engine, StretchSource source, Configuration configuration,
                                       Clock& clock, QObject* parent)
    : DictationStretches(
          std::move(source), configuration,
          [engine = QPointer<AsrEngine>(&engine)](const std::vector<float>& samples) -> QCoro::Task<QString> {
              if (!engine) throw CancellationError();
              return engine->transcribeStretch(samples);
          },
          clock, parent) {}

void DictationStretches::start() {
    if (phase_ != Phase::idle) return;
    phase_ = Phase::running;
    pollerActive_ = true;
    schedulePoll();
}

void DictationStretches::schedulePoll() {
    pollTimer_ = clock_.schedule(configuration_.pollInterval, this, [this] {
        if (!pollerActive_) return;
        poll();
        if (pollerActive_) schedulePoll();
    });
}

void DictationStretches::stopPoller() {
    pollerActive_ = false;
    pollTimer_.cancel();
}

void DictationStretches::stopListening() {
    scheduling_ = false;
    stopPoller();
}

void DictationStretches::poll() {
    if (phase_ != Phase::running || !scheduling_ || inFlight_) return;
    const int64_t available = source_.count();
    if (available < committed_) {
        scheduling_ = false;
        stopPoller();
        return;
    }
    const int64_t pending = available - committed_;
    if (available < configuration_.startAfterSamples || pending < configuration_.triggerSamples) return;
    const int64_t window = std::min(configuration_.maximumStretchSamples, pending);
    std::vector<float> samples = source_.copy(committed_, committed_ + window);
    if (static_cast<int64_t>(samples.size()) != window) {
        scheduling_ = false;
        stopPoller();
        return;
    }
    if (configuration_.pauseFrameSamples < 1 || configuration_.pauseMinimumFrames < 1 ||
        configuration_.minimumStretchSamples < 0)
        return;
    const auto cut =
        PauseCut::latestPause(samples, configuration_.minimumStretchSamples, window, configuration_.pauseFrameSamples,
                              configuration_.pauseMinimumFrames, configuration_.pauseRelativeThreshold);
    if (!cut) return;
    samples.resize(static_cast<size_t>(*cut));
    launchDecode(std::move(samples), committed_ + *cut);
}

void DictationStretches::launchDecode(std::vector<float> stretch, int64_t end) {
    if (stretch.empty() || PauseCut::meanSquare(stretch) < configuration_.silenceFloor) {
        committed_ = end;
        return;
    }
    stretch.resize(stretch.size() + static_cast<size_t>(configuration_.trailingSilenceSamples), 0.0f);
    inFlight_ = true;
    const quint64 generation = ++generation_;
    [](QPointer<DictationStretches> self, Decode decode, std::vector<float> padded, int64_t end,
       quint64 generation) -> QCoro::Task<> {
        std::optional<QString> text;
        try {
            const std::vector<float>& input = padded;
            text = co_await decode(input);
        } catch (...) {
        }
        if (self && self->generation_ == generation) self->stretchDone(std::move(text), end);
    }(QPointer<DictationStretches>(this), decode_, std::move(stretch), end, generation);
}

void DictationStretches::stretchDone(std::optional<QString> text, int64_t end) {
    inFlight_ = false;
    if (phase_ == Phase::running || phase_ == Phase::settled) {
        if (!text) {
            qCInfo(lcStretches) << "stretch decode failed; the rest decodes at release";
            scheduling_ = false;
        } else {
            committed_ = end;
            ++decodedCount_;
            if (!text->isEmpty()) pieces_ << *text;
        }
    }
    Q_EMIT stretchFinished();
}

QCoro::Task<DictationStretches::Settled> DictationStretches::settle(CancellationToken cancellation) {
    if (phase_ == Phase::idle || phase_ == Phase::running) phase_ = Phase::settled;
    scheduling_ = false;
    stopPoller();
    while (inFlight_) co_await qCoro(this, &DictationStretches::stretchFinished);
    cancellation.throwIfCancelled();
    if (phase_ == Phase::cancelled) throw CancellationError();
    co_return Settled{pieces_.join(u' '), decodedCount_, committed_};
}

QCoro::Task<DictationStretches::Outcome> DictationStretches::finish(std::vector<float> samples, Decode decodeRest) {
    const CancellationToken none;
    const Settled settled = co_await settle(none);
    if (settled.stretches > 0 && settled.committedSamples < static_cast<int64_t>(samples.size())) {
        std::vector<float> rest(samples.begin() + settled.committedSamples, samples.end());
        if (rest.size() < 4800) rest.resize(4800, 0.0f);
        const QString restText = co_await decodeRest(rest);
        co_return Outcome{settled.joined(restText), settled.stretches, static_cast<int64_t>(rest.size())};
    }
    const QString text = co_await decodeRest(samples);
    co_return Outcome{text, 0, static_cast<int64_t>(samples.size())};
}

void DictationStretches::cancel() {
    phase_ = Phase::cancelled;
    scheduling_ = false;
    stopPoller();
    if (inFlight_) {
        // The decode runs on; its report is ignored.
        ++generation_;
        inFlight_ = false;
        Q_EMIT stretchFinished();
    }
    pieces_.clear();
}

}  // namespace tessaline

#include "moc_DictationStretches.cpp"
