#include <QTemporaryDir>

#include "Corvella/postprocess/JapaneseStages.h"
#include "Corvella/postprocess/JapaneseVocabulary.h"
#include "Corvella/postprocess/PunctuationNormalizer.h"
#include "StageTestSupport.h"
#include "platform/tagger/FakeTagger.h"

using namespace Qt::StringLiterals;
using namespace postprocesstest;
using corvella::LexicalClass;
namespace JT = corvella::JapaneseText;

namespace {

const corvella::FakeTagger& tagger() {
    static const corvella::FakeTagger t = [] {
        corvella::FakeTagger f;
        f.classes = {{u"period"_s, LexicalClass::noun},    {u"dash"_s, LexicalClass::noun},
                     {u"the"_s, LexicalClass::determiner}, {u"long"_s, LexicalClass::adjective},
                     {u"a"_s, LexicalClass::determiner},   {u"done"_s, LexicalClass::verb},
                     {u"point"_s, LexicalClass::noun}};
        return f;
    }();
    return t;
}

class Punctuation : public ::testing::TestWithParam<Row> {};
TEST_P(Punctuation, Rewrites) {
    EXPECT_EQ(corvella::PunctuationNormalizer::normalize(GetParam().input, GetParam().languages, tagger(),
                                                         GetParam().transcript),
              GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Table, Punctuation,
    ::testing::Values(
        Row{u"hello comma world question mark"_s, en, u"hello, world?"_s},
        Row{u"end Full Stop and FULL STOP"_s, en, u"end. and."_s},
        Row{u"fullstop full  stop"_s, en, u"fullstop full  stop"_s}, Row{u"oui point d'exclamation"_s, fr, u"oui!"_s},
        Row{u"period"_s, en, u"."_s}, Row{u"dash"_s, en, u"—"_s},
        // a content word followed by more text stays a word; an untagged one is replaced
        Row{u"a period of time"_s, en, u"a period of time"_s}, Row{u"yes slash no"_s, en, u"yes / no"_s},
        // at the end: kept after a determiner or adjective, replaced otherwise
        Row{u"the period"_s, en, u"the period"_s}, Row{u"a long dash"_s, en, u"a long dash"_s},
        Row{u"I am done period"_s, en, u"I am done."_s}, Row{u"backslash hash percent"_s, en, u"\\ # %"_s},
        Row{u"( hello ) , world"_s, es, u"(hello), world"_s}, Row{u"hello , world"_s, none, u"hello, world"_s},
        // quotes pair up and keep the space outside; an apostrophe keeps the space after it
        Row{u"said open quote hi close quote then"_s, en, u"said \"hi\" then"_s},
        Row{u"said \" hi \" then"_s, en, u"said \"hi\" then"_s}, Row{u"the kids' toys"_s, en, u"the kids' toys"_s},
        Row{u"hello new line full stop"_s, en, u"hello."_s}, Row{u"hello new line world"_s, en, u"hello \n world"_s},
        Row{u"eins komma zwei"_s, en, u"eins komma zwei"_s},
        Row{u"ja komma nein neuer absatz"_s, de, u"ja, nein \n\n"_s},
        // after an article, determiner or possessive a mark's name is a word
        Row{u"the comma is missing here, my period ends"_s, en, u"the comma is missing here, my period ends"_s},
        Row{u"dear John comma see you tomorrow period"_s, en, u"dear John, see you tomorrow."_s},
        Row{u"der Punkt ist wichtig, das Komma fehlt"_s, de, u"der Punkt ist wichtig, das Komma fehlt"_s},
        Row{u"ich mag das Punkt"_s, de, u"ich mag das."_s},
        Row{u"the new line of products"_s, en, u"the new line of products"_s},
        // counted points, a time, a question
        Row{u"deux points à discuter, la liste deux points"_s, fr, u"deux points à discuter, la liste:"_s},
        Row{u"Punkt 10 Uhr, Punkt acht"_s, de, u"Punkt 10 Uhr, Punkt acht"_s},
        Row{u"à quel point, fini point un autre"_s, fr, u"à quel point, fini. un autre"_s},
        // the English tagger judges a French word only in speech that may be English
        Row{u"a long point"_s, en + fr, u"a long point"_s, NormalizationLanguage::english},
        Row{u"a long point"_s, en + fr, u"a long."_s, NormalizationLanguage::french}),
    rowName);

TEST(JapaneseText, CharacterTests) {
    EXPECT_TRUE(corvella::containsJapanese(u"abc、"_s));
    EXPECT_TRUE(corvella::containsJapanese(u"\u3000"_s));
    EXPECT_FALSE(corvella::containsJapanese(u"abc １２３"_s));
    EXPECT_TRUE(corvella::isLatinWordCharacter(u"é"));
    EXPECT_TRUE(corvella::isLatinWordCharacter(u"×"));
    EXPECT_FALSE(corvella::isLatinWordCharacter(u"e\u0301"));
    EXPECT_FALSE(corvella::isLatinWordCharacter(u"ア"));
}

struct JRow {
    QString input;
    QString expected;
};
void PrintTo(const JRow& r, std::ostream* os) {
    *os << r.input.toStdString();
}
std::string jName(const ::testing::TestParamInfo<JRow>& info) {
    return std::to_string(info.index);
}

// Spacing then punctuation, as the pipeline runs them.
class JapaneseSpacingAndMarks : public ::testing::TestWithParam<JRow> {};
TEST_P(JapaneseSpacingAndMarks, Rewrites) {
    EXPECT_EQ(JT::applyPunctuation(JT::applySpacing(GetParam().input)), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Table, JapaneseSpacingAndMarks,
                         ::testing::Values(JRow{u"hello  world , ok?"_s, u"hello  world , ok?"_s},
                                           JRow{u"今日 は 晴れ です"_s, u"今日は晴れです"_s},
                                           JRow{u"これは Hello   World です"_s, u"これはHello Worldです"_s},
                                           JRow{u"  はい\tいいえ\n "_s, u"はい\tいいえ\n"_s},
                                           JRow{u"ありがとう まる"_s, u"ありがとう。"_s},
                                           JRow{u"はい てん いいえ まる"_s, u"はいてんいいえ。"_s},
                                           JRow{u"はい てん、いいえ"_s, u"はい、、いいえ"_s},
                                           JRow{u"終わり かいぎょう"_s, u"終わり\n"_s},
                                           JRow{u"まるで てんき"_s, u"まるでてんき"_s},
                                           // after a kanji the kana end a verb
                                           JRow{u"会議が始まる"_s, u"会議が始まる"_s},
                                           // a decimal point between digits stays
                                           JRow{u"3.5 です. 本当?"_s, u"3.5です。本当？"_s}),
                         jName);

class JapaneseNumbers : public ::testing::TestWithParam<JRow> {};
TEST_P(JapaneseNumbers, Rewrites) {
    EXPECT_EQ(JT::applyCurrency(JT::applyDates(JT::applyNumbers(GetParam().input))), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Table, JapaneseNumbers,
    ::testing::Values(JRow{u"１２３"_s, u"１２３"_s}, JRow{u"電話は１２３"_s, u"電話は123"_s},
                      JRow{u"二〇二五年"_s, u"2025年"_s}, JRow{u"三千五百円"_s, u"3,500円"_s},
                      JRow{u"百二十と二十三"_s, u"120と23"_s},
                      // numerals inside words stay
                      JRow{u"一緒に十分休んで千葉へ"_s, u"一緒に十分休んで千葉へ"_s},
                      JRow{u"さんがつじゅうごにち"_s, u"3月15日"_s}, JRow{u"さんがつ"_s, u"3月"_s},
                      JRow{u"じゅうにがつ"_s, u"12月"_s}, JRow{u"1000えんと1000円"_s, u"1,000円と1,000円"_s},
                      JRow{u"は1,000円"_s, u"は1,000円"_s}, JRow{u"は12345678円"_s, u"は12,345,678円"_s},
                      JRow{u"、せんえん"_s, u"、1,000円"_s}, JRow{u"、ごえん"_s, u"、ごえん"_s},
                      // before a counter a numeral counts; counted idioms stay
                      JRow{u"午前十一時、三月十五日"_s, u"午前11時、3月15日"_s},
                      JRow{u"一番、二度と、三日坊主、十人十色"_s, u"一番、二度と、三日坊主、十人十色"_s},
                      JRow{u"これはせんえん"_s, u"これはせんえん"_s}, JRow{u"これは千円"_s, u"これは1,000円"_s}),
    jName);

TEST(JapaneseText, KanaNumbers) {
    EXPECT_EQ(JT::parseKanaNumber(u"さんぜん"_s, true), 3000);
    EXPECT_EQ(JT::parseKanaNumber(u"いっせんごひゃく"_s, true), 1500);
    EXPECT_EQ(JT::parseKanaNumber(u"にじゅうさんまん"_s, true), 230000);
    EXPECT_EQ(JT::parseKanaNumber(u"じゅうまん"_s, true), 100000);
    EXPECT_EQ(JT::parseKanaNumber(u"ご"_s, true), std::nullopt);
    EXPECT_EQ(JT::parseKanaNumber(u"ご"_s, false), 5);
    EXPECT_EQ(JT::parseKanjiNumeral(u"二十三"_s), 23);
    EXPECT_EQ(JT::parseKanjiNumeral(u"一二三四五六七八九〇一二三四五六七八九〇"_s), std::nullopt);
}

TEST(JapaneseText, StagesAndSwitches) {
    corvella::VoiceTextProcessingOptions o;
    o.normalizeSpokenNumbers = o.normalizePunctuation = false;
    QStringList labels, enabled;
    for (const auto& s : corvella::japanesePostProcessingStages()) {
        labels.append(s->label());
        if (s->isEnabled(o)) enabled.append(s->label());
    }
    EXPECT_EQ(labels, (QStringList{u"JapaneseSpacing"_s, u"JapanesePunctuation"_s, u"JapaneseNumbers"_s,
                                   u"JapaneseDates"_s, u"JapaneseCurrency"_s}));
    EXPECT_EQ(enabled, QStringList{u"JapaneseSpacing"_s});
}

TEST(JapaneseVocabulary, LoadsAndDecodes) {
    QTemporaryDir dir;
    auto write = [&](const char* name, const QByteArray& data) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        f.open(QIODevice::WriteOnly);
        f.write(data);
        return f.fileName();
    };
    const corvella::JapaneseVocabulary vocab(
        write("vocab.json",
              "[\"\u2581hello\", \"\u2581world\", \"\u3053\u3093\", \"\u306b\u3061\u306f\", \"\u2581\", "
              "\"2024\", \"\u2581\u5e74\", \"\u2581AI\", \" x \"]"));
    EXPECT_EQ(vocab.decode({0, 1}), u"hello world"_s);
    EXPECT_EQ(vocab.decode({2, 3}), u"こんにちは"_s);
    EXPECT_EQ(vocab.decode({0, 2, 3}), u"helloこんにちは"_s);
    EXPECT_EQ(vocab.decode({-1, 0, 99, 4, 1}), u"hello world"_s);
    EXPECT_EQ(vocab.decode({5, 6}), u"2024年"_s);
    EXPECT_EQ(vocab.decode({5, 7}), u"2024 AI"_s);
    EXPECT_EQ(vocab.decode({8, 8}), u"x  x"_s);

    using VE = corvella::JapaneseVocabulary::VocabularyError;
    try {
        corvella::JapaneseVocabulary bad(write("a.json", "[1]"));
        FAIL();
    } catch (const VE& e) {
        EXPECT_EQ(e.kind(), VE::malformed);
        EXPECT_EQ(e.message(), u"a.json is not an array of vocabulary pieces."_s);
    }
    try {
        corvella::JapaneseVocabulary bad(write("b.json", "[]"));
        FAIL();
    } catch (const VE& e) {
        EXPECT_EQ(e.message(), u"b.json is empty."_s);
    }
    EXPECT_THROW(corvella::JapaneseVocabulary(dir.filePath(u"missing.json"_s)), tessaline::Error);
}

}  // namespace
