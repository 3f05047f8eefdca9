#include "Corvella/ideas/IdeaFinder.h"
#include "Corvella/ideas/IdeasLibrary.h"
#include "Corvella/ideas/IdeasViewModel.h"
#include "Corvella/ideas/IdeasViewsQml.h"
#include "Corvella/window/LibraryState.h"
#include "Corvella/window/LibraryWindow.h"
#include "tests/Corvella/library/LibraryFixture.h"
#include "TessalineUtils/TimerWaits.h"

#include <QAccessible>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

namespace corvella::testing {
namespace {

// The ideas view over a real notes library and an ideas library drawn from its notes.
class IdeasView : public LibraryTest {
protected:
    void SetUp() override {
        tessaline::Preferences::setStandardForTesting(&prefs);
        open();
        ideas = std::make_unique<IdeasLibrary>(
            NotesLocation::local, IdeaStore::at(root, false), [this] { return library->notes(); },
            IdeasLibrary::Environment{&clock, &prefs});
        IdeasViewModel::standardLibrary() = ideas.get();
        state = std::make_unique<LibraryState>(prefs);
        state->setRoute(LibraryRoute::ideas());
    }
    void TearDown() override {
        testsupport::await(ideas->drain());
        IdeasViewModel::standardLibrary() = nullptr;
        tessaline::Preferences::setStandardForTesting(nullptr);
    }
    std::unique_ptr<IdeasViewModel> model() {
        auto m = std::make_unique<IdeasViewModel>();
        m->setNavigation(state.get());
        m->setNotes(library.get());
        return m;
    }
    Note add(const QString& title) {
        Note n = makeNote(title, start);
        library->saveNote(n, false);
        return n;
    }
    Idea idea(const QString& sentence, const QList<Note>& citing, int minutesOld = 0) {
        Idea i;
        i.id = QUuid::createUuid();
        i.sentence = sentence;
        for (const Note& n : citing) i.sources.append({n.id, n.title, n.createdAt, u"said in "_qs + n.title});
        i.createdAt = i.updatedAt = start.addSecs(-60 * minutesOld);
        ideas->saveIdea(i, false);
        return i;
    }
    static QStringList field(const QVariantList& rows, const char* key) {
        QStringList out;
        for (const QVariant& row : rows) out << row.toMap().value(QLatin1String(key)).toString();
        return out;
    }

