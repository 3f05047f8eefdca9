#include "Corvella/engines/InstalledModelServices.h"

#include "TessalineTranscription/ASR/AsrModels.h"
#include "TessalineTranscription/ASR/TranscriptionEnvironment.h"
#include "TessalineTranscription/ModelDownloads/ModelDownloadManager.h"
#include "TessalineTranscription/ModelDownloads/ModelUpdateChecker.h"
#include "TessalineUtils/Preferences.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

using namespace corvella;
using Kind = ModelState::Kind;

namespace {

// What the disk holds when the service first looks, and what the service then publishes. No model
// server is configured, so every download the service starts fails at once.
struct DiskCase {
    const char* name;
    bool release;      // a manifest in the release folder
    bool complete;     // and the file it names
    bool interrupted;  // the store says a download was under way
    Kind expected;
    QString version;  // recorded as installed afterwards
};

class ManagerModelDownloadsTest : public ::testing::TestWithParam<DiskCase> {};

TEST_P(ManagerModelDownloadsTest, TheServiceFollowsTheInstallOnDisk) {
    const DiskCase& c = GetParam();
    testsupport::IsolatedHome home;
    auto store = std::make_shared<tessaline::InMemoryModelInstallStore>();
    const tessaline::ModelDownloadConfiguration configuration(QString(), QStringLiteral("v4"), store, nullptr);
    tessaline::TranscriptionRuntime::use(
        {QStringLiteral("CorvellaTranscribe"), QStringLiteral("com.corvella.app"), configuration});
    const QString root = tessaline::AsrModels::modelsRootDirectory(QStringLiteral("com.corvella.app"));
    const QString release = root + QStringLiteral("/parakeet-ultra-coreml");
    if (c.release) {
        QDir().mkpath(release);
        QFile manifest(release + QStringLiteral("/manifest.json"));
        manifest.open(QIODevice::WriteOnly);
        manifest.write(R"({"version":"4.2","totalSize":1,"files":[{"name":"vocab.json","size":1,"sha256":")" +
                       QByteArray(64, '0') + R"("}]})");
        if (c.complete) QFile(release + QStringLiteral("/vocab.json")).open(QIODevice::WriteOnly);
    }
    store->setDownloadInProgress(c.interrupted);

    tessaline::ModelDownloadManager manager(
        configuration, tessaline::ModelInstaller(root, store, QStringLiteral("v4"), QStringLiteral("1 (1)")));
    tessaline::ModelUpdateChecker checker([configuration] { return configuration; });
    tessaline::Preferences prefs(home.path() + QStringLiteral("/prefs.conf"));
    TranscriptionService::Options options;
    options.preferences = &prefs;
    TranscriptionService service(std::make_shared<ManagerModelDownloads>(manager, checker), std::move(options));
    EXPECT_EQ(service.downloadManager().recogniserDownloads(), &manager);

    service.refreshInstallState();
    ASSERT_TRUE(testsupport::spinUntil([&] { return service.modelState().is(c.expected); }))
        << static_cast<int>(service.modelState().kind);
    if (c.expected == Kind::error) {
        EXPECT_TRUE(service.modelState().message.startsWith(
            QStringLiteral("Failed to download metadata.json: no model server is configured")))
            << service.modelState().message.toStdString();
    }
    EXPECT_EQ(store->installedVersion().value_or(QString()), c.version);
    EXPECT_FALSE(manager.isDownloading());

    // A download the user asks for ends the same way, and the state says why.
    if (c.expected == Kind::notDownloaded) {
        service.startDownload();
        ASSERT_TRUE(testsupport::spinUntil([&] { return service.modelState().is(Kind::error); }));
    }
    tessaline::TranscriptionRuntime::setEnvironment(std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Disk, ManagerModelDownloadsTest,
                         ::testing::Values(DiskCase{"nothing", false, false, false, Kind::notDownloaded, {}},
                                           DiskCase{"complete", true, true, false, Kind::downloaded,
                                                    QStringLiteral("4.2")},
                                           DiskCase{"incompleteAndIdle", true, false, false, Kind::notDownloaded, {}},
                                           DiskCase{"interrupted", true, false, true, Kind::error, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
