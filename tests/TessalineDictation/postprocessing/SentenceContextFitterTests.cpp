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
