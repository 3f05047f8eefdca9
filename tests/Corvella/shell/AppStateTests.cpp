#include "Corvella/dictation/ModifierKeyMonitor.h"
#include "Corvella/gateway/CatalogueSettings.h"
#include "Corvella/gateway/SettingsCatalogue.h"
#include "Corvella/server/ServerLaunch.h"
#include "Corvella/shell/AppState.h"
#include "platform/accessibility/Accessibility.h"
#include "platform/keys/KeyTap.h"
#include "TessalineUtils/Error.h"
#include "TessalineUtils/Preferences.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

using corvella::AppState;
using namespace std::chrono_literals;

namespace {

class AppStateTest : public ::testing::Test {
protected:
    AppStateTest() : prefs(dir.path() + "/prefs.conf") {}

    std::unique_ptr<AppState> make() {
        corvella::AppStateServices services;
        services.loadDictationLanguageCodes = [this] {
            QStringList codes;
            for (const auto& v : QJsonDocument::fromJson(prefs.data("dictation_languages").value_or("[]")).array())
                codes << v.toString();
            return codes;
        };
        services.saveDictationLanguages = [this](const QStringList& codes) { saved << codes; };
        services.setEnhancementPolicyEnabled = [this](bool on) { rewriting << on; };
        return std::make_unique<AppState>(prefs, nullptr, clock, services);
    }

    QTemporaryDir dir;
    tessaline::Preferences prefs;
    tessaline::ManualClock clock;
    QList<QStringList> saved;
    QList<bool> rewriting;
};

TEST_F(AppStateTest, FirstStartReadsDefaultsWithoutWritingThem) {
    auto state = make();
    EXPECT_EQ(state->dictationLanguage(), "en");
    EXPECT_FALSE(state->hasCompletedOnboarding());
    EXPECT_FALSE(prefs.storedObject("dictation_language").has_value());
    EXPECT_FALSE(prefs.storedObject("has_completed_onboarding").has_value());
    EXPECT_TRUE(prefs.boolValue("icloud_sync_enabled")) << "registered at start";
}

TEST_F(AppStateTest, PersistedPropertiesNotifyOnlyOnChange) {
    auto state = make();
    QSignalSpy onboarding(state.get(), &AppState::hasCompletedOnboardingChanged);
    QSignalSpy language(state.get(), &AppState::dictationLanguageChanged);

    state->setHasCompletedOnboarding(false);
    EXPECT_EQ(onboarding.count(), 0);
    EXPECT_EQ(prefs.storedObject("has_completed_onboarding"), QVariant(false)) << "written even when equal";

    state->setDictationLanguage("en");
    EXPECT_EQ(language.count(), 0);
    EXPECT_FALSE(prefs.storedObject("dictation_language").has_value());
    state->setDictationLanguage("de-DE");
    EXPECT_EQ(language.count(), 1);
    EXPECT_EQ(prefs.string("dictation_language"), QStringLiteral("de"));
    state->setDictationLanguage("pt-PT");
    EXPECT_EQ(state->dictationLanguage(), "pt-PT");
}

TEST_F(AppStateTest, SettingsChangedFollowsTheLanguagesAndAlwaysPostsTheNotices) {
    auto state = make();
    QSignalSpy defaults(state.get(), &AppState::defaultsDidChange);
    QSignalSpy mappings(&corvella::LetterBindingNotices::shared(),
                        &corvella::LetterBindingNotices::translationMappingsDidChange);
    QSignalSpy letters(&corvella::LetterBindingNotices::shared(), &corvella::LetterBindingNotices::letterBindingsDidChange);

    state->handleSettingsChanged();  // nothing stored
    prefs.setValue("dictation_languages", QByteArray("[]"));
    state->handleSettingsChanged();  // an empty list
    EXPECT_EQ(state->dictationLanguage(), "en");
    EXPECT_TRUE(saved.isEmpty());

    prefs.setValue("dictation_languages", QByteArray("[\"fr\",\"en\"]"));
    state->handleSettingsChanged();
    EXPECT_EQ(state->dictationLanguage(), "fr");
    EXPECT_EQ(saved, (QList<QStringList>{{"fr", "en"}}));
    EXPECT_EQ(defaults.count(), 3);
    EXPECT_EQ(mappings.count(), 3);
    EXPECT_EQ(letters.count(), 3);
}

// An assistant sets a translation or a preset's letter through the remote gateway: the key
// monitor, which reads its letter table only on the letter notices, arms the letter at once.
TEST_F(AppStateTest, ALetterWrittenThroughTheGatewayReachesTheKeyMonitor) {
    corvella::DictationNeighbours::shared() = corvella::DictationNeighbours{};
    corvella::installDictationNeighbours(corvella::DictationNeighbours::shared(), prefs, nullptr);
    platform::FakeAccessibility accessibility;
    corvella::ModifierKeyMonitor monitor(accessibility, [] { return std::make_unique<platform::FakeKeyTap>(); }, clock);
    monitor.configure(prefs);
    monitor.start();
    ASSERT_TRUE(monitor.isRunning());
    auto state = make();
    // The gateway's hook posts the settings-changed signal, which the state receives.
    corvella::gateway::CatalogueSettings gateway(prefs, corvella::gateway::SettingsCatalogue::shipped(),
                                                 [&state] { state->handleSettingsChanged(); });
    const auto table = [&monitor] {
        return monitor.machine().withLock([](corvella::HotkeyState& s) { return s.bindings; });
    };
    const QUuid preset = QUuid::createUuid();
    struct Case {
        const char* key;
        QByteArray value;
        QString letter;
        corvella::LetterBinding binding;
    };
    const Case cases[] = {
        {"voice_translation_mappings", R"([{"letter":"F","languageCode":"fr","displayName":"French"}])", "F",
         corvella::LetterBinding::translation("fr")},
        {"enhancement_presets",
         R"([{"id":")" + preset.toString(QUuid::WithoutBraces).toUtf8() +
             R"(","name":"Email","instruction":"Write an email.","shortcut":"E"}])",
         "E", corvella::LetterBinding::preset(preset)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_FALSE(table().contains(c.letter));
        gateway.set(QString::fromLatin1(c.key), corvella::gateway::JSONValue::parse(c.value));
        EXPECT_EQ(table().value(c.letter), c.binding);
    }
    monitor.stop();
    corvella::DictationNeighbours::shared() = corvella::DictationNeighbours{};
}

