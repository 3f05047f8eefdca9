#include "Corvella/taskviews/SpaceMenuModel.h"
#include "Corvella/taskviews/SpacesGroupModel.h"
#include "tests/Corvella/library/LibraryFixture.h"

#include <QColor>
#include <QSet>

namespace corvella::testing {

namespace {

QStringList spaceNames(const NotesLibrary& library) {
    QStringList out;
    for (const Space& s : library.spaces()) out << s.name;
    return out;
}

QString idOf(const Space& space) {
    return RecordCoders::encodeUuid(space.id);
}

QVariantMap rowNamed(const SpacesGroupModel& group, const QString& name) {
    for (const QVariant& row : group.spaces())
        if (row.toMap().value(u"name"_qs) == name) return row.toMap();
    return {};
}

const QString taken = u"A Space with that name already exists."_qs;

}  // namespace

TEST(SpaceSwatches, EveryPaletteColourIsStoredAsReadableUpperCaseHex) {
    QSet<QString> ramps, hexes;
    for (const SpaceSwatch& s : SpaceSwatch::palette()) {
        EXPECT_TRUE(colorFromHex(s.hex)) << s.hex.toStdString();
        EXPECT_EQ(s.hex, s.hex.toUpper());
        ramps << s.ramp;
        hexes << s.hex;
    }
    EXPECT_EQ(ramps.size(), SpaceSwatch::palette().size());
    EXPECT_EQ(hexes.size(), SpaceSwatch::palette().size());
    EXPECT_EQ(SpaceSwatch::palette().first().ramp, u"spectral"_qs);
    EXPECT_EQ(SpaceSwatch::palette().last().hex, u"#6E6E76"_qs);
}

TEST(SpaceSwatches, TappingSelectsClearsAndReplacesTextOutsideThePalette) {
    struct Case {
        const char* current;
        const char* tapped;
        const char* result;
    } cases[] = {
        {"", "#E05A82", "#E05A82"},         // nothing chosen: the tap selects
        {"#E05A82", "#E05A82", ""},         // the chosen one again: no colour
        {"#E05A82", "#2E6FD8", "#2E6FD8"},  // another one moves the choice
        {"#e05a82", "#E05A82", "#E05A82"},  // lower-case digits are not the swatch's text
        {"#123456", "#E05A82", "#E05A82"},  // a colour outside the palette is replaced
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpacesGroupModel::toggledColor(QString::fromLatin1(c.current), QString::fromLatin1(c.tapped)),
                  QString::fromLatin1(c.result))
            << c.current << " + " << c.tapped;
}

class SpaceViewsTest : public LibraryTest {
protected:
    void SetUp() override { open(); }
    void TearDown() override {
        if (library) drain();
    }
};

TEST_F(SpaceViewsTest, CreatingTrimsClipsAndKeepsWhatWasTypedWhenTheNameIsTaken) {
    SpacesGroupModel group(*library);
    group.setNewName(u"  \n "_qs);
    EXPECT_FALSE(group.canCreate());
    group.create();
    EXPECT_TRUE(library->spaces().isEmpty());
    EXPECT_EQ(group.problem(), QString());

    group.setNewName(u"  Work  "_qs);
    group.setProperty("newDescription", u"   "_qs);
    group.setNewColor(u"#2E6FD8"_qs);
    group.create();
    ASSERT_EQ(spaceNames(*library), QStringList{u"Work"_qs});
    EXPECT_EQ(library->spaces()[0].description, std::nullopt);  // blanks are no description
    EXPECT_EQ(library->spaces()[0].color, u"#2E6FD8"_qs);
    EXPECT_EQ(group.property("newName").toString(), QString());
    EXPECT_EQ(group.property("newColor").toString(), QString());

    group.setNewName(u"WORK"_qs);
    group.setProperty("newDescription", u"Day job"_qs);
    group.setNewColor(u"#F03C2E"_qs);
    group.create();
    EXPECT_EQ(group.problem(), taken);
    EXPECT_EQ(group.property("newName").toString(), u"WORK"_qs);
    EXPECT_EQ(group.property("newDescription").toString(), u"Day job"_qs);
    EXPECT_EQ(group.property("newColor").toString(), u"#F03C2E"_qs);
    EXPECT_EQ(library->spaces().size(), 1);

    // A success clears the fields and the warning; long texts are clipped.
    group.setNewName(QString(100, u'n'));
    group.setProperty("newDescription", QString(250, u'd'));
    group.create();
    EXPECT_EQ(group.problem(), QString());
    ASSERT_EQ(library->spaces().size(), 2);
    EXPECT_EQ(library->spaces()[1].name, QString(80, u'n'));
    EXPECT_EQ(library->spaces()[1].description, QString(200, u'd'));
    EXPECT_EQ(group.property("newDescription").toString(), QString());
}

TEST_F(SpaceViewsTest, EditingSavesItsOwnNameInOtherCaseAndDropsEditsOnAClashOrABlankName) {
    const Space work = *library->createSpace(u"Work"_qs, std::nullopt, std::nullopt);
    const Space home = *library->createSpace(u"Home"_qs, u"Flat"_qs, u"#00A3AF"_qs);
    SpacesGroupModel group(*library);

    group.startRename(idOf(work));
    EXPECT_EQ(group.renaming(), idOf(work));
    EXPECT_EQ(group.property("renameText").toString(), u"Work"_qs);
    group.setRenameText(u"work"_qs);
    group.setProperty("renameDescription", u"  Day job "_qs);
    group.setProperty("renameColor", u"#B87200"_qs);
    group.commitRename();
    EXPECT_EQ(group.renaming(), QString());
    EXPECT_EQ(library->spaces()[0].name, u"work"_qs);
    EXPECT_EQ(library->spaces()[0].description, u"Day job"_qs);
    EXPECT_EQ(library->spaces()[0].color, u"#B87200"_qs);

    // Another Space's name, ignoring case: warned, closed, nothing saved.
    group.startRename(idOf(work));
    group.setRenameText(u"HOME"_qs);
    group.setProperty("renameDescription", u"changed"_qs);
    group.setProperty("renameColor", u""_qs);
    group.commitRename();
    EXPECT_EQ(group.problem(), taken);
    EXPECT_EQ(group.renaming(), QString());
    EXPECT_EQ(library->spaces()[0].name, u"work"_qs);
    EXPECT_EQ(library->spaces()[0].description, u"Day job"_qs);
    EXPECT_EQ(library->spaces()[0].color, u"#B87200"_qs);

    // A blank name closes the editor and leaves the Space and the warning as they were.
    group.startRename(idOf(home));
    EXPECT_EQ(group.property("renameDescription").toString(), u"Flat"_qs);
    group.setRenameText(u"   "_qs);
    group.setProperty("renameColor", u""_qs);
    group.commitRename();
    EXPECT_EQ(group.renaming(), QString());
    EXPECT_EQ(library->spaces()[1], home);
    EXPECT_EQ(group.problem(), taken);

    group.startRename(idOf(home));
    group.setRenameText(u"House"_qs);
    group.commitRename();
    EXPECT_EQ(group.problem(), QString());
    EXPECT_EQ(spaceNames(*library), (QStringList{u"work"_qs, u"House"_qs}));
}

TEST_F(SpaceViewsTest, MovesStayInTheListAndDeletingKeepsTheNotesOutsideAnySpace) {
    const Space a = *library->createSpace(u"A"_qs, std::nullopt, std::nullopt);
    const Space b = *library->createSpace(u"B"_qs, std::nullopt, std::nullopt);
    const Space c = *library->createSpace(u"C"_qs, std::nullopt, std::nullopt);
    SpacesGroupModel group(*library);
    group.move(idOf(a), -1);
    group.move(idOf(c), 1);
    EXPECT_EQ(spaceNames(*library), (QStringList{u"A"_qs, u"B"_qs, u"C"_qs}));
    group.move(idOf(a), 1);
    EXPECT_EQ(spaceNames(*library), (QStringList{u"B"_qs, u"A"_qs, u"C"_qs}));

    // Counts leave out archived notes and the Trash.
    auto noteIn = [&](const Space& space, const QString& title) {
        Note n = makeNote(title, start);
        n.spaceID = space.id;
        library->saveNote(n, false);
        return n;
    };
    const Note inA = noteIn(a, u"in A"_qs);
    const Note archived = noteIn(a, u"archived"_qs);
    library->setArchived(true, archived.id);
    const Note trashed = noteIn(a, u"trashed"_qs);
    library->moveToTrash(trashed.id, start);
    const Note inB = noteIn(b, u"in B"_qs);
    EXPECT_EQ(rowNamed(group, u"A"_qs).value(u"count"_qs).toString(), u"1 note"_qs);

    group.remove(idOf(b));
    EXPECT_EQ(spaceNames(*library), (QStringList{u"A"_qs, u"C"_qs}));
    ASSERT_TRUE(library->lookupNote(inB.id));
    EXPECT_EQ(library->lookupNote(inB.id)->spaceID, std::nullopt);
    EXPECT_EQ(rowNamed(group, u"A"_qs).value(u"count"_qs).toString(), u"1 note"_qs);
    EXPECT_EQ(library->lookupNote(inA.id)->spaceID, a.id);
}

TEST_F(SpaceViewsTest, TheSpaceMenuListsNoSpaceThenTheLibrarysOrder) {
    Note note = makeNote(u"Plan"_qs, start);
    library->saveNote(note, false);
    SpaceMenuModel menu(*library);
    menu.setNoteID(RecordCoders::encodeUuid(note.id));
    EXPECT_TRUE(menu.spaces().isEmpty());  // only "No Space" and the divider
    EXPECT_FALSE(menu.inSpace());

    const Space a = *library->createSpace(u"Alpha"_qs, std::nullopt, u"#E05A82"_qs);
    const Space b = *library->createSpace(u"Beta"_qs, std::nullopt, u"not a colour"_qs);
    library->moveSpace(b.id, 0);
    QStringList entries;
    for (const QVariant& e : menu.spaces()) entries << e.toMap().value(u"name"_qs).toString();
    EXPECT_EQ(entries, (QStringList{u"Beta"_qs, u"Alpha"_qs}));

    menu.choose(idOf(a));
    EXPECT_TRUE(menu.inSpace());
    EXPECT_EQ(menu.spaceName(), u"Alpha"_qs);
    EXPECT_EQ(menu.spaceColor().value<QColor>(), QColor(u"#E05A82"_qs));
    menu.choose(idOf(b));
    EXPECT_FALSE(menu.spaceColor().isValid());  // the label falls back to the secondary colour
}

TEST_F(SpaceViewsTest, ChoosingStampsTheNoteAndLeavesItsSuggestionAlone) {
    const Space work = *library->createSpace(u"Work"_qs, std::nullopt, std::nullopt);
    const Space gone = *library->createSpace(u"Gone"_qs, std::nullopt, std::nullopt);
    Note note = makeNote(u"Plan"_qs, start);
    note.suggestedSpaceID = work.id;
    library->saveNote(note, false);
    SpaceMenuModel menu(*library);
    menu.setNoteID(RecordCoders::encodeUuid(note.id));

    struct Step {
        QString chosen;
        std::optional<QUuid> spaceID;
        bool suggestionShows;
    } steps[] = {
        {idOf(work), work.id, false},
        {idOf(work), work.id, false},     // the Space it is in: saved and stamped again
        {QString(), std::nullopt, true},  // "No Space" brings the suggestion back
    };
    for (const Step& step : steps) {
        clock.advance(std::chrono::seconds(60));
        menu.choose(step.chosen);
        const Note now = *library->lookupNote(note.id);
        EXPECT_EQ(now.spaceID, step.spaceID);
        EXPECT_EQ(now.updatedAt, clock.now());
        EXPECT_EQ(now.suggestedSpaceID, work.id);
        EXPECT_EQ(library->suggestedSpace(now).has_value(), step.suggestionShows);
    }

    // A Space deleted while the menu was open files the note in none.
    menu.choose(idOf(work));
    library->deleteSpace(gone.id);
    menu.choose(idOf(gone));
    EXPECT_EQ(library->lookupNote(note.id)->spaceID, std::nullopt);
}

}  // namespace corvella::testing
