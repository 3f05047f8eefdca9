#include "JSONPrinting.h"
#include "OperationsTesting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using corvella::gateway::JSONValue;

namespace {

// Notes: A and B live, C live in a folder whose file has no id, T in the Trash, X unreadable.
const QString kA = "0000000A-0000-4000-8000-000000000000";
const QString kB = "0000000B-0000-4000-8000-000000000000";
const QString kC = "0000000C-0000-4000-8000-000000000000";
const QString kT = "0000000D-0000-4000-8000-000000000000";
const QString kX = "0000000E-0000-4000-8000-000000000000";

class IdeaReadTest : public gatewaytest::OperationsTest {
protected:
    void SetUp() override {
        ops.library.root = tmp.path();
        note(kA, R"({"id":")" + kA.toUtf8() + R"(","title":"A"})");
        note(kB, R"({"id":")" + kB.toUtf8() + R"(","title":"B","deletedAt":null})");
        note(kC, R"({"title":"C"})");
        note(kT, R"({"id":")" + kT.toUtf8() + R"(","title":"T","deletedAt":"2026-03-01T00:00:00Z"})");
        note(kX, R"({"id":)");
    }
    void put(const QString& relative, const QByteArray& bytes) {
        const QString path = tmp.path() + '/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void note(const QString& id, const QByteArray& json) { put("Notes/" + id + "/note.json", json); }
    // An idea file named `name`; the sources cite the given note ids, one passage each.
    void idea(const QString& name, const QByteArray& members, const QStringList& cited = {}) {
        QByteArray sources = "[";
        for (const QString& id : cited) sources += R"({"noteID":")" + id.toUtf8() + R"(","quote":"q"},)";
        if (sources.size() > 1) sources.chop(1);
        sources += "]";
        put("Ideas/" + name + ".json", "{" + members + R"(,"sources":)" + sources + "}");
    }
    static QString id(int n) { return QStringLiteral("1DEA0000-0000-4000-8000-%1").arg(n, 12, 10, QChar('0')); }
    QStringList sentences(const JSONValue& list) {
        QStringList out;
        for (const auto& i : *list.arrayIf()) out << i.stringMember("sentence");
        return out;
    }
    JSONValue list(const JSONValue& args = JSONValue::object({})) { return run("list_ideas", args); }
};

TEST_F(IdeaReadTest, ListsSummariesRankedByLiveNotesThenUnwrittenThenOldest) {
    idea(id(1), R"("id":")" + id(1).toUtf8() + R"(","sentence":"one living note","title":"",
                   "createdAt":"2026-01-01T00:00:00Z","creations":[{"target":"thread"},7])",
         {kA, kA.toLower(), kT});
    idea(id(2), R"("id":")" + id(2).toUtf8() + R"(","sentence":"three living notes","title":"Three",
                   "createdAt":"2026-01-05T00:00:00Z","updatedAt":"2026-02-05T00:00:00Z","extra":true)",
         {kA, kB, kC.toLower()});
    idea(id(3), R"("id":")" + id(3).toUtf8() + R"(","sentence":"two, written","creations":[{"target":"thread"}],
                   "updatedAt":"2025-01-01T00:00:00Z")",
         {kA, kB});
    idea(id(4), R"("id":")" + id(4).toUtf8() + R"(","sentence":"two, newer","updatedAt":"2026-02-01T00:00:00Z")",
         {kA, kB});
    idea(id(5), R"("id":")" + id(5).toUtf8() + R"(","sentence":"two, older by creation",
                   "createdAt":"2026-01-15T00:00:00Z")",
         {kA, kB});
    // Level with the one above in every way: the file order stands.
    idea(id(6), R"("id":")" + id(6).toUtf8() + R"(","sentence":"two, level","createdAt":"2026-01-15T00:00:00Z")",
         {kA, kB});
    put("Ideas/" + id(7) + ".json",
        R"({"id":7,"sentence":"no living note","noteCount":99,"sources":[{"noteID":""},{"noteID":5},"x"]})");
    // Not ideas: no text sentence, no id, an array, an empty object, not JSON, the read marks.
    idea(id(8), R"("id":")" + id(8).toUtf8() + R"(","sentence":5)");
    put("Ideas/" + id(9) + ".json", R"({"sentence":"no id"})");
    put("Ideas/" + id(10) + ".json", R"([{"id":"x","sentence":"array"}])");
    put("Ideas/" + id(11) + ".json", "{}");
    put("Ideas/" + id(12) + ".json", "{\"id\":");
    put("Ideas/Read/" + id(13) + ".json", R"({"id":"r","sentence":"a read mark"})");

    EXPECT_EQ(list(), JSONValue::parse(R"([
        {"id":")" + id(2).toUtf8() + R"(","sentence":"three living notes","title":"Three","noteCount":3,
         "sourceCount":3,"creationCount":0,"createdAt":"2026-01-05T00:00:00Z","updatedAt":"2026-02-05T00:00:00Z"},
        {"id":")" + id(5).toUtf8() + R"(","sentence":"two, older by creation","noteCount":2,"sourceCount":2,
         "creationCount":0,"createdAt":"2026-01-15T00:00:00Z","updatedAt":null},
        {"id":")" + id(6).toUtf8() + R"(","sentence":"two, level","noteCount":2,"sourceCount":2,
         "creationCount":0,"createdAt":"2026-01-15T00:00:00Z","updatedAt":null},
        {"id":")" + id(4).toUtf8() + R"(","sentence":"two, newer","noteCount":2,"sourceCount":2,
         "creationCount":0,"createdAt":null,"updatedAt":"2026-02-01T00:00:00Z"},
        {"id":")" + id(3).toUtf8() + R"(","sentence":"two, written","noteCount":2,"sourceCount":2,
         "creationCount":1,"createdAt":null,"updatedAt":"2025-01-01T00:00:00Z"},
        {"id":")" + id(1).toUtf8() + R"(","sentence":"one living note","noteCount":1,"sourceCount":3,
         "creationCount":1,"createdAt":"2026-01-01T00:00:00Z","updatedAt":null},
        {"id":7,"sentence":"no living note","noteCount":0,"sourceCount":2,"creationCount":0,
         "createdAt":null,"updatedAt":null}])"));

    // The Trash takes a note out of the count, and a restore puts it back.
    note(kA, R"({"id":")" + kA.toUtf8() + R"(","title":"A","deletedAt":"2026-03-02T00:00:00Z"})");
    EXPECT_EQ(sentences(list()).last(), "one living note");
    EXPECT_EQ(*list().arrayIf()->back().find("noteCount"), JSONValue(0));
    note(kA, R"({"id":")" + kA.toUtf8() + R"(","title":"A","deletedAt":false})");
    EXPECT_EQ(*list().arrayIf()->at(5).find("noteCount"), JSONValue(1));
}

