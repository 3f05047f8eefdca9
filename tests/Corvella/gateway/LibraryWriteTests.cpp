#include "Corvella/gateway/RemoteOperations.h"
#include "JSONPrinting.h"
#include "OperationsTesting.h"
#include "support/TestSupport.h"
#include "support/ToldUnreadable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using corvella::gateway::JSONValue;
using corvella::gateway::LibraryError;
using corvella::gateway::RemoteLibrary;
using corvella::gateway::RemoteOperations;

namespace {

const QString kNoteA = "0000000A-0000-4000-8000-000000000000";
const QString kSpaceW = "0000005A-0000-4000-8000-000000000000";
const QString kSpaceX = "0000005B-0000-4000-8000-000000000000";

// Write operations over a temporary library; removed files go to a folder inside it.
class LibraryWriteTest : public gatewaytest::OperationsTest {
protected:
    void SetUp() override {
        ops.library.root = tmp.path() + "/lib";
        ops.library.trashFolder = tmp.path() + "/trash";
    }
    QString path(const QString& relative) const { return ops.library.root + '/' + relative; }
    void put(const QString& relative, const JSONValue& value) { RemoteLibrary::write(value, path(relative)); }
    JSONValue read(const QString& relative) const {
        QFile f(path(relative));
        if (!f.open(QIODevice::ReadOnly)) return JSONValue();
        return JSONValue::parse(f.readAll());
    }
};

TEST_F(LibraryWriteTest, TasksAreCreatedUpdatedAndComeBackFromTheTrash) {
    const auto task =
        run("create_task",
            JSONValue::object(
                {{"title", "Call\n   Ann  back"}, {"bucket", "inbox"}, {"project", ""}, {"waiting_on", " Bo "}}));
    const QString id = task.stringMember("id");
    EXPECT_EQ(task.stringMember("title"), "Call Ann back");
    EXPECT_EQ(task.stringMember("bucket"), "next");
    EXPECT_EQ(task.find("project"), nullptr);
    EXPECT_EQ(task.stringMember("waitingOn"), " Bo ");
    EXPECT_EQ(task.stringMember("createdAt"), task.stringMember("updatedAt"));
    EXPECT_EQ(read("Tasks/" + id + ".json"), task);

    const std::pair<JSONValue, const char*> refused[] = {
        {JSONValue::object({{"title", " \n "}}), "A task needs a title."},
        {JSONValue::object({{"title", "x"}, {"bucket", "Later"}}), "bucket must be one of next, waiting, later, done."},
        {JSONValue::object({{"title", "x"}, {"effort", ""}}), "effort must be one of quick, short, deep."},
    };
    for (const auto& [args, message] : refused) EXPECT_EQ(refusal("create_task", args), message);
    EXPECT_EQ(QDir(path("Tasks")).entryList(QDir::Files).size(), 1);

    // Members the gateway does not know survive; done sets and clears "completedAt".
    auto stored = read("Tasks/" + id + ".json");
    stored.objectIf()->insert_or_assign("noteID", "N1");
    put("Tasks/" + id + ".json", stored);
    const QString lower = id.toLower().remove('-');
    auto done = run("update_task", JSONValue::object({{"task_id", lower}, {"bucket", "done"}, {"title", nullptr}}));
    EXPECT_TRUE(done.find("completedAt"));
    EXPECT_EQ(done.stringMember("title"), "Call Ann back");
    EXPECT_EQ(done.stringMember("noteID"), "N1");
    auto retitled = run("update_task", JSONValue::object({{"task_id", id}, {"title", ""}}));
    EXPECT_TRUE(retitled.find("completedAt"));
    EXPECT_EQ(retitled.stringMember("title"), "");
    auto back = run("update_task", JSONValue::object({{"task_id", id}, {"bucket", "next"}}));
    EXPECT_EQ(back.find("completedAt"), nullptr);
    EXPECT_EQ(refusal("update_task", JSONValue::object({{"task_id", "abc"}})), "No task abc.");

    // Two deletions of the same task: the newer copy comes back first.
    put("Tasks/" + id + ".json", JSONValue::object({{"id", id}, {"title", "older"}}));
    EXPECT_EQ(run("delete_task", JSONValue::object({{"task_id", id}})),
              JSONValue::object({{"id", id}, {"title", "older"}, {"deleted", true}}));
    {
        QFile trashed(ops.library.trashFolder.value() + "/" + id + ".json");
        ASSERT_TRUE(trashed.open(QIODevice::ReadWrite));
        trashed.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime);
    }
    put("Tasks/" + id + ".json", JSONValue::object({{"title", "newer"}}));
    EXPECT_EQ(*run("delete_task", JSONValue::object({{"task_id", id}})).find("id"), JSONValue());
    EXPECT_EQ(run("restore_task", JSONValue::object({{"task_id", lower}})).stringMember("title"), "newer");
    EXPECT_EQ(refusal("restore_task", JSONValue::object({{"task_id", id}})), "That task is already back.");
    const QString other = "0000000F-0000-4000-8000-000000000000";
    EXPECT_EQ(refusal("restore_task", JSONValue::object({{"task_id", other}})),
              "No deleted task " + other + " in the Trash.");
}

