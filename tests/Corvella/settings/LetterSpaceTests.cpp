#include "Corvella/dictation/DictationNeighbours.h"
#include "Corvella/server/DictationLanguages.h"
#include "Corvella/server/PromptPreset.h"
#include "Corvella/server/ServerLaunch.h"
#include "Corvella/server/TranslationMapping.h"
#include "Corvella/settings/TranslationGroupModel.h"
#include "TessalineUtils/Preferences.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace corvella;

namespace {

// Presets, translations and language shortcuts read from one temporary settings file, as the
// application reads them.
struct LetterSpace : ::testing::Test {
    QTemporaryDir dir;
    tessaline::Preferences prefs{dir.path() + QStringLiteral("/prefs.conf")};
    DictationNeighbours letters;
    TranslationGroupModel::Sources sources{
        [] {
            return QList<TranslationTargets::Offered>{{u"de"_qs, u"Deutsch"_qs}, {u"fr"_qs, u"Français"_qs}};
        },
        {},
        {}};

    LetterSpace() {
        installDictationNeighbours(letters, prefs, nullptr);
        PromptPreset email;
        email.id = QUuid::createUuid();
        email.name = u"Email"_qs;
        email.instruction = u"Write it as an email."_qs;
        email.shortcut = u"D"_qs;
        PromptPreset::saveAll(prefs, {email});
        DictationLanguages::saveShortcuts({{u"ja"_qs, u"日本語"_qs, u"E"_qs, std::nullopt}}, prefs);
        TranslationMapping::saveAll(prefs, {{u"S"_qs, u"es"_qs, u"Español"_qs}});
    }
    QString presetLetter() { return PromptPreset::loadAll(prefs).first().shortcutLetter().value_or(QString()); }
};

}  // namespace

TEST_F(LetterSpace, ChoicesLeaveOutEveryLetterHeldElsewhere) {
    TranslationGroupModel model(prefs, letters, sources);
    const QStringList choices = model.letterChoices(u"es"_qs);
    EXPECT_TRUE(choices.contains(u"S"_qs)) << "its own letter";
    for (const char* held : {"D", "E"}) EXPECT_FALSE(choices.contains(QString::fromLatin1(held))) << held;
    EXPECT_EQ(choices.size(), 24);
    model.setLetter(u"es"_qs, u"D"_qs);
    EXPECT_EQ(model.mappings().first().letter, u"S"_qs) << "a preset's letter is not offered, nor taken";
}

TEST_F(LetterSpace, AddingTakesTheNextFreeLetterOfTheName) {
    TranslationGroupModel model(prefs, letters, sources);
    model.add(u"de"_qs);  // D is the preset's, E the language's: U from "Deutsch"
    ASSERT_EQ(model.mappings().size(), 2);
    EXPECT_EQ(model.mappings()[1], (TranslationMapping{u"U"_qs, u"de"_qs, u"Deutsch"_qs}));
    EXPECT_EQ(TranslationMapping::loadAll(prefs).size(), 2);
    model.remove(u"es"_qs);
    EXPECT_EQ(TranslationMapping::loadAll(prefs), (QList<TranslationMapping>{{u"U"_qs, u"de"_qs, u"Deutsch"_qs}}));
}

TEST_F(LetterSpace, ATranslationThatTakesAPresetsLetterMovesThePreset) {
    TranslationGroupModel model(prefs, letters, sources);
    model.applyMappings({{u"S"_qs, u"es"_qs, u"Español"_qs}, {u"D"_qs, u"de"_qs, u"Deutsch"_qs}});
    EXPECT_EQ(presetLetter(), u"M"_qs) << "Email: E is a language's, so M";
    EXPECT_EQ(TranslationMapping::loadAll(prefs).size(), 2);

    // The languages then re-derive around both: their stored letter stays free of them.
    DictationLanguages::save({u"en"_qs, u"ja"_qs}, prefs, letters);
    EXPECT_EQ(DictationLanguages::loadShortcuts(prefs).first().letter, u"E"_qs);
    TranslationMapping::saveAll(prefs, {{u"E"_qs, u"es"_qs, u"Español"_qs}});
    DictationLanguages::save({u"en"_qs, u"ja"_qs}, prefs, letters);
    EXPECT_EQ(DictationLanguages::loadShortcuts(prefs).first().letter, u"A"_qs);
}

TEST_F(LetterSpace, WithEveryLetterBoundAddingDoesNothing) {
    QList<TranslationMapping> all;
    for (char c = 'A'; c <= 'Z'; ++c)
        if (c != 'D' && c != 'E') all.append({QString(QChar(c)), u"x"_qs + QChar(c).toLower(), u"X"_qs});
    TranslationMapping::saveAll(prefs, all);
    TranslationGroupModel model(prefs, letters, sources);
    model.add(u"de"_qs);
    EXPECT_EQ(model.mappings().size(), 24);
}

TEST_F(LetterSpace, HintFollowsTheKeyAndActivation) {
    prefs.setValue(u"dictation_key"_qs, u"commandLeft"_qs);
    TranslationGroupModel model(prefs, letters, sources);
    EXPECT_EQ(model.hint(), QString::fromUtf8("Hold Super+S to speak Español, translated on this computer."));
    EXPECT_FALSE(model.hintIsWarning());
    prefs.setValue(u"voice_activation_mode"_qs, u"doubleTapToStart"_qs);
    EXPECT_TRUE(model.hintIsWarning());
    EXPECT_EQ(model.hint(), u"These letters need your dictation key held down. Change it in Dictation."_qs);
}
