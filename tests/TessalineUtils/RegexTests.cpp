#include "TessalineUtils/Regex.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

using tessaline::Regex;
using namespace Qt::StringLiterals;

namespace {

struct ReplaceCase {
    const char* name;
    QString pattern;
    Regex::Options options;
    QString text;
    QString templ;
    QString expected;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) {
    *os << c.name;
}

class RegexReplace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(RegexReplace, Replaces) {
    const ReplaceCase& c = GetParam();
    const Regex re(c.pattern, c.options);
    ASSERT_TRUE(re.isValid()) << c.name;
    EXPECT_EQ(re.replaced(c.text, c.templ), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Semantics, RegexReplace,
    ::testing::Values(
        ReplaceCase{"word boundary keeps longer words", u"\\bum\\b"_s, Regex::Option::None, u"um umbrella um."_s, u""_s,
                    u" umbrella ."_s},
        ReplaceCase{"look-behind", u"(?<=[.!?])\\s+yeah$"_s, Regex::Option::CaseInsensitive, u"Good. YEAH"_s, u""_s,
                    u"Good."_s},
        ReplaceCase{"case-insensitive back-reference", u"\\b(\\w+\\s+\\w+)(?:\\s+\\1\\b)+"_s,
                    Regex::Option::CaseInsensitive, u"Thank you thank you all"_s, u"$1"_s, u"Thank you all"_s},
        ReplaceCase{"case-sensitive back-reference", u"\\b(\\w+)(?:\\s+\\1\\b)+"_s, Regex::Option::None, u"The the"_s,
                    u"$1"_s, u"The the"_s},
        ReplaceCase{"inline flag", u"(?i)\\bnew\\s+york\\b"_s, Regex::Option::None, u"NEW \n  York!"_s, u"NY"_s,
                    u"NY!"_s},
        ReplaceCase{"named group in template", u"(?<w>\\w+)-x"_s, Regex::Option::None, u"ab-x"_s, u"${w}"_s, u"ab"_s},
        ReplaceCase{"unicode letters count as word characters", u"\\bfür\\b"_s, Regex::Option::CaseInsensitive,
                    u"Für fürs"_s, u"X"_s, u"X fürs"_s}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(Regex, EscapedPatternMatchesLiterally) {
    for (const QString& word : {u"a.b"_s, u"c++"_s, u"$1 (x)"_s, u"[a|b]^{2}"_s, u"back\\slash/"_s, u"wow!"_s}) {
        const Regex re(Regex::escapedPattern(word));
        ASSERT_TRUE(re.isValid()) << word.toStdString();
        const auto m = re.firstMatch(u"xx "_s + word + u" yy"_s);
        ASSERT_TRUE(m.has_value()) << word.toStdString();
        EXPECT_EQ(m->start(), 3);
        EXPECT_EQ(m->length(), word.size());
    }
    EXPECT_FALSE(Regex(Regex::escapedPattern(u"a.b"_s)).contains(u"axb"_s));
}

TEST(Regex, EscapedTemplateInsertsLiterally) {
    const Regex re(u"york"_s);
    EXPECT_EQ(re.replaced(u"new york"_s, Regex::escapedTemplate(u"$1 \\0 $"_s)), u"new $1 \\0 $"_s);
    EXPECT_EQ(re.replacedLiteral(u"york york"_s, u"$0"_s), u"$0 $0"_s);
}

TEST(Regex, OffsetsAreUtf16AndGroupsReportAbsence) {
    const Regex re(u"(?<boundary>b)|(c)"_s);
    const QString text = u"😀 c b"_s;  // the emoji is two UTF-16 units
    const auto all = re.matches(text);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].start(), 3);
    EXPECT_FALSE(all[0].matched(re.groupNumber(u"boundary"_s)));
    EXPECT_TRUE(all[1].matched(re.groupNumber(u"boundary"_s)));
    EXPECT_EQ(all[1].captured(text), u"b"_s);
    EXPECT_EQ(re.groupNumber(u"missing"_s), -1);
}

TEST(Regex, InvalidPatternMatchesNothingAndLeavesTextAlone) {
    const Regex re(u"(unclosed"_s);
    EXPECT_FALSE(re.isValid());
    EXPECT_TRUE(re.matches(u"unclosed"_s).isEmpty());
    EXPECT_EQ(re.replaced(u"(unclosed"_s, u"x"_s), u"(unclosed"_s);
}

TEST(Regex, SharedPatternsAreCompiledOnce) {
    const Regex& a = Regex::shared(u"\\bx\\b"_s, Regex::Option::CaseInsensitive);
    const Regex& b = Regex::shared(u"\\bx\\b"_s, Regex::Option::CaseInsensitive);
    const Regex& c = Regex::shared(u"\\bx\\b"_s);
    EXPECT_EQ(&a, &b);
    EXPECT_NE(&a, &c);
    EXPECT_TRUE(a.contains(u"X"_s));
    EXPECT_FALSE(c.contains(u"X"_s));
}

TEST(Regex, FunctionReplacementSeesEachMatch) {
    const Regex re(u"\\d+"_s);
    EXPECT_EQ(re.replaced(u"a1 b22"_s, [](const Regex::Match& m) { return QString::number(m.length()); }), u"a1 b2"_s);
}

}  // namespace
