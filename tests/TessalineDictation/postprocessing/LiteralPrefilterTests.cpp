#include <gtest/gtest.h>

#include "TessalineDictation/postprocessing/TextHelpers.h"
#include "TessalineUtils/Regex.h"

using namespace Qt::StringLiterals;
using tessaline::Regex;
using tessaline::text::literalKey;
using tessaline::text::LiteralPrefilter;

TEST(LiteralPrefilter, NeverSkipsAPatternThatMatches) {
    // Letter case, full case folding ("ß" → "ss", ligatures, Kelvin sign), hyphenated and spaced phrases.
    const QList<std::pair<QString, QString>> cases{
        {u"The FIRST one"_s, u"first"_s},
        {u"der Dreißigste"_s, u"dreissigste"_s},
        {u"DREISSIGSTE"_s, u"dreissigste"_s},
        {u"the ﬁrst one"_s, u"first"_s},
        {u"ﬀ"_s, u"ff"_s},
        {u"\u212Aomma"_s, u"komma"_s},
        {u"twenty   first"_s, u"twenty first"_s},
        {u"a full stop here"_s, u"full stop"_s},
    };
    for (const auto& [text, phrase] : cases) {
        const bool matches = Regex(tessaline::text::wholeWordsPattern(phrase)).contains(text);
        EXPECT_TRUE(!matches || LiteralPrefilter(text).mayMatch(text, literalKey(phrase))) << text.toStdString();
    }
}

TEST(LiteralPrefilter, SkipsWhenTheKeyWordIsAbsent) {
    const QString text = u"Please send the report by Friday"_s;
    EXPECT_FALSE(LiteralPrefilter(text).mayMatch(text, literalKey(u"twenty first"_s)));
    EXPECT_TRUE(LiteralPrefilter(text).mayMatch(text, literalKey(u"REPORT"_s)));
    // A non-ASCII key is never filtered.
    EXPECT_TRUE(literalKey(u"zwölfte"_s).isEmpty());
    EXPECT_TRUE(LiteralPrefilter(text).mayMatch(text, literalKey(u"zwölfte"_s)));
}
