#include "Corvella/server/TranslationService.h"
#include "platform/translation/ApertiumTranslator.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QLocale>
#include <future>

using platform::translation::ApertiumTranslator;
using platform::translation::PairStatus;

namespace {
// The pairs are listed on a thread of their own; a question from another thread waits for the list,
// so the main thread's answers below are the listed ones.
void waitForListing(ApertiumTranslator& translator) {
    std::async(std::launch::async, [&] { return translator.status(QStringLiteral("en"), QStringLiteral("es")); }).get();
}
}  // namespace

// The English-Spanish pair is installed by the setup script.
TEST(ApertiumE2E, EnglishToSpanishOnTheDevice) {
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    ApertiumTranslator translator;
    waitForListing(translator);
    ASSERT_EQ(translator.status(QStringLiteral("en"), QStringLiteral("es")), PairStatus::installed);
    corvella::TranslationService service(translator);
    EXPECT_TRUE(service.isInstalled(QStringLiteral("es")));
    const auto text =
        testsupport::await(service.translate(QStringLiteral("Hello, my friend. The house is big; 'quoted' $HOME"),
                                             QStringLiteral("es"), QStringLiteral("en")));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->contains(QStringLiteral("Hola"))) << text->toStdString();
    EXPECT_TRUE(text->contains(QStringLiteral("casa"))) << text->toStdString();
    // Text reaches the translator only on its standard input: shell syntax stays literal.
    EXPECT_TRUE(text->contains(QStringLiteral("$"))) << text->toStdString();
    EXPECT_FALSE(text->contains(QString::fromLocal8Bit(qgetenv("HOME")))) << text->toStdString();
}

TEST(ApertiumE2E, AMissingPairReadsAsNotInstalled) {
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    ApertiumTranslator translator;
    waitForListing(translator);
    EXPECT_EQ(translator.status(QStringLiteral("en"), QStringLiteral("ca")), PairStatus::supported);
    EXPECT_EQ(translator.status(QStringLiteral("en"), QStringLiteral("ja")), PairStatus::unsupported);
    corvella::TranslationService service(translator);
    EXPECT_FALSE(service.isInstalled(QStringLiteral("ca")));
    EXPECT_EQ(testsupport::await(service.translate(QStringLiteral("Hello"), QStringLiteral("ja"))), std::nullopt);
    const QList<corvella::TranslationMapping> mappings{{"E", "es", "Spanish"}, {"C", "ca", "Catalan"}};
    EXPECT_EQ(service.missingDownloads(mappings), QList<corvella::TranslationMapping>{mappings[1]});
}
