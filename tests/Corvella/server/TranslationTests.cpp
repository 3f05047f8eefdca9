#include "Corvella/server/TranslationMapping.h"
#include "Corvella/server/TranslationService.h"
#include "Corvella/server/TranslationTargets.h"
#include "TessalineUtils/Preferences.h"
#include "platform/translation/ApertiumTranslator.h"
#include "platform/translation/FakeTranslator.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QLocale>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

using namespace corvella;
using namespace corvella::TranslationTargets;
using platform::translation::FakeTranslator;
using platform::translation::PairStatus;
using testsupport::await;

namespace {

QStringList codes(const QList<Offered>& list) {
    QStringList out;
    for (const auto& o : list) out << o.code;
    return out;
}

QList<TranslationMapping> map(std::initializer_list<std::pair<const char*, const char*>> letters) {
    QList<TranslationMapping> out;
    for (auto [letter, code] : letters) out.append({letter, code, code});
    return out;
}

}  // namespace

TEST(TranslationTargets, RanksPutVariantsAfterPlainLanguages) {
    const QSet<QString> offered{"pt", "pt-PT", "zh-Hant", "xx"};
    EXPECT_EQ(sortRank(QStringLiteral("pt"), offered), 5);
    EXPECT_EQ(sortRank(QStringLiteral("pt-PT"), offered), 28);
    EXPECT_EQ(sortRank(QStringLiteral("zh-Hant"), offered), 1);  // its base is not offered
    EXPECT_EQ(sortRank(QStringLiteral("xx"), offered), 22);
    EXPECT_EQ(codes(offeredFrom({"pt-PT", "ca", "sq", "pt", "en", "nb"})),
              (QStringList{"en", "pt", "nb", "sq", "ca", "pt-PT"}));
}

TEST(TranslationTargets, FreeLetters) {
    EXPECT_EQ(freeLetter(QStringLiteral("Deutsch"), {QStringLiteral("D")}), QStringLiteral("E"));
    EXPECT_EQ(freeLetter(QStringLiteral("日本語"), {QStringLiteral("A")}), QStringLiteral("B"));
    QSet<QString> all;
    for (char c = 'A'; c <= 'Z'; ++c) all.insert(QString(QChar(c)));
    EXPECT_FALSE(freeLetter(QStringLiteral("Español"), all));
}

TEST(TranslationTargets, ToggleAndSetLetter) {
    const auto mappings = map({{"E", "es"}, {"D", "de"}});
    EXPECT_EQ(toggle(QStringLiteral("es"), QStringLiteral("Other name"), mappings, {}), map({{"D", "de"}}));
    const auto added = toggle(QStringLiteral("fr"), QStringLiteral("French"), mappings, {QStringLiteral("F")});
    EXPECT_EQ(added.last(), (TranslationMapping{"R", "fr", "French"}));
    QSet<QString> all;
    for (char c = 'A'; c <= 'Z'; ++c) all.insert(QString(QChar(c)));
    EXPECT_EQ(toggle(QStringLiteral("fr"), QStringLiteral("French"), mappings, all), mappings);

    EXPECT_EQ(setLetter(QStringLiteral("es"), QStringLiteral("é1x"), mappings), map({{"X", "es"}, {"D", "de"}}));
    EXPECT_EQ(setLetter(QStringLiteral("es"), QStringLiteral("d"), mappings), mappings);
    EXPECT_EQ(setLetter(QStringLiteral("es"), QStringLiteral("42"), mappings), mappings);
    EXPECT_EQ(setLetter(QStringLiteral("es"), QStringLiteral("e"), mappings), mappings);
}

TEST(TranslationTargets, HidesTheOnlyDictationLanguage) {
    const QList<Offered> offered{{"en", "English"}, {"en-GB", "British"}, {"es", "Spanish"}};
    EXPECT_EQ(codes(withoutOwnLanguage(offered, {"en-US"}, {})), QStringList{"es"});
    EXPECT_EQ(codes(withoutOwnLanguage(offered, {"en"}, {"en-GB"})), (QStringList{"en-GB", "es"}));
    EXPECT_EQ(withoutOwnLanguage(offered, {"en", "es"}, {}), offered);
}

