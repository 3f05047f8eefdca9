#include "Corvella/engines/ParakeetEngine.h"

#include "Corvella/engines/EnginesLog.h"
#include "Corvella/engines/TranscriptSegmenter.h"
#include "Corvella/engines/TranscriptionService.h"

#include "TessalineErrors/LogFormats.h"
#include "TessalineTranscription/ASR/DecodeBias.h"

#include <QTimer>

namespace corvella {

using Kind = ModelState::Kind;

ParakeetEngine::ParakeetEngine(TranscriptionService* service, AsrGate* gate, tessaline::Clock& clock)
    : service_(service), gate_(gate), clock_(clock) {}

const LocaleLanguages& ParakeetEngine::languages() {
    // The recogniser's decode-bias languages, in their order.
    static const LocaleLanguages all = [] {
        LocaleLanguages out;
        for (const auto language : tessaline::Languages::allCases())
            out.append(LocaleLanguage(tessaline::Languages::rawValue(language)));
        return out;
    }();
    return all;
}

TranscriptionService& ParakeetEngine::service() const {
    return service_ ? *service_ : TranscriptionService::shared();
}

AsrGate& ParakeetEngine::gate() const {
    return gate_ ? *gate_ : AsrGate::shared();
}

void ParakeetEngine::check(const LocaleLanguage& language) const {
    if (!supports(language)) throw TranscriptionEngineError::unsupportedLanguage(language);
}

QCoro::Task<> ParakeetEngine::prepare(LocaleLanguage language) {
    check(language);
    TranscriptionService& models = service();
    models.refreshInstallState();
    const ModelState state = models.modelState();
    if (state.is(Kind::error)) throw TranscriptionEngineError::modelUnavailable(state.message);
    if (state.is(Kind::notDownloaded) || state.is(Kind::cancelled)) models.startDownload();

    models.engine().cancelIdleTimer();
    models.loadIfNeeded();
    if (models.modelState().is(Kind::ready)) co_return;
    auto waiting = modelWait_.run([this] { return waitForModel(); });
    co_await std::move(waiting);
    *waitedJustNow_ = true;
    QTimer::singleShot(0, [flag = waitedJustNow_] { *flag = false; });
}

QCoro::Task<> ParakeetEngine::waitForModel() {
    TranscriptionService& models = service();
    // The wait never fails: the state is left for the caller and for `transcribe` to meet.
    const tessaline::Duration start = clock_.continuous();
    while (clock_.continuous() - start < modelWaitLimit) {
        try {
            auto sleeping = clock_.sleep(modelWaitStep);
            co_await std::move(sleeping);
        } catch (...) {
        }
        // The application quits: what waits for the model is being torn down, so it is not resumed.
        if (models.engine().isShutDown()) co_await tessaline::AsrEngine::Abandoned{};
        switch (models.modelState().kind) {
            case Kind::ready:
                qCInfo(lcParakeetEngine, "models ready after %s",
                       qUtf8Printable(tessaline::formatLogDuration(clock_.continuous() - start)));
                co_return;
            case Kind::downloading:
            case Kind::downloaded:
            case Kind::loading:
                break;
            case Kind::error:
            case Kind::updateAvailable:
            case Kind::notDownloaded:
            case Kind::cancelled:
                co_return;
        }
    }
}

QCoro::Task<> ParakeetEngine::prewarm(LocaleLanguage language) {
    auto preparing = prepare(std::move(language));
    co_await std::move(preparing);
}

QCoro::Task<Transcript> ParakeetEngine::transcribe(tessaline::SharedSamples samples, LocaleLanguage language) {
    check(language);
    TranscriptionService& models = service();
    // A transcription whose preparation had to wait for the model was released before it was ready.
    const bool waited = std::exchange(*waitedJustNow_, false);
    const bool readyAtRelease = models.modelState().is(Kind::ready) && !waited;
    const tessaline::Duration start = clock_.continuous();
    const double duration = static_cast<double>(samples.size()) / kEngineSampleRate;
    QString text;
    std::exception_ptr failure;
    try {
        auto decoding = models.engine().transcribe(std::move(samples));
        text = co_await std::move(decoding);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) throw TranscriptionEngineError::recognitionFailed(localizedDescription(failure));
    qCInfo(lcParakeetEngine, "decode %s (models %s at release)",
           qUtf8Printable(tessaline::formatLogDuration(clock_.continuous() - start)),
           readyAtRelease ? "ready" : "not ready");

    const auto& timings = models.engine().lastTokenTimings();
    Transcript transcript{{}, language};
    if (timings && !timings->empty())
        transcript.segments = TranscriptSegmenter::segments(*timings, text, duration);
    else
        transcript.segments = {{text, 0, duration}};
    co_return transcript;
}

QCoro::Task<QString> ParakeetEngine::preview(std::vector<float> samples, LocaleLanguage language) {
    check(language);
    // Never waits for the recogniser: a busy gate means no preview this time.
    AsrGate& door = gate();
    if (!door.tryTakeIfIdle()) co_return QString();
    auto decoding = decodeHoldingGate(door, std::move(samples), false);
    co_return co_await std::move(decoding);
}

QCoro::Task<QString> ParakeetEngine::transcribeStretch(std::vector<float> samples, LocaleLanguage language) {
    check(language);
    AsrGate& door = gate();
    auto acquiring = door.acquire(AsrGate::Priority::interactive);
    co_await std::move(acquiring);
    auto decoding = decodeHoldingGate(door, std::move(samples), true);
    co_return co_await std::move(decoding);
}

QCoro::Task<QString> ParakeetEngine::decodeHoldingGate(AsrGate& door, std::vector<float> samples, bool stretch) {
    QString text;
    std::exception_ptr failure;
    try {
        auto& recogniser = service().engine();
        auto decoding =
            stretch ? recogniser.transcribeStretch(std::move(samples)) : recogniser.transcribe(std::move(samples));
        text = co_await std::move(decoding);
    } catch (...) {
        failure = std::current_exception();
    }
    door.release();
    if (failure) std::rethrow_exception(failure);
    co_return text;
}

}  // namespace corvella