TEST_F(LibraryWriteTest, CapturesAreFiledOnceAndNotesUpdated) {
    const auto args = JSONValue::object({{"source_kind", "meeting"},
                                         {"selected_text", "  Quote line\nmore  "},
                                         {"page_text", "page"},
                                         {"requested_space_id", kSpaceW.toLower().remove('-')},
                                         {"client_capture_id", "c-1"},
                                         {"domain", "ex.com"}});
    const auto first = run("create_capture", args);
    EXPECT_EQ(first.stringMember("kind"), "memo");
    EXPECT_EQ(first.stringMember("body"), "Quote line\nmore");
    EXPECT_EQ(first.stringMember("title"), "Quote line");
    EXPECT_EQ(first.stringMember("spaceID"), kSpaceW);
    EXPECT_EQ(first.find("source")->stringMember("kind"), "meeting");
    EXPECT_EQ(first.find("source")->find("pageText"), nullptr);
    EXPECT_EQ(run("create_capture", args), first);  // the repeat writes nothing
    EXPECT_EQ(QDir(path("Notes")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);

    const std::pair<JSONValue, const char*> titles[] = {
        {JSONValue::object({{"source_kind", "memo"}, {"domain", "ex.com"}}), "ex.com"},
        {JSONValue::object({{"source_kind", "memo"}}), "Saved capture"},
        {JSONValue::object({{"source_kind", "memo"}, {"selected_text", "   "}, {"page_text", "ten words"}}),
         "Saved capture"},
    };
    for (const auto& [a, title] : titles) EXPECT_EQ(run("create_capture", a).stringMember("title"), title);
    // An emoji across the 120th place stays whole: the title never ends in half a surrogate pair.
    const QString long119 = QString(119, 'a');
    const QString emojiTitle =
        run("create_capture", JSONValue::object({{"source_kind", "memo"}, {"selected_text", long119 + "😀😀 tail"}}))
            .stringMember("title");
    EXPECT_EQ(emojiTitle, long119 + "😀");
    EXPECT_FALSE(emojiTitle.back().isHighSurrogate());
    EXPECT_EQ(refusal("create_capture", JSONValue::object({{"source_kind", "Browser"}})),
              "source_kind must be browser, file, image, import, memo, or meeting.");

    // Once trashed, the same capture makes a new note.
    const QString firstID = first.stringMember("id");
    run("delete_note", JSONValue::object({{"note_id", firstID}}));
    EXPECT_NE(run("create_capture", args).stringMember("id"), firstID);

    put("Notes/" + kNoteA + "/note.json",
        JSONValue::object({{"id", kNoteA}, {"title", "T"}, {"spaceIDs", JSONValue::array({kSpaceW})}, {"x", 1}}));
    const auto updated = run("update_note", JSONValue::object({{"note_id", kNoteA},
                                                               {"space_id", nullptr},
                                                               {"starred", "false"},
                                                               {"capture_state", "inbox"},
                                                               {"title", 5},
                                                               {"later_until", "2026-10-05T09:00:00.250Z"}}));
    EXPECT_EQ(updated.find("spaceIDs"), nullptr);
    EXPECT_EQ(*updated.find("spaceID"), JSONValue());
    EXPECT_EQ(*updated.find("starred"), JSONValue(true));
    EXPECT_EQ(updated.stringMember("captureState"), "filed");
    EXPECT_EQ(updated.stringMember("title"), "T");
    EXPECT_EQ(updated.stringMember("laterUntil"), "2026-10-05T09:00:00Z");
    EXPECT_EQ(*updated.find("x"), JSONValue(1));

    const auto before = read("Notes/" + kNoteA + "/note.json");
    for (const auto& [change, message] : std::initializer_list<std::pair<JSONValue, const char*>>{
             {JSONValue::object({{"capture_state", "Archived"}, {"title", " "}}),
              "capture_state must be filed or archived."},
             {JSONValue::object({{"title", " \t"}}), "A note needs a title."},
             {JSONValue::object({{"later_until", "05/10/2026"}}),
              "A date looks like 2026-10-05 or 2026-10-05T09:00:00Z."}}) {
        auto a = change;
        a.objectIf()->emplace("note_id", kNoteA);
        EXPECT_EQ(refusal("update_note", a), message);
    }
    EXPECT_EQ(read("Notes/" + kNoteA + "/note.json"), before);
    const auto later =
        run("update_note", JSONValue::object({{"note_id", kNoteA}, {"later_days", 2.7}, {"later_until", "garbage"}}));
    EXPECT_EQ(later.stringMember("laterUntil"),
              RemoteLibrary::timestamp(QDateTime(QDate::currentDate().addDays(2), QTime(9, 0))));
    EXPECT_EQ(run("update_note", JSONValue::object({{"note_id", kNoteA}, {"later_until", ""}})).find("laterUntil"),
              nullptr);
}

TEST_F(LibraryWriteTest, TrashListsRestoresAndPurges) {
    const auto stamp = [](qint64 secondsAgo) {
        return RemoteLibrary::timestamp(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo));
    };
    const QString b = "0000000B-0000-4000-8000-000000000000", c = "0000000C-0000-4000-8000-000000000000";
    put("spaces.json", JSONValue::array({JSONValue::object({{"id", kSpaceW}, {"name", "Work"}})}));
    put("Notes/" + kNoteA + "/note.json",
        JSONValue::object({{"id", kNoteA}, {"title", "Dana's notes"}, {"spaceID", kSpaceX}, {"updatedAt", "u"}}));
    put("Notes/" + b + "/note.json",
        JSONValue::object(
            {{"id", b}, {"deletedAt", stamp(29 * 86400 + 43200)}, {"spaceIDs", JSONValue::array({kSpaceW})}}));
    put("Notes/" + c + "/note.json", JSONValue::object({{"id", c}, {"deletedAt", ""}, {"audioFileName", "a.m4a"}}));

    EXPECT_EQ(refusal("restore_note", JSONValue::object({{"note_id", kNoteA}})),
              "\"Dana's notes\" is not in the Trash.");
    const auto deleted = run("delete_note", JSONValue::object({{"note_id", kNoteA}}));
    const auto again = run("delete_note", JSONValue::object({{"note_id", kNoteA}}));
    EXPECT_EQ(again, deleted);
    EXPECT_EQ(read("Notes/" + kNoteA + "/note.json").stringMember("updatedAt"), deleted.stringMember("deletedAt"));

    const auto trash = run("list_trash");
    ASSERT_EQ(trash.arrayIf()->size(), 3u);
    EXPECT_EQ(trash.arrayIf()->at(0).stringMember("id"), kNoteA);
    EXPECT_EQ(*trash.arrayIf()->at(0).find("daysLeft"), JSONValue(30));
    EXPECT_EQ(*trash.arrayIf()->at(1).find("daysLeft"), JSONValue(1));  // 29.5 days ago
    EXPECT_EQ(
        trash.arrayIf()->at(2),
        JSONValue::object(
            {{"id", c}, {"title", ""}, {"kind", nullptr}, {"deletedAt", ""}, {"daysLeft", 0}, {"hasRecording", true}}));

    // Its Space is gone: it comes back without one; "updatedAt" stays.
    EXPECT_EQ(run("restore_note", JSONValue::object({{"note_id", kNoteA}})),
              JSONValue::object({{"id", kNoteA}, {"title", "Dana's notes"}, {"spaceID", nullptr}}));
    EXPECT_EQ(read("Notes/" + kNoteA + "/note.json").stringMember("updatedAt"), deleted.stringMember("deletedAt"));
    EXPECT_EQ(*run("restore_note", JSONValue::object({{"note_id", b}})).find("spaceID"), JSONValue(kSpaceW));

    EXPECT_EQ(refusal("purge_note", JSONValue::object({{"note_id", c}})), "Move it to the Trash first.");
    EXPECT_EQ(refusal("empty_trash", JSONValue::object({})), "Move it to the Trash first.");
    run("delete_note", JSONValue::object({{"note_id", b}}));
    put("Notes/" + c + "/note.json", JSONValue::object({{"id", c}, {"deletedAt", stamp(10)}}));
    EXPECT_EQ(run("empty_trash"), JSONValue::object({{"purged", JSONValue::array({b, c})}}));
    EXPECT_FALSE(QFileInfo::exists(path("Notes/" + b)));
    EXPECT_TRUE(QFileInfo::exists(ops.library.trashFolder.value() + "/" + b + "/note.json"));
}

