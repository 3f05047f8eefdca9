#include <gtest/gtest.h>

#include "platform/language/LanguageRecognizer.h"
#include "support/TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

TEST(Cld2, DominantLanguageAmongCandidates) {
    const corvella::Cld2LanguageRecognizer recognizer;
    const QString french = u"Je ne sais pas ce que nous allons faire demain matin avec les enfants à la maison."_s;
    const auto h = recognizer.dominantLanguage(french, {u"en"_s, u"fr"_s, u"de"_s});
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->language, u"fr"_s);
    EXPECT_GE(h->probability, 0.9);
    EXPECT_FALSE(recognizer.dominantLanguage(french, {u"en"_s, u"de"_s}).has_value());
    EXPECT_FALSE(recognizer.dominantLanguage(QString(), {u"en"_s}).has_value());
}

}  // namespace
