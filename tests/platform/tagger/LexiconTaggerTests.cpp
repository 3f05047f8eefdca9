#include <gtest/gtest.h>

#include "platform/tagger/LexiconTagger.h"
#include "support/TestSupport.h"

using namespace Qt::StringLiterals;
using corvella::LexicalClass;
using corvella::NameType;

namespace {

const corvella::LexiconTagger& tagger() {
    static const corvella::LexiconTagger t;  // WordNet from the system (wordnet-base)
    return t;
}

TEST(LexiconTagger, ClassesFromWordNetAndClosedLists) {
    ASSERT_TRUE(tagger().hasLexicon());
    struct Case {
        QString text;
        qsizetype at;
        LexicalClass expected;
    };
    const Case cases[] = {{u"the period"_s, 0, LexicalClass::determiner},
                          {u"the period"_s, 5, LexicalClass::noun},
                          {u"she ran quickly"_s, 9, LexicalClass::adverb},
                          {u"a happy dog"_s, 3, LexicalClass::adjective},
                          {u"we eat"_s, 4, LexicalClass::verb},
                          {u"dogs"_s, 0, LexicalClass::noun},
                          {u"with 42"_s, 0, LexicalClass::preposition},
                          {u"with 42"_s, 5, LexicalClass::number},
                          {u"xqzt"_s, 0, LexicalClass::none},
                          {u"a b"_s, 1, LexicalClass::none}};
    for (const Case& c : cases)
        EXPECT_EQ(tagger().lexicalClass(c.text, c.at), c.expected) << c.text.toStdString() << " @" << c.at;
}

TEST(LexiconTagger, NamesFromTheGazetteer) {
    EXPECT_EQ(tagger().nameType(u"Paris is nice"_s, 0), NameType::placeName);
    EXPECT_EQ(tagger().nameType(u"Anna's book"_s, 0), NameType::personalName);
    EXPECT_EQ(tagger().nameType(u"NASA launched"_s, 0), NameType::organizationName);
    EXPECT_EQ(tagger().nameType(u"paris"_s, 0), NameType::none);
    EXPECT_EQ(tagger().nameType(u"Hello world"_s, 0), NameType::none);
}

TEST(LexiconTagger, WithoutWordNetOnlyTheListsAnswer) {
    const corvella::LexiconTagger bare(u"/nonexistent"_s);
    EXPECT_FALSE(bare.hasLexicon());
    EXPECT_EQ(bare.lexicalClass(u"the"_s, 0), LexicalClass::determiner);
    EXPECT_EQ(bare.lexicalClass(u"period"_s, 0), LexicalClass::none);
}

}  // namespace
