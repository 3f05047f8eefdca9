#include "LibraryFixture.h"

#include "TessalineUtils/SettingsKey.h"

using namespace corvella;
using namespace corvella::testing;

// The library moves between the local folder and the synced folder the user configured.
class LocationTest : public LibraryTest {
protected:
    QString synced = home.path() + u"/Synced"_qs;
    QString localRoot() const { return home.path() + u"/data/Corvella"_qs; }

    void SetUp() override {
        tessaline::Preferences::setStandardForTesting(&prefs);
        prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesCloudContainer), synced);
        QDir().mkpath(synced);
    }
    void TearDown() override {
        library.reset();
        tessaline::Preferences::setStandardForTesting(nullptr);
    }
    NotesLibrary& openLocal() {
        library = std::make_unique<NotesLibrary>(std::nullopt, NotesLocation::local,
                                                 NotesLibrary::Environment{&clock, &prefs, {}});
        return *library;
    }
    QString noteFile(const QString& libraryRoot, const QUuid& id) const {
        return libraryRoot + u"/Notes/"_qs + id.toString(QUuid::WithoutBraces).toUpper() + u"/note.json"_qs;
    }
    QString syncedRoot() const { return NotesLibrary::rootFolder(NotesLocation::iCloud); }
};

TEST_F(LocationTest, SwitchingMovesNotesAndMergesSpaces) {
    openLocal();
    Space onlyHere = *library->createSpace(u"Only here"_qs, std::nullopt, std::nullopt);
    Space both = *library->createSpace(u"Both"_qs, std::nullopt, std::nullopt);
    Note note = library->createRecordingNote(NoteKind::memo, u"Recorded"_qs, QString());
    drain();
    QFile audio(localRoot() + u"/Notes/"_qs + note.id.toString(QUuid::WithoutBraces).toUpper() + u"/audio.m4a"_qs);
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
    audio.write("sound");
    audio.close();
    drain();

    Space theirs = both;
    theirs.name = u"Both, as the target has it"_qs;
    theirs.sortOrder = 0;
    writeSpacesFile({theirs}, SpaceStore{syncedRoot() + u"/spaces.json"_qs, true});

    testsupport::await(library->switchLocation(NotesLocation::iCloud));
    drain();
    EXPECT_EQ(library->location(), NotesLocation::iCloud);
    EXPECT_EQ(prefs.string(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesLocation)), u"iCloud"_qs);
    EXPECT_EQ(library->lastError(), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(noteFile(syncedRoot(), note.id)));
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(noteFile(syncedRoot(), note.id)).absolutePath() + u"/audio.m4a"_qs));
    EXPECT_FALSE(QFileInfo::exists(noteFile(localRoot(), note.id)));
    EXPECT_TRUE(library->lookupNote(note.id));

    QStringList names;
    for (const Space& s : library->spaces()) names << s.name;
    EXPECT_EQ(names, (QStringList{u"Both, as the target has it"_qs, u"Only here"_qs}));
    QFile written(syncedRoot() + u"/spaces.json"_qs);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(decodeSpaceList(written.readAll()), library->spaces());
    EXPECT_FALSE(QFileInfo::exists(localRoot() + u"/spaces.json"_qs));
    Q_UNUSED(onlyHere);

    // Back again: nothing is lost either way.
    testsupport::await(library->switchLocation(NotesLocation::local));
    drain();
    EXPECT_TRUE(QFileInfo::exists(noteFile(localRoot(), note.id)));
    EXPECT_EQ(library->spaces().size(), 2);
}

TEST_F(LocationTest, ANoteSavedDuringTheMoveKeepsItsFiles) {
    openLocal();
    Note note = library->createRecordingNote(NoteKind::memo, u"Recorded"_qs, QString());
    std::optional<QString> kept = library->keepRecording(makeFile(u"take.m4a"_qs, "sound"), note.id);
    ASSERT_TRUE(kept);
    drain();

    auto switching = library->switchLocation(NotesLocation::iCloud);
    Note edited = *library->lookupNote(note.id);
    edited.body = u"typed while the library moved"_qs;
    edited.audioFileName = kept;
    library->saveNote(edited, true);
    testsupport::await(std::move(switching));
    drain();

    const QString folder = QFileInfo(noteFile(syncedRoot(), note.id)).absolutePath();
    EXPECT_TRUE(QFileInfo::exists(folder + u"/audio.m4a"_qs));
    QFile file(noteFile(syncedRoot(), note.id));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(Note::fromJson(RecordCoders::decodeObject(file.readAll())).body, u"typed while the library moved"_qs);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(noteFile(localRoot(), note.id)).absolutePath()));
}