TEST_F(LibraryWriteTest, SpacesClashMoveAndFreeTheirNotes) {
    const auto work =
        run("create_space", JSONValue::object({{"name", "  Work "}, {"description", ""}, {"color", "teal"}}));
    EXPECT_EQ(work.stringMember("name"), "Work");
    EXPECT_EQ(work.find("description"), nullptr);
    EXPECT_EQ(work.stringMember("color"), "teal");
    EXPECT_EQ(*work.find("sortOrder"), JSONValue(0));
    EXPECT_EQ(refusal("create_space", JSONValue::object({{"name", "WORK"}})),
              "There is already a Space called 'WORK'.");
    EXPECT_EQ(refusal("create_space", JSONValue::object({{"name", "  "}})), "A Space needs a name.");
    const auto home = run("create_space", JSONValue::object({{"name", QString(100, 'h')}}));
    EXPECT_EQ(home.stringMember("name"), QString(80, 'h'));
    const QString workID = work.stringMember("id"), homeID = home.stringMember("id");

    EXPECT_EQ(run("update_space", JSONValue::object({{"space_id", workID}, {"name", "WORK"}})).stringMember("name"),
              "WORK");
    EXPECT_EQ(refusal("update_space", JSONValue::object({{"space_id", homeID}, {"name", "work"}})),
              "There is already a Space called 'work'.");
    EXPECT_EQ(refusal("update_space", JSONValue::object({{"space_id", "abc"}})), "No Space abc.");

    const auto moved = run("move_space", JSONValue::object({{"space_id", homeID.toLower()}, {"position", -3}}));
    EXPECT_EQ(moved.arrayIf()->at(0).stringMember("id"), homeID);
    EXPECT_EQ(*moved.arrayIf()->at(1).find("sortOrder"), JSONValue(1));
    EXPECT_TRUE(read("spaces.json").isArray());

    put("Notes/" + kNoteA + "/note.json",
        JSONValue::object({{"id", kNoteA}, {"spaceIDs", JSONValue::array({"x", workID.toLower()})}}));
    put("Notes/B/note.json", JSONValue::object({{"id", "B"}, {"spaceID", homeID}, {"updatedAt", "kept"}}));
    const auto gone = run("delete_space", JSONValue::object({{"space_id", workID}}));
    EXPECT_EQ(*gone.find("notesFreed"), JSONValue(1));
    const auto freed = read("Notes/" + kNoteA + "/note.json");
    EXPECT_EQ(freed.find("spaceIDs"), nullptr);
    EXPECT_EQ(read("Notes/B/note.json").stringMember("updatedAt"), "kept");
    EXPECT_EQ(run("list_spaces").arrayIf()->size(), 1u);
}

