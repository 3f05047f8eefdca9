#include "FakeEngines.h"
#include "ServiceFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace corvella;
using namespace enginetest;
using namespace std::chrono_literals;
using testsupport::await;
using Kind = ModelState::Kind;

namespace {

const LocaleLanguage en(QStringLiteral("en"));

}  // namespace

TEST(ParakeetEngineTests, ServesTheEighteenLanguagesOnly) {
    ServiceFixture f;
    EXPECT_EQ(f.engine->supportedLanguages(), languages({"en", "es", "fr", "de", "it", "pt", "ro", "pl", "cs", "sk",
                                                         "sl", "hr", "bs", "ru", "uk", "be", "bg", "sr"}));
    const LocaleLanguage ja(QStringLiteral("ja"));
    for (const auto& error :
         {engineError([&] { await(f.engine->prepare(ja)); }), engineError([&] { await(f.engine->transcribe({}, ja)); }),
          engineError([&] { await(f.engine->preview({}, ja)); }),
          engineError([&] { await(f.engine->transcribeStretch({}, ja)); })}) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), TranscriptionEngineErrorCode::unsupportedLanguage);
    }
}

TEST(ParakeetEngineTests, PrepareReportsADownloadErrorAndWaitsForADownload) {
    ServiceFixture f;
    // The refresh before the check leaves the error: the download it would resume is running.
    f.downloads->reconciliation = ServiceModelDownloads::InstallReconciliation::resumeInterruptedDownload;
    f.downloads->downloading = true;
    f.service->setModelState(ModelState::error(QStringLiteral("The server is away")));
    const auto error = engineError([&] { await(f.engine->prepare(en)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), TranscriptionEngineErrorCode::modelUnavailable);
    EXPECT_EQ(error->reason(), QStringLiteral("The server is away"));

    // Not downloaded: the download starts and the wait lasts until the model is ready.
    f.downloads->reconciliation = ServiceModelDownloads::InstallReconciliation::notInstalled;
    f.downloads->downloading = false;
    f.service->setModelState(ModelState::notDownloaded());
    bool prepared = false;
    auto prepareBody = [&]() -> QCoro::Task<> {
        auto p = f.engine->prepare(en);
        co_await std::move(p);
        prepared = true;
    };
    auto preparing = prepareBody();
    EXPECT_EQ(f.downloads->policies.size(), 1u);
    f.clock.advance(60s);
    EXPECT_FALSE(prepared);
    f.downloads->report(ServiceModelDownloads::DownloadState::Kind::completed);
    ASSERT_TRUE(f.waitForState(Kind::ready));
    f.clock.advance(100ms);
    EXPECT_TRUE(testsupport::spinUntil([&] { return prepared; }));

    // A model that never arrives: the wait gives up after 120 s without failing.
    ServiceFixture g;
    bool gaveUp = false;
    auto waitBody = [&]() -> QCoro::Task<> {
        auto p = g.engine->prepare(en);
        co_await std::move(p);
        gaveUp = true;
    };
    auto waiting = waitBody();
    g.clock.advance(119900ms);
    EXPECT_FALSE(gaveUp);
    g.clock.advance(100ms);
    EXPECT_TRUE(gaveUp);
}

TEST(ParakeetEngineTests, PreparationsWhileTheModelLoadsShareOneWaitAndTheLogSaysSo) {
    ServiceFixture f;
    f.service->setModelState(ModelState::downloaded());
    testsupport::LogCapture log;
    int prepared = 0;
    auto prepareBody = [&]() -> QCoro::Task<> {
        auto p = f.engine->prepare(en);
        co_await std::move(p);
        ++prepared;
    };
    std::vector<QCoro::Task<>> preparing;
    f.backend->holdLoads = true;
    for (int i = 0; i < 3; ++i) preparing.push_back(prepareBody());
    ASSERT_TRUE(f.waitForState(Kind::loading));
    f.backend->holdLoads = false;
    ASSERT_TRUE(f.waitForState(Kind::ready));
    f.clock.advance(100ms);
    EXPECT_TRUE(testsupport::spinUntil([&] { return prepared == 3; }));
    EXPECT_EQ(f.backend->loads, 1);
    // A waited preparation marks only the transcription that follows it at once; the mark is cleared on
    // the next turn of the event loop, which the release below must come after.
    QCoreApplication::processEvents();

    // A transcription whose preparation waited went in before the model was ready; a later one did not.
    auto releasedEarly = [&]() -> QCoro::Task<> {
        auto p = f.engine->prepare(en);
        co_await std::move(p);
        auto t = f.engine->transcribe(std::vector<float>(48000), en);
        co_await std::move(t);
    };
    auto unloading = f.service->engine().unload();
    await(std::move(unloading));
    // The service hears of the unload through a queued event.
    ASSERT_TRUE(f.waitForState(Kind::downloaded));
    f.backend->holdLoads = true;
    auto early = releasedEarly();
    ASSERT_TRUE(f.waitForState(Kind::loading));
    f.backend->holdLoads = false;
    ASSERT_TRUE(f.waitForState(Kind::ready));
    f.clock.advance(100ms);
    await(std::move(early));
    await(f.engine->transcribe(std::vector<float>(48000), en));
    EXPECT_EQ(log.count(QStringLiteral("models ready after")), 2) << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(log.count(QStringLiteral("(models not ready at release)")), 1);
    EXPECT_EQ(log.count(QStringLiteral("(models ready at release)")), 1);
}

TEST(ParakeetEngineTests, TranscribeCutsTheTimedPiecesIntoSegments) {
    ServiceFixture f;
    f.service->setModelState(ModelState::downloaded());
    const auto transcript = await(f.engine->transcribe(std::vector<float>(48000), en));
    EXPECT_EQ(transcript,
              (Transcript{{{QStringLiteral("hello there."), 0, 0.8}, {QStringLiteral("bye"), 2.0, 2.3}}, en}));

    f.backend->failDecodes = 2;  // the decode and its retry after a reload
    const auto error = engineError([&] { await(f.engine->transcribe(std::vector<float>(48000), en)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), TranscriptionEngineErrorCode::recognitionFailed);
    EXPECT_EQ(error->reason(), QStringLiteral("decode failed"));
}

TEST(ParakeetEngineTests, PreviewNeverWaitsAndStretchesTakeTheGate) {
    ServiceFixture f;
    f.service->setModelState(ModelState::downloaded());
    ASSERT_TRUE(f.gate.tryTakeIfIdle());  // a dictation holds the recogniser
    EXPECT_EQ(await(f.engine->preview(std::vector<float>(16000), en)), QString());
    f.gate.release();

    // A preview on a free gate runs; a stretch asking meanwhile waits for it.
    QString previewText;
    QString stretchText;
    f.backend->holdDecodes = true;
    auto previewBody = [&]() -> QCoro::Task<> {
        auto p = f.engine->preview(std::vector<float>(16000), en);
        previewText = co_await std::move(p);
    };
    auto previewing = previewBody();
    EXPECT_TRUE(f.gate.isBusy());
    auto stretchBody = [&]() -> QCoro::Task<> {
        auto s = f.engine->transcribeStretch(std::vector<float>(16000), en);
        stretchText = co_await std::move(s);
    };
    auto stretching = stretchBody();
    EXPECT_EQ(f.gate.waitingPriorities(), std::vector{AsrGate::Priority::interactive});
    f.backend->holdDecodes = false;
    ASSERT_TRUE(testsupport::spinUntil([&] { return !stretchText.isEmpty(); }));
    EXPECT_EQ(previewText, QStringLiteral("hello there. bye"));
    EXPECT_FALSE(f.gate.isBusy());

    // A failing preview releases the gate and passes the failure on unwrapped.
    f.backend->failDecodes = 2;  // the decode and its retry after a reload
    EXPECT_THROW(await(f.engine->preview(std::vector<float>(16000), en)), tessaline::Error);
    EXPECT_FALSE(f.gate.isBusy());
}
