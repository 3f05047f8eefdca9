#include <gtest/gtest.h>

#include "TessalineDictation/postprocessing/DictionaryReplacer.h"
#include "TessalineDictation/postprocessing/WordReplacement.h"
#include "support/TestSupport.h"

using namespace Qt::StringLiterals;
using tessaline::DictionaryReplacer;
using tessaline::WordReplacement;

namespace {

WordReplacement entry(const QStringList& triggers, const QString& replacement) {
    return WordReplacement(QUuid::createUuid(), triggers, replacement);
}

TEST(WordReplacement, CleansTriggersAndReplacement) {
    EXPECT_EQ(WordReplacement::parseTriggers(u" Foo, bar ,,FOO, baz qux "_s),
              (QStringList{u"foo"_s, u"bar"_s, u"baz qux"_s}));
    const WordReplacement e = entry({u" Hello "_s, u"hello"_s}, u" Hi "_s);
    EXPECT_EQ(e.triggers, QStringList{u"hello"_s});
    EXPECT_EQ(e.replacement, u"Hi"_s);
    EXPECT_EQ(entry({u"a"_s, u"b c"_s}, u"x"_s).triggersText(), u"a, b c"_s);
    EXPECT_FALSE(entry({}, u"x"_s).isValid());
    EXPECT_FALSE(entry({u"a"_s}, u"   "_s).isValid());
}

TEST(WordReplacement, JsonRoundTripWritesUpperCaseIdAndAcceptsLowerCase) {
    const QUuid id(u"5a7e0000-0000-4000-8000-00000000000a"_s);
    const QByteArray data = tessaline::encodeWordReplacements({WordReplacement(id, {u"x"_s}, u"Y"_s)});
    EXPECT_EQ(data, R"([{"id":"5A7E0000-0000-4000-8000-00000000000A","replacement":"Y","triggers":["x"]}])");
    const auto back = tessaline::decodeWordReplacements(
        R"([{"id":"5a7e0000-0000-4000-8000-00000000000a","triggers":[" Raw "],"replacement":" kept ","extra":1}])");
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->first().id, id);
    EXPECT_EQ(back->first().triggers, QStringList{u" Raw "_s});  // decoding does not clean
    EXPECT_EQ(back->first().replacement, u" kept "_s);
    EXPECT_FALSE(tessaline::decodeWordReplacements(R"([{"id":"5A7E0000-0000-4000-8000-00000000000A","triggers":[]}])"));
    EXPECT_FALSE(tessaline::decodeWordReplacements("{}"));
}

struct ReplaceCase {
    const char* name;
    QList<WordReplacement> entries;
    QString text;
    QString expected;
};
void PrintTo(const ReplaceCase& c, std::ostream* os) {
    *os << c.name;
}

class Replacer : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(Replacer, Applies) {
    EXPECT_EQ(DictionaryReplacer(GetParam().entries).apply(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Replacer,
    ::testing::Values(
        ReplaceCase{"longest first",
                    {entry({u"york"_s}, u"York"_s), entry({u"new york"_s}, u"New York City"_s)},
                    u"I love new york"_s,
                    u"I love New York City"_s},
        ReplaceCase{"spaces and line breaks",
                    {entry({u"new york"_s}, u"NYC"_s)},
                    u"NEW   YORK and new\nyork"_s,
                    u"NYC and NYC"_s},
        ReplaceCase{"whole words only", {entry({u"york"_s}, u"X"_s)}, u"yorkshire"_s, u"yorkshire"_s},
        ReplaceCase{"template characters literal", {entry({u"cash"_s}, u"$1 \\0"_s)}, u"Cash now"_s, u"$1 \\0 now"_s},
        ReplaceCase{"trigger ending in a mark needs a word after",
                    {entry({u"wow!"_s}, u"W"_s)},
                    u"wow!great, wow! ok"_s,
                    u"Wgreat, wow! ok"_s},
        ReplaceCase{"invalid entries ignored", {entry({}, u"X"_s), entry({u"a"_s}, u" "_s)}, u"a b"_s, u"a b"_s},
        ReplaceCase{"regex metacharacters in triggers",
                    {entry({u"c++"_s}, u"C plus plus"_s)},
                    u"I write c++ daily"_s,
                    u"I write c++ daily"_s},
        ReplaceCase{"empty text", {entry({u"a"_s}, u"b"_s)}, QString(), QString()}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(Replacer, CompilesOncePerDistinctList) {
    const QList<WordReplacement> a{entry({u"alpha"_s}, u"A"_s)};
    QList<WordReplacement> b = a;
    b[0].triggers = {u"beta"_s};
    const int start = DictionaryReplacer::compilationCountForTesting();
    DictionaryReplacer first(a);
    DictionaryReplacer second(a);
    EXPECT_EQ(DictionaryReplacer::compilationCountForTesting(), start + 1);
    DictionaryReplacer third(b);
    EXPECT_EQ(DictionaryReplacer::compilationCountForTesting(), start + 2);
    EXPECT_EQ(first.apply(u"alpha"_s), u"A"_s);
    EXPECT_EQ(third.apply(u"beta alpha"_s), u"A alpha"_s);
}

}  // namespace
