#include "Corvella/dictation/DictationNeighbours.h"
#include "Corvella/dictation/LetterBinding.h"
#include "Corvella/engines/ParakeetJapaneseEngine.h"
#include "Corvella/server/DictationLanguages.h"
#include "TessalineUtils/Preferences.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace corvella;
namespace DL = corvella::DictationLanguages;

namespace {

struct Languages : ::testing::Test {
    QTemporaryDir dir;
    tessaline::Preferences prefs{dir.path() + QStringLiteral("/prefs.conf")};
    std::vector<PresetLetter> presets;
    std::vector<TranslationLetter> translations;
    DictationNeighbours letters;
    std::vector<LanguageShortcutEntry> storedLanguageLetters;

    Languages() {
        letters.loadPresets = [this] { return presets; };
        letters.loadTranslationMappings = [this] { return translations; };
        // What the merged table would show: these languages replace translation and preset letters there.
        letters.loadLanguageShortcuts = [this] { return storedLanguageLetters; };
    }

    void takeByTranslation(const char* letter) { translations.push_back({QString::fromLatin1(letter), u"it"_qs}); }
    void takeByPreset(const char* letter) { presets.push_back({QUuid::createUuid(), QString::fromLatin1(letter)}); }
    QList<LanguageShortcut> saveAndLoad(const QStringList& codes) {
        DL::save(codes, prefs, letters);
        return DL::loadShortcuts(prefs);
    }
};

QStringList list(std::initializer_list<const char*> codes) {
    QStringList out;
    for (const char* c : codes) out << QString::fromUtf8(c);
    return out;
}

}  // namespace

TEST_F(Languages, LoadCodesFallsBackAndRefusesImplausibleMirroredCodes) {
    struct Case {
        std::optional<QByteArray> list;
        std::optional<QString> one;
        QStringList expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, list({"en"})},
        {QByteArray("[]"), u"fr"_qs, list({"fr"})},
        {QByteArray(R"(["en","fr","ja","en"])"), u"de"_qs, list({"en", "fr", "ja", "en"})},
        {QByteArray("not json"), u"pt-PT"_qs, list({"pt-PT"})},
        {QByteArray(R"(["en",3])"), std::nullopt, list({"en"})},
        {QByteArray(R"(["zh-TW","sr-Latn-RS"])"), std::nullopt, list({"zh-TW", "sr-Latn-RS"})},
        {QByteArray(R"(["<b>x</b>"])"), u"it"_qs, list({"it"})},
        {QByteArray(R"(["en"])").replace("en", QByteArray(200, 'e')), u"../../x"_qs, list({"en"})},
    };
    for (const Case& c : cases) {
        prefs.remove(u"dictation_languages"_qs);
        prefs.remove(u"dictation_language"_qs);
        if (c.list) prefs.setValue(u"dictation_languages"_qs, *c.list);
        if (c.one) prefs.setValue(u"dictation_language"_qs, *c.one);
        EXPECT_EQ(DL::loadCodes(prefs), c.expected) << (c.list ? c.list->constData() : "none");
    }
    EXPECT_TRUE(DL::loadShortcuts(prefs).isEmpty());
}

TEST_F(Languages, SaveStoresTheListItsFirstCodeAndOneShortcutPerExtraGroup) {
    QSignalSpy posted(&LetterBindingNotices::shared(), &LetterBindingNotices::letterBindingsDidChange);
    const auto shortcuts = saveAndLoad(list({"en", "fr", "ja"}));
    EXPECT_EQ(*prefs.data(u"dictation_languages"_qs), QByteArray(R"(["en","fr","ja"])"));
    EXPECT_EQ(*prefs.string(u"dictation_language"_qs), u"en"_qs);
    ASSERT_EQ(shortcuts.size(), 1);
    EXPECT_EQ(shortcuts[0].languageCode, u"ja"_qs);
    EXPECT_EQ(shortcuts[0].displayName, QString::fromUtf8("日本語"));
    EXPECT_EQ(shortcuts[0].letter, u"A"_qs) << "a name without ASCII letters takes the alphabet's first free one";
    EXPECT_EQ(posted.size(), 1);

    // One group only: the stored list becomes empty and the notice still goes out.
    EXPECT_TRUE(saveAndLoad(list({"en", "fr"})).isEmpty());
    EXPECT_EQ(*prefs.data(u"dictation_language_shortcuts"_qs), QByteArray("[]"));
    EXPECT_EQ(posted.size(), 2);

    DL::save({}, prefs, letters);
    EXPECT_EQ(*prefs.data(u"dictation_languages"_qs), QByteArray(R"(["en","fr"])")) << "an empty list is never stored";
    EXPECT_EQ(posted.size(), 2);
}