TEST_F(LibraryWriteTest, FocusAndHighlights) {
    const auto task = run("create_task", JSONValue::object({{"title", "Small"}}));
    const auto deep = run("create_task", JSONValue::object({{"title", "Deep"}, {"effort", "deep"}}));
    EXPECT_EQ(refusal("add_supporting", JSONValue::object({{"task_id", task.stringMember("id")}})),
              "Nothing is committed today.");
    EXPECT_EQ(refusal("commit_focus", JSONValue::object({{"outcome", " \n"}})), "A focus needs an outcome.");
    const auto focus =
        run("commit_focus", JSONValue::object({{"outcome", "Ship\nit"}, {"task_id", task.stringMember("id")}}));
    EXPECT_EQ(focus.stringMember("outcome"), "Ship it");
    EXPECT_EQ(refusal("commit_focus", JSONValue::object({{"outcome", "Again"}})),
              "Today is already committed to: 'Ship it'. Close it as done or missed, or add small things to it.");
    EXPECT_EQ(refusal("add_supporting", JSONValue::object({{"task_id", deep.stringMember("id")}})),
              "A deep task is a second commitment. Pick something quick or short.");
    const auto today = run("add_supporting", JSONValue::object({{"task_id", task.stringMember("id").toLower()}}));
    EXPECT_EQ(today.find("supporting")->arrayIf()->size(), 1u);
    run("add_supporting", JSONValue::object({{"task_id", task.stringMember("id")}}));  // already there
    EXPECT_EQ(run("today").find("supporting")->arrayIf()->size(), 1u);
    EXPECT_EQ(run("remove_supporting", JSONValue::object({{"task_id", task.stringMember("id")}}))
                  .find("supporting")
                  ->arrayIf()
                  ->size(),
              0u);
    EXPECT_EQ(refusal("close_focus", JSONValue::object({{"status", "Done"}})), "status must be done or missed.");
    EXPECT_EQ(run("close_focus", JSONValue::object({{"status", "done"}})).stringMember("status"), "done");
    EXPECT_EQ(run("list_tasks", JSONValue::object({{"bucket", "done"}})).arrayIf()->at(0).stringMember("title"),
              "Small");

    put("Notes/" + kNoteA + "/note.json",
        JSONValue::object({{"id", kNoteA},
                           {"body", QString::fromUtf8("A \xf0\x9f\x98\x80 world")},
                           {"transcript", JSONValue::array({JSONValue::object({{"text", "B"}})})}}));
    const auto hit = run(
        "add_highlight",
        JSONValue::object({{"note_id", kNoteA}, {"quote", " world "}, {"comment", "\n note \n"}, {"offset", "abc"}}));
    EXPECT_EQ(*hit.find("offset"), JSONValue(5));  // the emoji counts as two
    EXPECT_EQ(hit.stringMember("comment"), "note");
    EXPECT_EQ(*run("add_highlight", JSONValue::object({{"note_id", kNoteA}, {"quote", "B"}})).find("offset"),
              JSONValue(12));
    // An offset given is stored as given, even outside the text.
    EXPECT_EQ(*run("add_highlight", JSONValue::object({{"note_id", kNoteA}, {"quote", "zzz"}, {"offset", -4}}))
                   .find("offset"),
              JSONValue(-4));
    EXPECT_EQ(refusal("add_highlight", JSONValue::object({{"note_id", kNoteA}, {"quote", "World"}})),
              "That text is not in the note.");
    const QString hid = hit.stringMember("id");
    EXPECT_EQ(run("remove_highlight", JSONValue::object({{"note_id", kNoteA}, {"highlight_id", hid.toLower()}})),
              JSONValue::object({{"removed", hid}}));
    EXPECT_EQ(refusal("remove_highlight", JSONValue::object({{"note_id", kNoteA}, {"highlight_id", hid}})),
              "No highlight " + hid + ".");
    EXPECT_EQ(read("Notes/" + kNoteA + "/note.json").find("highlights")->arrayIf()->size(), 2u);
}

