#include "JSONPrinting.h"
#include "OperationsTesting.h"
#include "Corvella/gateway/ContainedFile.h"
#include "Corvella/gateway/RemoteOperations.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

using corvella::gateway::ContainedFile;
using corvella::gateway::JSONValue;
using corvella::gateway::LibraryError;
using corvella::gateway::RemoteOperations;

namespace {

// <tmp>/real/lib is the library, <tmp>/link-to-lib reaches it through a link, <tmp>/outside is not in it.
class PathContainmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        base_ = QDir(tmp_.path()).canonicalPath();
        root_ = base_ + "/real/lib";
        ASSERT_TRUE(QDir().mkpath(root_ + "/Notes/A"));
        ASSERT_TRUE(QDir().mkpath(base_ + "/outside"));
        touch(root_ + "/Notes/A/audio.m4a");
        touch(base_ + "/outside/secret.m4a");
        link(base_ + "/outside", root_ + "/out");
        link("Notes/A", root_ + "/in");
        link(base_ + "/real/lib", base_ + "/link-to-lib");
        // chainN -> chainN+1 -> ... -> chain41 -> Notes/A
        for (int i = 1; i <= 41; ++i)
            link(QStringLiteral("chain%1").arg(i + 1), root_ + QStringLiteral("/chain%1").arg(i));
        link("Notes/A", root_ + "/chain42");
        link("loopB", root_ + "/loopA");
        link("loopA", root_ + "/loopB");
    }
    static void touch(const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    static void link(const QString& target, const QString& at) {
        ASSERT_EQ(::symlink(target.toUtf8(), at.toUtf8()), 0);
    }

    JSONValue transcribeFiles(const QString& root, const JSONValue& files) const {
        return RemoteOperations::resolveFileArguments("transcribe", JSONValue::object({{"files", files}}), root);
    }
    QString refusal(const std::function<void()>& call) const { return gatewaytest::refusalOf(call); }

    QTemporaryDir tmp_;
    QString base_, root_;
};

TEST_F(PathContainmentTest, ResolverFollowsLinksDotsAndTildes) {
    struct Case {
        QString path;
        std::optional<QString> resolved;
    };
    const Case cases[] = {
        {"Notes/A/audio.m4a", root_ + "/Notes/A/audio.m4a"},
        {root_ + "//Notes/./A/", root_ + "/Notes/A"},
        {"in/audio.m4a", root_ + "/Notes/A/audio.m4a"},
        {"out/secret.m4a", base_ + "/outside/secret.m4a"},
        {"../../outside", base_ + "/outside"},
        {"../../../../../../../../../../..", "/"},
        {"chain3/audio.m4a", root_ + "/Notes/A/audio.m4a"},  // 40 links
        {"chain2/audio.m4a", std::nullopt},                  // 41 links
        {"loopA/x", std::nullopt},
        {"~/x", QDir::homePath() + "/x"},
        {"~", QDir::homePath()},
        {"~x", root_ + "/~x"},
    };
    for (const auto& c : cases) EXPECT_EQ(RemoteOperations::resolve(c.path, root_), c.resolved) << c.path.toStdString();

    EXPECT_TRUE(RemoteOperations::isInside(root_, root_));
    EXPECT_TRUE(RemoteOperations::isInside(root_ + "/a", root_ + "/"));
    EXPECT_FALSE(RemoteOperations::isInside(root_ + "x/a", root_));
    EXPECT_FALSE(RemoteOperations::isInside(root_.toUpper() + "/a", root_));
}