TEST_F(LocationTest, AnUnreadableTargetSpacesFileIsKept) {
    openLocal();
    library->createSpace(u"Mine"_qs, std::nullopt, std::nullopt);
    drain();
    QDir().mkpath(syncedRoot());
    QFile broken(syncedRoot() + u"/spaces.json"_qs);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not json");
    broken.close();

    testsupport::await(library->switchLocation(NotesLocation::iCloud));
    drain();
    ASSERT_TRUE(broken.open(QIODevice::ReadOnly));
    EXPECT_EQ(broken.readAll(), QByteArray("not json"));
    EXPECT_TRUE(QFileInfo::exists(localRoot() + u"/spaces.json"_qs));  // the old one stays too
    EXPECT_EQ(library->spaces().size(), 1);
}

TEST_F(LocationTest, SwitchingToAnUnusableOrTheSameLocation) {
    openLocal();
    QSignalSpy spy(library.get(), &NotesLibrary::locationChanged);
    testsupport::await(library->switchLocation(NotesLocation::local));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(prefs.string(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesLocation)));

    prefs.remove(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesCloudContainer));
    testsupport::await(library->switchLocation(NotesLocation::iCloud));
    EXPECT_EQ(library->lastError(), u"No synced folder is set up, so there is nowhere to put your notes."_qs);
    EXPECT_EQ(library->location(), NotesLocation::local);
}

TEST_F(LocationTest, FollowingTheChoiceReRootsAndReloads) {
    openLocal();
    Note there = makeNote(u"in the synced folder"_qs, start);
    QDir().mkpath(QFileInfo(noteFile(syncedRoot(), there.id)).absolutePath());
    QFile file(noteFile(syncedRoot(), there.id));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(RecordCoders::encode(toJson(there)));
    file.close();

    prefs.setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesLocation), u"iCloud"_qs);
    library->followChosenLocation();
    EXPECT_FALSE(library->hasLoaded());
    EXPECT_EQ(library->location(), NotesLocation::iCloud);
    ASSERT_TRUE(testsupport::spinUntil([&] { return library->hasLoaded(); }));
    EXPECT_TRUE(library->lookupNote(there.id));

    // The synced folder gone: the library roots locally and keeps the stored choice.
    prefs.remove(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesCloudContainer));
    library->followChosenLocation();
    EXPECT_EQ(library->location(), NotesLocation::local);
    EXPECT_EQ(prefs.string(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesLocation)), u"iCloud"_qs);
    ASSERT_TRUE(testsupport::spinUntil([&] { return library->hasLoaded(); }));
    EXPECT_FALSE(library->lookupNote(there.id));
}

TEST_F(LocationTest, ChangesMadeDuringAFailedMoveReachTheOldPlace) {
    openLocal();
    library->createSpace(u"Before"_qs, std::nullopt, std::nullopt);
    Note doomed = library->createRecordingNote(NoteKind::memo, u"Deleted while moving"_qs, QString());
    drain();
    // A file where the target's "Notes" folder must go: the move cannot start.
    QDir().mkpath(syncedRoot());
    QFile blocker(syncedRoot() + u"/Notes"_qs);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    auto switching = library->switchLocation(NotesLocation::iCloud);
    library->createSpace(u"During"_qs, std::nullopt, std::nullopt);
    library->deletePermanently(doomed.id);
    testsupport::await(std::move(switching));
    drain();

    EXPECT_EQ(library->location(), NotesLocation::local);
    EXPECT_TRUE(library->lastError()) << "the move did not fail";
    QFile spaces(localRoot() + u"/spaces.json"_qs);
    ASSERT_TRUE(spaces.open(QIODevice::ReadOnly));
    QStringList names;
    for (const Space& s : decodeSpaceList(spaces.readAll())) names << s.name;
    EXPECT_EQ(names, (QStringList{u"Before"_qs, u"During"_qs}));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(noteFile(localRoot(), doomed.id)).absolutePath()));
}
