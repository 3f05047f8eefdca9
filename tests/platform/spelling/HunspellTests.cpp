#include <gtest/gtest.h>

#include "platform/spelling/HunspellSpellChecker.h"
#include "support/TestSupport.h"

using namespace Qt::StringLiterals;

namespace {

// The system dictionaries installed by the setup script.
TEST(Hunspell, SystemDictionariesAnswer) {
    const corvella::HunspellSpellChecker checker;
    const QStringList available = checker.availableLanguages();
    for (const QString& l : {u"en_US"_s, u"de_DE"_s, u"fr"_s, u"es_ES"_s, u"pt_PT"_s, u"pt_BR"_s})
        EXPECT_TRUE(available.contains(l)) << l.toStdString();
    EXPECT_TRUE(checker.accepts(u"government"_s, u"en_US"_s));
    EXPECT_FALSE(checker.accepts(u"govermnent"_s, u"en_US"_s));
    EXPECT_TRUE(checker.accepts(u"Straße"_s, u"de_DE"_s));
    EXPECT_TRUE(checker.accepts(u"été"_s, u"fr"_s));
    EXPECT_TRUE(checker.accepts(u"Paris"_s, u"en_US"_s));
    EXPECT_FALSE(checker.accepts(u"government"_s, u"xx_XX"_s));
    EXPECT_FALSE(checker.accepts(QString(), u"en_US"_s));
}

TEST(Hunspell, MissingFolderHasNoLanguages) {
    const corvella::HunspellSpellChecker checker(u"/nonexistent"_s);
    EXPECT_TRUE(checker.availableLanguages().isEmpty());
    EXPECT_FALSE(checker.accepts(u"a"_s, u"en_US"_s));
}

}  // namespace
