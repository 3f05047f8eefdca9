#include "Corvella/postprocess/CurrencyNormalizer.h"
#include "Corvella/postprocess/OrdinalNormalizer.h"
#include "Corvella/postprocess/SpokenDateNormalizer.h"
#include "Corvella/postprocess/SpokenNumberNormalizer.h"
#include "StageTestSupport.h"

using namespace Qt::StringLiterals;
using namespace postprocesstest;
namespace SNN = corvella::SpokenNumberNormalizer;

namespace {

TEST(NumberWords, NormalizedPhrase) {
    EXPECT_EQ(SNN::normalizedPhrase(u"Quatre-vingt-dix"_s), u"quatre vingt dix"_s);
    EXPECT_EQ(SNN::normalizedPhrase(u"dreißig"_s), u"dreissig"_s);
    EXPECT_EQ(SNN::normalizedPhrase(u"twenty‑one!"_s), u"twenty one"_s);
    EXPECT_EQ(SNN::normalizedPhrase(u"  Fünf  MILLÓN "_s), u"funf millon"_s);
    EXPECT_EQ(SNN::normalizedPhrase(u"l'an"_s), u"l an"_s);
}

struct ParseRow {
    QString phrase;
    NormalizationLanguages languages;
    std::optional<qint64> value;
};
void PrintTo(const ParseRow& r, std::ostream* os) {
    *os << r.phrase.toStdString();
}
class Parse : public ::testing::TestWithParam<ParseRow> {};
TEST_P(Parse, Reads) {
    EXPECT_EQ(SNN::parseNumber(GetParam().phrase, GetParam().languages), GetParam().value);
}
INSTANTIATE_TEST_SUITE_P(
    Table, Parse,
    ::testing::Values(ParseRow{u"twenty one"_s, en, 21}, ParseRow{u"one hundred and five"_s, en, 105},
                      ParseRow{u"hundred"_s, en, 100}, ParseRow{u"a hundred"_s, en, std::nullopt},
                      // hundreds of 10 to 99 are read whole: "eleven hundred" is 1100
                      ParseRow{u"eleven hundred"_s, en, 1100}, ParseRow{u"nineteen hundred and five"_s, en, 1905},
                      ParseRow{u"three thousand four hundred"_s, en, 3400},
                      ParseRow{u"two million and three"_s, en, 2000003}, ParseRow{u"thousand million"_s, en, 1001000},
                      ParseRow{u"quatre vingt dix neuf"_s, fr, 99}, ParseRow{u"soixante et onze"_s, fr, 71},
                      ParseRow{u"vingt et un"_s, fr, 21}, ParseRow{u"vingt un"_s, fr, 21},
                      ParseRow{u"deux cents"_s, fr, 200}, ParseRow{u"mille deux cent"_s, fr, 1200},
                      ParseRow{u"quatre vingt et un"_s, fr, std::nullopt}, ParseRow{u"ciento veinte"_s, es, 120},
                      ParseRow{u"dos mil"_s, es, 2000}, ParseRow{u"doscientas"_s, es, std::nullopt},
                      ParseRow{u"cento e vinte"_s, pt, 120}, ParseRow{u"duzentas e duas"_s, pt, 202},
                      // after a scale word Portuguese joins the rest with "e"
                      ParseRow{u"mil e quinhentos"_s, pt, 1500}, ParseRow{u"dois mil e dezanove"_s, pt, 2019},
                      ParseRow{u"zweihundertdreiundvierzig"_s, de, 243},
                      ParseRow{u"zwei hundert drei und vierzig"_s, de, 243}, ParseRow{u"eins und zwanzig"_s, de, 21},
                      ParseRow{u"eintausend"_s, de, 1000}, ParseRow{u"hundert"_s, de, std::nullopt},
                      ParseRow{u"zehntausend"_s, de, std::nullopt}, ParseRow{u"42"_s, none, 42},
                      ParseRow{u"+7"_s, none, 7}, ParseRow{u"-3"_s, none, -3}, ParseRow{u"0042"_s, none, 42},
                      ParseRow{u"one"_s, none, std::nullopt}, ParseRow{u"99999999999999999999"_s, none, std::nullopt},
                      ParseRow{u"once"_s, en, std::nullopt}, ParseRow{u"once"_s, en + es, 11}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(NumberWords, GermanWords) {
    EXPECT_EQ(SNN::germanNumberWord(21), u"einundzwanzig"_s);
    EXPECT_EQ(SNN::germanNumberWord(101), u"einhunderteins"_s);
    EXPECT_EQ(SNN::germanNumberWord(999), u"neunhundertneunundneunzig"_s);
    EXPECT_EQ(SNN::germanNumberWord(2021), u"zweitausendeinundzwanzig"_s);
}

class SpokenNumbers : public ::testing::TestWithParam<Row> {};
TEST_P(SpokenNumbers, Rewrites) {
    EXPECT_EQ(SNN::normalize(GetParam().input, GetParam().languages, GetParam().transcript), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Table, SpokenNumbers,
    ::testing::Values(
        Row{u"twenty one and twenty-one"_s, en, u"21 and 21"_s}, Row{u"ninety-nine point five"_s, en, u"99.5"_s},
        Row{u"three thousand four hundred"_s, en, u"3400"_s}, Row{u"one two zero"_s, en, u"120"_s},
        Row{u"one"_s, en, u"one"_s}, Row{u"I have two"_s, en, u"I have two"_s}, Row{u"one percent"_s, en, u"1%"_s},
        Row{u"five meters"_s, en, u"5 m"_s}, Row{u"nine Hours"_s, en, u"9 hours"_s},
        Row{u"two point five"_s, en, u"2.5"_s}, Row{u"deux heures"_s, fr, u"2 heures"_s}, Row{u"ten"_s, en, u"10"_s},
        Row{u"one two three and oh oh seven"_s, en, u"123 and 007"_s}, Row{u"one point zero five"_s, en, u"1.05"_s},
        Row{u"two point twenty five"_s, en, u"2.25"_s}, Row{u"two points"_s, en, u"two points"_s},
        // a round number after "a" stays in words; the article counts as one in a longer number
        Row{u"a thousand"_s, en, u"a thousand"_s}, Row{u"a hundred people"_s, en, u"a hundred people"_s},
        Row{u"I have a million ideas"_s, en, u"I have a million ideas"_s},
        Row{u"a hundred and five people"_s, en, u"105 people"_s},
        Row{u"a few hundred people"_s, en, u"a few hundred people"_s},
        // value kept: hundreds, years, long numbers
        Row{u"eleven hundred"_s, en, u"1100"_s}, Row{u"in twenty twenty four"_s, en, u"in 2024"_s},
        Row{u"nineteen oh five"_s, en, u"1905"_s},
        Row{u"nine hundred ninety nine thousand nine hundred ninety nine"_s, en, u"999999"_s},
        // a sentence mark ends a number
        Row{u"She is twenty. One day"_s, en, u"She is 20. One day"_s}, Row{u"twenty, one"_s, en, u"20, one"_s},
        // written digits with a leading zero are codes and keep it
        Row{u"0042 and 3 point 5 and 25 percent"_s, en, u"0042 and 3.5 and 25%"_s},
        Row{u"call 555-0142 or 030 1234"_s, en, u"call 555-0142 or 030 1234"_s},
        Row{u"four metres carrés"_s, en, u"4 m²"_s}, Row{u"two Kubikzentimeter"_s, en, u"2 cm³"_s},
        Row{u"ten square feet"_s, en, u"10 ft²"_s}, Row{u"square feet"_s, en, u"square feet"_s},
        Row{u"Twenty-one, please."_s, en, u"21, please."_s},
        // a number word that is a word of another enabled language needs the transcript in its own
        Row{u"once more"_s, es, u"11 more"_s}, Row{u"I went there once"_s, en + es, u"I went there once"_s},
        Row{u"I went there once"_s, en + es, u"I went there once"_s, NormalizationLanguage::english},
        Row{u"tiene once años"_s, en + es, u"tiene 11 años"_s, NormalizationLanguage::spanish},
        Row{u"seize the day, the elf"_s, en + fr + de, u"seize the day, the elf"_s},
        Row{u"c'est très très bien"_s, fr + es, u"c'est très très bien"_s, NormalizationLanguage::french},
        Row{u"tres cuatro cinco"_s, fr + es, u"345"_s, NormalizationLanguage::spanish},
        Row{u"um drei Uhr"_s, de + pt, u"um drei Uhr"_s},
        Row{u"o preço dos dois livros"_s, es + pt, u"o preço dos dois livros"_s}, Row{u"un deux trois"_s, fr, u"123"_s},
        // two digit words are a rough count; French has zero and six too
        Row{u"dans deux trois jours"_s, fr, u"dans deux trois jours"_s}, Row{u"zéro six un deux"_s, fr, u"0612"_s},
        // names and titles, times, a million with its article, a number inside an ordinal
        Row{u"Ocean's Eleven and Les Quatre Cents Coups"_s, en + fr, u"Ocean's Eleven and Les Quatre Cents Coups"_s},
        Row{u"at three thirty, not nine eleven"_s, en, u"at three thirty, not nine eleven"_s},
        Row{u"un millón de gracias, un million de fois"_s, es + fr, u"un millón de gracias, un million de fois"_s},
        Row{u"au vingt et unième siècle"_s, fr, u"au vingt et unième siècle"_s},
        Row{u"un doce por ciento, doze por cento"_s, es + pt, u"un 12%, 12%"_s},
        Row{u"zwei Stunden und nine Hours"_s, de + en, u"2 Stunden und 9 hours"_s},
        Row{u"5 percent and 3 point 5"_s, none, u"5% and 3.5"_s},
        Row{u"call 555 555 1234"_s, en, u"call 555 555 1234"_s}),
    rowName);

class Ordinals : public ::testing::TestWithParam<Row> {};
TEST_P(Ordinals, Rewrites) {
    EXPECT_EQ(corvella::OrdinalNormalizer::normalize(GetParam().input, GetParam().languages), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Table, Ordinals,
    ::testing::Values(Row{u"the twenty first time"_s, en, u"the 21st time"_s},
                      Row{u"eleventh twelfth thirteenth hundredth"_s, en, u"11th 12th 13th 100th"_s},
                      // the time unit is not an ordinal
                      Row{u"wait a second"_s, en, u"wait a second"_s}, Row{u"the second time"_s, en, u"the 2nd time"_s},
                      Row{u"twenty-first"_s, en, u"21st"_s}, Row{u"first-class"_s, en, u"first-class"_s},
                      Row{u"le premier jour, la premiere fois, dix huitieme"_s, fr, u"le 1er jour, la 1er fois, 18e"_s},
                      Row{u"der erste Tag am vierten vierzehnte"_s, de, u"der 1. Tag am vierten vierzehnte"_s},
                      // the feminine mark for feminine words
                      Row{u"primeira vez, decimo primeiro"_s, pt, u"1ª vez, 11º"_s},
                      Row{u"na segunda-feira"_s, pt, u"na segunda-feira"_s}, Row{u"premier"_s, en, u"premier"_s},
                      Row{u"first"_s, none, u"first"_s}, Row{u"First we go"_s, en, u"1st we go"_s},
                      Row{u"firstly seconds"_s, en, u"firstly seconds"_s},
                      // fixed expressions are no ranks
                      Row{u"at first sight, first of all, second to none, on second thought"_s, en,
                          u"at first sight, first of all, second to none, on second thought"_s},
                      Row{u"als Erster und der Zweite, der zweite Tag"_s, de,
                          u"als Erster und der Zweite, der 2. Tag"_s},
                      // ordinals that are everyday words need an ordinal's context
                      Row{u"o quarto é grande, o quarto dia"_s, pt, u"o quarto é grande, o 4º dia"_s},
                      Row{u"segundo ele, na sexta vamos"_s, pt, u"segundo ele, na sexta vamos"_s},
                      Row{u"ich achte darauf, die achte Klasse, der achte Mai"_s, de,
                          u"ich achte darauf, die 8. Klasse, der 8. Mai"_s},
                      // a capital inside a sentence makes a name
                      Row{u"the Premier League on Fifth Avenue"_s, en + fr, u"the Premier League on Fifth Avenue"_s}),
    rowName);

class Currency : public ::testing::TestWithParam<Row> {};
TEST_P(Currency, Rewrites) {
    EXPECT_EQ(corvella::CurrencyNormalizer::normalize(GetParam().input, GetParam().languages), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Table, Currency,
    ::testing::Values(
        Row{u"I owe you twenty five dollars"_s, en, u"I owe you $25"_s},
        Row{u"one hundred and five dollars"_s, en, u"$105"_s},
        // the article of "a hundred" is the amount's one
        Row{u"a hundred dollars"_s, en, u"$100"_s}, Row{u"a hundred and five dollars"_s, en, u"$105"_s},
        Row{u"zero dollars and a dollar"_s, en, u"zero dollars and a dollar"_s},
        Row{u"five dollars and fifty cents"_s, en, u"$5.50"_s}, Row{u"one dollar and one cent"_s, en, u"$1.01"_s},
        Row{u"five dollars fifty"_s, en, u"$5 fifty"_s}, Row{u"five dollars and cents"_s, en, u"$5 and cents"_s},
        Row{u"five dollars and one hundred cents"_s, en, u"$5 and one hundred cents"_s},
        Row{u"5 dollars"_s, en, u"5 dollars"_s},
        // a hyphenated amount is one amount
        Row{u"twenty-five dollars"_s, en, u"$25"_s}, Row{u"ten euros, ten pounds and five p"_s, en, u"€10, £10.05"_s},
        // amounts and currency words only of the languages that are on
        Row{u"dix euros"_s, en, u"dix euros"_s}, Row{u"dix euros"_s, fr, u"€10"_s},
        Row{u"deux livres"_s, en, u"deux livres"_s}, Row{u"deux livres"_s, fr, u"£2"_s},
        Row{u"two real problems"_s, en + pt, u"two real problems"_s}, Row{u"dois reais"_s, en + pt, u"R$2"_s},
        Row{u"zehn Franken"_s, en, u"zehn Franken"_s}, Row{u"zehn Franken"_s, de, u"CHF 10"_s},
        Row{u"zehn schweizer Franken"_s, de, u"CHF 10"_s}, Row{u"cinco reais"_s, pt, u"R$5"_s},
        Row{u"cinco reais e cinquenta centavos"_s, pt, u"R$5 e cinquenta centavos"_s},
        Row{u"ten DOLLARS"_s, en, u"$10"_s}, Row{u"ten dollars americains"_s, en, u"$10"_s},
        Row{u"ten dollars"_s, none, u"ten dollars"_s}),
    rowName);

class Dates : public ::testing::TestWithParam<Row> {};
TEST_P(Dates, Rewrites) {
    EXPECT_EQ(corvella::SpokenDateNormalizer::normalize(GetParam().input, GetParam().languages), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Table, Dates,
    ::testing::Values(
        Row{u"january fifth"_s, en, u"January 5"_s}, Row{u"march the twenty first 2025"_s, en, u"March 21, 2025"_s},
        Row{u"january 5 1999 was cold"_s, en, u"January 5, 1999 was cold"_s},
        Row{u"july 4 1776"_s, en, u"July 4 1776"_s}, Row{u"december 0 and may 45"_s, en, u"december 0 and may 45"_s},
        Row{u"in march."_s, en, u"in march."_s}, Row{u"we may go"_s, en, u"we may go"_s},
        Row{u"may the third"_s, en, u"May 3"_s}, Row{u"march the"_s, en, u"march the"_s},
        // two spoken words make one day
        Row{u"march twenty one"_s, en, u"March 21"_s},
        Row{u"march twenty one twenty twenty"_s, en, u"March 21, 2020"_s},
        Row{u"mars trois, aout 15"_s, fr, u"mars 3, août 15"_s}, Row{u"mars trois"_s, en, u"mars trois"_s},
        Row{u"mai eins, april 2"_s, de, u"mai 1, April 2"_s}, Row{u"marzo cinco"_s, es, u"marzo 5"_s},
        Row{u"june 31 and july 2"_s, en, u"June 31 and July 2"_s}, Row{u"june 3"_s, none, u"june 3"_s},
        // "may" and a spoken number make a date only where a date can stand
        Row{u"this may one day work"_s, en, u"this may one day work"_s},
        Row{u"on may one, by may two 2025"_s, en, u"on May 1, by May 2, 2025"_s},
        Row{u"due may two twenty twenty"_s, en, u"due May 2, 2020"_s},
        // day numbers only of the languages that are on
        Row{u"march cinco"_s, en, u"march cinco"_s},
        // a month with a year and no day keeps its word; a hyphenated number is not cut
        Row{u"in march twenty twenty four"_s, en, u"in march 2024"_s},
        Row{u"march twenty-one, mai deux mille vingt-quatre"_s, en + fr,
            u"march twenty-one, mai deux mille vingt-quatre"_s}),
    rowName);

}  // namespace
