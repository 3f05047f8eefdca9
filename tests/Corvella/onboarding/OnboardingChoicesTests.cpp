#include "OnboardingFixture.h"

#include "Corvella/server/PromptPreset.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

using namespace corvella;
using namespace onboardingtest;
using Step = OnboardingFlow::Step;
using K = VoiceModifierKey;

namespace {

LanguageShortcut shortcut(const char* code, const char* letter, std::optional<QString> key = std::nullopt) {
    return {QString::fromLatin1(code), QString::fromLatin1(code), QString::fromLatin1(letter), std::move(key)};
}

}  // namespace

TEST(OnboardingChoicesTests, AnUnchangedChoiceWritesNothing) {
    Onboarding o;
    OnboardingFlow& flow = o.make();
    QSignalSpy bindings(&LetterBindingNotices::shared(), &LetterBindingNotices::letterBindingsDidChange);
    flow.setDictationKey(K::option);
    flow.setActivationMode(VoiceActivationMode::holdToRecord);
    flow.setOutputMode(VoiceOutputMode::inputDirectly);
    flow.setIsRewriting(false);
    EXPECT_TRUE(o.prefs.storedKeys().isEmpty());
    EXPECT_EQ(bindings.count(), 0);

    flow.setActivationMode(VoiceActivationMode::doubleTapToStart);
    flow.setOutputMode(VoiceOutputMode::inputAndCopy);
    EXPECT_EQ(o.prefs.string("voice_activation_mode"), QStringLiteral("doubleTapToStart"));
    EXPECT_EQ(o.prefs.string("voice_output_mode"), QStringLiteral("inputAndCopy"));
}

TEST(OnboardingChoicesTests, ADictationKeyTakenFromALanguageLeavesItItsLetter) {
    Onboarding o;
    DictationLanguages::saveShortcuts({shortcut("ja", "J", "command"), shortcut("zh", "Z", "fn")}, o.prefs);
    OnboardingFlow& flow = o.make();
    QSignalSpy bindings(&LetterBindingNotices::shared(), &LetterBindingNotices::letterBindingsDidChange);
    flow.setDictationKey(K::command);
    EXPECT_EQ(o.prefs.string("dictation_key"), QStringLiteral("command"));
    EXPECT_EQ(bindings.count(), 1);
    const auto stored = DictationLanguages::loadShortcuts(o.prefs);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].modifierKey, std::nullopt);
    EXPECT_EQ(stored[0].letter, QStringLiteral("J"));
    EXPECT_EQ(stored[1].modifierKey, QStringLiteral("fn"));
}

