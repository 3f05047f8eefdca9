#pragma once

#include "Corvella/dictation/DictationNeighbours.h"
#include "Corvella/onboarding/OnboardingDictation.h"
#include "Corvella/onboarding/OnboardingFlow.h"
#include "Corvella/server/ServerLaunch.h"
#include "Corvella/shell/AppState.h"
#include "TessalineUtils/Preferences.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>

namespace onboardingtest {

class FakeDictation final : public corvella::OnboardingDictation {
public:
    void setTranscriptSink(std::function<void(const QString&)> s) override {
        sink = std::move(s);
        ++sinkChanges;
    }
    bool hasTranscriptSink() const override { return bool(sink); }
    void applyDictationSettings() override { ++applied; }
    QCoro::Task<> prepare(corvella::LocaleLanguage language) override {
        prepared << language.identifier();
        if (failing.contains(language.identifier())) throw std::runtime_error("no engine");
        co_return;
    }
    bool hasMonitor() const override { return monitor; }
    void setMonitorRunning(bool running) override { monitorRunning = running; }
    bool isRecorderRecording() const override { return recording; }
    void stopEngineSession() override { ++engineStops; }
    QObject* indicatorModel() const override { return shownModel; }
    QObject* indicatorFeed() const override { return shownFeed; }

    std::function<void(const QString&)> sink;
    int sinkChanges = 0;
    int applied = 0;
    QStringList prepared;
    QStringList failing;
    bool monitor = true;
    bool monitorRunning = true;
    bool recording = false;
    int engineStops = 0;
    QObject* shownModel = nullptr;
    QObject* shownFeed = nullptr;
};

// A flow over private preferences, a manual clock and fakes for every outside service.
struct Onboarding {
    QTemporaryDir dir;
    tessaline::Preferences prefs{dir.path() + QStringLiteral("/prefs.conf")};
    tessaline::ManualClock clock;
    corvella::DictationNeighbours letters;
    FakeDictation dictation;
    corvella::AppState state{prefs, nullptr, clock};
    corvella::ModelState parakeet = corvella::ModelState::notDownloaded();
    bool japaneseInstalled = false;
    bool sharedDownloading = false;
    tessaline::DownloadAmount parakeetAmount;
    std::optional<tessaline::DownloadAmount> japaneseAmount;
    int downloadStarts = 0;
    int rechecks = 0;
    int japaneseInstalls = 0;
    QList<QPair<QString, float>> sounds;
    QList<double> fades;
    QList<bool> policy;
    bool microphoneAuthorized = false;
    bool trusted = false;
    bool modelServer = true;
    int finishes = 0;
    std::unique_ptr<corvella::OnboardingFlow> flow;

    Onboarding() { corvella::installDictationNeighbours(letters, prefs, nullptr); }

    corvella::OnboardingFlow& make() {
        corvella::OnboardingEnvironment env;
        env.prefs = &prefs;
        env.clock = &clock;
        env.letters = &letters;
        env.modelSources = {[this] { return parakeet; },       [this] { return japaneseInstalled; },
                            [] { return std::optional<double>(); }, [this] { ++rechecks; },
                            [this] { return parakeetAmount; },      [this] { return japaneseAmount; }};
        env.sharedModelDownloading = [this] { return sharedDownloading; };
        env.startSharedModelDownload = [this] {
            ++downloadStarts;
            sharedDownloading = true;
        };
        env.installJapaneseModel = [this]() -> QCoro::Task<> {
            ++japaneseInstalls;
            co_return;
        };
        env.setRewritingEnabled = [this](bool on) { policy << on; };
        env.missingTranslationDownloads =
            [](QList<corvella::TranslationMapping> m) -> QCoro::Task<QList<corvella::TranslationMapping>> {
            co_return m;
        };
        env.playSound = [this](const QString& name, float volume) { sounds << qMakePair(name, volume); };
        env.fadeOutSounds = [this](double seconds) { fades << seconds; };
        env.microphoneAuthorized = [this] { return microphoneAuthorized; };
        env.accessibilityTrusted = [this] { return trusted; };
        env.hasModelServer = [this] { return modelServer; };
        flow = std::make_unique<corvella::OnboardingFlow>(
            state, &dictation, [this] { ++finishes; }, env);
        return *flow;
    }

    void storeLanguages(const QStringList& codes) { corvella::DictationLanguages::save(codes, prefs, letters); }
    static void settle() { QCoreApplication::processEvents(); }
};

}  // namespace onboardingtest