TEST(TranslationMapping, StoredListSkipsABrokenElementAndKeepsTheOriginal) {
    QTemporaryDir dir;
    tessaline::Preferences prefs(dir.path() + QStringLiteral("/p.conf"));
    const QByteArray stored = R"([{"letter":"E","languageCode":"es","displayName":"Spanish"},
                                  {"letter":"D","languageCode":"de"}])";
    prefs.setValue(QStringLiteral("voice_translation_mappings"), stored);
    EXPECT_EQ(TranslationMapping::loadAll(prefs), (QList<TranslationMapping>{{"E", "es", "Spanish"}}));
    TranslationMapping::saveAll(prefs, TranslationMapping::loadAll(prefs));
    EXPECT_EQ(prefs.data(QStringLiteral("voice_translation_mappings.unreadable")), stored);
    EXPECT_EQ(prefs.data(QStringLiteral("voice_translation_mappings")),
              QByteArray(R"([{"letter":"E","languageCode":"es","displayName":"Spanish"}])"));
}

TEST(TranslationService, ProbesTranslatesAndRetriesOnce) {
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    tessaline::ManualClock clock;
    FakeTranslator translator;
    TranslationService service(translator, clock);

    // Unsupported target: nothing is attempted.
    EXPECT_EQ(await(service.translate(QStringLiteral("hi"), QStringLiteral("xx"))), std::nullopt);
    EXPECT_TRUE(translator.translations.isEmpty());
    EXPECT_EQ(translator.statusQueries.last(), qMakePair(QStringLiteral("en"), QStringLiteral("xx")));
    service.translate(QStringLiteral("hi"), QStringLiteral("en-GB"));
    EXPECT_EQ(translator.statusQueries.last(), qMakePair(QStringLiteral("fr"), QStringLiteral("en-GB")));

    // First attempt fails, the second after 0.3 s succeeds; the dictation's language is the source.
    translator.statuses[{QStringLiteral("de"), QStringLiteral("es")}] = PairStatus::installed;
    translator.results = {std::nullopt, QStringLiteral("hola")};
    auto task = service.translate(QStringLiteral("hallo"), QStringLiteral("es"), QStringLiteral("de"));
    ASSERT_TRUE(testsupport::spinUntil([&] { return clock.pendingTimers() == 1; }));
    clock.advance(std::chrono::milliseconds(299));
    EXPECT_EQ(translator.translations.size(), 1);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(await(std::move(task)), QStringLiteral("hola"));
    EXPECT_EQ(translator.translations.last(), qMakePair(QStringLiteral("de"), QStringLiteral("es")));

    translator.results = {std::nullopt, std::nullopt};
    auto failing = service.translate(QStringLiteral("hallo"), QStringLiteral("es"), QStringLiteral("de"));
    ASSERT_TRUE(testsupport::spinUntil([&] { return clock.pendingTimers() == 1; }));
    clock.advance(std::chrono::milliseconds(300));
    EXPECT_EQ(await(std::move(failing)), std::nullopt);
}

TEST(TranslationService, InstalledChecksAndMissingDownloads) {
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    FakeTranslator translator;
    TranslationService service(translator);
    translator.statuses[{QStringLiteral("en"), QStringLiteral("es")}] = PairStatus::installed;
    translator.statuses[{QStringLiteral("en"), QStringLiteral("ca")}] = PairStatus::supported;
    EXPECT_FALSE(service.isInstalled(QStringLiteral("ca")));
    EXPECT_EQ(translator.statusQueries.size(), 1);  // an English locale asks one pair
    const auto mappings = map({{"E", "es"}, {"C", "ca"}, {"X", "xx"}});
    EXPECT_EQ(service.missingDownloads(mappings), map({{"C", "ca"}, {"X", "xx"}}));
    EXPECT_TRUE(service.missingDownloads({}).isEmpty());

    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    translator.statusQueries.clear();
    EXPECT_TRUE(service.isInstalled(QStringLiteral("es")));
    EXPECT_EQ(translator.statusQueries.first(), qMakePair(QStringLiteral("de"), QStringLiteral("es")));
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
}

