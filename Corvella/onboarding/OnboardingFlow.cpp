#include "Corvella/onboarding/OnboardingFlow.h"

#include "Corvella/dictation/DictationNeighbours.h"
#include "Corvella/engines/ParakeetJapaneseEngine.h"
#include "Corvella/engines/TranscriptionService.h"
#include "Corvella/onboarding/ModelProgressText.h"
#include "Corvella/onboarding/OnboardingDictation.h"
#include "Corvella/server/TranslationService.h"
#include "Corvella/shell/AppState.h"
#include "TessalineOnboarding/OnboardingSound.h"
#include "TessalineTranscription/ASR/TranscriptionEnvironment.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Preferences.h"

#include <QPointer>

CORVELLA_LOG(lcOnboarding, "Onboarding")

namespace corvella {

using tessaline::PermissionCardState;

namespace {
QCoro::Task<QList<TranslationMapping>> notInstalledTranslations(QList<TranslationMapping> mappings) {
    co_return TranslationService::shared().missingDownloads(mappings);
}
}  // namespace

OnboardingEnvironment OnboardingEnvironment::completed() const {
    OnboardingEnvironment env = *this;
    if (!env.prefs) env.prefs = &tessaline::Preferences::standard();
    if (!env.clock) env.clock = &tessaline::Clock::system();
    if (!env.letters) env.letters = &DictationNeighbours::shared();
    if (!env.sharedModelDownloading)
        env.sharedModelDownloading = [] { return TranscriptionService::shared().downloadManager().isDownloading(); };
    if (!env.startSharedModelDownload)
        env.startSharedModelDownload = [] {
            // A model installed by hand since the last failure needs no download.
            TranscriptionService& service = TranscriptionService::shared();
            if (!service.adoptInstalledModel()) service.startDownload();
        };
    if (!env.installJapaneseModel)
        env.installJapaneseModel = []() -> QCoro::Task<> {
            auto installation = JapaneseModelInstallation::shared();
            auto installing = installation->ensureInstalled();
            co_await std::move(installing);
        };
    if (!env.setRewritingEnabled) env.setRewritingEnabled = [](bool) {};
    if (!env.missingTranslationDownloads) env.missingTranslationDownloads = &notInstalledTranslations;
    if (!env.playSound)
        env.playSound = [](const QString& resource, float volume) {
            tessaline::OnboardingSound::play(resource, QStringLiteral("wav"), tessaline::OnboardingSound::mainBundle,
                                             volume);
        };
    if (!env.fadeOutSounds) env.fadeOutSounds = [](double seconds) { tessaline::OnboardingSound::fadeOutAll(seconds); };
    if (!env.microphoneAuthorized)
        env.microphoneAuthorized = [] { return tessaline::MicrophoneAccess::isAuthorized(); };
    if (!env.accessibilityTrusted) env.accessibilityTrusted = [] { return tessaline::AccessibilityTrust::isTrusted(); };
    if (!env.hasModelServer)
        env.hasModelServer = [] {
            const auto installed = tessaline::TranscriptionRuntime::environment();
            return installed && installed->models && !installed->models->baseURL.trimmed().isEmpty();
        };
    return env;
}

OnboardingFlow::OnboardingFlow(AppState& state, OnboardingDictation* dictation, std::function<void()> onFinish,
                               OnboardingEnvironment environment, QObject* parent)
    : QObject(parent),
      state_(state),
      dictation_(dictation),
      onFinish_(std::move(onFinish)),
      env_(environment.completed()),
      intent_(SetupIntents::stored(*env_.prefs)),
      languageCodes_(DictationLanguages::loadCodes(*env_.prefs)),
      languageShortcuts_(DictationLanguages::loadShortcuts(*env_.prefs)),
      dictationKey_(VoiceSettings::dictationKey(*env_.prefs)),
      activationMode_(VoiceSettings::activationMode(*env_.prefs)),
      outputMode_(VoiceSettings::outputMode(*env_.prefs)),
      translationTargets_(TranslationMapping::loadAll(*env_.prefs)),
      isRewriting_(env_.prefs->boolValue(QStringLiteral("enhancement_enabled"))),
      rewriteKey_(VoiceSettings::rewriteKey(*env_.prefs)),
      microphone_(env_.microphoneAuthorized() ? PermissionCardState::granted : PermissionCardState::notRequested),
      accessibility_(env_.accessibilityTrusted() ? PermissionCardState::granted : PermissionCardState::notRequested),
      model_(env_.modelSources, *env_.clock) {
    connect(&model_, &SpeechModelStatus::phaseChanged, this, &OnboardingFlow::modelChanged);
    connect(&model_, &SpeechModelStatus::downloadCountChanged, this, &OnboardingFlow::modelChanged);
}

QObject* OnboardingFlow::indicatorModel() const {
    return dictation_ ? dictation_->indicatorModel() : nullptr;
}

QObject* OnboardingFlow::indicatorFeed() const {
    return dictation_ ? dictation_->indicatorFeed() : nullptr;
}

OnboardingFlow::~OnboardingFlow() {
    // A flow dropped without its tear-down must not leave dictation redirected to it.
    if (step_ == Step::tryIt) clearTranscriptSink();
}

void OnboardingFlow::holdDictation(std::unique_ptr<OnboardingDictation> dictation) {
    heldDictation_ = std::move(dictation);
}

QString OnboardingFlow::stepName(Step step) {
    static const char* const names[] = {"promise",       "intent", "key",   "language", "translation", "microphone",
                                        "accessibility", "tryIt",  "notes", "capture",  "features",    "done"};
    return QString::fromLatin1(names[static_cast<int>(step)]);
}

std::optional<OnboardingFlow::Step> OnboardingFlow::nextStep() const {
    switch (step_) {
        case Step::promise:
            return Step::intent;
        case Step::intent:
            return Step::key;
        case Step::key:
            return Step::language;
        case Step::language:
            return languageCodes_.size() >= 2 ? Step::translation : Step::microphone;
        case Step::translation:
            return Step::microphone;
        case Step::microphone:
            return Step::accessibility;
        case Step::accessibility:
            return Step::tryIt;
        case Step::tryIt:
            return intent_ == SetupIntent::keep ? Step::notes : Step::features;
        case Step::notes:
            return Step::capture;
        case Step::capture:
            return Step::features;
        case Step::features:
            return Step::done;
        case Step::done:
            return std::nullopt;
    }
    return std::nullopt;
}

QList<OnboardingFlow::Step> OnboardingFlow::progressSteps() const {
    QList<Step> steps{Step::intent, Step::key, Step::language};
    if (languageCodes_.size() >= 2) steps << Step::translation;
    steps << Step::microphone << Step::accessibility << Step::tryIt;
    if (intent_ == SetupIntent::keep) steps << Step::notes << Step::capture;
    steps << Step::features << Step::done;
    return steps;
}

QStringList OnboardingFlow::progressStepNames() const {
    QStringList names;
    for (Step step : progressSteps()) names << stepName(step);
    return names;
}

void OnboardingFlow::advance() {
    if (const auto next = nextStep())
        moveTo(*next);
    else
        finish();
}

void OnboardingFlow::moveTo(Step target) {
    ++revision_;
    emit revisionChanged();
    if (step_ != target) {
        step_ = target;
        emit stepChanged();
    }
    qCDebug(lcOnboarding, "onboarding step %s", qPrintable(stepName(target)));
    if (target == Step::tryIt) {
        if (dictation_) {
            QPointer<OnboardingFlow> self(this);
            dictation_->setTranscriptSink([self](const QString& text) {
                if (self) self->receiveTryItTranscript(text);
            });
            dictation_->applyDictationSettings();
        }
    } else {
        clearTranscriptSink();
    }
}

void OnboardingFlow::moveToStep(const QString& name) {
    for (int i = 0; i <= static_cast<int>(Step::done); ++i)
        if (stepName(static_cast<Step>(i)) == name) return moveTo(static_cast<Step>(i));
}

void OnboardingFlow::clearTranscriptSink() {
    if (dictation_ && dictation_->hasTranscriptSink()) dictation_->setTranscriptSink({});
}

void OnboardingFlow::receiveTryItTranscript(const QString& text) {
    // A silent dictation hands an empty text: say it did not come through instead of only waiting again.
    const QString notice = text.isEmpty() ? tr("That didn\u2019t come through.") : QString();
    if (tryItTranscript_ != text || tryItNotice_ != notice) {
        tryItTranscript_ = text;
        tryItNotice_ = notice;
        emit tryItTranscriptChanged();
    }
    if (!hasDictatedOnce_ && !text.isEmpty()) {
        hasDictatedOnce_ = true;
        emit hasDictatedOnceChanged();
        env_.playSound(QStringLiteral("corvella-ready"), 0.3f);
    }
}

void OnboardingFlow::finish() {
    if (finished_) return;
    finished_ = true;
    clearTranscriptSink();
    state_.setHasCompletedOnboarding(true);
    qCInfo(lcOnboarding, "onboarding complete (accessibility skipped: %d)", didSkipAccessibility_ ? 1 : 0);
    if (onFinish_) onFinish_();
}

void OnboardingFlow::setIntent(SetupIntent intent) {
    if (intent_ == intent) return;
    intent_ = intent;
    emit intentChanged();
    emit progressStepsChanged();
}

void OnboardingFlow::chooseIntent(SetupIntent intent) {
    setIntent(intent);
    SetupIntents::save(intent, *env_.prefs);
    if (intent == SetupIntent::day && !isRewriting_) setIsRewriting(true);
    advance();
}

void OnboardingFlow::chooseIntentNamed(const QString& name) {
    if (const auto intent = SetupIntents::fromRaw(name)) chooseIntent(*intent);
}

void OnboardingFlow::skipAccessibility() {
    if (!didSkipAccessibility_) {
        didSkipAccessibility_ = true;
        emit didSkipAccessibilityChanged();
    }
    qCInfo(lcOnboarding, "accessibility skipped during onboarding");
    moveTo(intent_ == SetupIntent::keep ? Step::notes : Step::features);
}

void OnboardingFlow::tearDown() {
    model_.stopPolling();
    clearTranscriptSink();
    env_.fadeOutSounds(0.3);
}

void OnboardingFlow::setMicrophone(PermissionCardState state) {
    if (microphone_ == state) return;
    microphone_ = state;
    emit microphoneChanged();
}

void OnboardingFlow::setAccessibility(PermissionCardState state) {
    if (accessibility_ == state) return;
    accessibility_ = state;
    emit accessibilityChanged();
}

void OnboardingFlow::setTranslationOffered(const QList<TranslationTargets::Offered>& offered) {
    if (translationOffered_ == offered) return;
    translationOffered_ = offered;
    emit translationOfferedChanged();
}

void OnboardingFlow::setTranslationTargets(const QList<TranslationMapping>& targets) {
    if (translationTargets_ == targets) return;
    translationTargets_ = targets;
    emit translationTargetsChanged();
}

void OnboardingFlow::setTranslationTargetsNeedingDownload(const QList<TranslationMapping>& targets) {
    if (translationTargetsNeedingDownload_ == targets) return;
    translationTargetsNeedingDownload_ = targets;
    emit translationTargetsNeedingDownloadChanged();
}

QString OnboardingFlow::modelPhaseName() const {
    switch (model_.phase().kind) {
        case SpeechModelStatus::Phase::Kind::downloading:
            return QStringLiteral("downloading");
        case SpeechModelStatus::Phase::Kind::failed:
            return QStringLiteral("failed");
        case SpeechModelStatus::Phase::Kind::notNeeded:
            return QStringLiteral("notNeeded");
        case SpeechModelStatus::Phase::Kind::preparing:
            return QStringLiteral("preparing");
        case SpeechModelStatus::Phase::Kind::ready:
            return QStringLiteral("ready");
    }
    return {};
}

QString OnboardingFlow::modelMessage() const {
    // Without a server every download fails, and the downloader's wording names configuration keys: the
    // person is told plainly, and the slide says how to install a model by hand.
    if (model_.phase().kind == SpeechModelStatus::Phase::Kind::failed && !hasModelServer())
        return tr("This copy of Corvella has no model server to download the speech model from.");
    return model_.phase().message;
}

QString OnboardingFlow::modelRowText() const {
    return modelProgressText(modelPhaseName(), model_.phase().progress, modelCount(), modelMessage(),
                             model_.phase().amount);
}

}  // namespace corvella

#include "moc_OnboardingFlow.cpp"
