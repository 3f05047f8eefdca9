#include "Corvella/dictation/LetterBinding.h"
#include "Corvella/dictation/VoiceSettings.h"
#include "TessalineUtils/Preferences.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QSet>
#include <tuple>

using namespace corvella;

namespace {

struct PrefsFixture : ::testing::Test {
    testsupport::IsolatedHome home;
    tessaline::Preferences prefs{home.path() + QStringLiteral("/prefs.conf")};
};

TEST_F(PrefsFixture, UnrecognisedStoredValuesReadAsTheirDefaults) {
    EXPECT_EQ(VoiceSettings::dictationKey(prefs), VoiceModifierKey::option);
    EXPECT_FALSE(VoiceSettings::rewriteKey(prefs));
    prefs.setValue(QStringLiteral("dictation_key"), QStringLiteral("Option"));
    prefs.setValue(QStringLiteral("voice_activation_mode"), QStringLiteral("hold"));
    prefs.setValue(QStringLiteral("voice_audio_duck_mode"), QStringLiteral("loud"));
    prefs.setValue(QStringLiteral("voice_output_mode"), QStringLiteral("x"));
    prefs.setValue(QStringLiteral("rewrite_key"), QString());
    EXPECT_EQ(VoiceSettings::dictationKey(prefs), VoiceModifierKey::option);
    EXPECT_EQ(VoiceSettings::activationMode(prefs), VoiceActivationMode::holdToRecord);
    EXPECT_EQ(VoiceSettings::audioDuckMode(prefs), VoiceAudioDuckMode::mute);
    EXPECT_EQ(VoiceSettings::outputMode(prefs), VoiceOutputMode::inputDirectly);
    EXPECT_FALSE(VoiceSettings::rewriteKey(prefs));
    prefs.setValue(QStringLiteral("dictation_key"), QStringLiteral("controlRight"));
    prefs.setValue(QStringLiteral("rewrite_key"), QStringLiteral("shiftRight"));
    EXPECT_EQ(VoiceSettings::dictationKey(prefs), VoiceModifierKey::controlRight);
    EXPECT_EQ(VoiceSettings::rewriteKey(prefs), VoiceModifierKey::shiftRight);
}

TEST(VoiceModifierKey, NamesCodesAndAvailability) {
    using K = VoiceModifierKey;
    const std::tuple<K, const char*, const char*> names[] = {
        {K::fn, "Fn", "fn"},
        {K::control, "Left Ctrl", "Ctrl"},
        {K::controlRight, "Right Ctrl", "Ctrl"},
        {K::option, "Right Alt", "Alt"},
        {K::optionLeft, "Left Alt", "Alt"},
        {K::command, "Right Super", "Super"},
        {K::commandLeft, "Left Super", "Super"},
        {K::shiftRight, "Right Shift", "Shift"},
    };
    for (const auto& [key, name, cap] : names) {
        EXPECT_EQ(VoiceModifierKeys::displayName(key), QString::fromLatin1(name));
        EXPECT_EQ(VoiceModifierKeys::capText(key), QString::fromLatin1(cap)) << name;
    }
    QSet<int> codes;
    for (auto key : VoiceModifierKeys::all()) {
        codes.insert(VoiceModifierKeys::keyCode(key));
        EXPECT_EQ(VoiceModifierKeys::fromRaw(VoiceModifierKeys::rawValue(key)), key);
    }
    EXPECT_EQ(codes.size(), 8);
    EXPECT_EQ(VoiceModifierKeys::flagMask(VoiceModifierKey::option),
              VoiceModifierKeys::flagMask(VoiceModifierKey::optionLeft));
    EXPECT_FALSE(VoiceModifierKeys::isAvailable(VoiceModifierKey::fn));
    EXPECT_TRUE(VoiceModifierKeys::isAvailable(VoiceModifierKey::shiftRight));
    EXPECT_EQ(voiceBeamPalette(true).size(), 7u);
    EXPECT_EQ(title(VoiceActivationMode::doubleTapToStart), QStringLiteral("Double-Tap to Record"));
}

TEST(VoiceModifierKey, ChordLabelsUseTheUsualOrderWhateverTheFlagsOrder) {
    using namespace EventFlags;
    const std::tuple<std::uint64_t, const char*, const char*> cases[] = {
        {command | option, "C", "Alt+Super+C"},
        {control | option, "C", "Ctrl+Alt+C"},
        {shift | command, "R", "Shift+Super+R"},
        {command | shift | option | control, "K", "Ctrl+Alt+Shift+Super+K"},
        {function, "E", "fn+E"},
        {option, "", "Alt"},
        {0, "K", "K"},
    };
    for (const auto& [flags, key, shown] : cases)
        EXPECT_EQ(chordLabel(flags, QString::fromLatin1(key)), QString::fromLatin1(shown)) << shown;
}

TEST(LetterBinding, LanguageOverTranslationOverPreset) {
    DictationNeighbours sources;
    const auto id = QUuid::createUuid();
    sources.loadPresets = [&] {
        return std::vector<PresetLetter>{{id, QStringLiteral("Q")}, {QUuid::createUuid(), std::nullopt}};
    };
    sources.loadTranslationMappings = [] {
        return std::vector<TranslationLetter>{{QStringLiteral("Q"), QStringLiteral("fr")},
                                              {QStringLiteral("T"), QStringLiteral("es")}};
    };
    auto table = LetterBinding::all(sources);
    EXPECT_EQ(table.value(QStringLiteral("Q")), LetterBinding::translation(QStringLiteral("fr")));
    EXPECT_EQ(table.size(), 2);
    sources.loadLanguageShortcuts = [] {
        return std::vector<LanguageShortcutEntry>{{QStringLiteral("de"), QStringLiteral("Q"), std::nullopt}};
    };
    table = LetterBinding::all(sources);
    EXPECT_EQ(table.value(QStringLiteral("Q")), LetterBinding::language(QStringLiteral("de")));
    sources.loadLanguageShortcuts = nullptr;
    sources.loadTranslationMappings = nullptr;
    EXPECT_EQ(LetterBinding::all(sources).value(QStringLiteral("Q")), LetterBinding::preset(id));
    EXPECT_TRUE(LetterBinding::all(DictationNeighbours{}).isEmpty());
}

TEST(LetterBinding, StoredLettersBindTrimmedAndUpperCased) {
    DictationNeighbours sources;
    std::vector<TranslationLetter> stored{{QStringLiteral(" q "), QStringLiteral("fr")},
                                          {QStringLiteral("ab"), QStringLiteral("es")},
                                          {QStringLiteral(" "), QStringLiteral("it")},
                                          {QStringLiteral("1"), QStringLiteral("pt")}};
    sources.loadTranslationMappings = [&] { return stored; };
    sources.loadLanguageShortcuts = [] {
        return std::vector<LanguageShortcutEntry>{{QStringLiteral("de"), QStringLiteral("g\t"), std::nullopt},
                                                  {QStringLiteral("nl"), QStringLiteral("n\n"), std::nullopt}};
    };
    const auto table = LetterBinding::all(sources);
    EXPECT_EQ(table.value(QStringLiteral("Q")), LetterBinding::translation(QStringLiteral("fr")));
    EXPECT_EQ(table.value(QStringLiteral("N")), LetterBinding::language(QStringLiteral("nl")));
    EXPECT_EQ(table.value(QStringLiteral("G")), LetterBinding::language(QStringLiteral("de")));
    EXPECT_EQ(table.size(), 3) << "two letters, a blank and a digit do not bind";
    EXPECT_EQ(stored.front().letter, QStringLiteral(" q ")) << "the stored value is left as it is";
}

}  // namespace
