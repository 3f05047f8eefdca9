#include <QTemporaryDir>

#include "Corvella/postprocess/RealWords.h"
#include "Corvella/postprocess/SplitWordRepair.h"
#include "Corvella/postprocess/TextPostProcessor.h"
#include "StageTestSupport.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "platform/language/LanguageRecognizer.h"
#include "platform/spelling/FakeSpellChecker.h"
#include "platform/tagger/FakeTagger.h"

using namespace Qt::StringLiterals;
using namespace postprocesstest;
using corvella::FakeLanguageRecognizer;
using corvella::FakeSpellChecker;
namespace SWR = corvella::SplitWordRepair;

namespace {

FakeSpellChecker englishChecker() {
    FakeSpellChecker s;
    s.languages = {u"de_DE"_s, u"en_US"_s, u"fr"_s};
    s.words[u"en_US"_s] = {u"government"_s, u"govern"_s, u"ment"_s,   u"example"_s, u"ex"_s, u"ample"_s,
                           u"in"_s,         u"side"_s,   u"inside"_s, u"able"_s,    u"a"_s,  u"Paris"_s};
    s.words[u"fr"_s] = {u"rien"_s, u"ri"_s, u"en"_s, u"ne"_s, u"sais"_s, u"je"_s, u"able"_s};
    s.words[u"de_DE"_s] = {u"ment"_s, u"govern"_s, u"government"_s};
    return s;
}

struct RepairRow {
    QString input;
    QStringList codes;
    QString expected;
};
void PrintTo(const RepairRow& r, std::ostream* os) {
    *os << r.input.toStdString();
}

class Repair : public ::testing::TestWithParam<RepairRow> {};
TEST_P(Repair, Joins) {
    const FakeSpellChecker spelling = englishChecker();
    const FakeLanguageRecognizer recognizer;
    EXPECT_EQ(SWR::repair(GetParam().input, GetParam().codes, {}, spelling, recognizer), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Table, Repair,
    ::testing::Values(RepairRow{u"nospace"_s, {u"en"_s}, u"nospace"_s},
                      RepairRow{u"U S A and I B M rocks"_s, {u"en"_s}, u"USA and IBM rocks"_s},
                      RepairRow{u"US A, U.S.A. and aU S"_s, {u"en"_s}, u"US A, U.S.A. and aU S"_s},
                      RepairRow{u"the govern ment said"_s, {u"en"_s}, u"the government said"_s},
                      RepairRow{u"govern  ment, govern-ment, govern\nment"_s,
                                {u"en"_s},
                                u"govern  ment, govern-ment, govern\nment"_s},
                      RepairRow{u"ex ample and in side"_s, {u"en"_s}, u"example and in side"_s},
                      // German also accepts "ment" and lists no suffixes: no join without detection
                      RepairRow{u"govern ment"_s, {u"en"_s, u"de"_s}, u"govern ment"_s},
                      RepairRow{u"x a ble"_s, {u"en"_s}, u"x able"_s},
                      RepairRow{u"l' a ble"_s, {u"fr"_s}, u"l' able"_s},
                      RepairRow{u"je ne sais ri en"_s, {u"fr"_s}, u"je ne sais rien"_s},
                      RepairRow{u"je sais pas ri en. ri en"_s, {u"fr"_s}, u"je sais pas ri en. ri en"_s},
                      RepairRow{u"govern ment"_s, {u"it"_s}, u"govern ment"_s},
                      // a stutter of the pronoun is no acronym
                      RepairRow{u"I I think so, A I and U S A"_s, {u"en"_s}, u"I I think so, AI and USA"_s}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(Repair, DetectedLanguageJoinsOnlyThroughItsSuffixRow) {
    const FakeSpellChecker spelling = englishChecker();
    FakeLanguageRecognizer recognizer;
    recognizer.answer = corvella::LanguageHypothesis{u"en"_s, 0.95};
    EXPECT_EQ(SWR::repair(u"govern ment"_s, {u"de"_s}, {}, spelling, recognizer), u"government"_s);
    recognizer.answer = corvella::LanguageHypothesis{u"en"_s, 0.8};  // below 0.9: ignored
    EXPECT_EQ(SWR::repair(u"govern ment"_s, {u"de"_s}, {}, spelling, recognizer), u"govern ment"_s);
}

TEST(Repair, ProtectedWordsJoinWithoutAnySpellLanguage) {
    const FakeSpellChecker none;
    const FakeLanguageRecognizer recognizer;
    const QSet<QString> protectedWords =
        SWR::protectedWords({tessaline::WordReplacement(QUuid::createUuid(), {u"x"_s}, u"Corvella"_s),
                             tessaline::WordReplacement(QUuid::createUuid(), {u"y"_s}, u"two words"_s)});
    EXPECT_EQ(protectedWords, QSet<QString>{u"corvella"_s});
    EXPECT_EQ(SWR::repair(u"use Cor Vella now"_s, {u"en"_s}, protectedWords, none, recognizer), u"use CorVella now"_s);
}

TEST(Repair, AsksEachSpellingOnce) {
    FakeSpellChecker spelling = englishChecker();
    const FakeLanguageRecognizer recognizer;
    SWR::repair(u"govern ment govern ment govern ment"_s, {u"en"_s}, {}, spelling, recognizer);
    const int once = spelling.questions;
    spelling.questions = 0;
    SWR::repair(u"govern ment"_s, {u"en"_s}, {}, spelling, recognizer);
    EXPECT_EQ(spelling.questions, once);
}

TEST(RealWords, RegionalDictionaryPrefersLocaleThenMainRegion) {
    const QStringList available{u"de_BE"_s, u"de_DE"_s, u"en_US"_s, u"es_AR"_s, u"es_ES"_s,
                                u"fr"_s,    u"pt_BR"_s, u"pt_PT"_s, u"sv_FI"_s};
    const struct {
        QString code, locale, expected;
    } rows[]{{u"de"_s, u"en_US"_s, u"de_DE"_s}, {u"de"_s, u"de_BE.UTF-8"_s, u"de_BE"_s},
             {u"es"_s, u"C"_s, u"es_ES"_s},     {u"es-AR"_s, u"en_US"_s, u"es_AR"_s},
             {u"pt"_s, u"C"_s, u"pt_PT"_s},     {u"pt"_s, u"pt_BR"_s, u"pt_BR"_s},
             {u"pt"_s, u"fr_BR"_s, u"pt_PT"_s}, {u"fr"_s, u"fr_CA"_s, u"fr"_s},
             {u"sv"_s, u"en_US"_s, u"sv_FI"_s}, {u"it"_s, u"it_IT"_s, QString()}};
    for (const auto& r : rows)
        EXPECT_EQ(corvella::RealWords::regionalDictionary(r.code, available, r.locale).value_or(QString()), r.expected)
            << r.code.toStdString() << " " << r.locale.toStdString();

    FakeSpellChecker spelling;
    spelling.languages = available;
    EXPECT_EQ(corvella::RealWords::spellCheckerLanguage(u"pt"_s, spelling, u"pt_BR"_s), u"pt_BR"_s);
    EXPECT_EQ(corvella::RealWords::spellCheckerLanguage(u"de"_s, spelling, u"en_GB"_s), u"de_DE"_s);
    // the repair checks Spanish in es_ES, not in the first Spanish dictionary by name
    spelling.words[u"es_ES"_s] = {u"ordenador"_s, u"orden"_s};
    const FakeLanguageRecognizer recognizer;
    EXPECT_EQ(SWR::repair(u"el orden ador"_s, {u"es"_s}, {}, spelling, recognizer, u"C"_s), u"el ordenador"_s);
}

TEST(RealWords, LanguagesAndCapitalisedForms) {
    const FakeSpellChecker spelling = englishChecker();
    EXPECT_EQ(corvella::RealWords::spellCheckerLanguage(u"en_US"_s, spelling), u"en_US"_s);
    EXPECT_EQ(corvella::RealWords::spellCheckerLanguage(u"en-AU"_s, spelling), u"en_US"_s);
    EXPECT_EQ(corvella::RealWords::spellCheckerLanguage(u"fr-CA"_s, spelling), u"fr"_s);
    EXPECT_EQ(corvella::RealWords::languages({u"en-AU"_s, u"en_US"_s, u"it"_s}, {}, spelling), QStringList{u"en_US"_s});
    EXPECT_EQ(corvella::RealWords::languages({u"it"_s}, {u"fr-FR"_s}, spelling), (QStringList{u"en_US"_s, u"fr"_s}));
    EXPECT_TRUE(corvella::RealWords::isRealWord(u"paris"_s, {u"en_US"_s}, spelling, {}));
    EXPECT_TRUE(corvella::RealWords::isRealWord(u"rien"_s, {u"en_US"_s, u"fr"_s}, spelling, {}));
    EXPECT_FALSE(corvella::RealWords::isRealWord(u"rien"_s, {u"en_US"_s}, spelling, {}));
}

// --- The whole pipeline, in the order it runs ---
class FullPipeline : public ::testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite() {
        auto tagger = std::make_shared<corvella::FakeTagger>();
        tagger->classes = {{u"period"_s, corvella::LexicalClass::noun}};
        corvella::setSharedTaggerForTesting(tagger);
    }
    static void TearDownTestSuite() { corvella::setSharedTaggerForTesting(nullptr); }
};

TEST_P(FullPipeline, Processes) {
    const FakeSpellChecker spelling;
    const FakeLanguageRecognizer recognizer;
    corvella::VoiceTextProcessingOptions options;
    options.normalizationLanguages = GetParam().languages;
    corvella::PostProcessContext context;
    context.dictationLanguageCodes = {u"en"_s};
    context.spelling = &spelling;
    context.recognizer = &recognizer;
    EXPECT_EQ(corvella::TextPostProcessor::postProcess(GetParam().input, context, options, {}), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FullPipeline,
    ::testing::Values(
        // currency before numbers, dates before ordinals and numbers
        Row{u"I owe you twenty five dollars comma due march twenty one"_s, en, u"I owe you $25, due March 21"_s},
        Row{u"see you march twenty first period"_s, en, u"see you March 21."_s},
        Row{u"the twenty first of may, um, in twenty twenty four"_s, en, u"the 21st of may, in 2024"_s},
        Row{u"She is twenty. One day she will be the the first"_s, en, u"She is 20. One day she will be the 1st"_s},
        Row{u"deux cents euros virgule le premier mai"_s, fr, u"€200, le 1er mai"_s},
        Row{u"zwanzig Franken komma am dritten Mai"_s, de, u"CHF 20, am 3. Mai"_s},
        Row{u"veinte euros el mayo cinco"_s, es, u"€20 el mayo 5"_s},
        Row{u"cinco reais no segundo dia, ponto final"_s, pt, u"R$5 no 2º dia,."_s},
        // Japanese last: its marks and numbers after the European stages
        Row{u"三千五百えん です まる"_s, en, u"3,500円です。"_s}, Row{u"value 3.5 です"_s, en, u"value 3.5です"_s}),
    rowName);

TEST(PostProcess, TranscriptLanguageFromEngineThenRecogniser) {
    namespace TPP = corvella::TextPostProcessor;
    FakeLanguageRecognizer recognizer;
    recognizer.answer = corvella::LanguageHypothesis{u"es"_s, 0.95};
    EXPECT_EQ(TPP::transcriptLanguage(u"x"_s, en + es, QString(), recognizer), NormalizationLanguage::spanish);
    EXPECT_EQ(TPP::transcriptLanguage(u"x"_s, en + es, u"en"_s, recognizer), NormalizationLanguage::english);
    EXPECT_EQ(TPP::transcriptLanguage(u"x"_s, en + es, u"ja"_s, recognizer), NormalizationLanguage::spanish);
    // one language: no word can belong to two
    EXPECT_EQ(TPP::transcriptLanguage(u"x"_s, es, QString(), recognizer), std::nullopt);
    recognizer.answer = corvella::LanguageHypothesis{u"es"_s, 0.45};
    EXPECT_EQ(TPP::transcriptLanguage(u"x"_s, en + es, QString(), recognizer), std::nullopt);

    // through the dictation's step: "once" is eleven only in a Spanish transcript
    const FakeSpellChecker spelling;
    corvella::VoiceTextProcessingOptions options;
    options.normalizationLanguages = en + es;
    corvella::PostProcessContext context{corvella::AutoCleanupLevel::light, {u"en"_s, u"es"_s}, &spelling, &recognizer};
    EXPECT_EQ(TPP::postProcess(u"tiene once años"_s, context, options, {}), u"tiene once años"_s);
    recognizer.answer = corvella::LanguageHypothesis{u"es"_s, 0.95};
    EXPECT_EQ(TPP::postProcess(u"tiene once años"_s, context, options, {}), u"tiene 11 años"_s);
    recognizer.answer = corvella::LanguageHypothesis{u"en"_s, 0.95};
    EXPECT_EQ(TPP::postProcess(u"I went there once"_s, context, options, {}), u"I went there once"_s);
}

TEST(PostProcess, CleanUpLevelDecidesFillersAndRepeats) {
    const FakeSpellChecker spelling;
    const FakeLanguageRecognizer recognizer;
    corvella::VoiceTextProcessingOptions stored;
    stored.removeFillerWords = stored.removeRepeatedPhrases = true;
    corvella::PostProcessContext context{corvella::AutoCleanupLevel::none, {u"en"_s}, &spelling, &recognizer};
    EXPECT_EQ(corvella::TextPostProcessor::postProcess(u"um we we think so"_s, context, stored, {}),
              u"um we we think so"_s);
    stored.removeFillerWords = stored.removeRepeatedPhrases = false;
    context.cleanupLevel = corvella::AutoCleanupLevel::light;
    EXPECT_EQ(corvella::TextPostProcessor::postProcess(u"um we we think so"_s, context, stored, {}), u"we think so"_s);
}

TEST(PostProcess, ReadsOptionsAndEntriesFromPreferences) {
    QTemporaryDir dir;
    tessaline::Preferences prefs(dir.filePath(u"p.conf"_s));
    tessaline::SettingsKeys::registerDefaults(prefs);
    const FakeSpellChecker spelling;
    const FakeLanguageRecognizer recognizer;
    const corvella::PostProcessContext context{corvella::AutoCleanupLevel::medium, {u"en"_s}, &spelling, &recognizer};
    EXPECT_EQ(corvella::TextPostProcessor::postProcess(u"uh I use cor vella every day"_s, context, prefs),
              u"I use Corvella every day"_s);
}

}  // namespace