TEST_F(AppStateTest, TheRewritingSwitchIsFollowedAtStartAndWhenItChangesLater) {
    prefs.setValue("enhancement_enabled", true);
    auto state = make();
    EXPECT_EQ(rewriting, QList<bool>{true});
    // Written by the settings mirror, or by another process and read in again.
    prefs.setValue("enhancement_enabled", false);
    prefs.setValue("dictation_language", "de");
    EXPECT_EQ(rewriting, (QList<bool>{true, false}));
}

TEST_F(AppStateTest, NoticesFollowTheirSources) {
    auto state = make();
    EXPECT_FALSE(state->fallbackNotice());
    state->noteEnhancementFallback({corvella::FallbackReason::Kind::appBlocked, "org.example.Missing"});
    EXPECT_EQ(state->fallbackNotice(), QStringLiteral("Rewriting is off in org.example.Missing."));
    state->noteEnhancementFallback({corvella::FallbackReason::Kind::offline, {}});
    EXPECT_FALSE(state->fallbackNotice());

    state->setLastLearnedCorrection(corvella::CorrectionCandidate{"teh", "the", {}, {}});
    clock.advance(3599s);
    EXPECT_EQ(state->learnedNotice(), QStringLiteral("Learned teh \u2192 the"));
    clock.advance(1s);
    EXPECT_FALSE(state->learnedNotice());
    state->setLastLearnedCorrection(std::nullopt);
    EXPECT_FALSE(state->lastLearnedAt());

    state->noteTranslationFailure("de");
    EXPECT_EQ(state->lastError(), QStringLiteral("Could not translate. Corvella inserted what you said instead."));
    state->noteTranscriptionFailure(tessaline::CancellationError());
    EXPECT_EQ(state->lastError(), QStringLiteral("cancelled"));
}

}  // namespace
