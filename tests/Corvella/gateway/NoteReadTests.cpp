#include "JSONPrinting.h"
#include "OperationsTesting.h"
#include "Corvella/gateway/RemoteOperations.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using corvella::gateway::JSONValue;
using corvella::gateway::LibraryError;
using corvella::gateway::RemoteOperations;

namespace {

const char* kSpace = "5BACE000-0000-4000-8000-000000000001";

// A small library: notes with every filter's edge, tasks, focus days and a profile.
class LibraryReadTest : public gatewaytest::OperationsTest {
protected:
    void SetUp() override {
        ops.library.root = tmp.path();
        note("00000000-0000-4000-8000-00000000000A",
             R"({"title":"Budget call","body":"numbers","createdAt":"2026-03-01T10:00:00Z","starred":true,
                 "spaceID":"5BACE000-0000-4000-8000-000000000001","audioFileName":"a.m4a",
                 "transcript":[{"text":"Quarterly FORECAST"},{"speaker":1}],
                 "source":{"kind":"web","pageText":"hidden","attachmentNames":["x.pdf"]},
                 "highlights":[{"id":"h","quote":"numbers","offset":-4}],"custom":{"kept":1}})");
        note("00000000-0000-4000-8000-00000000000B",
             R"({"title":"Archived idea","createdAt":"2026-03-02T10:00:00Z","captureState":"archived",
                 "summary":{"text":"forecast in summary only"}})");
        note("00000000-0000-4000-8000-00000000000C",
             R"({"title":"Inbox","createdAt":"2026-03-01T10:00:00Z","captureState":"inbox","deletedAt":null,
                 "spaceIDs":["nope","5bace000-0000-4000-8000-000000000001"],"source":"typed"})");
        note("00000000-0000-4000-8000-00000000000D",
             R"({"title":"Trashed","createdAt":"2026-03-05T10:00:00Z","deletedAt":"2026-03-06T10:00:00Z"})");
        note("00000000-0000-4000-8000-00000000000E", R"({"title":"broken)");
    }
    void put(const QString& relative, const QByteArray& bytes) {
        const QString path = tmp.path() + '/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void note(const QString& id, const QByteArray& json) {
        QByteArray withID = json;
        if (withID.startsWith('{') && withID.endsWith('}')) withID.insert(1, "\"id\":\"" + id.toUtf8() + "\",");
        put("Notes/" + id + "/note.json", withID);
    }
    QStringList titles(const JSONValue& list) {
        QStringList out;
        for (const auto& n : *list.arrayIf()) out << n.stringMember("title");
        return out;
    }
};

TEST_F(LibraryReadTest, NoteQueriesFilterAndOrderNewestFirst) {
    const std::pair<JSONValue, QStringList> cases[] = {
        {JSONValue::object({}), {"Archived idea", "Budget call", "Inbox"}},
        {JSONValue::object({{"query", "forecast"}}), {"Budget call"}},
        {JSONValue::object({{"query", "NUMBERS"}}), {"Budget call"}},
        {JSONValue::object({{"space_id", QString(kSpace).toLower()}}), {"Budget call", "Inbox"}},
        {JSONValue::object({{"space_id", "{" + QString(kSpace) + "}"}}), {}},
        {JSONValue::object({{"space_id", ""}}), {"Archived idea", "Budget call", "Inbox"}},
        {JSONValue::object({{"limit", 1}}), {"Archived idea"}},
        {JSONValue::object({{"limit", -3}}), {}},
    };
    for (const auto& [args, expected] : cases)
        EXPECT_EQ(titles(run("list_notes", args)), expected) << args.compact().toStdString();

    const std::pair<JSONValue, QStringList> searches[] = {
        {JSONValue::object({{"capture_state", "inbox"}}), {"Budget call", "Inbox"}},
        {JSONValue::object({{"capture_state", "filed"}}), {"Budget call", "Inbox"}},
        {JSONValue::object({{"capture_state", "archived"}}), {"Archived idea"}},
        {JSONValue::object({{"starred", false}}), {"Archived idea", "Inbox"}},
        {JSONValue::object({{"starred", true}}), {"Budget call"}},
    };
    for (const auto& [args, expected] : searches)
        EXPECT_EQ(titles(run("search_notes", args)), expected) << args.compact().toStdString();
    EXPECT_EQ(refusal("search_notes", JSONValue::object({{"capture_state", "Filed"}})),
              "capture_state must be filed or archived.");
}