    std::unique_ptr<IdeasLibrary> ideas;
    std::unique_ptr<LibraryState> state;
};

TEST_F(IdeasView, RowsAreTheShownIdeasInRankOrder) {
    auto empty = model();
    EXPECT_TRUE(empty->rows().isEmpty());
    EXPECT_FALSE(empty->emptyTitle().isEmpty());
    EXPECT_EQ(empty->emptySymbol(), u"lightbulb"_qs);
    EXPECT_EQ(empty->title(), u"All ideas"_qs);

    const Note a = add(u"a"_qs), b = add(u"b"_qs), c = add(u"c"_qs);
    Note gone = makeNote(u"gone"_qs, start);  // cited, but not in the library
    const Idea pair = idea(u"Two notes, older"_qs, {a, b}, 10);
    const Idea three = idea(u"Three notes"_qs, {a, b, c});
    idea(u"Only one note"_qs, {a});
    idea(u"One live note and one gone"_qs, {a, gone});
    Idea written = idea(u"Two notes, written from"_qs, {b, c}, 20);
    written.title = u"Titled"_qs;
    written.creations.append({RepurposeTarget::socialPost, u"A post"_qs, start});
    ideas->saveIdea(written, false);

    auto m = model();
    EXPECT_EQ(field(m->rows(), "text"), (QStringList{u"Three notes"_qs, u"Two notes, older"_qs, u"Titled"_qs}));
    EXPECT_EQ(field(m->rows(), "sentence")[2], u"Two notes, written from"_qs);
    EXPECT_EQ(field(m->rows(), "count"), (QStringList{u"3 notes"_qs, u"2 notes"_qs, u"2 notes"_qs}));
    const QVariantMap first = m->rows().first().toMap();
    EXPECT_EQ(first.value(u"id"_qs).toString(), RecordCoders::encodeUuid(three.id));
    EXPECT_FALSE(first.value(u"date"_qs).toString().isEmpty());
    EXPECT_EQ(first.value(u"accessibleName"_qs).toString(),
              u"Three notes, 3 notes, "_qs + first.value(u"date"_qs).toString());
    (void)pair;
}

TEST_F(IdeasView, TheEmptyListSaysWhetherAnythingReadsTheNotesForIdeas) {
    bool maySend = false;
    IdeaFinder::Dependencies deps;
    deps.lookupNote = [this](const QUuid& id) { return library->lookupNote(id); };
    deps.ideas = ideas.get();
    deps.mayRun = [&] { return maySend; };
    deps.clock = &clock;
    IdeaFinder finder(std::move(deps));
    struct Case {
        const char* what;
        IdeaFinder* shared;
        bool maySend;
        const char* message;
    };
    for (const Case& c :
         {Case{"no finder", nullptr, true, "Ideas are found by a server reading your notes, and none does here."},
          Case{"a finder that may not send", &finder, false,
               "Ideas are found by a server reading your notes, and none does here."},
          Case{"a finder at work", &finder, true, "An idea shows here once two of your notes share it."}}) {
        SCOPED_TRACE(c.what);
        IdeaFinder::setShared(c.shared);
        maySend = c.maySend;
        EXPECT_EQ(model()->emptyMessage(), QLatin1String(c.message));
    }
    IdeaFinder::setShared(nullptr);
}

TEST_F(IdeasView, OpeningAnIdeaShowsItAndBackOrAMissingIdShowsTheList) {
    const Note a = add(u"Team retro"_qs), b = add(u""_qs);
    Idea shared = idea(u"Small teams ship faster"_qs, {a, b});
    shared.title = u"Team size"_qs;
    shared.creations.append({RepurposeTarget::socialPost, u"Small teams win."_qs, start});
    ideas->saveIdea(shared, false);
    const Idea single = idea(u"Made from one passage"_qs, {a});
    auto m = model();
    m->open(RecordCoders::encodeUuid(shared.id));
    EXPECT_EQ(state->openIdea(), shared.id);
    ASSERT_TRUE(m->showsIdea());
    const QVariantMap detail = m->openIdea();
    EXPECT_EQ(detail.value(u"heading"_qs).toString(), u"Team size"_qs);
    EXPECT_EQ(detail.value(u"sentence"_qs).toString(), u"Small teams ship faster"_qs);
    const QVariantList sources = detail.value(u"sources"_qs).toList();
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(field(sources, "noteTitle"), (QStringList{u"Team retro"_qs, u"Untitled note"_qs}));
    EXPECT_EQ(field(sources, "quote")[0], u"said in Team retro"_qs);
    EXPECT_EQ(field(sources, "accessibleName")[0], u"Open Team retro"_qs);
    const QVariantList creations = detail.value(u"creations"_qs).toList();
    ASSERT_EQ(creations.size(), 1);
    EXPECT_EQ(field(creations, "title"), QStringList{u"Short post"_qs});
    EXPECT_EQ(field(creations, "text"), QStringList{u"Small teams win."_qs});

    // One made from a single passage is not listed but opens all the same.
    state->showIdea(single.id);
    EXPECT_EQ(m->openIdea().value(u"heading"_qs).toString(), u"Made from one passage"_qs);

    state->setOpenIdea(QUuid::createUuid());
    EXPECT_FALSE(m->showsIdea());
    EXPECT_TRUE(m->openIdea().isEmpty());

    m->open(RecordCoders::encodeUuid(shared.id));
    m->back();
    EXPECT_FALSE(state->openIdea());
    EXPECT_FALSE(m->showsIdea());

    m->open(u"not an id"_qs);
    EXPECT_FALSE(state->openIdea());
}

TEST_F(IdeasView, ASourceOpensItsNoteOverAllNotesAndKeepsTheIdea) {
    const Note a = add(u"a"_qs), b = add(u"b"_qs);
    Note trashed = add(u"trashed"_qs);
    const Idea i = idea(u"Shared"_qs, {a, b, trashed});
    library->moveToTrash(trashed.id, start);
    auto m = model();
    m->open(RecordCoders::encodeUuid(i.id));
    const QVariantList sources = m->openIdea().value(u"sources"_qs).toList();
    ASSERT_EQ(sources.size(), 3);
    EXPECT_FALSE(sources[2].toMap().value(u"available"_qs).toBool());
    EXPECT_EQ(field(sources, "accessibleName")[2], u"trashed, no longer in your library"_qs);

    m->openSource(RecordCoders::encodeUuid(trashed.id));  // nothing to open
    EXPECT_EQ(state->route(), LibraryRoute::ideas());
    EXPECT_FALSE(state->openNote());

    m->openSource(RecordCoders::encodeUuid(b.id));
    EXPECT_EQ(state->route(), LibraryRoute::all());
    EXPECT_EQ(state->openNote(), b.id);
    EXPECT_EQ(state->openIdea(), i.id);
}

TEST_F(IdeasView, FollowsIdeasAndNotesComingOrGoingButNotNoteEdits) {
    Note a = add(u"a"_qs);
    const Note b = add(u"b"_qs);
    auto m = model();
    QSignalSpy rows(m.get(), &IdeasViewModel::rowsChanged);
    QSignalSpy detail(m.get(), &IdeasViewModel::openIdeaChanged);

    const Idea i = idea(u"Arrives"_qs, {a, b});
    EXPECT_EQ(field(m->rows(), "text"), QStringList{u"Arrives"_qs});
    m->open(RecordCoders::encodeUuid(i.id));
    rows.clear();
    detail.clear();

    for (int n = 0; n < 3; ++n) {  // typing in a note
        a.body += u"x"_qs;
        library->saveNote(a, true);
    }
    EXPECT_EQ(rows.count(), 0);
    EXPECT_EQ(detail.count(), 0);

    const Note c = add(u"c"_qs);  // a note arriving that no idea cites changes nothing shown
    EXPECT_EQ(rows.count(), 0);
    library->moveToTrash(b.id, start);
    EXPECT_TRUE(m->rows().isEmpty());
    EXPECT_FALSE(m->openIdea().value(u"sources"_qs).toList()[1].toMap().value(u"available"_qs).toBool());
    library->restore(b.id);
    EXPECT_EQ(m->rows().size(), 1);

    ideas->deleteIdea(i.id);
    EXPECT_TRUE(m->rows().isEmpty());
    EXPECT_FALSE(m->showsIdea());
    (void)c;
}

// The pane in the library window: rows, detail and their accessibility names, texts shown as written.
class IdeasPane : public IdeasView {
protected:
    void SetUp() override {
        IdeasView::SetUp();
        QAccessible::setActive(true);
        registerIdeasViewsTypes();
    }
    static QList<QQuickItem*> findAll(QQuickItem* from, const QString& name) {
        QList<QQuickItem*> out;
        if (!from) return out;
        if (from->objectName() == name) out << from;
        for (QQuickItem* child : from->childItems()) out << findAll(child, name);
        return out;
    }
    static QString nameOf(QObject* item) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item);
        return a ? a->text(QAccessible::Name) : QString();
    }
    static bool shown(QQuickItem* item) {
        for (QQuickItem* i = item; i; i = i->parentItem())
            if (!i->isVisible()) return false;
        return true;
    }
    static QList<QQuickItem*> shownOnly(QList<QQuickItem*> items) {
        items.removeIf([](QQuickItem* i) { return !shown(i); });
        return items;
    }
    // The library window on the ideas route, with the ideas pane plugged in.
    std::unique_ptr<LibraryWindow> openPane() {
        LibraryWindow::Seams seams;
        seams.library = [this]() -> NotesLibrary& { return *library; };
        auto controller = std::make_unique<LibraryWindow>(prefs, seams);
        controller->setPane(u"ideas"_qs, ideasPaneComponent);
        controller->show(LibraryRoute::ideas(), std::nullopt);
        return controller;
    }
};

