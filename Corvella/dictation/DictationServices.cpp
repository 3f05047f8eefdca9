#include "Corvella/capture/AudioDucker.h"
#include "Corvella/dictation/DictationController.h"
#include "Corvella/dictation/DictationControllerLog.h"
#include "Corvella/dictation/FocusedFieldSnapshot.h"
#include "Corvella/dictation/LearnedTriggerRemoval.h"
#include "Corvella/dictation/PanelDictationIndicator.h"
#include "Corvella/dictation/TranscriptHistory.h"
#include "Corvella/engines/AsrGate.h"
#include "Corvella/engines/EngineRouter.h"
#include "Corvella/engines/TranscriptionService.h"
#include "Corvella/postprocess/TextPostProcessor.h"
#include "Corvella/server/DictationLanguages.h"
#include "Corvella/server/EnhancementService.h"
#include "Corvella/server/PromptPreset.h"
#include "Corvella/server/TranslationService.h"
#include "TessalineDictation/Insertion/TextInsertion.h"
#include "TessalineDictation/postprocessing/SentenceContextFitter.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "platform/accessibility/Accessibility.h"
#include "platform/accessibility/Announcer.h"
#include "platform/audio/AudioSystem.h"
#include "platform/hardware/Hardware.h"
#include "platform/workspace/Workspace.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace corvella {

using tessaline::SettingsKey;
namespace SettingsKeys = tessaline::SettingsKeys;

namespace {
AutoCleanupLevel cleanupLevel(const tessaline::Preferences& prefs) {
    const auto raw = prefs.string(SettingsKeys::rawValue(SettingsKey::autoCleanupLevel));
    if (raw == QStringLiteral("none")) return AutoCleanupLevel::none;
    if (raw == QStringLiteral("medium")) return AutoCleanupLevel::medium;
    return AutoCleanupLevel::light;
}

void logInsertion(const QString& line) {
    qCDebug(lcDictationController).noquote() << line;
}
}  // namespace

DictationServices DictationServices::live(EnhancementService* rewriting) {
    DictationServices s;
    tessaline::Preferences* prefs = &tessaline::Preferences::standard();
    s.clock = &tessaline::Clock::system();
    s.prefs = prefs;
    s.accessibility = &platform::Accessibility::shared();
    s.workspace = &platform::Workspace::shared();
    s.hardware = &platform::hardware::Hardware::live();
    s.recorder = VoiceRecorder::Environment::live();
    auto audio = s.recorder.audioSystem;
    s.deviceClient = std::make_shared<LiveAudioDeviceClient>(audio);
    s.makeDucker = [audio, prefs] {
        return std::make_unique<AudioDucker>(
            std::make_shared<LiveAudioDeviceClient>(audio), [prefs] { return VoiceSettings::audioDuckMode(*prefs); },
            std::make_shared<LiveMediaPlaybackControl>(std::make_shared<LiveAudioDeviceClient>(audio)), [](double) {},
            std::make_shared<VoiceMediaSuppression>());
    };
    s.engines = EngineRouter::appEngines();
    s.gate = &AsrGate::shared();
    s.makeIndicator = [] { return std::make_unique<PanelDictationIndicator>(); };
    s.caretBounds = []() -> std::optional<QRectF> {
        const auto caret = FocusedFieldSnapshot::caretBounds();
        return caret ? std::optional<QRectF>(*caret) : std::nullopt;
    };
    s.textAroundCaret = [] { return FocusedFieldSnapshot::textAroundCaret(); };
    s.fitToSentence = [](const QString& text, const std::optional<tessaline::CaretText>& around) {
        return tessaline::SentenceContextFitter::fitBetween(text, around);
    };
    s.postProcess = [prefs](const QString& text) {
        PostProcessContext context;
        context.cleanupLevel = cleanupLevel(*prefs);
        context.dictationLanguageCodes = DictationLanguages::loadCodes(*prefs);
        return TextPostProcessor::postProcess(text, context, *prefs);
    };
    s.translate = [](QString text, QString target) {
        return TranslationService::shared().translate(std::move(text), std::move(target));
    };
    if (rewriting)
        s.enhance = [rewriting](QString text, std::optional<QString> bundle, std::optional<QUuid> preset) {
            return rewriting->enhance(std::move(text), std::move(bundle), std::move(preset));
        };
    s.deliver = [](QString text) { return TextDelivery::deliver(std::move(text)); };
    s.copyToClipboard = [](const QString& text) {
        return tessaline::TextInsertion::copyToClipboard(text, logInsertion);
    };
    s.recordHistory = [](const QString& delivered, const std::optional<QString>& original,
                         const std::optional<QString>& bundle, bool concealed) {
        TranscriptHistoryStore::shared().record(delivered, original, bundle, concealed);
    };
    s.announce = [](const QString& message, bool urgent, bool personal) {
        qCInfo(lcDictationController).noquote()
            << QStringLiteral("announcement (%1): %2")
                   .arg(urgent ? QStringLiteral("high") : QStringLiteral("medium"),
                        personal ? QStringLiteral("a learned correction") : message);
        platform::Announcer::announce(message, urgent);
    };
    // Linux has no microphone permission to withhold: with no input to record from, the recording
    // fails to start and that failure is reported as one, so `microphoneGranted` stays unset.
    s.dictationLanguageCodes = [prefs] { return DictationLanguages::loadCodes(*prefs); };
    // Read when a preset's letter is tapped: the badge names what is stored now.
    s.findPreset = [prefs](const QUuid& id) -> std::optional<PresetBadge> {
        for (const PromptPreset& preset : PromptPreset::loadAll(*prefs))
            if (preset.id == id) return PresetBadge{preset.name, preset.symbol};
        return std::nullopt;
    };
    s.learning = CorrectionLearning::Environment::standard(prefs);
    s.undoLearnedTrigger = [prefs](const QString& trigger) { removeLearnedTrigger(*prefs, trigger); };
    s.watchModelLoading = [](QObject* context, std::function<void(bool)> report) {
        TranscriptionService& service = TranscriptionService::shared();
        auto loading = [&service] {
            const ModelState& state = service.modelState();
            return state.is(ModelState::Kind::downloaded) || state.is(ModelState::Kind::loading);
        };
        QObject::connect(&service, &TranscriptionService::modelStateChanged, context,
                         [loading, report] { report(loading()); });
        report(loading());
    };
    s.attachToModelService = [](std::function<bool()> isDictationOpen, std::function<void()> onModelsUnloaded) {
        TranscriptionService& service = TranscriptionService::shared();
        service.isDictationOpen = std::move(isDictationOpen);
        service.onModelsUnloaded = std::move(onModelsUnloaded);
    };
    return s;
}

}  // namespace corvella