TEST(OnboardingChoicesTests, TheRewriteKeyIsPickedAmongTheFreeKeys) {
    struct Case {
        const char* name;
        K dictationKey;
        QList<LanguageShortcut> shortcuts;
        std::optional<QString> picked;
    };
    const QList<Case> cases{
        {"right Option dictates", K::option, {}, QStringLiteral("optionLeft")},
        {"left Option dictates", K::optionLeft, {}, QStringLiteral("option")},
        {"languages hold the next keys",
         K::option,
         {shortcut("ja", "J", "optionLeft"), shortcut("zh", "Z", "nonsense")},
         QStringLiteral("command")},
        {"Fn is passed over: the display never reports it",
         K::option,
         {shortcut("ja", "J", "optionLeft"), shortcut("zh", "Z", "command"), shortcut("ko", "K", "controlRight")},
         QStringLiteral("shiftRight")},
        {"only Fn is left",
         K::option,
         {shortcut("ja", "J", "optionLeft"), shortcut("zh", "Z", "command"), shortcut("ko", "K", "controlRight"),
          shortcut("th", "T", "shiftRight")},
         std::nullopt},
        {"every key is taken",
         K::option,
         {shortcut("ja", "J", "optionLeft"), shortcut("zh", "Z", "command"), shortcut("ko", "K", "controlRight"),
          shortcut("hi", "H", "fn"), shortcut("th", "T", "shiftRight")},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Onboarding o;
        o.prefs.setValue("dictation_key", VoiceModifierKeys::rawValue(c.dictationKey));
        DictationLanguages::saveShortcuts(c.shortcuts, o.prefs);
        OnboardingFlow& flow = o.make();
        flow.setIsRewriting(true);
        EXPECT_EQ(o.prefs.storedObject("enhancement_enabled"), QVariant(true));
        EXPECT_EQ(o.prefs.string("rewrite_key"), c.picked);
        Onboarding::settle();
        EXPECT_EQ(o.policy, QList<bool>{true});
        flow.setIsRewriting(false);
        EXPECT_FALSE(o.prefs.string("rewrite_key").has_value());
        EXPECT_EQ(flow.rewriteKey(), std::nullopt);
    }
}

// Tasks switch rewriting on before the key slide; pressing the rewrite key there must not give
// one key both roles.
TEST(OnboardingChoicesTests, TheDictationKeyNeverEqualsTheRewriteKey) {
    Onboarding o;
    OnboardingFlow& flow = o.make();
    flow.moveTo(Step::intent);
    flow.chooseIntent(SetupIntent::day);
    ASSERT_EQ(o.prefs.string("rewrite_key"), QStringLiteral("optionLeft"));
    flow.setDictationKey(K::optionLeft);
    EXPECT_EQ(o.prefs.string("dictation_key"), QStringLiteral("optionLeft"));
    EXPECT_EQ(o.prefs.string("rewrite_key"), QStringLiteral("option"));
    EXPECT_EQ(flow.rewriteKey(), K::option);

    flow.setDictationKey(K::command);
    EXPECT_EQ(flow.rewriteKey(), K::option) << "a key that does not clash stays";
}

TEST(OnboardingChoicesTests, LanguageKeysAreOfferedAndStored) {
    Onboarding o;
    DictationLanguages::saveShortcuts({shortcut("ja", "J"), shortcut("zh", "Z", "command")}, o.prefs);
    OnboardingFlow& flow = o.make();
    EXPECT_FALSE(flow.needsLanguageKeys()) << "held keys reach every language by letter";
    flow.setActivationMode(VoiceActivationMode::toggleRecording);
    EXPECT_TRUE(flow.needsLanguageKeys());
    EXPECT_EQ(flow.keyChoices("ja"), (QList<K>{K::optionLeft, K::controlRight, K::fn, K::shiftRight}));
    EXPECT_EQ(flow.keyChoices("zh"), (QList<K>{K::optionLeft, K::command, K::controlRight, K::fn, K::shiftRight}))
        << "a language keeps its own key among its choices";

    flow.setKey(K::fn, "ja");
    EXPECT_FALSE(flow.needsLanguageKeys());
    EXPECT_EQ(DictationLanguages::loadShortcuts(o.prefs).first().modifierKey, QStringLiteral("fn"));
    flow.setKey(std::nullopt, "ja");
    EXPECT_EQ(DictationLanguages::loadShortcuts(o.prefs).first().modifierKey, std::nullopt);

    Onboarding none;
    none.prefs.setValue("voice_activation_mode", "toggleRecording");
    EXPECT_FALSE(none.make().needsLanguageKeys());
}

TEST(OnboardingChoicesTests, PickingLanguagesStoresThemAndTracksTheirModels) {
    Onboarding o;
    OnboardingFlow& flow = o.make();
    flow.setLanguageCodes({"en"});
    EXPECT_TRUE(o.prefs.storedKeys().isEmpty()) << "the current list changes nothing";
    EXPECT_TRUE(o.dictation.prepared.isEmpty());

    flow.setLanguageCodes({"fr", "ja", "en"});
    EXPECT_EQ(DictationLanguages::loadCodes(o.prefs), (QStringList{"fr", "ja", "en"}));
    EXPECT_EQ(o.state.dictationLanguage(), QStringLiteral("fr"));
    ASSERT_EQ(flow.languageShortcuts().size(), 1) << "Japanese needs its own model, so it gets a letter";
    EXPECT_EQ(flow.languageShortcuts().first().languageCode, QStringLiteral("ja"));
    EXPECT_EQ(o.dictation.prepared, (QStringList{"fr", "ja"}));
    EXPECT_EQ(flow.model().downloadCount(), 2);

    flow.setLanguageCodes({});
    EXPECT_TRUE(flow.languageCodes().isEmpty());
    EXPECT_EQ(DictationLanguages::loadCodes(o.prefs), (QStringList{"fr", "ja", "en"})) << "an empty list is not saved";
    EXPECT_EQ(o.state.dictationLanguage(), QStringLiteral("fr"));
    EXPECT_EQ(flow.model().phase(), SpeechModelStatus::Phase::notNeeded());
}

TEST(OnboardingChoicesTests, ModelLanguagesStandForTheirGroups) {
    struct Case {
        const char* name;
        QStringList codes;
        QStringList languages;
        int downloads;
        int japanese;
        SpeechModelStatus::Phase::Kind phase;
    };
    using Kind = SpeechModelStatus::Phase::Kind;
    const QList<Case> cases{
        {"shared model with Japanese", {"en", "fr", "ja"}, {"en", "ja"}, 1, 1, Kind::downloading},
        {"one shared model", {"en", "es"}, {"en"}, 1, 0, Kind::downloading},
        {"only the platform's recogniser", {"zh"}, {"zh"}, 0, 0, Kind::notNeeded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Onboarding o;
        o.storeLanguages(c.codes);
        OnboardingFlow& flow = o.make();
        QStringList identifiers;
        for (const auto& language : flow.modelLanguages()) identifiers << language.identifier();
        EXPECT_EQ(identifiers, c.languages);
        flow.prepareSpeechModels();
        flow.prepareSpeechModels();  // a retry finds the download running
        EXPECT_EQ(o.downloadStarts, c.downloads);
        EXPECT_EQ(o.japaneseInstalls, 2 * c.japanese);
        EXPECT_EQ(flow.model().phase().kind, c.phase);
    }
}

TEST(OnboardingChoicesTests, AFailedDownloadIsStartedAgainByTheRetry) {
    Onboarding o;
    o.storeLanguages({"en"});
    OnboardingFlow& flow = o.make();
    flow.prepareSpeechModels();
    o.parakeet = ModelState::error(QStringLiteral("Network down"));
    o.sharedDownloading = false;
    o.clock.advance(std::chrono::milliseconds(400));
    EXPECT_EQ(flow.model().phase(), SpeechModelStatus::Phase::failed(QStringLiteral("Network down")));
    EXPECT_TRUE(flow.model().isPolling()) << "a failure is followed, so a model installed by hand shows";
    for (int i = 0; i < SpeechModelStatus::recheckEvery; ++i) o.clock.advance(std::chrono::milliseconds(400));
    EXPECT_EQ(o.rechecks, 1);
    o.parakeet = ModelState::downloading(0.5);
    flow.prepareSpeechModels();
    EXPECT_EQ(o.downloadStarts, 2);
    EXPECT_TRUE(flow.model().isPolling());
    EXPECT_EQ(flow.model().phase(), SpeechModelStatus::Phase::downloading(0.5));
}

// A copy without a model server says so in words, not with the downloader's configuration keys; with one,
// the download's own failure is shown.
TEST(OnboardingChoicesTests, AFailedDownloadWithoutAModelServerSaysSoPlainly) {
    const QString unconfigured = QStringLiteral(
        "Failed to download metadata.json: no model server is configured (CORVELLA_ModelStorageURL or bundle.conf)");
    for (const bool server : {true, false}) {
        Onboarding o;
        o.modelServer = server;
        o.storeLanguages({"en"});
        OnboardingFlow& flow = o.make();
        flow.prepareSpeechModels();
        o.parakeet = ModelState::error(server ? QStringLiteral("Network down") : unconfigured);
        o.sharedDownloading = false;
        o.clock.advance(std::chrono::milliseconds(400));
        const QString expected = server ? QStringLiteral("Network down")
                                        : QStringLiteral("This copy of Corvella has no model server to download "
                                                         "the speech model from.");
        EXPECT_EQ(flow.property("hasModelServer").toBool(), server);
        EXPECT_EQ(flow.property("modelMessage").toString(), expected);
        EXPECT_EQ(flow.modelRowText(), expected);
    }
}

TEST(OnboardingChoicesTests, ATranslationLetterPushesAPresetToAnotherLetter) {
    Onboarding o;
    QList<PromptPreset> presets = PromptPreset::loadAll(o.prefs);
    ASSERT_FALSE(presets.isEmpty());
    for (auto& p : presets) p.shortcut.reset();
    presets.first().shortcut = QStringLiteral("S");
    PromptPreset::saveAll(o.prefs, presets);
    OnboardingFlow& flow = o.make();

    flow.toggleTranslationTarget("es", "Spanish");
    ASSERT_EQ(flow.translationTargets().size(), 1);
    EXPECT_EQ(flow.translationTargets().first().letter, QStringLiteral("S"));
    EXPECT_EQ(TranslationMapping::loadAll(o.prefs), flow.translationTargets());
    const PromptPreset moved = PromptPreset::loadAll(o.prefs).first();
    ASSERT_TRUE(moved.shortcutLetter().has_value());
    EXPECT_NE(*moved.shortcutLetter(), QStringLiteral("S"));
    Onboarding::settle();
    EXPECT_EQ(flow.translationTargetsNeedingDownload(), flow.translationTargets());

    const auto presetsBefore = PromptPreset::loadAll(o.prefs);
    flow.toggleTranslationTarget("es", "Spanish");
    EXPECT_TRUE(flow.translationTargets().isEmpty());
    EXPECT_TRUE(TranslationMapping::loadAll(o.prefs).isEmpty());
    EXPECT_EQ(PromptPreset::loadAll(o.prefs), presetsBefore) << "removing a target moves no preset";
    Onboarding::settle();
    EXPECT_TRUE(flow.translationTargetsNeedingDownload().isEmpty());
}