TEST(ApertiumTranslator, ModesAndPackages) {
    using platform::translation::ApertiumTranslator;
    using Pair = QPair<QString, QString>;
    EXPECT_EQ(ApertiumTranslator::parseMode(QStringLiteral("eng-spa")), Pair("en", "es"));
    EXPECT_EQ(ApertiumTranslator::parseMode(QStringLiteral("es-pt")), Pair("es", "pt"));
    EXPECT_EQ(ApertiumTranslator::parseMode(QStringLiteral("spa-eng_US")), std::nullopt);
    EXPECT_EQ(ApertiumTranslator::parseMode(QStringLiteral("eng-spa-tagger")), std::nullopt);
    EXPECT_EQ(ApertiumTranslator::packageFor(QStringLiteral("en"), QStringLiteral("es")),
              QStringLiteral("apertium-eng-spa"));
    EXPECT_EQ(ApertiumTranslator::packageFor(QStringLiteral("en"), QStringLiteral("ja")), std::nullopt);
}

// A translator whose listing of the installed pairs takes `seconds`; it translates by upper-casing.
QString slowApertium(const QTemporaryDir& dir, int seconds) {
    const QString program = dir.filePath(QStringLiteral("apertium"));
    QFile script(program);
    if (!script.open(QIODevice::WriteOnly)) return {};
    script.write(QStringLiteral("#!/bin/sh\n"
                                "if [ \"$1\" = -l ]; then sleep %1; echo eng-spa; exit 0; fi\n"
                                "tr a-z A-Z\n")
                     .arg(seconds)
                     .toUtf8());
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return program;
}

TEST(ApertiumTranslator, ASlowTranslatorNeverHoldsTheMainThread) {
    using platform::translation::ApertiumTranslator;
    QTemporaryDir dir;
    const QString program = slowApertium(dir, 2);
    ASSERT_FALSE(program.isEmpty());

    ApertiumTranslator translator(program);
    QElapsedTimer took;
    took.start();
    // Asked on the main thread before the listing is in: an answer at once, the pair not yet known as installed.
    EXPECT_EQ(translator.status(QStringLiteral("en"), QStringLiteral("es")), PairStatus::supported);
    EXPECT_TRUE(translator.supportedLanguages().contains(QStringLiteral("es")));
    EXPECT_LT(took.elapsed(), 1000);

    // A translation waits for the listing without holding this thread's events.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);
    EXPECT_EQ(await(translator.translate(QStringLiteral("hola"), QStringLiteral("en"), QStringLiteral("es"))),
              QStringLiteral("HOLA"));
    EXPECT_GE(took.elapsed(), 1500);
    EXPECT_GE(ticks, 10);
    EXPECT_EQ(translator.status(QStringLiteral("en"), QStringLiteral("es")), PairStatus::installed);
}

// Answers given before the installed pairs are read are followed by a change once they are; asking
// for a pair waits for them, so an installed pair is never reported as failing to install.
TEST(ApertiumTranslator, AnswersBeforeTheListingAreFollowedByAChangeAndPrepareWaitsForIt) {
    using platform::translation::ApertiumTranslator;
    QTemporaryDir dir;
    const QString program = slowApertium(dir, 1);
    ASSERT_FALSE(program.isEmpty());
    {
        ApertiumTranslator translator(program);
        int changes = 0;
        QObject::connect(&translator, &ApertiumTranslator::pairsChanged, [&] { ++changes; });
        EXPECT_EQ(translator.status(QStringLiteral("en"), QStringLiteral("es")), PairStatus::supported);
        EXPECT_EQ(translator.status(QStringLiteral("en"), QStringLiteral("es")), PairStatus::supported);
        ASSERT_TRUE(testsupport::spinUntil([&] { return changes > 0; }, std::chrono::seconds(5)));
        EXPECT_EQ(translator.status(QStringLiteral("en"), QStringLiteral("es")), PairStatus::installed);
        testsupport::spinUntil([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_EQ(changes, 1) << "one change per listing";
    }
    {
        ApertiumTranslator translator(program);
        EXPECT_TRUE(await(translator.prepare(QStringLiteral("en"), QStringLiteral("es"))));
        EXPECT_FALSE(await(translator.prepare(QStringLiteral("ja"), QStringLiteral("en")))) << "no package";
    }
}
