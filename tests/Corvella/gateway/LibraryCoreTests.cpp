#include "JSONPrinting.h"
#include "OperationsTesting.h"
#include "Corvella/gateway/RemoteLibrary.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using corvella::gateway::JSONValue;
using corvella::gateway::LibraryError;
using corvella::gateway::RemoteLibrary;

using gatewaytest::refusalOf;

namespace {

TEST(LibraryCoreTest, IdentifiersInEveryUsualFormGiveTheCanonicalForm) {
    const QString canonical = "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";
    for (const char* form : {"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", "0a1b2c3d4e5f60718293a4b5c6d7e8f9",
                             "urn:uuid:0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", "{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}",
                             "{{0A1B2C3D4E5F60718293A4B5C6D7E8F9}}", "0A1B-2C3D-4E5F-6071-8293-A4B5C6D7E8F9"})
        EXPECT_EQ(RemoteLibrary::uuidString(QString::fromLatin1(form)), canonical) << form;
    for (const char* bad : {"0a1b2c3d4e5f60718293a4b5c6d7e8f", "0a1b2c3d4e5f60718293a4b5c6d7e8f90",
                            "0a1b2c3d 4e5f 6071 8293 a4b5c6d7e8f9", "0a1b2c3d4e5f60718293a4b5c6d7e8fg",
                            "URN:0a1b2c3d4e5f60718293a4b5c6d7e8f9", " 0a1b2c3d4e5f60718293a4b5c6d7e8f9", ""})
        EXPECT_EQ(RemoteLibrary::uuidString(QString::fromLatin1(bad)), std::nullopt) << bad;
    // A full-width digit is a digit, but not an ASCII one.
    EXPECT_EQ(RemoteLibrary::uuidString(QString::fromUtf8("\xef\xbc\x90") + "a1b2c3d4e5f60718293a4b5c6d7e8f9"),
              std::nullopt);
    const JSONValue number(5);
    EXPECT_EQ(RemoteLibrary::uuidString(&number), std::nullopt);
    EXPECT_EQ(RemoteLibrary::uuidString(static_cast<const JSONValue*>(nullptr)), std::nullopt);
}

TEST(LibraryCoreTest, QuotingPicksTheQuoteTheNameDoesNotHold) {
    const std::pair<const char*, const char*> cases[] = {
        {"Work", "'Work'"},
        {"Ann's", "\"Ann's\""},
        {"say \"hi\"", "'say \"hi\"'"},
        {"Ann's \"x\"", "'Ann\\'s \"x\"'"},
        {"a\\b", "'a\\\\b'"},
        {"two\nlines", "'two\\nlines'"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(RemoteLibrary::quoted(text), QString::fromLatin1(expected));
}

TEST(LibraryCoreTest, ArgumentChecks) {
    EXPECT_EQ(RemoteLibrary::validCaptureState("inbox"), "filed");
    EXPECT_EQ(RemoteLibrary::validCaptureState("archived"), "archived");
    EXPECT_EQ(refusalOf([] { RemoteLibrary::validCaptureState("Archived"); }),
              "capture_state must be filed or archived.");
    EXPECT_EQ(RemoteLibrary::validBucket("inbox"), "next");
    EXPECT_EQ(refusalOf([] { RemoteLibrary::validBucket("Done"); }),
              "bucket must be one of next, waiting, later, done.");

    EXPECT_EQ(RemoteLibrary::validDay(std::nullopt), RemoteLibrary::dayKey(RemoteLibrary::now()));
    EXPECT_EQ(RemoteLibrary::validDay(QString()), RemoteLibrary::dayKey(RemoteLibrary::now()));
    for (const char* good : {"2026-10-05", "2028-02-29"}) EXPECT_EQ(RemoteLibrary::validDay(QString(good)), good);
    for (const char* bad : {"2026-02-29", "2026-02-30", "2026-1-5", "2026-13-01", "2026-10-05 ", "20261005",
                            "\xd9\xa2\xd9\xa0\xd9\xa2\xd9\xa6-10-05"})
        EXPECT_EQ(refusalOf([&] { RemoteLibrary::validDay(QString::fromUtf8(bad)); }), "A day looks like 2026-10-05.")
            << bad;
}

TEST(LibraryCoreTest, StableSortKeepsTiesInInputOrder) {
    const auto newestFirst = [](const JSONValue& a, const JSONValue& b) {
        return RemoteLibrary::createdAt(b) < RemoteLibrary::createdAt(a);
    };
    std::vector<JSONValue> notes;
    for (const auto& [id, created] :
         std::initializer_list<std::pair<const char*, JSONValue>>{{"a", "2026-01-01T00:00:00Z"},
                                                                  {"none", JSONValue()},
                                                                  {"b", "2026-01-01T00:00:00Z"},
                                                                  {"new", "2026-05-01T00:00:00Z"},
                                                                  {"c", "2026-01-01T00:00:00Z"}}) {
        auto note = JSONValue::object({{"id", id}});
        if (!created.isNull()) note.objectIf()->emplace("createdAt", created);
        notes.push_back(note);
    }
    QStringList order;
    for (const auto& n : RemoteLibrary::stableSorted(notes, newestFirst)) order << n.stringMember("id");
    EXPECT_EQ(order, QStringList({"new", "a", "b", "c", "none"}));
}

TEST(LibraryCoreTest, SummaryShowsOnlyListMembers) {
    const auto note = JSONValue::parse(R"({
        "id": "n1", "title": "T", "body": "secret body", "summary": {}, "audioFileName": "",
        "captureState": "inbox", "starred": "false", "spaceIDs": ["nope", "0a1b2c3d4e5f60718293a4b5c6d7e8f9"],
        "source": {"kind": "web", "url": "https://x/y", "pageText": "p", "attachmentNames": ["a"]}})");
    EXPECT_EQ(RemoteLibrary::summary(note), JSONValue::parse(R"({
        "id": "n1", "kind": null, "title": "T", "createdAt": null, "duration": null, "hasRecording": false,
        "hasSummary": true, "captureState": "filed", "starred": true,
        "spaceID": "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", "source": {"kind": "web", "url": "https://x/y"}})"));

    const auto bare = RemoteLibrary::summary(JSONValue::parse(R"({"summary": null, "source": "text"})"));
    EXPECT_EQ(*bare.find("hasSummary"), JSONValue(false));
    EXPECT_EQ(*bare.find("source"), JSONValue());
    EXPECT_EQ(*bare.find("title"), JSONValue(""));
}

class LibraryFilesTest : public ::testing::Test {
protected:
    void SetUp() override { library_.root = tmp_.path(); }
    void put(const QString& relative, const QByteArray& bytes) {
        const QString path = library_.root + '/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir tmp_;
    RemoteLibrary library_;
};

TEST_F(LibraryFilesTest, DamagedFilesAreSkippedOrReadAsEmpty) {
    put("Notes/A/note.json", R"({"id": "A"})");
    put("Notes/B/note.json", "[]");
    put("Notes/C/note.json", R"({"title": "no id"})");
    put("Notes/D/note.json", R"({"id": "D", "ti)");
    put("Notes/E/note.json", R"({"id": null})");
    QStringList ids;
    for (const auto& n : library_.allNotes()) ids << n.find("id")->compact();
    EXPECT_EQ(ids, QStringList({"\"A\"", "null"}));

    EXPECT_EQ(library_.spaces(), JSONValue::array({}));
    put("spaces.json", R"({"spaces": {"a": 1}})");
    EXPECT_EQ(library_.spaces(), JSONValue::array({}));
    put("spaces.json", R"([{"id": "s"}])");
    EXPECT_EQ(library_.spaces(), JSONValue::parse(R"([{"id": "s"}])"));
    put("spaces.json", R"({"spaces": [{"id": "t"}], "version": 2})");
    EXPECT_EQ(library_.spaces(), JSONValue::parse(R"([{"id": "t"}])"));

    EXPECT_EQ(refusalOf([&] { library_.readNote("not-an-id"); }), "No note not-an-id.");
    put("Notes/0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9/note.json", R"({"id": "x"})");
    EXPECT_EQ(library_.readNote("0a1b2c3d4e5f60718293a4b5c6d7e8f9"), JSONValue::object({{"id", "x"}}));
}

TEST_F(LibraryFilesTest, WritesCreateTheFolderAndSortKeys) {
    const QString path = library_.root + "/Tasks/new/T.json";
    RemoteLibrary::write(JSONValue::object({{"url", "a/b"}, {"b", 1}, {"a", 2.5}}), path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_LT(text.indexOf("\"a\""), text.indexOf("\"b\""));
    EXPECT_LT(text.indexOf("\"b\""), text.indexOf("\"url\""));
    EXPECT_TRUE(text.contains("a/b"));
}

}  // namespace
