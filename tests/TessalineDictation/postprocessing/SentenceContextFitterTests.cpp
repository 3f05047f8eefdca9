#include <gtest/gtest.h>

#include "TessalineDictation/postprocessing/SentenceContextFitter.h"
#include "platform/tagger/FakeTagger.h"
#include "support/TestSupport.h"

using namespace Qt::StringLiterals;
namespace SCF = tessaline::SentenceContextFitter;

namespace {

struct FitRow {
    QString text;
    std::optional<QString> context;
    QString expected;
};
void PrintTo(const FitRow& r, std::ostream* os) {
    *os << r.text.toStdString();
}

class Fit : public ::testing::TestWithParam<FitRow> {};
TEST_P(Fit, Fits) {
    corvella::FakeTagger tagger;
    tagger.names = {{u"Paris"_s, corvella::NameType::placeName}};
    EXPECT_EQ(SCF::fit(GetParam().text, GetParam().context, tagger), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Table, Fit,
    ::testing::Values(
        FitRow{u"hello."_s, std::nullopt, u"hello."_s}, FitRow{u"Hello world."_s, u"I said "_s, u"hello world"_s},
        FitRow{u"Paris is nice."_s, u"we went to"_s, u"Paris is nice"_s},
        FitRow{u"I think so."_s, u"and"_s, u"I think so"_s}, FitRow{u"NASA launched."_s, u"and"_s, u"NASA launched"_s},
        FitRow{u"OK."_s, u"and"_s, u"OK"_s}, FitRow{u"Wait..."_s, u"and"_s, u"wait..."_s},
        FitRow{u"Done!"_s, u"and"_s, u"done!"_s}, FitRow{u"hello there"_s, u"Done.  "_s, u"Hello there"_s},
        FitRow{u"hello there"_s, u""_s, u"Hello there"_s}, FitRow{u"hello there"_s, u"line\n"_s, u"Hello there"_s},
        FitRow{u"iPhone rocks"_s, u"Done."_s, u"iPhone rocks"_s}, FitRow{u"Hello"_s, u"Done."_s, u"Hello"_s},
        FitRow{u"yes"_s, u"Really?"_s, u"Yes"_s}, FitRow{u"Yes."_s, u"Really,"_s, u"yes"_s},
        FitRow{u"Yes."_s, u"etc…"_s, u"yes"_s}, FitRow{u" Yes."_s, u"and"_s, u" Yes"_s}),
    [](const auto& info) { return std::to_string(info.index); });

}  // namespace

namespace {

// The field's text on either side of the caret, and what is typed between.
struct BetweenRow {
    const char* name;
    QString text;
    std::optional<tessaline::CaretText> around;
    QString expected;
};
void PrintTo(const BetweenRow& r, std::ostream* os) {
    *os << r.name;
}

class FitBetween : public ::testing::TestWithParam<BetweenRow> {};
TEST_P(FitBetween, KeepsWordsApartWithoutDoublingSpaces) {
    corvella::FakeTagger tagger;
    EXPECT_EQ(SCF::fitBetween(GetParam().text, GetParam().around, tagger), GetParam().expected);
}
using Around = tessaline::CaretText;
INSTANTIATE_TEST_SUITE_P(
    Table, FitBetween,
    ::testing::Values(
        BetweenRow{"unreadable field", u"foxtrot golf."_s, std::nullopt, u"foxtrot golf."_s},
        BetweenRow{"after a word", u"Foxtrot golf."_s, Around{u"bravo echo"_s, {}}, u" foxtrot golf"_s},
        BetweenRow{"after a digit", u"apples"_s, Around{u"I bought 12"_s, {}}, u" apples"_s},
        BetweenRow{"after a full stop", u"delta"_s, Around{u"Bravo charlie."_s, {}}, u" Delta"_s},
        BetweenRow{"after a comma", u"Delta."_s, Around{u"charlie,"_s, {}}, u" delta"_s},
        BetweenRow{"after a closing bracket", u"delta"_s, Around{u"(charlie)"_s, {}}, u" delta"_s},
        BetweenRow{"after a closing quote", u"delta"_s, Around{u"“charlie”"_s, {}}, u" delta"_s},
        BetweenRow{"after a straight quote that closes", u"delta"_s, Around{u"said \"yes\""_s, {}}, u" delta"_s},
        BetweenRow{"after a straight quote that opens", u"delta"_s, Around{u"said \""_s, {}}, u"delta"_s},
        BetweenRow{"after an opening bracket", u"delta"_s, Around{u"see ("_s, {}}, u"delta"_s},
        BetweenRow{"after an opening quote", u"delta"_s, Around{u"see “"_s, {}}, u"delta"_s},
        BetweenRow{"after a space", u"delta"_s, Around{u"charlie "_s, {}}, u"delta"_s},
        BetweenRow{"after a line break", u"delta"_s, Around{u"charlie\n"_s, {}}, u"Delta"_s},
        BetweenRow{"at the field's start", u"delta"_s, Around{{}, {}}, u"Delta"_s},
        BetweenRow{"after a hyphen", u"known"_s, Around{u"a well-"_s, {}}, u"known"_s},
        BetweenRow{"after a combining accent", u"delta"_s, Around{u"cafe\u0301"_s, {}}, u" delta"_s},
        BetweenRow{"before a word", u"Charlie."_s, Around{u"bravo "_s, u"line"_s}, u"charlie "_s},
        BetweenRow{"between two words", u"charlie"_s, Around{u"bravo"_s, u"delta"_s}, u" charlie "_s},
        BetweenRow{"before a space", u"charlie"_s, Around{u"bravo "_s, u" delta"_s}, u"charlie"_s},
        BetweenRow{"before a full stop", u"charlie."_s, Around{u"bravo "_s, u"."_s}, u"charlie"_s},
        BetweenRow{"dictation opening with punctuation", u"(charlie)"_s, Around{u"bravo"_s, u"delta"_s},
                   u"(charlie) "_s},
        BetweenRow{"dictation starting with a space", u" Yes."_s, Around{u"and"_s, {}}, u" Yes"_s},
        BetweenRow{"Japanese after Japanese", u"東京です"_s, Around{u"私は"_s, u"と"_s}, u"東京です"_s},
        BetweenRow{"Japanese after Latin", u"東京です"_s, Around{u"Tokyo"_s, u"ok"_s}, u"東京です"_s},
        BetweenRow{"Latin after Japanese", u"iPhone"_s, Around{u"東京、"_s, u"です"_s}, u"iPhone"_s},
        BetweenRow{"after an ideographic full stop", u"iPhone"_s, Around{u"東京。"_s, {}}, u"iPhone"_s},
        BetweenRow{"full-width letters", u"ＯＫ"_s, Around{u"abc"_s, {}}, u"ＯＫ"_s},
        BetweenRow{"blank dictation", u""_s, Around{u"bravo"_s, u"delta"_s}, u""_s}),
    [](const auto& info) { return std::to_string(info.index); });

}  // namespace