TEST_F(IdeaReadTest, OneIdeaIsWholeWithItsPassagesAnnotated) {
    put("Ideas/" + id(1) + ".json", R"({"id":")" + id(1).toLower().toUtf8() + R"(","sentence":"s","extra":{"kept":1},
        "creations":"none","sources":[{"noteID":")" +
                                        kA.toLower().toUtf8() + R"(","quote":"q"},
        {"noteID":")" + kT.toUtf8() + R"("},{"noteID":")" +
                                        kX.toUtf8() + R"("},{"noteID":"nope"},3]})");
    EXPECT_EQ(run("get_idea", JSONValue::object({{"idea_id", "{" + id(1) + "}"}})), JSONValue::parse(R"(
        {"id":")" + id(1).toLower().toUtf8() + R"(","sentence":"s","extra":{"kept":1},"creations":[],"noteCount":1,
         "sources":[{"noteID":")" + kA.toLower().toUtf8() + R"(","quote":"q","noteExists":true,"noteInTrash":false},
                    {"noteID":")" + kT.toUtf8() + R"(","noteExists":false,"noteInTrash":true},
                    {"noteID":")" + kX.toUtf8() + R"(","noteExists":false,"noteInTrash":false},
                    {"noteID":"nope","noteExists":false,"noteInTrash":false}]})"));

    for (const QString& missing : {id(2), QString("not an id")})
        EXPECT_EQ(refusal("get_idea", JSONValue::object({{"idea_id", missing}})), "No idea " + missing + ".");
}

TEST_F(IdeaReadTest, QueriesNotesAndLimitsNarrowTheList) {
    idea(id(1), R"("id":"1","sentence":"Small teams ship faster","title":"Team Size")", {kA});
    idea(id(2), R"("id":"2","sentence":"Meetings","title":"NoSpaceHere")", {kB});
    put("Ideas/" + id(3) + ".json",
        R"({"id":"3","sentence":"Other","sources":[{"noteID":"x","quote":"a conversation"}]})");
    const struct {
        QString query;
        QStringList found;
    } queries[] = {
        {"TEAM", {"Small teams ship faster"}},
        {"size", {"Small teams ship faster"}},
        {"conversation", {}},  // a quote is not searched
        {" ", {"Small teams ship faster"}},
        {"", {"Small teams ship faster", "Meetings", "Other"}},
    };
    for (const auto& q : queries)
        EXPECT_EQ(sentences(list(JSONValue::object({{"query", q.query}}))), q.found) << q.query.toStdString();

    EXPECT_EQ(sentences(list(JSONValue::object({{"note_id", kB.toLower()}}))), QStringList{"Meetings"});
    EXPECT_EQ(sentences(list(JSONValue::object({{"note_id", kT}}))), QStringList{});
    EXPECT_EQ(list(JSONValue::object({{"note_id", ""}})).arrayIf()->size(), 3u);
    EXPECT_EQ(refusal("list_ideas", JSONValue::object({{"note_id", "Budget call"}})), "No note Budget call.");
    EXPECT_EQ(list(JSONValue::object({{"limit", 0}})), JSONValue::array({}));
    EXPECT_EQ(list(JSONValue::object({{"limit", -1}})), JSONValue::array({}));
    EXPECT_EQ(sentences(list(JSONValue::object({{"limit", 1}}))), QStringList{"Small teams ship faster"});

    for (int n = 4; n <= 52; ++n) idea(id(n), R"("id":"n","sentence":"more")");
    EXPECT_EQ(list().arrayIf()->size(), 50u);
}

TEST_F(IdeaReadTest, NoIdeasFolderGivesNoIdeas) {
    EXPECT_EQ(list(), JSONValue::array({}));
    EXPECT_EQ(refusal("get_idea", JSONValue::object({{"idea_id", id(1)}})), "No idea " + id(1) + ".");
}

}  // namespace
