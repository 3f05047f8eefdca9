#pragma once

#include "Corvella/capture/MicrophoneRankingModel.h"
#include "Corvella/settings/SettingsState.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

class QQmlEngine;
class QJSEngine;

namespace platform {
class LoginItem;
}

namespace corvella::gateway {
class RemoteGateway;
}

namespace corvella {

class AccountService;
class AppState;
class EnhancementClient;
class EnhancementPolicy;

// What the panes reach of the running application. Each action is optional and skipped when unset.
struct SettingsActions {
    std::function<void()> applyDictationSettings;
    std::function<void()> applyMicrophoneChange;
    std::function<void()> presentOnboarding;
    std::function<void()> presentLibrary;
    std::function<void(bool)> setKeyCaptureActive;
    // "" when the dictation key is Corvella's alone, "some" when another application holds it with some
    // modifiers, "all" when with any.
    std::function<QString()> dictationKeySharing;
    std::function<void(const QString&)> setDictationLanguage;
    std::function<std::unique_ptr<MicrophoneRankingModel>()> makeMicrophoneModel;
    std::shared_ptr<platform::LoginItem> loginItem;
    // The process's rewriting policy and server client, once the dictation services are up.
    std::function<EnhancementPolicy*()> enhancementPolicy;
    std::function<const EnhancementClient*()> enhancementClient;
    // The remote gateway of the process and the user's account on the vendor's server.
    std::function<gateway::RemoteGateway*()> remoteGateway;
    std::function<AccountService*()> account;
    // What to say instead of offering work only the server does (summaries) when this copy has no
    // server; empty while it has one. None: a server is taken as there.
    std::function<QString()> noServer;
    // The insights subsystem's view for the Insights page (a QML file); empty until it is built.
    QUrl insightsView;

    // The application state's actions, read at each call: the delegate installs them after start.
    static SettingsActions from(AppState& state);
};

// The panes' view of the application ("SettingsEnvironment" in QML): the window's state and the
// actions above. One per settings engine.
class SettingsEnvironment : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(corvella::SettingsState* settings READ settings NOTIFY settingsChanged)
    Q_PROPERTY(QString shortVersion READ shortVersion CONSTANT)
    Q_PROPERTY(QUrl insightsView READ insightsView CONSTANT)
public:
    explicit SettingsEnvironment(SettingsActions actions, QObject* parent = nullptr);
    ~SettingsEnvironment() override;

    // The instance the next engine's "SettingsEnvironment" resolves to.
    static void setCurrent(SettingsEnvironment* environment);
    static SettingsEnvironment* create(QQmlEngine* engine, QJSEngine* scriptEngine);
    static SettingsEnvironment* current();

    SettingsState* settings() const { return settings_; }
    void setSettings(SettingsState* state);
    QString shortVersion() const;
    QUrl insightsView() const { return actions_.insightsView; }
    const SettingsActions& actions() const { return actions_; }

    Q_INVOKABLE void applyDictationSettings();
    Q_INVOKABLE void applyMicrophoneChange();
    Q_INVOKABLE void presentOnboarding();
    Q_INVOKABLE void setKeyCaptureActive(bool active);
    Q_INVOKABLE QString dictationKeySharing() const;
    Q_INVOKABLE void setDictationLanguage(const QString& code);
    // A new ranking model for the microphone section, owned by the caller (none without audio).
    Q_INVOKABLE corvella::MicrophoneRankingModel* makeMicrophoneModel();
    // A chord recorder for one app-wide shortcut (1 capture ... 4 ask for a suggestion).
    Q_INVOKABLE QObject* makeChordRecorder(int shortcut);
    // Choices for a letter picker: [{value, glyph, title}] titled with the dictation key's glyph.
    Q_INVOKABLE QVariantList shortcutChoices(const QStringList& letters) const;
    // The symbol of the cap that stands for the stored dictation key.
    Q_INVOKABLE QString dictationKeySymbol() const;

signals:
    void settingsChanged();

private:
    SettingsActions actions_;
    QPointer<SettingsState> settings_;
};

}  // namespace corvella