TEST_F(LibraryReadTest, WholeNoteHidesFileNamesAndKeepsTheRest) {
    const auto n = run("get_note", JSONValue::object({{"note_id", "urn:uuid:00000000000040008000-00000000000a"}}));
    EXPECT_EQ(n.find("audioFileName"), nullptr);
    EXPECT_EQ(*n.find("source"), JSONValue::object({{"kind", "web"}, {"pageText", "hidden"}}));
    EXPECT_EQ(*n.find("custom"), JSONValue::object({{"kept", 1}}));
    EXPECT_EQ(*run("get_note", JSONValue::object({{"note_id", "00000000-0000-4000-8000-00000000000C"}})).find("source"),
              JSONValue("typed"));
    // Offsets are handed back as stored; readers clamp them.
    EXPECT_EQ(run("list_highlights", JSONValue::object({{"note_id", "00000000-0000-4000-8000-00000000000A"}})),
              JSONValue::parse(R"([{"id":"h","quote":"numbers","offset":-4}])"));
    EXPECT_EQ(run("list_highlights", JSONValue::object({{"note_id", "00000000-0000-4000-8000-00000000000B"}})),
              JSONValue::array({}));
    EXPECT_EQ(refusal("get_note", JSONValue::object({{"note_id", "00000000-0000-4000-8000-0000000000FF"}})),
              "No note 00000000-0000-4000-8000-0000000000FF.");
    EXPECT_EQ(refusal("get_note", JSONValue::object({{"note_id", "00000000-0000-4000-8000-00000000000E"}})),
              "No note 00000000-0000-4000-8000-00000000000E.");
}

TEST_F(LibraryReadTest, TaskListsDaysAndProfile) {
    put("Tasks/A.json", R"({"id":"a","title":"Old","bucket":"someday","createdAt":"2026-01-01","project":"Acme"})");
    put("Tasks/B.json", R"({"id":"b","title":"Done late","bucket":"done","createdAt":"2026-02-01"})");
    put("Tasks/C.json",
        R"({"id":"c","title":"Done early","bucket":"done","createdAt":"2026-01-15","lifeArea":"Health"})");
    put("Tasks/D.json", "not json");
    put("Tasks/E.json",
        R"({"id":"e","title":"Acme follow-up","bucket":"waiting","project":"Acme Corp","createdAt":"2026-01-02"})");
    const std::pair<JSONValue, QStringList> cases[] = {
        {JSONValue::object({}), {"Old", "Acme follow-up", "Done early", "Done late"}},
        {JSONValue::object({{"bucket", "done"}}), {"Done late", "Done early"}},
        {JSONValue::object({{"bucket", "inbox"}}), {"Old"}},
        {JSONValue::object({{"project", "acme"}}), {"Old"}},
        {JSONValue::object({{"query", "health"}}), {"Done early"}},
        {JSONValue::object({{"limit", 0}}), {}},
    };
    for (const auto& [args, expected] : cases)
        EXPECT_EQ(titles(run("list_tasks", args)), expected) << args.compact().toStdString();
    EXPECT_EQ(run("list_tasks", JSONValue::object({{"bucket", "next"}})).arrayIf()->at(0).stringMember("bucket"),
              "next");

    // 20 days of focus: the newest 14 closed ones decide; committed days are passed over.
    for (int day = 1; day <= 20; ++day) {
        const char* status = day > 6 ? (day % 2 ? "done" : "missed") : "done";
        put(QStringLiteral("Focus/2026-01-%1.json").arg(day, 2, 10, QChar('0')),
            QByteArray(R"({"status":")") + status + "\"}");
    }
    put("Focus/2026-01-21.json", R"({"status":"committed"})");
    put("Focus/2026-02-01.json", R"({"outcome":"Ship","supporting":["C","missing","b"]})");
    EXPECT_EQ(run("today", JSONValue::object({{"day", "2026-02-01"}})), JSONValue::parse(R"({
        "day":"2026-02-01","outcome":"Ship","sacrifice":"","taskID":null,"closedAt":null,"status":"committed",
        "supporting":[{"id":"c","title":"Done early","isDone":true},{"id":"b","title":"Done late","isDone":true}],
        "keptRate":0.5})"));
    put("Focus/2026-02-02.json", "{}");
    EXPECT_EQ(*run("today", JSONValue::object({{"day", "2026-02-02"}})).find("status"), JSONValue());
    EXPECT_EQ(refusal("today", JSONValue::object({{"day", "2026-02-30"}})), "A day looks like 2026-10-05.");

    EXPECT_EQ(run("get_profile"), JSONValue::parse(R"({"whoYouAre":"","whatYouDo":"","shortTermGoals":"",
        "longTermGoals":"","avoid":"","updatedAt":null})"));
    put("Profile/profile.json",
        R"({"whatYouDo":null,"business":"Bakery","learned":"  \t","cycle":"a","goals":"b","vision":"v","avoid":""})");
    EXPECT_EQ(run("get_profile"), JSONValue::parse(R"({"whoYouAre":"","whatYouDo":"Bakery","shortTermGoals":"a\nb",
        "longTermGoals":"v","avoid":"","updatedAt":null})"));
    put("Profile/clients.json", R"({"other":1})");
    EXPECT_EQ(run("get_clients"), JSONValue::object({}));
}

}  // namespace
