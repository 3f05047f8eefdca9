#include "Corvella/notelist/NoteListActions.h"

#include "tests/Corvella/library/LibraryFixture.h"

namespace corvella::testing {
namespace {

using NoteListActionsTest = LibraryTest;

TEST_F(NoteListActionsTest, FilingAndArchivingNeverBringBackATrashedNote) {
    open();
    Space work = *library->createSpace(u"Work"_qs, std::nullopt, std::nullopt);
    Note note = makeNote(u"Plan"_qs, start);
    library->saveNote(note, false);
    const Note menuCopy = *library->lookupNote(note.id);  // what a menu or card holds
    library->moveToTrash(note.id, clock.now());

    EXPECT_FALSE(NoteListActions::file(*library, menuCopy.id, work.id));
    EXPECT_FALSE(NoteListActions::toggleArchive(*library, menuCopy.id));
    NoteListActions::setPinned(*library, menuCopy.id, true);
    EXPECT_FALSE(NoteListActions::dropOnSpace(*library, {NoteListActions::dragText(note.id)}, work.id));
    EXPECT_FALSE(library->lookupNote(note.id));
    ASSERT_EQ(library->trashed().size(), 1);
    EXPECT_EQ(library->trashed()[0].spaceID, std::nullopt);
    drain();
    EXPECT_TRUE(onDisk(note.id)->deletedAt);
}

TEST_F(NoteListActionsTest, FilingKeepsFieldsWrittenSinceTheViewsCopy) {
    open();
    Space work = *library->createSpace(u"Work"_qs, std::nullopt, std::nullopt);
    Note note = makeNote(u"Plan"_qs, start);
    library->saveNote(note, false);
    Note newer = *library->lookupNote(note.id);
    newer.body = u"transcript landed"_qs;
    library->saveNote(newer, false);

    clock.advance(std::chrono::seconds(5));
    EXPECT_TRUE(NoteListActions::file(*library, note.id, work.id));
    const Note now = *library->lookupNote(note.id);
    EXPECT_EQ(now.spaceID, work.id);
    EXPECT_EQ(now.body, u"transcript landed"_qs);
    EXPECT_EQ(now.updatedAt, clock.now());

    // A Space deleted meanwhile files the note under none.
    const QUuid gone = QUuid::createUuid();
    EXPECT_TRUE(NoteListActions::file(*library, note.id, gone));
    EXPECT_EQ(library->lookupNote(note.id)->spaceID, std::nullopt);
}

TEST_F(NoteListActionsTest, ArchiveToggleGivesTheChangeForUndo) {
    open();
    Note note = makeNote(u"Plan"_qs, start);
    library->saveNote(note, false);
    auto change = NoteListActions::toggleArchive(*library, note.id);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->before.captureState, CaptureState::filed);
    EXPECT_EQ(change->after.captureState, CaptureState::archived);
    EXPECT_TRUE(library->lookupNote(note.id)->archivedAt);
    library->undo(*change);
    EXPECT_EQ(library->lookupNote(note.id)->captureState, CaptureState::filed);
    EXPECT_FALSE(library->lookupNote(note.id)->archivedAt);
}

TEST_F(NoteListActionsTest, DropsOnASpaceRowFileEveryNoteNamed) {
    open();
    Space work = *library->createSpace(u"Work"_qs, std::nullopt, std::nullopt);
    Note a = makeNote(u"a"_qs, start), b = makeNote(u"b"_qs, start);
    library->saveNote(a, false);
    library->saveNote(b, false);
    const QString lower = a.id.toString(QUuid::WithoutBraces);
    EXPECT_TRUE(NoteListActions::dropOnSpace(
        *library,
        {u"hello"_qs, lower, QUuid::createUuid().toString(QUuid::WithoutBraces), NoteListActions::dragText(b.id)},
        work.id));
    EXPECT_EQ(library->lookupNote(a.id)->spaceID, work.id);
    EXPECT_EQ(library->lookupNote(b.id)->spaceID, work.id);
    EXPECT_FALSE(NoteListActions::dropOnSpace(*library, {u"not an id"_qs}, work.id));
    EXPECT_EQ(NoteListActions::dragText(a.id), lower.toUpper());
}

}  // namespace
}  // namespace corvella::testing