TEST_F(Languages, LettersFollowTheNameAndSkipWhatPresetsAndTranslationsHold) {
    struct Case {
        std::vector<const char*> translationLetters, presetLetters;
        const char* expected;
    };
    const Case cases[] = {
        {{}, {}, "E"},
        {{"E"}, {}, "N"},
        {{"E"}, {"N"}, "G"},
        {{"E", "N", "G", "L", "I", "S", "H"}, {"A"}, "B"},
    };
    for (const Case& c : cases) {
        translations.clear();
        presets.clear();
        for (const char* l : c.translationLetters) takeByTranslation(l);
        for (const char* l : c.presetLetters) takeByPreset(l);
        const auto shortcuts = saveAndLoad(list({"ja", "en", "fr"}));
        ASSERT_EQ(shortcuts.size(), 1);
        EXPECT_EQ(shortcuts[0].languageCode, u"en"_qs);
        EXPECT_EQ(shortcuts[0].displayName, u"English"_qs);
        EXPECT_EQ(shortcuts[0].letter, QString::fromLatin1(c.expected));
        prefs.remove(u"dictation_language_shortcuts"_qs);
    }
}

TEST_F(Languages, AStoredLanguageLetterThatATranslationNowUsesIsGivenUp) {
    DL::saveShortcuts({{u"en"_qs, u"English"_qs, u"T"_qs, u"shiftRight"_qs}}, prefs);
    // The merged letter table lets the language keep T; the translation's own list must win here.
    storedLanguageLetters = {{u"en"_qs, u"T"_qs, std::nullopt}};
    takeByTranslation(" t");
    ASSERT_EQ(LetterBinding::all(letters).value(u"T"_qs), LetterBinding::language(u"en"_qs));
    const auto shortcuts = saveAndLoad(list({"ja", "en"}));
    ASSERT_EQ(shortcuts.size(), 1);
    EXPECT_EQ(shortcuts[0].letter, u"E"_qs);
    EXPECT_EQ(shortcuts[0].modifierKey, u"shiftRight"_qs) << "the key of its own stays";
}

TEST_F(Languages, TheSharedGroupKeepsItsLetterAndKeyWhenItsLeadChanges) {
    DL::saveShortcuts({{u"en"_qs, u"English"_qs, u"Q"_qs, u"controlRight"_qs}}, prefs);
    const auto shortcuts = saveAndLoad(list({"ja", "de"}));
    ASSERT_EQ(shortcuts.size(), 1);
    EXPECT_EQ(shortcuts[0], (LanguageShortcut{u"de"_qs, u"Deutsch"_qs, u"Q"_qs, u"controlRight"_qs}));
}

TEST_F(Languages, LaterGroupsCannotReuseALetterAndFullAlphabetGivesNone) {
    const auto two = saveAndLoad(list({"en", "nl", "nb"}));
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].letter, u"N"_qs);
    EXPECT_EQ(two[1].letter, u"O"_qs) << "Norsk: N is taken, so the next letter of its own name";

    for (char c = 'A'; c <= 'Z'; ++c) takeByPreset(QByteArray(1, c).constData());
    EXPECT_TRUE(saveAndLoad(list({"en", "ja", "ko"})).isEmpty());
}

TEST_F(Languages, NormalisersOnlyWhileEveryPickedLanguageHasThem) {
    DL::save(list({"en", "de"}), prefs, letters);
    const auto stored = QJsonDocument::fromJson(*prefs.data(u"voice_normalization_languages"_qs)).array();
    QStringList codes;
    for (const auto& v : stored) codes << v.toString();
    codes.sort();
    EXPECT_EQ(codes, list({"de", "en"}));
    DL::save(list({"en", "ja"}), prefs, letters);
    EXPECT_FALSE(prefs.data(u"voice_normalization_languages"_qs));
}

