#pragma once

#include "Corvella/dictation/VoiceSettings.h"
#include "Corvella/engines/SpeechModelStatus.h"
#include "Corvella/onboarding/SetupIntent.h"
#include "Corvella/server/DictationLanguages.h"
#include "Corvella/server/TranslationMapping.h"
#include "Corvella/server/TranslationTargets.h"
#include "TessalineOnboarding/Permissions.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

namespace tessaline {
class Preferences;
}

namespace corvella {

class AppState;
class OnboardingDictation;
struct DictationNeighbours;

// What the flow reaches outside itself; `live` fills what is left empty with the application's own.
struct OnboardingEnvironment {
    tessaline::Preferences* prefs = nullptr;
    tessaline::Clock* clock = nullptr;
    const DictationNeighbours* letters = nullptr;
    SpeechModelStatus::Sources modelSources;
    std::function<bool()> sharedModelDownloading;
    std::function<void()> startSharedModelDownload;
    std::function<QCoro::Task<>()> installJapaneseModel;
    std::function<void(bool)> setRewritingEnabled;
    std::function<QCoro::Task<QList<TranslationMapping>>(QList<TranslationMapping>)> missingTranslationDownloads;
    std::function<void(const QString& resource, float volume)> playSound;
    std::function<void(double seconds)> fadeOutSounds;
    std::function<bool()> microphoneAuthorized;
    std::function<bool()> accessibilityTrusted;
    // Whether this copy names a server to download speech models from.
    std::function<bool()> hasModelServer;

    OnboardingEnvironment completed() const;
};

// One onboarding presentation: the step on screen and every choice so far. Each choice is stored
// the moment it is made; only the completion flag waits for the end. Main thread.
class OnboardingFlow : public QObject {
    Q_OBJECT
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    Q_PROPERTY(QString stepName READ stepName NOTIFY stepChanged)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(QString intent READ intentName NOTIFY intentChanged)
    Q_PROPERTY(QStringList progressSteps READ progressStepNames NOTIFY progressStepsChanged)
    Q_PROPERTY(QStringList languageCodes READ languageCodes WRITE setLanguageCodes NOTIFY languageCodesChanged)
    Q_PROPERTY(QVariantList languageShortcuts READ languageShortcutsVariant NOTIFY languageShortcutsChanged)
    Q_PROPERTY(QString dictationKey READ dictationKeyName WRITE setDictationKeyName NOTIFY dictationKeyChanged)
    Q_PROPERTY(QString activationMode READ activationModeName WRITE setActivationModeName NOTIFY activationModeChanged)
    Q_PROPERTY(QString outputMode READ outputModeName WRITE setOutputModeName NOTIFY outputModeChanged)
    Q_PROPERTY(bool isRewriting READ isRewriting WRITE setIsRewriting NOTIFY isRewritingChanged)
    Q_PROPERTY(QString rewriteKey READ rewriteKeyName NOTIFY rewriteKeyChanged)
    Q_PROPERTY(QVariantList translationTargets READ translationTargetsVariant NOTIFY translationTargetsChanged)
    Q_PROPERTY(QVariantList translationOffered READ translationOfferedVariant NOTIFY translationOfferedChanged)
    Q_PROPERTY(QVariantList translationTargetsNeedingDownload READ translationTargetsNeedingDownloadVariant NOTIFY
                   translationTargetsNeedingDownloadChanged)
    Q_PROPERTY(int microphone READ microphoneValue WRITE setMicrophoneValue NOTIFY microphoneChanged)
    Q_PROPERTY(int accessibility READ accessibilityValue WRITE setAccessibilityValue NOTIFY accessibilityChanged)
    Q_PROPERTY(bool didSkipAccessibility READ didSkipAccessibility NOTIFY didSkipAccessibilityChanged)
    Q_PROPERTY(QString tryItTranscript READ tryItTranscript NOTIFY tryItTranscriptChanged)
    Q_PROPERTY(bool hasDictatedOnce READ hasDictatedOnce NOTIFY hasDictatedOnceChanged)
    // Said on the try slide when the last dictation there gave no words; empty otherwise.
    Q_PROPERTY(QString tryItNotice READ tryItNotice NOTIFY tryItTranscriptChanged)
    Q_PROPERTY(QString modelPhase READ modelPhaseName NOTIFY modelChanged)
    Q_PROPERTY(double modelProgress READ modelProgress NOTIFY modelChanged)
    Q_PROPERTY(QString modelMessage READ modelMessage NOTIFY modelChanged)
    Q_PROPERTY(bool hasModelServer READ hasModelServer CONSTANT)
    Q_PROPERTY(int modelCount READ modelCount NOTIFY modelChanged)
    Q_PROPERTY(bool needsLanguageKeys READ needsLanguageKeys NOTIFY languageShortcutsChanged)
    Q_PROPERTY(QObject* indicatorModel READ indicatorModel CONSTANT)
    Q_PROPERTY(QObject* indicatorFeed READ indicatorFeed CONSTANT)

public:
    enum class Step {
        promise,
        intent,
        key,
        language,
        translation,
        microphone,
        accessibility,
        tryIt,
        notes,
        capture,
        features,
        done
    };
    Q_ENUM(Step)