TEST_F(IdeasPane, ListsOpensAnIdeaAndGoesBack) {
    const Note a = add(u"Team retro"_qs), b = add(u"Hiring plan"_qs);
    const Idea i = idea(u"<b>Small</b> teams ship faster"_qs, {a, b});
    auto pane = openPane();
    LibraryWindow& controller = *pane;
    ASSERT_TRUE(controller.window());
    QQuickItem* content = controller.window()->contentItem();

    QList<QQuickItem*> rows;
    ASSERT_TRUE(testsupport::spinUntil([&] { return !(rows = shownOnly(findAll(content, u"ideaRow"_qs))).isEmpty(); }));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(nameOf(rows[0]).startsWith(u"<b>Small</b> teams ship faster, 2 notes, "_qs))
        << nameOf(rows[0]).toStdString();
    EXPECT_TRUE(shownOnly(findAll(content, u"ideasEmpty"_qs)).isEmpty());

    QMetaObject::invokeMethod(rows[0], "clicked");
    EXPECT_EQ(controller.state().openIdea(), i.id);
    QList<QQuickItem*> back;
    ASSERT_TRUE(
        testsupport::spinUntil([&] { return !(back = shownOnly(findAll(content, u"ideasBack"_qs))).isEmpty(); }));
    EXPECT_EQ(nameOf(back[0]), u"Back to all ideas"_qs);
    EXPECT_EQ(controller.context()->detailTitle(), u"Idea"_qs);
    const QList<QQuickItem*> sources = shownOnly(findAll(content, u"ideaSource"_qs));
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(nameOf(sources[1]), u"Open Hiring plan"_qs);
    EXPECT_TRUE(shownOnly(findAll(content, u"ideaRow"_qs)).isEmpty());

    QMetaObject::invokeMethod(back[0], "clicked");
    EXPECT_FALSE(controller.state().openIdea());
    ASSERT_TRUE(testsupport::spinUntil([&] { return !shownOnly(findAll(content, u"ideaRow"_qs)).isEmpty(); }));

    QMetaObject::invokeMethod(shownOnly(findAll(content, u"ideaRow"_qs))[0], "clicked");
    ASSERT_TRUE(testsupport::spinUntil([&] { return shownOnly(findAll(content, u"ideaSource"_qs)).size() == 2; }));
    QMetaObject::invokeMethod(shownOnly(findAll(content, u"ideaSource"_qs))[0], "clicked");
    EXPECT_EQ(controller.state().route(), LibraryRoute::all());
    EXPECT_EQ(controller.state().openNote(), a.id);
    EXPECT_EQ(controller.state().openIdea(), i.id);
}

