#pragma once

#include "Corvella/dictation/VoiceSettings.h"
#include "Corvella/server/FallbackReason.h"
#include "Corvella/shell/PermissionState.h"
#include "Corvella/shell/ShellSeams.h"
#include "TessalineDictation/postprocessing/CorrectionCandidate.h"
#include "TessalineUtils/Clock.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

namespace tessaline {
class Preferences;
}

namespace corvella {

class SyncedDefaults;

using tessaline::CorrectionCandidate;

// Services of other subsystems that the state sets up at start; each is optional.
struct AppStateServices {
    // Dictation languages (settings panes): the picked codes, and saving them with their derived settings.
    std::function<QStringList()> loadDictationLanguageCodes;
    std::function<void(const QStringList&)> saveDictationLanguages;
    // One-time audit of the learned dictionary (text clean-up).
    std::function<void()> auditLearnedDictionary;
    // Model download configuration, log subsystem and transcription environment (recogniser).
    std::function<void()> installTranscriptionEnvironment;
    std::function<QString()> deviceIdentifier;
    std::function<void(bool)> setEnhancementPolicyEnabled;
    // The display name of an installed application, given its identifier.
    std::function<QString(const QString&)> installedAppDisplayName;
};

// The one shared, observable state of the application: what the menu, indicator, settings and
// onboarding show, and the actions through which they reach the delegate's controllers.
class AppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(corvella::SessionState sessionState READ sessionState WRITE setSessionState NOTIFY sessionStateChanged)
    Q_PROPERTY(corvella::PermissionState permissionState READ permissionState WRITE setPermissionState NOTIFY
                   permissionStateChanged)
    Q_PROPERTY(
        QString dictationLanguage READ dictationLanguage WRITE setDictationLanguage NOTIFY dictationLanguageChanged)
    Q_PROPERTY(bool hasCompletedOnboarding READ hasCompletedOnboarding WRITE setHasCompletedOnboarding NOTIFY
                   hasCompletedOnboardingChanged)
    Q_PROPERTY(bool enhancementRequested READ enhancementRequested WRITE setEnhancementRequested NOTIFY
                   enhancementRequestedChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
public:
    AppState(tessaline::Preferences& prefs, SyncedDefaults* synced, tessaline::Clock& clock,
             AppStateServices services = {}, QObject* parent = nullptr);
    ~AppState() override;

    SessionState sessionState() const { return sessionState_; }
    void setSessionState(SessionState v);
    PermissionState permissionState() const { return permissionState_; }
    void setPermissionState(PermissionState v);
    // The language's minimal identifier ("en", "de", "pt-PT").
    QString dictationLanguage() const { return dictationLanguage_; }
    void setDictationLanguage(const QString& language);
    bool hasCompletedOnboarding() const { return hasCompletedOnboarding_; }
    void setHasCompletedOnboarding(bool v);
    bool enhancementRequested() const { return enhancementRequested_; }
    void setEnhancementRequested(bool v);
    const std::optional<FallbackReason>& lastFallback() const { return lastFallback_; }
    void setLastFallback(const std::optional<FallbackReason>& v);
    const std::optional<QString>& lastError() const { return lastError_; }
    QString lastErrorText() const { return lastError_.value_or(QString()); }
    void setLastError(const std::optional<QString>& v);
    const std::optional<ReleaseInfo>& availableUpdate() const { return availableUpdate_; }
    void setAvailableUpdate(const std::optional<ReleaseInfo>& v);
    const std::optional<CorrectionCandidate>& lastLearnedCorrection() const { return lastLearnedCorrection_; }
    void setLastLearnedCorrection(const std::optional<CorrectionCandidate>& v);
    const std::optional<QDateTime>& lastLearnedAt() const { return lastLearnedAt_; }

    tessaline::Preferences& preferences() const { return prefs_; }
    const AppStateServices& services() const { return services_; }
    QString deviceID() const { return deviceID_; }
    // The request-signing secret from the deployment configuration; empty when not configured.
    QString requestSigningSecret() const { return secret_; }

    // Filled by the delegate at launch; absent until then.
    std::function<void()> presentOnboarding;
    std::function<void()> applyDictationSettings;
    std::function<void()> applyMicrophoneChange;
    std::function<void(bool)> setKeyCaptureActive;
    // Whether another application holds the dictation key too: "" (no), "some" (with some modifiers)
    // or "all".
    std::function<QString()> dictationKeySharing;
    std::function<void(std::optional<QUuid>)> presentLibrary;
    std::function<void(SettingsSurface)> presentSurface;
    std::function<void()> undoLearning;

    void noteEnhancementFallback(const FallbackReason& reason);
    void noteTranslationFailure(const QString& languageCode);
    void noteTranscriptionFailure(const std::exception& error);

    std::optional<QString> fallbackNotice() const;
    std::optional<QString> learnedNotice() const;

    // The settings-changed notification's handler (another process wrote the preferences).
    void handleSettingsChanged();

    static QString minimalLanguageIdentifier(const QString& identifier);
    // D-Bus form of the system-wide notification "<bundle id>.settings-changed".
    static QString settingsChangedPath() { return QStringLiteral("/com/corvella/app"); }
    static QString settingsChangedInterface() { return QStringLiteral("com.corvella.app"); }
    static QString settingsChangedMember() { return QStringLiteral("SettingsChanged"); }

signals:
    void sessionStateChanged();
    void permissionStateChanged();
    void dictationLanguageChanged();
    void hasCompletedOnboardingChanged();
    void enhancementRequestedChanged();
    void lastFallbackChanged();
    void lastErrorChanged();
    void availableUpdateChanged();
    void lastLearnedCorrectionChanged();
    // In-process notice after an outside settings change (the letters' go to LetterBindingNotices).
    void defaultsDidChange();

private slots:
    void onSettingsChangedSignal();

private:
    QStringList dictationLanguageCodes() const;
    void registerSettingsChanged();

    tessaline::Preferences& prefs_;
    tessaline::Clock& clock_;
    AppStateServices services_;
    SessionState sessionState_ = SessionState::idle;
    PermissionState permissionState_ = PermissionState::ready;
    QString dictationLanguage_;
    bool hasCompletedOnboarding_ = false;
    bool enhancementRequested_ = false;
    std::optional<FallbackReason> lastFallback_;
    std::optional<QString> lastError_;
    std::optional<ReleaseInfo> availableUpdate_;
    std::optional<CorrectionCandidate> lastLearnedCorrection_;
    std::optional<QDateTime> lastLearnedAt_;
    QString deviceID_;
    QString secret_;
};

}  // namespace corvella