    OnboardingFlow(AppState& state, OnboardingDictation* dictation, std::function<void()> onFinish,
                   OnboardingEnvironment environment = {}, QObject* parent = nullptr);
    ~OnboardingFlow() override;

    static QString stepName(Step step);

    Step step() const { return step_; }
    QString stepName() const { return stepName(step_); }
    int revision() const { return revision_; }
    SetupIntent intent() const { return intent_; }
    QString intentName() const { return SetupIntents::rawValue(intent_); }
    const QStringList& languageCodes() const { return languageCodes_; }
    const QList<LanguageShortcut>& languageShortcuts() const { return languageShortcuts_; }
    VoiceModifierKey dictationKey() const { return dictationKey_; }
    VoiceActivationMode activationMode() const { return activationMode_; }
    VoiceOutputMode outputMode() const { return outputMode_; }
    bool isRewriting() const { return isRewriting_; }
    std::optional<VoiceModifierKey> rewriteKey() const { return rewriteKey_; }
    const QList<TranslationMapping>& translationTargets() const { return translationTargets_; }
    const QList<TranslationTargets::Offered>& translationOffered() const { return translationOffered_; }
    const QList<TranslationMapping>& translationTargetsNeedingDownload() const {
        return translationTargetsNeedingDownload_;
    }
    tessaline::PermissionCardState microphone() const { return microphone_; }
    tessaline::PermissionCardState accessibility() const { return accessibility_; }
    bool didSkipAccessibility() const { return didSkipAccessibility_; }
    SpeechModelStatus& model() { return model_; }
    const QString& tryItTranscript() const { return tryItTranscript_; }
    bool hasDictatedOnce() const { return hasDictatedOnce_; }
    const QString& tryItNotice() const { return tryItNotice_; }
    AppState& state() const { return state_; }
    OnboardingDictation* dictation() const { return dictation_; }
    // The flow keeps the dictation it was given for as long as it lives.
    void holdDictation(std::unique_ptr<OnboardingDictation> dictation);
    tessaline::Preferences& preferences() const { return *env_.prefs; }
    tessaline::Clock& clock() const { return *env_.clock; }

    std::optional<Step> nextStep() const;
    QList<Step> progressSteps() const;

    Q_INVOKABLE void advance();
    void moveTo(Step target);
    Q_INVOKABLE void moveToStep(const QString& name);
    Q_INVOKABLE void finish();
    void chooseIntent(SetupIntent intent);
    Q_INVOKABLE void chooseIntentNamed(const QString& name);
    Q_INVOKABLE void skipAccessibility();
    Q_INVOKABLE void tearDown();
    void receiveTryItTranscript(const QString& text);

    // Choices; each stores itself and does nothing when the value is unchanged.
    void setDictationKey(VoiceModifierKey key);
    void setActivationMode(VoiceActivationMode mode);
    void setOutputMode(VoiceOutputMode mode);
    void setIsRewriting(bool on);
    void setLanguageCodes(const QStringList& codes);
    bool needsLanguageKeys() const;
    QList<VoiceModifierKey> keyChoices(const QString& languageCode) const;
    void setKey(std::optional<VoiceModifierKey> key, const QString& languageCode);
    Q_INVOKABLE void toggleTranslationTarget(const QString& code, const QString& name);
    std::optional<VoiceModifierKey> firstFreeRewriteKey() const;
    QObject* indicatorModel() const;
    QObject* indicatorFeed() const;