// Writing from an idea, as in a note's Creations tab: every kind but the follow-up email is offered, the
// one being written says so, and each piece kept has its Copy, Write it again and Delete.
TEST_F(IdeasPane, AnIdeaIsWrittenUpAndItsPiecesCopiedAndDeleted) {
    const Note a = add(u"Team retro"_qs), b = add(u"Hiring plan"_qs);
    Idea kept = idea(u"Small teams ship faster"_qs, {a, b});
    kept.creations = {NoteCreation{RepurposeTarget::article, u"The article, written out"_qs, start}};
    ideas->saveIdea(kept, false);
    QStringList copied;
    QList<QPair<QString, RepurposeTarget>> asked;
    bool answer = false;
    std::optional<QString> failure;
    IdeaWritingServices::standard().copyText = [&](const QString& text) { copied << text; };
    IdeaWritingServices::standard().write = [&](Idea from, RepurposeTarget target)
        -> QCoro::Task<std::expected<QString, QString>> {
        asked << qMakePair(from.sentence, target);
        while (!answer) {
            auto turn = tessaline::sleepFor(std::chrono::milliseconds(10));
            co_await std::move(turn);
        }
        if (failure) co_return std::unexpected(*failure);
        co_return u"Small teams ship faster, said twice."_qs;
    };
    auto pane = openPane();
    QQuickItem* content = pane->window()->contentItem();
    auto find = [&](const QString& name) {
        const QList<QQuickItem*> shown = shownOnly(findAll(content, name));
        return shown.isEmpty() ? nullptr : shown.first();
    };
    ASSERT_TRUE(testsupport::spinUntil([&] { return find(u"ideaRow"_qs) != nullptr; }));
    QMetaObject::invokeMethod(find(u"ideaRow"_qs), "clicked");
    ASSERT_TRUE(testsupport::spinUntil([&] { return find(u"ideaCreation"_qs) != nullptr; }));

    QQuickItem* piece = find(u"ideaCreation"_qs);
    const QPointer<QQuickItem> keptPiece(piece);
    for (const QString& button : {u"copyCreation"_qs, u"redoCreation"_qs, u"deleteCreation"_qs})
        EXPECT_FALSE(shownOnly(findAll(piece, button)).isEmpty()) << button.toStdString();
    QMetaObject::invokeMethod(shownOnly(findAll(piece, u"copyCreation"_qs))[0], "clicked");
    EXPECT_EQ(copied, QStringList{u"The article, written out"_qs});

    EXPECT_FALSE(find(u"offer-summaryEmail"_qs)) << "a follow-up email is no piece for an idea";
    EXPECT_FALSE(find(u"offer-article"_qs)) << "written already";
    QQuickItem* post = find(u"offer-socialPost"_qs);
    ASSERT_TRUE(post);
    EXPECT_TRUE(find(u"offer-thread"_qs));
    QMetaObject::invokeMethod(post, "clicked");
    EXPECT_TRUE(testsupport::spinUntil([&] { return find(u"drafting"_qs) != nullptr; }));
    QMetaObject::invokeMethod(find(u"offer-thread"_qs), "clicked");  // one piece at a time
    answer = true;
    ASSERT_TRUE(testsupport::spinUntil([&] { return shownOnly(findAll(content, u"ideaCreation"_qs)).size() == 2; }));
    // The piece there before keeps its row, and with it its copy's tick, while the new one comes.
    QCoreApplication::processEvents();
    EXPECT_TRUE(keptPiece && shownOnly(findAll(content, u"ideaCreation"_qs)).contains(keptPiece.data()));
    EXPECT_EQ(asked, (QList<QPair<QString, RepurposeTarget>>{{u"Small teams ship faster"_qs, RepurposeTarget::socialPost}}));
    EXPECT_EQ(ideas->idea(kept.id)->creations.last().text, u"Small teams ship faster, said twice."_qs);
    EXPECT_FALSE(find(u"offer-socialPost"_qs));
    EXPECT_FALSE(find(u"drafting"_qs));

    QMetaObject::invokeMethod(shownOnly(findAll(find(u"ideaCreation"_qs), u"deleteCreation"_qs))[0], "clicked");
    EXPECT_EQ(ideas->idea(kept.id)->creations.size(), 1);
    EXPECT_TRUE(testsupport::spinUntil([&] { return find(u"offer-article"_qs) != nullptr; }));

    // A failure shows where the writing was asked for, and the piece's kind stays on offer.
    failure = u"No connection."_qs;
    QMetaObject::invokeMethod(find(u"offer-thread"_qs), "clicked");
    ASSERT_TRUE(testsupport::spinUntil([&] { return find(u"ideaWriteFailure"_qs) != nullptr; }));
    EXPECT_TRUE(find(u"offer-thread"_qs));

    // A copy without a server says so instead of offering to write; a piece kept can still be copied.
    IdeaWritingServices::standard().noServer = [] { return u"This copy of Corvella has no server to send this to."_qs; };
    QMetaObject::invokeMethod(find(u"ideasBack"_qs), "clicked");
    ASSERT_TRUE(testsupport::spinUntil([&] { return find(u"ideaRow"_qs) != nullptr; }));
    QMetaObject::invokeMethod(find(u"ideaRow"_qs), "clicked");
    ASSERT_TRUE(testsupport::spinUntil([&] { return find(u"ideaNoServer"_qs) != nullptr; }));
    EXPECT_FALSE(find(u"offer-thread"_qs));
    EXPECT_TRUE(shownOnly(findAll(find(u"ideaCreation"_qs), u"redoCreation"_qs)).isEmpty());
    EXPECT_FALSE(shownOnly(findAll(find(u"ideaCreation"_qs), u"copyCreation"_qs)).isEmpty());
    IdeaWritingServices::standard() = IdeaWritingServices{};
}

TEST_F(IdeasPane, WithNoIdeasTheEmptyStateShows) {
    auto controller = openPane();
    ASSERT_TRUE(controller->window());
    EXPECT_TRUE(testsupport::spinUntil(
        [&] { return !shownOnly(findAll(controller->window()->contentItem(), u"ideasEmpty"_qs)).isEmpty(); }));
}

}  // namespace
}  // namespace corvella::testing