TEST_F(PathContainmentTest, TranscriptionFilesMustLieInsideTheLibrary) {
    const auto rewritten = transcribeFiles(root_, JSONValue::array({"Notes/A/audio.m4a", "in/audio.m4a", root_}));
    EXPECT_EQ(*rewritten.find("files"),
              JSONValue::array({root_ + "/Notes/A/audio.m4a", root_ + "/Notes/A/audio.m4a", root_}));

    // Through the link to the library, with or without it in the path.
    const QString viaLink = base_ + "/link-to-lib";
    EXPECT_NO_THROW(transcribeFiles(viaLink, JSONValue::array({viaLink + "/Notes/A/audio.m4a"})));
    EXPECT_NO_THROW(transcribeFiles(viaLink, JSONValue::array({root_ + "/Notes/A/audio.m4a"})));

    const std::pair<JSONValue, const char*> refused[] = {
        {JSONValue::array({base_ + "/outside/secret.m4a"}), "file_outside_library"},
        {JSONValue::array({"out/secret.m4a"}), "file_outside_library"},
        {JSONValue::array({"../../outside/secret.m4a"}), "file_outside_library"},
        {JSONValue::array({"~/secret.m4a"}), "file_outside_library"},
        {JSONValue::array({"chain2/audio.m4a"}), "file_outside_library"},
        {JSONValue::array({"loopA"}), "file_outside_library"},
        {JSONValue::array({root_.toUpper() + "/Notes/A/audio.m4a"}), "file_outside_library"},
        {JSONValue::array({"Notes/A/audio.m4a", 5}), "file_outside_library"},
        {JSONValue::array({}), "library_audio_required"},
        {JSONValue("Notes/A/audio.m4a"), "library_audio_required"},
    };
    for (const auto& [files, code] : refused)
        EXPECT_EQ(refusal([&] { transcribeFiles(root_, files); }), QString::fromLatin1(code))
            << files.compact().toStdString();
    EXPECT_EQ(refusal([&] { RemoteOperations::resolveFileArguments("transcribe", JSONValue::object({}), root_); }),
              "library_audio_required");
    EXPECT_EQ(refusal([&] { RemoteOperations::resolveFileArguments("list_notes", JSONValue::array({}), root_); }),
              "unsupported_operation");
    const auto untouched = JSONValue::object({{"files", "anything"}});
    EXPECT_EQ(RemoteOperations::resolveFileArguments("get_note", untouched, root_), untouched);
}

TEST_F(PathContainmentTest, ExportDestinationsStayInsideExports) {
    const auto destination = [&](const JSONValue& d) {
        return RemoteOperations::resolveFileArguments("export_note", JSONValue::object({{"destination", d}}), root_);
    };
    EXPECT_EQ(refusal([&] { destination(""); }), "export_destination_required");
    EXPECT_EQ(refusal([&] { destination(nullptr); }), "export_destination_required");
    EXPECT_FALSE(QFileInfo::exists(root_ + "/Exports"));

    EXPECT_EQ(*destination("note.md").find("destination"), JSONValue(root_ + "/Exports/note.md"));
    EXPECT_EQ(*destination(root_ + "/Exports/sub/a.md").find("destination"), JSONValue(root_ + "/Exports/sub/a.md"));
    EXPECT_TRUE(QFileInfo(root_ + "/Exports").isDir());
    EXPECT_EQ(refusal([&] { destination("../Notes/A/x.md"); }), "export_outside_library");
    EXPECT_EQ(refusal([&] { destination(base_ + "/outside/x.md"); }), "export_outside_library");
}

TEST_F(PathContainmentTest, ContainedOpenRefusesALinkSwappedInAfterTheCheck) {
    const QString checked = root_ + "/Notes/A/audio.m4a";
    ASSERT_TRUE(RemoteOperations::isInside(*RemoteOperations::resolve(checked, root_), root_));
    {
        ContainedFile file(root_, checked, O_RDONLY);
        EXPECT_TRUE(file.isOpen());
    }
    // The checked file is replaced by a link out of the library before it is opened.
    ASSERT_TRUE(QFile::remove(checked));
    link(base_ + "/outside/secret.m4a", checked);
    ContainedFile swapped(root_, checked, O_RDONLY);
    EXPECT_FALSE(swapped.isOpen());

    // A folder on the way swapped for a link out is refused too.
    ASSERT_TRUE(QDir(root_ + "/Notes/A").removeRecursively());
    link(base_ + "/outside", root_ + "/Notes/A");
    EXPECT_FALSE(ContainedFile(root_, root_ + "/Notes/A/secret.m4a", O_RDONLY).isOpen());

    // Exports never follow a final link and never replace a file.
    ASSERT_TRUE(QDir().mkpath(root_ + "/Exports"));
    link(base_ + "/outside/planted.md", root_ + "/Exports/planted.md");
    touch(root_ + "/Exports/existing.md");
    const int create = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    EXPECT_FALSE(ContainedFile(root_, root_ + "/Exports/planted.md", create, 0600).isOpen());
    EXPECT_FALSE(QFileInfo::exists(base_ + "/outside/planted.md"));
    EXPECT_FALSE(ContainedFile(root_, root_ + "/Exports/existing.md", create, 0600).isOpen());
    EXPECT_TRUE(ContainedFile(root_, root_ + "/Exports/new.md", create, 0600).isOpen());
}

}  // namespace