    void setMicrophone(tessaline::PermissionCardState state);
    void setAccessibility(tessaline::PermissionCardState state);
    void setTranslationOffered(const QList<TranslationTargets::Offered>& offered);
    void setTranslationTargets(const QList<TranslationMapping>& targets);
    void setTranslationTargetsNeedingDownload(const QList<TranslationMapping>& targets);

    // Speech models.
    LocaleLanguages modelLanguages() const;
    Q_INVOKABLE void prepareSpeechModels();
    QCoro::Task<> prepareEngines(LocaleLanguages languages);
    // The language slide's start: track the model languages and prepare their engines.
    Q_INVOKABLE void startModels();

    // What the slides read through QML.
    Q_INVOKABLE QVariantList keyChoiceNames(const QString& languageCode) const;
    Q_INVOKABLE void setKeyNamed(const QString& key, const QString& languageCode);
    Q_INVOKABLE void refreshTranslationDownloads();
    Q_INVOKABLE QString modelRowText() const;

Q_SIGNALS:
    void stepChanged();
    void revisionChanged();
    void intentChanged();
    void progressStepsChanged();
    void languageCodesChanged();
    void languageShortcutsChanged();
    void dictationKeyChanged();
    void activationModeChanged();
    void outputModeChanged();
    void isRewritingChanged();
    void rewriteKeyChanged();
    void translationTargetsChanged();
    void translationOfferedChanged();
    void translationTargetsNeedingDownloadChanged();
    void microphoneChanged();
    void accessibilityChanged();
    void didSkipAccessibilityChanged();
    void tryItTranscriptChanged();
    void hasDictatedOnceChanged();
    void modelChanged();

private:
    QString dictationKeyName() const;
    void setDictationKeyName(const QString& raw);
    QString activationModeName() const;
    void setActivationModeName(const QString& raw);
    QString outputModeName() const;
    void setOutputModeName(const QString& raw);
    QString rewriteKeyName() const;
    QStringList progressStepNames() const;
    QVariantList languageShortcutsVariant() const;
    QVariantList translationTargetsVariant() const;
    QVariantList translationOfferedVariant() const;
    QVariantList translationTargetsNeedingDownloadVariant() const;
    int microphoneValue() const { return static_cast<int>(microphone_); }
    void setMicrophoneValue(int v) { setMicrophone(static_cast<tessaline::PermissionCardState>(v)); }
    int accessibilityValue() const { return static_cast<int>(accessibility_); }
    void setAccessibilityValue(int v) { setAccessibility(static_cast<tessaline::PermissionCardState>(v)); }
    QString modelPhaseName() const;
    double modelProgress() const { return model_.phase().progress; }
    QString modelMessage() const;
    bool hasModelServer() const { return env_.hasModelServer(); }
    int modelCount() const { return static_cast<int>(model_.downloadCount()); }

    void setIntent(SetupIntent intent);
    void setLanguageShortcuts(const QList<LanguageShortcut>& shortcuts);
    void setRewriteKey(std::optional<VoiceModifierKey> key);
    void storeRewriteKey();
    void clearTranscriptSink();
    std::optional<VoiceModifierKey> ownKey(const LanguageShortcut& shortcut) const;

    AppState& state_;
    OnboardingDictation* dictation_;
    std::function<void()> onFinish_;
    OnboardingEnvironment env_;
    Step step_ = Step::promise;
    int revision_ = 0;
    SetupIntent intent_;
    QStringList languageCodes_;
    QList<LanguageShortcut> languageShortcuts_;
    VoiceModifierKey dictationKey_;
    VoiceActivationMode activationMode_;
    VoiceOutputMode outputMode_;
    QList<TranslationMapping> translationTargets_;
    QList<TranslationTargets::Offered> translationOffered_;
    QList<TranslationMapping> translationTargetsNeedingDownload_;
    bool isRewriting_;
    std::optional<VoiceModifierKey> rewriteKey_;
    tessaline::PermissionCardState microphone_;
    tessaline::PermissionCardState accessibility_;
    bool didSkipAccessibility_ = false;
    SpeechModelStatus model_;
    QString tryItTranscript_;
    bool hasDictatedOnce_ = false;
    QString tryItNotice_;
    bool finished_ = false;
    std::unique_ptr<OnboardingDictation> heldDictation_;
};

}  // namespace corvella
