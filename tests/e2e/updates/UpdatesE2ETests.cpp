#include "Corvella/updates/UpdateChecker.h"
#include "LoopbackHttpServer.h"
#include "TessalineUpdate/TestSigning.h"
#include "TessalineUpdate/UpdateDownloader.h"
#include "TessalineUpdate/UpdateInstaller.h"
#include "TessalineUpdate/UpdateVerifier.h"
#include "platform/crypto/Crypto.h"
#include "platform/packages/FakePackageInstaller.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

using namespace tessaline;

namespace {

QByteArray feedBody(const QByteArray& version) {
    return R"({"version":")" + version +
           R"(","downloadURL":"https://example.org/get","size":3,"sha256":"ab","releasedAt":"2026-01-01"})";
}

// A tiny Debian package built by dpkg-deb itself.
QString buildPackage(const QString& folder, const QString& name, const QString& version) {
    const QString root = folder + "/pkg-" + name + "-" + version;
    QDir().mkpath(root + "/DEBIAN");
    QDir().mkpath(root + "/usr/share/doc/" + name);
    QFile control(root + "/DEBIAN/control");
    control.open(QIODevice::WriteOnly);
    control.write(QString("Package: %1\nVersion: %2\nArchitecture: all\nMaintainer: Test <t@example.org>\n"
                          "Description: test package\n")
                      .arg(name, version)
                      .toUtf8());
    control.close();
    QFile doc(root + "/usr/share/doc/" + name + "/README");
    doc.open(QIODevice::WriteOnly);
    doc.write("hello\n");
    doc.close();
    const QString out = folder + "/" + name + "_" + version + ".deb";
    QProcess p;
    p.start("dpkg-deb", {"--root-owner-group", "--build", root, out});
    p.waitForFinished(60'000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return out;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

}  // namespace

TEST(UpdatesE2E, TheFeedAnswersOverLoopbackHttp) {
    LoopbackHttpServer server;
    QByteArray next;
    server.handler = [&](const QByteArray&) { return LoopbackHttpServer::Answer{next}; };
    QNetworkAccessManager network;
    corvella::UpdateChecker checker(QUrl(server.base() + "api/releases"), "1.0",
                                    corvella::UpdateChecker::networkTransport(&network));
    auto ask = [&](QByteArray raw) {
        next = std::move(raw);
        std::optional<corvella::UpdateCheck> answer;
        checker.check([&](corvella::UpdateCheck c) { answer = c; });
        EXPECT_TRUE(testsupport::spinUntil([&] { return answer.has_value(); }));
        return answer.value_or(corvella::UpdateCheck{}).kind;
    };
    using K = corvella::UpdateCheck::Kind;
    EXPECT_EQ(ask(LoopbackHttpServer::response(200, feedBody("1.1"))), K::available);
    EXPECT_EQ(ask(LoopbackHttpServer::response(200, feedBody("1.0"))), K::upToDate);
    EXPECT_EQ(ask(LoopbackHttpServer::response(304, {})), K::unknown);
    EXPECT_EQ(ask(LoopbackHttpServer::response(404, feedBody("9.0"))), K::unknown);
    EXPECT_EQ(ask(LoopbackHttpServer::response(500, "oops")), K::unknown);
    EXPECT_EQ(ask(LoopbackHttpServer::response(200, "{\"version\": ")), K::unknown);
    EXPECT_EQ(server.paths.last(), "/api/releases");
}

TEST(UpdatesE2E, DownloadsArriveWholeOrNotAtAll) {
    LoopbackHttpServer server;
    const QByteArray body(200'000, 'p');
    server.handler = [&](const QByteArray& path) -> LoopbackHttpServer::Answer {
        if (path.endsWith("/length")) return {LoopbackHttpServer::response(200, body)};
        if (path.endsWith("/nolength")) return {LoopbackHttpServer::response(200, body, false)};
        if (path.endsWith("/cut")) return {LoopbackHttpServer::response(200, body.left(1000), true, body.size())};
        if (path.endsWith("/nolength-larger")) return {LoopbackHttpServer::response(200, body + body, false)};
        if (path.endsWith("/larger")) return {LoopbackHttpServer::response(200, body + body)};
        return {LoopbackHttpServer::response(404, "missing")};
    };
    QTemporaryDir cache;
    const auto config = UpdateConfiguration::withKey("Corvella", QUrl(server.base()), std::nullopt);
    auto fetch = [&](const char* path, QList<double>* fractions = nullptr,
                     std::optional<qint64> expected = std::nullopt) {
        UpdateDownloader downloader(config, cache.path());
        std::optional<DownloadResult> result;
        downloader.download(
            QUrl(server.base() + path), "Corvella-2.0.deb", expected,
            [&](double p) {
                if (fractions) *fractions << p;
            },
            [&](DownloadResult r) { result = std::move(r); });
        EXPECT_TRUE(testsupport::spinUntil([&] { return result.has_value(); }));
        return result.value_or(std::unexpected(DownloadError(DownloadErrorCode::invalidURL)));
    };
    const QString target = cache.filePath("Corvella-2.0.deb");

    QList<double> fractions;
    auto ok = fetch("/length", &fractions);
    ASSERT_TRUE(ok) << ok.error().message().toStdString();
    EXPECT_EQ(*ok, target);
    EXPECT_EQ(readAll(target), body);
    EXPECT_DOUBLE_EQ(fractions.last(), 1.0);

    fractions.clear();
    ASSERT_TRUE(fetch("/nolength", &fractions));
    for (double f : fractions) EXPECT_EQ(f, 0.0) << "no length: no fraction";

    QFile::remove(target);
    auto cut = fetch("/cut");
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().kind(), DownloadErrorCode::networkError);
    EXPECT_FALSE(QFile::exists(target)) << "no partial file remains";

    auto missing = fetch("/missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Download failed (HTTP 404)");
    EXPECT_FALSE(QFile::exists(target));

    // Larger than the release said: cut one byte past the announced size, for the size check to refuse.
    for (const char* path : {"/larger", "/nolength-larger"}) {
        auto larger = fetch(path, nullptr, body.size());
        ASSERT_TRUE(larger) << path;
        EXPECT_EQ(QFileInfo(*larger).size(), body.size() + 1) << path;
    }
    auto exact = fetch("/length", nullptr, body.size());
    ASSERT_TRUE(exact);
    EXPECT_EQ(readAll(*exact), body);

    // Cancelled during the transfer: the caller hears "cancelled" once.
    server.handler = [&](const QByteArray&) {
        return LoopbackHttpServer::Answer{"HTTP/1.1 200 X\r\nContent-Length: 10\r\n\r\n", false};
    };
    UpdateDownloader slow(config, cache.path());
    int outcomes = 0;
    std::optional<DownloadResult> last;
    slow.download(QUrl(server.base() + "slow"), "Corvella-3.0.deb", std::nullopt, {}, [&](DownloadResult r) {
        ++outcomes;
        last = std::move(r);
    });
    testsupport::spinUntil([&] { return !server.paths.isEmpty() && server.paths.last() == "/slow"; });
    slow.cancel();
    EXPECT_TRUE(testsupport::spinUntil([&] { return outcomes > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(outcomes, 1);
    EXPECT_EQ(last->error().kind(), DownloadErrorCode::cancelled);
}

TEST(UpdatesE2E, ASignedPackageIsStagedAndAnythingElseRefused) {
    QTemporaryDir work;
    TestSigningKey key;
    const QString good = buildPackage(work.path(), "corvella", "2.0");
    const QString wrongName = buildPackage(work.path(), "other", "2.0");
    const QString wrongVersion = buildPackage(work.path(), "corvella", "2.1");

    const QString programFolder = work.filePath("usr-bin");
    QDir().mkpath(programFolder);
    auto config = UpdateConfiguration::withKey("Corvella", QUrl("https://r.example/"), key.publicKeyBase64());
    config.installKind = UpdateInstallKind::package;
    config.installedExecutable = programFolder + "/corvella";
    const QString cache = work.filePath("cache");
    platform::FakePackageInstaller packages;
    int quits = 0;
    // A package install: the package manager owns the program.
    UpdateInstaller installer(
        config, cache, &packages, [&] { ++quits; }, [](const QString&) { return true; });
    ASSERT_TRUE(installer.isInstalledWhereUpdatesApply());
    // A source build, or a copy no package owns, never stages or installs.
    auto source = config;
    source.installKind = UpdateInstallKind::source;
    EXPECT_FALSE(UpdateInstaller(source, cache, &packages, {}, [](const QString&) {
                     return true;
                 }).isInstalledWhereUpdatesApply());
    EXPECT_FALSE(UpdateInstaller(config, cache, &packages, {}, [](const QString&) {
                     return false;
                 }).isInstalledWhereUpdatesApply());

    auto stage = [&](const QString& package, const QString& version, std::optional<QByteArray> flip = std::nullopt) {
        const QString download = cache + "/Corvella-" + version + ".deb";
        QDir().mkpath(cache);
        QFile::remove(download);
        QFile::copy(package, download);
        QByteArray bytes = readAll(download);
        const QString digest = platform::crypto::lowercaseHex(platform::crypto::sha256(bytes));
        const QString signature = key.signBase64(UpdateVerifier::manifestText(version, bytes.size(), digest));
        if (flip) {
            QFile f(download);
            f.open(QIODevice::ReadWrite);
            f.seek(bytes.size() / 2);
            f.write(QByteArray(1, char(bytes[bytes.size() / 2] ^ 0x01)));
        }
        std::optional<std::optional<InstallError>> result;
        installer.stage({download, version, bytes.size(), {digest, signature}},
                        [&](std::optional<InstallError> e) { result = std::move(e); });
        EXPECT_TRUE(testsupport::spinUntil([&] { return result.has_value(); }));
        return result.value_or(InstallError(InstallErrorCode::copyFailed));
    };

    auto flipped = stage(good, "2.0", QByteArray("flip"));
    ASSERT_TRUE(flipped);
    EXPECT_EQ(flipped->kind(), InstallErrorCode::verificationFailed);
    EXPECT_FALSE(installer.hasStagedUpdate("2.0"));

    auto name = stage(wrongName, "2.0");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->message(), "Update package is invalid");
    auto version = stage(wrongVersion, "2.0");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->kind(), InstallErrorCode::appNotFound);

    EXPECT_FALSE(stage(good, "2.0"));
    EXPECT_TRUE(installer.hasStagedUpdate("2.0"));
    EXPECT_TRUE(QFile::exists(cache + "/Staged/Corvella-2.0.deb"));

    // The package manager gets the staged file; a refusal leaves the application running.
    packages.failure = "Not authorized";
    std::optional<std::optional<InstallError>> applied;
    installer.applyStagedUpdate("2.0", [&](std::optional<InstallError> e) { applied = e; });
    ASSERT_TRUE(applied && *applied);
    EXPECT_EQ((*applied)->message(), "Couldn't install update: Not authorized");
    EXPECT_EQ(packages.installed, QStringList{cache + "/Staged/Corvella-2.0.deb"});
    EXPECT_EQ(quits, 0);

    installer.cleanupDownloads();
    EXPECT_TRUE(installer.hasStagedUpdate("2.0"));
    installer.cleanupStaging();
    EXPECT_FALSE(installer.hasStagedUpdate("2.0"));
}

TEST(UpdatesE2E, TheRelaunchHelperStartsTheNewProgramOnceAfterTheOldOneEnds) {
    QTemporaryDir work;
    const QString marker = work.filePath("started");
    const QString program = work.filePath("new-program");
    QFile script(program);
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\necho started >> \"$(dirname \"$0\")/started\"\n");
    script.close();
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcess old;
    old.start("sleep", {"1.5"});
    ASSERT_TRUE(old.waitForStarted());
    UpdateInstaller::launchRelaunchHelper(work.filePath("helper"), old.processId(), program);
    QThread::msleep(500);
    EXPECT_FALSE(QFile::exists(marker)) << "not while the old program runs";
    ASSERT_TRUE(old.waitForFinished(10'000));
    EXPECT_TRUE(testsupport::spinUntil([&] { return QFile::exists(marker); }, std::chrono::seconds(10)));
    QThread::msleep(800);
    EXPECT_EQ(readAll(marker), "started\n");
}
