#include "Corvella/tasks/NoteTaskReader.h"
#include "Corvella/tasks/TasksLibrary.h"
#include "TessalineUtils/SettingsKey.h"
#include "tests/Corvella/library/LibraryFixture.h"

namespace corvella::testing {
namespace {

// A note library and a tasks library side by side, and task intelligence answering a scripted text.
class NoteTaskReading : public LibraryTest {
protected:
    std::unique_ptr<TasksLibrary> tasks;
    QString answer;
    QStringList sent;
    TaskIntelligence intelligence{[this](QString, QString material, bool, EnhancementClient::Purpose, int,
                                         tessaline::CancellationToken) -> QCoro::Task<QString> {
                                      sent << material;
                                      co_return answer;
                                  },
                                  clock};

    void SetUp() override {
        tessaline::Preferences::setStandardForTesting(&prefs);
        open();
        tasks = std::make_unique<TasksLibrary>(NotesLocation::local, std::nullopt,
                                               TasksLibrary::Environment{&clock, &prefs});
    }
    void TearDown() override {
        testsupport::await(tasks->drain());
        tasks.reset();
        tessaline::Preferences::setStandardForTesting(nullptr);
    }
    Note captured(const QString& body) {
        Note note = makeNote(u"Capture"_qs, clock.now());
        note.body = body;
        library->saveNote(note, false);
        return *library->lookupNote(note.id);
    }
    TaskIntelligence::Result<QList<TaskItem>> file(const Note& note) {
        clock.advance(std::chrono::minutes(1));
        auto filing = NoteTaskReader::fileTasks(note, intelligence, {tasks.get(), library.get(), &prefs, &clock});
        return testsupport::await(std::move(filing));
    }
    static QStringList titlesOf(const QList<TaskItem>& items) {
        QStringList out;
        for (const TaskItem& t : items) out << t.title;
        return out;
    }
};

TEST_F(NoteTaskReading, ATaskOnlyNoteGivesItsTasksAndGoesToTheArchive) {
    const Note note = captured(u"Pay the invoice, call the venue today"_qs);
    answer = u"ROLE: taskOnly\nTASK: Pay the invoice\nTASK: Call the venue\nTODAY: yes\n"_qs;
    const auto filed = file(note);
    ASSERT_TRUE(filed);
    EXPECT_EQ(titlesOf(*filed), (QStringList{u"Pay the invoice"_qs, u"Call the venue"_qs}));
    EXPECT_EQ(titlesOf(tasks->tasksForNote(note.id)), titlesOf(*filed));
    EXPECT_FALSE(filed->at(0).date);
    ASSERT_TRUE(filed->at(1).date);
    EXPECT_EQ(*filed->at(1).date, tasks->todayStart());
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].contains(u"Pay the invoice, call the venue today"_qs));

    const Note after = *library->lookupNote(note.id);
    EXPECT_EQ(after.role, NoteRole::taskOnly);
    EXPECT_TRUE(after.triagedAt);
    EXPECT_EQ(after.captureState, CaptureState::archived);
    EXPECT_EQ(after.updatedAt, note.updatedAt) << "archiving does not stamp the note";
}

TEST_F(NoteTaskReading, TheArchiveTakesOnlyTaskOnlyNotesThatGaveTasksWhileTheSettingIsOn) {
    const Space work = *library->createSpace(u"Work"_qs, std::nullopt, std::nullopt);
    const struct {
        const char* what;
        QString answer;
        bool archiveSetting;
        int tasks;
        NoteRole role;
        bool archived;
        std::optional<QUuid> suggestedSpace;
    } cases[] = {
        {"task-only, setting off", u"ROLE: taskOnly\nTASK: Pay the invoice"_qs, false, 1, NoteRole::taskOnly, false,
         std::nullopt},
        {"task-only without tasks", u"ROLE: taskOnly\n"_qs, true, 0, NoteRole::taskOnly, false, std::nullopt},
        {"reference with a Space", u"ROLE: reference\nSPACE: work\nTASK: Send the plan"_qs, true, 1,
         NoteRole::reference, false, work.id},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesArchiveTaskOnly),
                       c.archiveSetting);
        const Note note = captured(u"Some words"_qs);
        answer = c.answer;
        const auto filed = file(note);
        ASSERT_TRUE(filed);
        EXPECT_EQ(filed->size(), c.tasks);
        const Note after = *library->lookupNote(note.id);
        EXPECT_EQ(after.role, c.role);
        EXPECT_EQ(after.captureState == CaptureState::archived, c.archived);
        EXPECT_EQ(after.suggestedSpaceID, c.suggestedSpace);
    }
}

TEST_F(NoteTaskReading, AnUnreadNoteIsLeftAsItWas) {
    const Note note = captured(u"Some words"_qs);
    answer = u"  "_qs;  // the service answered nothing
    const auto filed = file(note);
    ASSERT_FALSE(filed);
    EXPECT_EQ(filed.error().kind, TaskIntelligence::FailureKind::refused);
    EXPECT_TRUE(tasks->tasksForNote(note.id).isEmpty());
    EXPECT_EQ(*library->lookupNote(note.id), note);
}

}  // namespace
}  // namespace corvella::testing
