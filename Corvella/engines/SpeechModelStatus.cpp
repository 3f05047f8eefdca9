#include "Corvella/engines/SpeechModelStatus.h"

#include "Corvella/engines/ParakeetEngine.h"
#include "Corvella/engines/ParakeetJapaneseEngine.h"
#include "Corvella/engines/TranscriptionService.h"

#include <QPointer>

namespace corvella {

using PhaseKind = SpeechModelStatus::Phase::Kind;

SpeechModelStatus::SpeechModelStatus(Sources sources, tessaline::Clock& clock, QObject* parent)
    : QObject(parent), sources_(std::move(sources)), clock_(clock) {
    if (!sources_.parakeetState) sources_.parakeetState = [] { return TranscriptionService::shared().modelState(); };
    if (!sources_.japaneseInstalled)
        sources_.japaneseInstalled = [] { return JapaneseModelInstallation::shared()->isInstalled(); };
    if (!sources_.japaneseProgress)
        sources_.japaneseProgress = [] { return JapaneseModelInstallation::shared()->progress(); };
    if (!sources_.parakeetAmount)
        sources_.parakeetAmount = [] { return TranscriptionService::shared().downloadManager().amount(); };
    if (!sources_.japaneseAmount)
        sources_.japaneseAmount = [] { return JapaneseModelInstallation::shared()->amount(); };
    if (!sources_.recheckInstalled) sources_.recheckInstalled = [] { TranscriptionService::shared().adoptInstalledModel(); };
}

SpeechModelStatus::~SpeechModelStatus() {
    pollToken_.cancel();
}

SpeechModelStatus::Phase SpeechModelStatus::phaseOf(const ModelState& state) {
    switch (state.kind) {
        case ModelState::Kind::downloading:
            return Phase::downloading(state.progress);
        case ModelState::Kind::notDownloaded:
        case ModelState::Kind::cancelled:
            return Phase::downloading(0);
        case ModelState::Kind::downloaded:
        case ModelState::Kind::loading:
            return Phase::preparing();
        case ModelState::Kind::ready:
        case ModelState::Kind::updateAvailable:
            return Phase::ready();
        case ModelState::Kind::error:
            return Phase::failed(state.message);
    }
    return Phase::notNeeded();
}

SpeechModelStatus::Phase SpeechModelStatus::phaseOf(const QString& minimalIdentifier) const {
    if (minimalIdentifier == u"ja")
        return sources_.japaneseInstalled() ? Phase::ready()
                                            : Phase::downloading(sources_.japaneseProgress().value_or(0),
                                                                 sources_.japaneseAmount().value_or(tessaline::DownloadAmount{}));
    for (const auto& language : ParakeetEngine::languages())
        if (language.minimalIdentifier() == minimalIdentifier) {
            Phase phase = phaseOf(sources_.parakeetState());
            if (phase.kind == PhaseKind::downloading) phase.amount = sources_.parakeetAmount();
            return phase;
        }
    return Phase::notNeeded();
}

tessaline::DownloadAmount SpeechModelStatus::amountOf(const QStringList& identifiers, const std::vector<Phase>& phases) {
    // The languages of the shared model download it once: its bytes count once.
    tessaline::DownloadAmount amount;
    bool sharedCounted = false;
    for (size_t i = 0; i < phases.size() && i < size_t(identifiers.size()); ++i) {
        if (phases[i].kind != PhaseKind::downloading) continue;
        if (identifiers[i] != u"ja" && std::exchange(sharedCounted, true)) continue;
        // A part of the whole would read as the whole.
        if (!phases[i].amount.isKnown()) return {};
        amount += phases[i].amount;
    }
    return amount;
}

SpeechModelStatus::Phase SpeechModelStatus::combine(const std::vector<Phase>& phases) {
    if (phases.empty()) return Phase::notNeeded();
    for (const auto& phase : phases)
        if (phase.kind == PhaseKind::failed) return phase;
    std::vector<Phase> rest;
    for (const auto& phase : phases)
        if (phase.kind != PhaseKind::notNeeded) rest.push_back(phase);
    if (rest.empty()) return Phase::notNeeded();
    const bool anyDownloading =
        std::any_of(rest.begin(), rest.end(), [](const Phase& p) { return p.kind == PhaseKind::downloading; });
    if (anyDownloading) {
        double sum = 0;
        for (const auto& phase : rest) sum += phase.kind == PhaseKind::downloading ? phase.progress : 1.0;
        return Phase::downloading(sum / static_cast<double>(rest.size()));
    }
    const bool anyPreparing =
        std::any_of(rest.begin(), rest.end(), [](const Phase& p) { return p.kind == PhaseKind::preparing; });
    return anyPreparing ? Phase::preparing() : Phase::ready();
}

void SpeechModelStatus::track(const LocaleLanguages& languages) {
    pollToken_.cancel();
    QStringList identifiers;
    for (const auto& language : languages) identifiers.append(language.minimalIdentifier());
    if (identifiers.isEmpty()) {
        setPhase(Phase::notNeeded());
        setDownloadCount(0);
        return;
    }
    pollToken_ = tessaline::CancellationToken::make();
    poll(identifiers, pollToken_, ++generation_);
}

void SpeechModelStatus::stopPolling() {
    pollToken_.cancel();
}

QCoro::Task<> SpeechModelStatus::poll(QStringList identifiers, tessaline::CancellationToken token, int generation) {
    QPointer<SpeechModelStatus> self(this);
    polling_ = true;
    for (int failedPolls = 0;;) {
        if (token.isCancelled() || !self) break;
        if (self->phase_.kind == PhaseKind::failed && ++failedPolls % recheckEvery == 0) self->sources_.recheckInstalled();
        std::vector<Phase> phases;
        for (const auto& identifier : identifiers) phases.push_back(self->phaseOf(identifier));
        Phase combined = combine(phases);
        if (combined.kind == PhaseKind::downloading) combined.amount = amountOf(identifiers, phases);
        self->setPhase(combined);
        self->setDownloadCount(
            std::count_if(phases.begin(), phases.end(), [](const Phase& p) { return p.kind != PhaseKind::notNeeded; }));
        if (combined.kind == PhaseKind::notNeeded || combined.kind == PhaseKind::ready) break;
        try {
            auto sleeping = self->clock_.sleep(pollInterval, token);
            co_await std::move(sleeping);
        } catch (...) {
            break;
        }
    }
    // A newer poll may already run; only the current one clears the flag.
    if (self && self->generation_ == generation) self->polling_ = false;
}

void SpeechModelStatus::setPhase(const Phase& phase) {
    if (phase_ == phase) return;
    phase_ = phase;
    Q_EMIT phaseChanged();
}

void SpeechModelStatus::setDownloadCount(int64_t count) {
    if (downloadCount_ == count) return;
    downloadCount_ = count;
    Q_EMIT downloadCountChanged();
}

}  // namespace corvella

#include "moc_SpeechModelStatus.cpp"
