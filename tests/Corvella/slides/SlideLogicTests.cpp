#include "Corvella/onboarding/ModelProgressText.h"
#include "Corvella/slides/SlideLogic.h"
#include "TessalineUtils/Preferences.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace corvella;
using namespace corvella::SlideLogic;
using K = VoiceModifierKey;

namespace {
struct Coded {
    QString code;
    bool operator==(const Coded&) const = default;
};
QList<Coded> coded(const QStringList& codes) {
    QList<Coded> out;
    for (const auto& c : codes) out << Coded{c};
    return out;
}
QStringList codesOf(const QList<Coded>& items) {
    QStringList out;
    for (const auto& i : items) out << i.code;
    return out;
}
LanguageShortcut jaShortcut(std::optional<QString> key = std::nullopt) {
    return {"ja", "Japanese", "J", std::move(key)};
}
}  // namespace

TEST(SlideLogicTests, FeaturedLanguagesKeepEveryPickOnACard) {
    const QList<Coded> all = coded({"en", "zh", "es", "fr", "pt", "ru", "de", "ja", "ko"});
    struct Case {
        const char* name;
        QStringList preferred;
        QSet<QString> selected;
        QStringList cards;
    };
    const QList<Case> cases{
        {"preferred first, topped up in order", {"de", "en"}, {"en"}, {"de", "en", "zh", "es", "fr", "pt"}},
        {"a pick from the menu takes the last unpicked card",
         {"de", "en"},
         {"en", "ko"},
         {"de", "en", "zh", "es", "fr", "ko"}},
        {"with every card picked the grid grows",
         {},
         {"en", "zh", "es", "fr", "pt", "ru", "ja"},
         {"en", "zh", "es", "fr", "pt", "ru", "ja"}},
        {"a long preferred list is not cut",
         {"en", "zh", "es", "fr", "pt", "ru", "de"},
         {},
         {"en", "zh", "es", "fr", "pt", "ru", "de"}},
        {"a pick no longer offered shows nowhere", {}, {"xx"}, {"en", "zh", "es", "fr", "pt", "ru"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codesOf(featuredLanguages(all, c.preferred, c.selected, 6)), c.cards);
    }
}

TEST(SlideLogicTests, PreferredLanguagesMatchCandidatesByPrefix) {
    const QStringList candidates{"en", "zh-TW", "de", "fr"};
    EXPECT_EQ(orderedByPreferredLanguages(candidates, {}, {"de-DE", "en-US"}), (QStringList{"de", "en"}));
    EXPECT_EQ(orderedByPreferredLanguages(candidates, {"fr", "es", "en"}, {"zh", "en-GB"}),
              (QStringList{"zh-TW", "fr", "en"}))
        << "zh finds zh-TW; a fallback that is no candidate is dropped; repeats are kept once";
}

TEST(SlideLogicTests, TheFourthKeyCardCarriesAnyOtherKey) {
    struct Case {
        std::optional<K> stored;
        QString fourth;
    };
    for (const auto& c : QList<Case>{{std::nullopt, "other"},
                                     {K::fn, "other"},
                                     {K::option, "other"},
                                     {K::command, "other"},
                                     {K::shiftRight, "shiftRight"},
                                     {K::control, "control"}}) {
        const auto choices = keyChoices(c.stored);
        ASSERT_EQ(choices.size(), 4);
        EXPECT_EQ(choices[0].id(), "option");
        EXPECT_EQ(choices[1].id(), "command");
        EXPECT_EQ(choices[2].id(), "fn");
        EXPECT_EQ(choices[3].id(), c.fourth);
        EXPECT_TRUE(choices[3].other);
    }
}

TEST(SlideLogicTests, LanguageCardsShowHowTheirGroupIsReached) {
    struct Case {
        const char* name;
        QString code;
        QStringList picked;
        QList<LanguageShortcut> shortcuts;
        VoiceActivationMode mode;
        std::optional<QString> label;
    };
    const auto hold = VoiceActivationMode::holdToRecord;
    const auto toggle = VoiceActivationMode::toggleRecording;
    const QList<Case> cases{
        {"not picked", "de", {"en"}, {}, hold, std::nullopt},
        {"one model for all", "de", {"en", "de"}, {}, hold, std::nullopt},
        {"main group with extra groups", "en", {"en", "ja"}, {jaShortcut()}, hold, "Alt"},
        {"extra group held with its letter", "ja", {"en", "ja"}, {jaShortcut()}, hold, "Alt+J"},
        {"extra group without its own key", "ja", {"en", "ja"}, {jaShortcut()}, toggle, std::nullopt},
        {"extra group with its own key", "ja", {"en", "ja"}, {jaShortcut("fn")}, toggle, "fn"},
        {"an own key that names no key", "ja", {"en", "ja"}, {jaShortcut("hyper")}, toggle, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(languageKeyLabel(c.code, c.picked, c.shortcuts, K::option, c.mode), c.label);
    }
    EXPECT_TRUE(canPromote("ja", {"en", "de", "ja"}));
    EXPECT_FALSE(canPromote("de", {"en", "de", "ja"})) << "same model group as the main language";
    EXPECT_FALSE(canPromote("ko", {"en"}));
}

TEST(SlideLogicTests, SlideTextsFollowTheChoices) {
    EXPECT_EQ(trySubtitle(false, VoiceActivationMode::holdToRecord, K::option, VoiceOutputMode::inputDirectly),
              "Hold Right Alt, say anything, then let go.");
    EXPECT_EQ(trySubtitle(false, VoiceActivationMode::doubleTapToStart, K::fn, VoiceOutputMode::inputDirectly),
              "Tap Fn twice, say anything, then tap it once more.");
    EXPECT_EQ(trySubtitle(true, VoiceActivationMode::holdToRecord, K::option, VoiceOutputMode::copyToClipboard),
              "Everywhere else it lands on your clipboard, ready to paste.");

    const TranslationMapping spanish{"E", "es", "Spanish"};
    const TranslationMapping german{"G", "de", "German"};
    EXPECT_EQ(translationSubtitle({spanish}),
              "Hold your dictation key and tap E while you talk, and it arrives in Spanish.");
    EXPECT_TRUE(translationSubtitle({spanish, german}).endsWith(". Every language you pick gets a letter of its own."));
    EXPECT_TRUE(translationSubtitle({}).startsWith("Hold your dictation key and tap a letter"));
    EXPECT_EQ(translationDownloadText({spanish}), "Spanish needs a one-time download.");
    EXPECT_EQ(translationDownloadText({spanish, german, german}), "3 languages need a one-time download.");

    EXPECT_EQ(doneTitle(true), "Almost there");
    EXPECT_EQ(doneTitle(false), "You're set");
    EXPECT_EQ(doneSubtitle(false, SetupIntent::keep), "Corvella is set up to keep what gets said.");
    EXPECT_TRUE(doneSubtitle(true, SetupIntent::keep).startsWith("Corvella is installed and your microphone works."));
    EXPECT_EQ(doneTranslationRow(K::fn, {spanish, german}), "Hold fn and tap E while you talk to get Spanish.");
    EXPECT_EQ(doneTranslationRow(K::fn, {}), std::nullopt);
    EXPECT_EQ(captureShortcutDetail("Ctrl+Shift+K"),
              "Ctrl+Shift+K from any app: a link, a file or a note, straight into your library.");
    EXPECT_TRUE(captureShortcutDetail("").startsWith("Alt+Super+C "));
}

TEST(SlideLogicTests, ModelRowTexts) {
    struct Case {
        QString phase;
        double progress;
        int count;
        QString text;
        tessaline::DownloadAmount amount = {};
    };
    for (const auto& c : QList<Case>{{"downloading", 0, 1, "Starting download…"},
                                     {"downloading", 0, 1, "Starting download…", {0, 600'000'000}},
                                     {"downloading", 0, 1, "Downloading 0%\n1.2\u00a0kB of 600\u00a0MB", {1'234, 600'000'000}},
                                     {"downloading", 0.999, 1, "Downloading 99%"},
                                     {"downloading", 0.42, 2, "2 downloads 42%"},
                                     {"downloading", 0.42, 2, "2 downloads 42%\n252\u00a0MB of 600\u00a0MB", {252'000'000, 600'000'000}},
                                     {"downloading", 0.5, 1, "Downloading 50%\n1.2\u00a0GB of 2.4\u00a0GB", {1'200'000'000, 2'400'000'000}},
                                     {"preparing", 0, 1, "Getting ready…"},
                                     {"ready", 0, 1, "Ready to listen"},
                                     {"ready", 0, 2, "Ready in every language you picked"},
                                     {"notNeeded", 0, 0, "This language needs no download."},
                                     {"failed", 0, 1, "Disk full"}})
        EXPECT_EQ(modelProgressText(c.phase, c.progress, c.count, "Disk full", c.amount), c.text) << c.phase.toStdString();
}

// A second run of onboarding must not point an existing library at an empty folder.
TEST(SlideLogicTests, ConfirmingTheOtherLocationKeepsExistingNotesWhereTheyAre) {
    const auto keep = confirmNotesLocation(NotesLocation::iCloud, NotesLocation::local, true);
    EXPECT_EQ(keep.stored, NotesLocation::local);
    ASSERT_TRUE(keep.notice);
    EXPECT_TRUE(keep.notice->contains(NotesLocations::title(NotesLocation::local)));

    const auto fresh = confirmNotesLocation(NotesLocation::iCloud, NotesLocation::local, false);
    EXPECT_EQ(fresh.stored, NotesLocation::iCloud);
    EXPECT_FALSE(fresh.notice);
    EXPECT_EQ(confirmNotesLocation(NotesLocation::local, NotesLocation::local, true).stored, NotesLocation::local);

    QTemporaryDir dir;
    EXPECT_FALSE(folderHasEntries(dir.path()));
    QDir(dir.path()).mkdir("Inbox");
    EXPECT_TRUE(folderHasEntries(dir.path()));
}

TEST(SlideLogicTests, FeatureSwitchesReadAndWriteTheirSettings) {
    QTemporaryDir dir;
    tessaline::Preferences prefs(dir.path() + "/p.conf");
    using F = Feature;
    // Following to other computers is on by default, but only with a synced folder to follow through.
    EXPECT_EQ(loadEnabledFeatures(prefs, false), (QSet<F>{F::tidying, F::notetaker}));
    EXPECT_EQ(loadEnabledFeatures(prefs, true), (QSet<F>{F::tidying, F::notetaker, F::sharing}));

    prefs.setValue("auto_cleanup_level", "medium");
    EXPECT_TRUE(loadEnabledFeatures(prefs, true).contains(F::tidying));
    writeFeature(F::tidying, false, prefs);
    EXPECT_EQ(prefs.string("auto_cleanup_level"), "none");
    EXPECT_FALSE(loadEnabledFeatures(prefs, true).contains(F::tidying));
    writeFeature(F::tidying, true, prefs);
    EXPECT_EQ(prefs.string("auto_cleanup_level"), "light") << "back on is light, not medium";
    prefs.setValue("auto_cleanup_level", "bogus");
    EXPECT_TRUE(loadEnabledFeatures(prefs, true).contains(F::tidying));

    writeFeature(F::sharing, false, prefs);
    writeFeature(F::learning, true, prefs);
    writeFeature(F::rewriting, true, prefs);
    EXPECT_EQ(prefs.storedObject("icloud_sync_enabled"), QVariant(false));
    EXPECT_FALSE(loadEnabledFeatures(prefs, true).contains(F::sharing));
    EXPECT_EQ(prefs.storedObject("voice_learn_corrections"), QVariant(true));
    EXPECT_FALSE(prefs.storedObject("enhancement_enabled").has_value()) << "rewriting is the flow's to store";
}