TEST(DictationLanguagesLists, ToggledAndPromoted) {
    EXPECT_EQ(DL::toggled(u"fr"_qs, list({"fr"})), list({"fr"}));
    EXPECT_EQ(DL::toggled(u"it"_qs, list({"en"})), list({"en", "it"}));
    EXPECT_EQ(DL::toggled(u"en"_qs, list({"en", "fr"})), list({"fr"}));
    EXPECT_EQ(DL::promoted(u"fr"_qs, list({"ja", "en", "ko", "fr"})), list({"fr", "en", "ja", "ko"}));
    EXPECT_EQ(DL::promoted(u"ko"_qs, list({"en", "ko", "fr"})), list({"ko", "en", "fr"}));
    EXPECT_EQ(DL::promoted(u"de"_qs, list({"en"})), list({"en"}));
}

TEST(DictationLanguagesLists, GroupsAndLeadingCodes) {
    using G = DL::Group;
    const QStringList picked = list({"ja", "fr", "en-GB", "en", "ja"});
    EXPECT_EQ(DL::groups(picked), (QList<G>{G::own(u"ja"_qs), G::shared(), G::own(u"en-GB"_qs)}));
    EXPECT_EQ(DL::leadingCode(G::shared(), picked), u"fr"_qs);
    EXPECT_EQ(DL::leadingCode(G::own(u"ko"_qs), picked), std::nullopt);
    EXPECT_EQ(DL::leadingCode(G::shared(), list({"ja"})), std::nullopt);
}

TEST(DictationLanguagesLists, OfferedFollowsThePreferredOrderThenNames) {
    const auto offered = DL::offered();
    QStringList codes;
    for (const auto& o : offered) codes << o.code;
    // Whatever the engines serve, the listed codes come in the table's order and none is missing.
    QStringList listed;
    for (const QString& code : DL::preferredOrder())
        if (codes.contains(code)) listed << code;
    EXPECT_EQ(codes.mid(0, listed.size()), listed);
    for (const QString& code : DL::sharedModelCodes() + list({"ja"})) EXPECT_TRUE(codes.contains(code)) << code.toStdString();
    const auto extra = DL::offeredFrom(list({"sv", "nl", "de", "en"}));
    EXPECT_EQ(extra[0].code, u"en"_qs);
    EXPECT_EQ(extra[1].code, u"de"_qs);
    EXPECT_EQ(extra[2], (DL::Offered{u"nl"_qs, u"Nederlands"_qs}));
    EXPECT_EQ(extra[3], (DL::Offered{u"sv"_qs, u"Svenska"_qs}));
}

TEST(DictationLanguagesLists, LanguagesNoRecogniserHereHearsAreOfferedAsUnavailable) {
    // Japanese has a model of its own, heard once it is installed or while it can be downloaded.
    struct Installation final : JapaneseModelInstallation {
        bool installable = true;
        bool isInstalled() override { return false; }
        bool canInstall() override { return installable; }
        QCoro::Task<> ensureInstalled() override { co_return; }
        QCoro::Task<> repairFile(QString, QString) override { co_return; }
    };
    auto japanese = std::make_shared<Installation>();
    JapaneseModelInstallation::setShared(japanese);
    for (bool installable : {true, false}) {
        japanese->installable = installable;
        // Chinese and Korean go to the platform's recogniser, of which this computer has none.
        QMap<QString, bool> available;
        for (const auto& o : DL::offered()) available[o.code] = o.available;
        for (const char* code : {"zh", "zh-TW", "ko"}) EXPECT_FALSE(available.value(code, true)) << code;
        for (const char* code : {"en", "de"}) EXPECT_TRUE(available.value(code, false)) << code;
        EXPECT_EQ(available.value(u"ja"_qs), installable);
    }
    JapaneseModelInstallation::setShared(nullptr);
}

TEST(DictationLanguagesLists, ShortcutsAreStoredInTheirFixedShape) {
    const QList<LanguageShortcut> shortcuts{{u"ja"_qs, QString::fromUtf8("日本語"), u"A"_qs, std::nullopt},
                                            {u"de"_qs, u"Deutsch \"x\""_qs, u"D"_qs, u"fn"_qs}};
    const QByteArray data = DL::encodeShortcuts(shortcuts);
    EXPECT_EQ(data, QByteArray(R"([{"languageCode":"ja","displayName":")") + "日本語" +
                        R"(","letter":"A"},{"languageCode":"de","displayName":"Deutsch \"x\"","letter":"D",)"
                        R"("modifierKey":"fn"}])");
    EXPECT_EQ(DL::decodeShortcuts(data), shortcuts);
    EXPECT_EQ(DL::decodeShortcuts(R"([{"languageCode":"ja","displayName":"x","letter":"A"},{"letter":"B"}])"),
              std::nullopt)
        << "one malformed element drops them all";
}
