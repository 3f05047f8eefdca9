#include "Corvella/postprocess/TextPostProcessor.h"
#include "StageTestSupport.h"

using namespace Qt::StringLiterals;
using namespace postprocesstest;
using corvella::VoiceTextProcessingOptions;
namespace TPP = corvella::TextPostProcessor;

namespace {

VoiceTextProcessingOptions allOff() {
    VoiceTextProcessingOptions o;
    o.normalizeSpokenNumbers = o.normalizePunctuation = o.useCustomDictionary = false;
    return o;
}

// A stage that appends its label, to see order and switching.
class Marker : public corvella::PostProcessingStage {
public:
    Marker(QString label, bool enabled) : label_(std::move(label)), enabled_(enabled) {}
    QString label() const override { return label_; }
    bool isEnabled(const VoiceTextProcessingOptions&) const override { return enabled_; }
    QString apply(const QString& text, const VoiceTextProcessingOptions&) const override {
        return text + u' ' + label_;
    }

private:
    QString label_;
    bool enabled_;
};

TEST(Pipeline, WhiteSpaceOnlyIsEmpty) {
    EXPECT_EQ(TPP::process(u" \n\t "_s, VoiceTextProcessingOptions(), TPP::defaultStages()), QString());
    EXPECT_EQ(TPP::process(u" \n "_s, allOff(), {}), QString());
}

TEST(Pipeline, AllSwitchesOffOnlyTrimsAndPreCleans) {
    EXPECT_EQ(TPP::process(u"  hello   world "_s, allOff(), TPP::defaultStages()), u"hello   world"_s);
    EXPECT_EQ(TPP::process(u"Sounds good. Yeah."_s, allOff(), {}), u"Sounds good."_s);
}

TEST(Pipeline, AnySwitchOnTidies) {
    VoiceTextProcessingOptions o = allOff();
    o.removeRepeatedPhrases = true;
    EXPECT_EQ(TPP::process(u"hello   world\n\n\n\nnext"_s, o, {}), u"hello world\n\nnext"_s);
}

TEST(Pipeline, PreCleanDropsClosingYeah) {
    EXPECT_EQ(TPP::preClean(u"Sounds good. Yeah."_s), u"Sounds good."_s);
    EXPECT_EQ(TPP::preClean(u"Sounds good. yeah !! "_s), u"Sounds good."_s);
    EXPECT_EQ(TPP::preClean(u"Sounds good Yeah"_s), u"Sounds good"_s);
    EXPECT_EQ(TPP::preClean(u"Sounds good yeah"_s), u"Sounds good yeah"_s);
    EXPECT_EQ(TPP::preClean(u"Yeah right"_s), u"Yeah right"_s);
}

TEST(Pipeline, TidyKeepsCrLfPairs) {
    EXPECT_EQ(TPP::tidy(u"a\r\n\r\n\r\nb  \t c "_s), u"a\r\n\r\n\r\nb c"_s);
}

TEST(Pipeline, StagesRunInGivenOrderAndOnlyWhenEnabled) {
    const corvella::PostProcessingStages stages{std::make_shared<Marker>(u"b"_s, true),
                                                std::make_shared<Marker>(u"x"_s, false),
                                                std::make_shared<Marker>(u"a"_s, true)};
    EXPECT_EQ(TPP::process(u"t"_s, VoiceTextProcessingOptions(), stages), u"t b a"_s);
    EXPECT_EQ(TPP::process(u"t"_s, VoiceTextProcessingOptions(), {}), u"t"_s);
}

TEST(Pipeline, DefaultStagesAreTheNineInOrder) {
    QStringList labels;
    for (const auto& s : TPP::defaultStages()) labels.append(s->label());
    EXPECT_EQ(labels,
              (QStringList{u"intentCorrection"_s, u"customDictionary"_s, u"currency"_s, u"dates"_s, u"ordinals"_s,
                           u"spokenNumbers"_s, u"punctuation"_s, u"fillerWords"_s, u"repeatedPhrases"_s}));
}

// --- Intent corrections ---
class Intent : public ::testing::TestWithParam<Row> {};
TEST_P(Intent, Corrects) {
    EXPECT_EQ(TPP::applyIntentCorrections(GetParam().input, GetParam().languages), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Table, Intent,
                         ::testing::Values(Row{u"Send it to John, no wait, to Mary."_s, en, u"to Mary."_s},
                                           Row{u"Call Anna. I mean, call Bea tomorrow"_s, en, u"call Bea tomorrow"_s},
                                           Row{u"This is what I mean exactly"_s, en, u"This is what I mean exactly"_s},
                                           // nothing before the cue: nothing to correct
                                           Row{u"I mean it"_s, en, u"I mean it"_s},
                                           Row{u"Never mind the weather"_s, en, u"Never mind the weather"_s},
                                           Row{u"Scratch that"_s, en, u"Scratch that"_s},
                                           Row{u"Meet at ten, no wait, eleven, no sorry, twelve"_s, en, u"twelve"_s},
                                           Row{u"Ich komme morgen, nein warte, übermorgen"_s, de, u"übermorgen"_s},
                                           Row{u"Ich komme morgen, nein warte, übermorgen"_s, en,
                                               u"Ich komme morgen, nein warte, übermorgen"_s},
                                           Row{u"go, no wait, stay"_s, es + pt, u"go, no wait, stay"_s},
                                           Row{u"go, no wait, stay"_s, none, u"stay"_s},
                                           Row{u"go left NO WAIT right"_s, en, u"right"_s},
                                           Row{u"Je viens, j'ai voulu dire, je pars"_s, fr, u"je pars"_s}),
                         rowName);

// --- Filler words ---
class Fillers : public ::testing::TestWithParam<Row> {};
TEST_P(Fillers, Removes) {
    EXPECT_EQ(TPP::removeFillerWords(GetParam().input, GetParam().languages, GetParam().transcript),
              GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Table, Fillers,
    ::testing::Values(Row{u"Um, I think, uh, we should go."_s, en, u"I think, we should go."_s},
                      Row{u"So, um, yes."_s, en, u"So, yes."_s}, Row{u"Well um."_s, en, u"Well"_s},
                      Row{u"umbrella and hummus"_s, en, u"umbrella and hummus"_s}, Row{u"UM yes Hmm"_s, en, u"yes"_s},
                      Row{u"I, er, agree"_s, en, u"I, agree"_s}, Row{u"I, er, agree"_s, en + de, u"I, er, agree"_s},
                      Row{u"euh oui"_s, fr, u"oui"_s}, Row{u"euh oui"_s, en, u"euh oui"_s},
                      Row{u"um uh hmm"_s, en, QString()},
                      // a unit after a number is not a hesitation
                      Row{u"cut it to 5 mm, mm okay"_s, en, u"cut it to 5 mm, okay"_s},
                      Row{u"to err is human, err I think"_s, en, u"to err is human, I think"_s},
                      // "um" is a word in German and Portuguese
                      Row{u"ele tem um carro"_s, pt, u"ele tem um carro"_s},
                      Row{u"wir treffen uns um zehn"_s, en + de, u"wir treffen uns um zehn"_s},
                      Row{u"um, I think so"_s, en + de, u"um, I think so"_s},
                      Row{u"um, I think so"_s, en + de, u"I think so"_s, NormalizationLanguage::english},
                      Row{u"ele tem um carro"_s, en + pt, u"ele tem um carro"_s, NormalizationLanguage::portuguese}),
    rowName);

// --- Repeated phrases ---
struct RepeatRow {
    QString input;
    QString expected;
};
void PrintTo(const RepeatRow& r, std::ostream* os) {
    *os << r.input.toStdString();
}
class Repeats : public ::testing::TestWithParam<RepeatRow> {};
const QString kListThrice = u"bravo charlie delta echo foxtrot golf hotel india bravo charlie delta echo foxtrot golf "
                            u"hotel india bravo charlie delta echo foxtrot golf hotel india bravo charlie delta echo"_s;
TEST_P(Repeats, Removes) {
    EXPECT_EQ(TPP::removeRepeatedPhrases(GetParam().input), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Table, Repeats,
    ::testing::Values(RepeatRow{u"I want to go to the I want to go to the park"_s, u"I want to go to the park"_s},
                      RepeatRow{u"Thank you thank you for coming"_s, u"Thank you for coming"_s},
                      RepeatRow{u"the the cat"_s, u"the cat"_s},
                      RepeatRow{u"that that is fine"_s, u"that that is fine"_s},
                      RepeatRow{u"no no no"_s, u"no no no"_s}, RepeatRow{u"go go go"_s, u"go"_s},
                      RepeatRow{u"très très bien"_s, u"très très bien"_s},
                      RepeatRow{u"bye bye, it is so so"_s, u"bye bye, it is so so"_s},
                      RepeatRow{u"Let's meet at noon, meet at noon."_s, u"Let's meet at noon,"_s},
                      RepeatRow{u"We should leave now. leave now!"_s, u"We should leave now."_s},
                      RepeatRow{u"We go now. go now"_s, u"We go now. go now"_s},
                      RepeatRow{u"we need to go uh well we need to go uh now"_s, u"we need to go uh now"_s},
                      RepeatRow{u"send the file to her then maybe send the file to her"_s,
                                u"send the file to her then maybe send the file to her"_s},
                      RepeatRow{u"a b c a b"_s, u"a b c a b"_s},
                      // line breaks outside the removed words stay
                      RepeatRow{u"Notes\nwe need to go uh well we need to go uh now"_s,
                                u"Notes\nwe need to go uh now"_s},
                      // digit groups are data, not stammering
                      RepeatRow{u"call 555 555 1234"_s, u"call 555 555 1234"_s},
                      RepeatRow{u"code 12 12 12 ok"_s, u"code 12 12 12 ok"_s},
                      // a phrase said three times or more running is a list, a count or a chant: it stays
                      RepeatRow{kListThrice, kListThrice},
                      RepeatRow{u"one two three one two three one two three"_s,
                                u"one two three one two three one two three"_s},
                      RepeatRow{u"I want to I want to count one two one two one two"_s,
                                u"I want to count one two one two one two"_s}),
    [](const auto& info) { return std::to_string(info.index); });

}  // namespace