TEST_F(LibraryWriteTest, RecordingsAndNotesAreExportedWithoutReplacingAnything) {
    const QString folder = "Notes/" + kNoteA;
    put(folder + "/note.json", JSONValue::object({{"id", kNoteA},
                                                  {"title", "Q3: plan/review?"},
                                                  {"kind", "memo"},
                                                  {"createdAt", "2026-03-01T10:00:00Z"},
                                                  {"updatedAt", "2026-03-01T10:00:00Z"},
                                                  {"body", "Body text"},
                                                  {"audioFileName", "../../audio.m4a"},
                                                  {"duration", 12.5}}));
    EXPECT_EQ(refusal("get_audio", JSONValue::object({{"note_id", kNoteA}})),
              "The recording is missing from the note's folder.");
    {
        QFile f(path(folder + "/audio.m4a"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("12345");
    }
    EXPECT_EQ(
        run("get_audio", JSONValue::object({{"note_id", kNoteA}})),
        JSONValue::object({{"id", kNoteA}, {"path", path(folder + "/audio.m4a")}, {"bytes", 5}, {"duration", 12.5}}));

    const auto exported = run("export_audio", JSONValue::object({{"note_id", kNoteA}, {"destination", "."}}));
    EXPECT_EQ(exported.stringMember("path"), path("Exports/Q3 plan review.m4a"));
    EXPECT_EQ(refusal("export_audio", JSONValue::object({{"note_id", kNoteA}, {"destination", "."}})),
              path("Exports/Q3 plan review.m4a") + " already exists.");

    const auto note = run("export_note", JSONValue::object({{"note_id", kNoteA}, {"destination", "new/sub/n.md"}}));
    EXPECT_EQ(note.stringMember("path"), path("Exports/new/sub/n.md"));
    QFile md(path("Exports/new/sub/n.md"));
    ASSERT_TRUE(md.open(QIODevice::ReadOnly));
    EXPECT_TRUE(md.readAll().contains("Body text"));

    // A link planted where the export would go is neither followed nor replaced.
    const QString outside = tmp.path() + "/outside.md";
    ASSERT_EQ(::symlink(outside.toUtf8(), path("Exports/planted.md").toUtf8()), 0);
    EXPECT_EQ(refusal("export_note", JSONValue::object({{"note_id", kNoteA}, {"destination", "planted.md"}})),
              "export_outside_library");
    EXPECT_FALSE(QFileInfo::exists(outside));

    put("Notes/" + kNoteA + "/note.json",
        JSONValue::object({{"id", kNoteA}, {"title", " "}, {"kind", "meeting"}, {"createdAt", "yesterday"}}));
    EXPECT_EQ(refusal("export_note", JSONValue::object({{"note_id", kNoteA}, {"destination", "x.md"}})),
              "No note " + kNoteA + ".");
    EXPECT_EQ(RemoteLibrary::exportFileName(read("Notes/" + kNoteA + "/note.json")), "Meeting");
    EXPECT_EQ(refusal("get_audio", JSONValue::object({{"note_id", kNoteA}})), "' ' has no recording.");
}

TEST_F(LibraryWriteTest, ProfileKeepsOlderNamesAndClientsAreKeyedByDomain) {
    put("Profile/profile.json", JSONValue::object({{"whatYouDo", "Bakes"}, {"vision", "Big"}, {"stray", 1}}));
    const auto answered = run("update_profile", JSONValue::object({{"avoid", 7}, {"whoYouAre", nullptr}}));
    EXPECT_EQ(answered.stringMember("avoid"), "7");
    EXPECT_EQ(answered.stringMember("longTermGoals"), "Big");
    EXPECT_EQ(answered.objectIf()->size(), 6u);
    const auto stored = read("Profile/profile.json");
    EXPECT_EQ(stored.objectIf()->size(), 12u);
    EXPECT_EQ(stored.stringMember("notDoing"), "7");
    EXPECT_EQ(stored.stringMember("business"), "Bakes");
    EXPECT_EQ(stored.find("stray"), nullptr);

    EXPECT_EQ(run("set_client", JSONValue::object({{"domain", "  Ann@Acme.COM "}, {"client", " Acme "}})),
              JSONValue::object({{"acme.com", "Acme"}}));
    EXPECT_EQ(run("set_client", JSONValue::object({{"domain", "acme.com"}, {"client", "  "}})), JSONValue::object({}));
    EXPECT_EQ(refusal("set_client", JSONValue::object({{"domain", "ann@"}})), "A client needs a domain.");
    EXPECT_EQ(read("Profile/clients.json"), JSONValue::object({{"domains", JSONValue::object({})}}));
}

// What the assistant writes never lands on a file the app could not read: that file is kept aside first (a
// profile under the name the app gives it) and the user is told once.
TEST_F(LibraryWriteTest, AnUnreadableFileIsKeptAsideBeforeItIsReplacedAndTheUserTold) {
    struct Case {
        const char* what;
        QString file;
        QByteArray damaged;
        QString operation;
        JSONValue arguments;
        QString kept;  // the copy's name pattern
    };
    const QString focusFile = "Focus/" + RemoteLibrary::dayKey(RemoteLibrary::now()) + ".json";
    const JSONValue client = JSONValue::object({{"domain", "acme.org"}, {"client", "Acme"}});
    const JSONValue profile = JSONValue::object({{"whatYouDo", "Bakes"}});
    const QList<Case> cases{
        {"a clients list cut short", "Profile/clients.json", "{\"domains\": {\"acme.org\": ", "set_client", client,
         "clients (unreadable *).json"},
        {"a clients list of the wrong shape", "Profile/clients.json", "{\"domains\": [\"acme.org\"]}", "set_client",
         client, "clients (unreadable *).json"},
        {"today's focus cut short", focusFile, "{\"day\": ", "commit_focus", JSONValue::object({{"outcome", "Ship"}}),
         "* (unreadable *).json"},
        {"a Spaces file that is no list", "spaces.json", "{\"spaces\": []}", "create_space",
         JSONValue::object({{"name", "Work"}}), "spaces (unreadable *).json"},
        {"a profile cut short", "Profile/profile.json", "{\"whatYouDo\": ", "update_profile", profile,
         "profile-unreadable-*.json"},
        {"a profile of the wrong shape", "Profile/profile.json", "{\"whatYouDo\": 5}", "update_profile", profile,
         "profile-unreadable-*.json"},
    };
    testsupport::ToldUnreadable told;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(ops.library.root).removeRecursively();
        QDir().mkpath(QFileInfo(path(c.file)).absolutePath());
        QFile damaged(path(c.file));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(c.damaged);
        damaged.close();
        run(c.operation, c.arguments);
        try {
            run(c.operation, c.arguments);  // the file it wrote reads: nothing more is kept or told
        } catch (const LibraryError&) {
            // a second commit of today's focus is refused
        }
        const QFileInfo info(path(c.file));
        const QStringList kept = info.dir().entryList({c.kept}, QDir::Files);
        ASSERT_EQ(kept.size(), 1);
        QFile copy(info.dir().filePath(kept.first()));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), c.damaged);
        EXPECT_FALSE(read(c.file).isNull());  // the new file is whole
        const QStringList notices = told.take();
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices.first().contains(kept.first())) << notices.first().toStdString();
    }
}

// A damaged profile that cannot be moved aside stays as it is, and the assistant is told why.
TEST_F(LibraryWriteTest, AnUnreadableProfileThatCannotBeMovedAsideIsNotReplaced) {
    put("Profile/profile.json", JSONValue::object({{"whatYouDo", 5}}));
    const QString day = QDate::currentDate().toString(Qt::ISODate);
    put("Profile/profile-unreadable-" + day + ".json", JSONValue::object({}));
    for (int n = 2; n < 1000; ++n)
        put("Profile/profile-unreadable-" + day + "-" + QString::number(n) + ".json", JSONValue::object({}));
    EXPECT_EQ(refusal("update_profile", JSONValue::object({{"whatYouDo", "Bakes"}})),
              "“profile.json” could not be read and could not be moved aside, so it was not replaced.");
    EXPECT_EQ(read("Profile/profile.json"), JSONValue::object({{"whatYouDo", 5}}));
}

}  // namespace
