// The Ask pane in the library window on a private X display: questions typed and sent through the X
// server, answered by a stand-in for the server client that waits for the test's manual clock.
// CORVELLA_ASK_SHOTS=<folder> also saves pictures of the pane to look at.
#include "Corvella/intelligence/AssistantPaneHost.h"
#include "Corvella/intelligence/NoteIntelligence.h"
#include "Corvella/library/NotesLibrary.h"
#include "Corvella/window/LibraryWindow.h"
#include "TessalineUtils/Preferences.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

// X11 last: its macros clash with Qt names.
#include "support/XTestPerson.h"

using namespace corvella;
using namespace std::chrono_literals;

namespace {

void collectAskItems(QQuickItem* from, const QString& name, QList<QQuickItem*>& found) {
    if (!from) return;
    if (from->objectName() == name) found.append(from);
    for (QQuickItem* child : from->childItems()) collectAskItems(child, name, found);
}

// Every exchange has its own answer, failure and sources: the one on screen wins.
QQuickItem* findAskItem(QQuickItem* from, const QString& name) {
    QList<QQuickItem*> found;
    collectAskItems(from, name, found);
    for (QQuickItem* item : found)
        if (item->isVisible()) return item;
    return found.value(0);
}

QPoint screenCentre(QQuickItem* item) {
    return item->window()->mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

class AskPaneE2E : public ::testing::Test {
protected:
    testsupport::IsolatedHome home;
    tessaline::Preferences prefs{home.path() + u"/prefs.ini"_qs};
    tessaline::ManualClock clock;
    std::unique_ptr<NotesLibrary> library;
    std::unique_ptr<LibraryWindow> controller;
    testsupport::XTestPerson desk;
    bool offline = false;
    int waiting = 0;
    QStringList questions;
    // Answers ten seconds of the manual clock after it is asked.
    NoteIntelligence intelligence{
        [this](QString, QString message, bool, NoteIntelligence::Purpose, int,
               tessaline::CancellationToken) -> QCoro::Task<QString> {
            questions.append(message.section(u"Question: "_qs, -1));
            ++waiting;
            auto sleeping = clock.sleep(10s);
            co_await std::move(sleeping);
            --waiting;
            if (offline) throw EnhancementClient::ClientError(EnhancementClient::ErrorKind::offline);
            co_return u"Plant the tomatoes in May, in the south bed."_qs;
        },
        {},
        clock,
        [](QList<Note>, QString, qsizetype, std::optional<qsizetype>) -> QCoro::Task<std::optional<QList<NoteChunk>>> {
            co_return std::nullopt;  // the in-memory ranking answers
        }};
    Note garden;

    void SetUp() override {
        tessaline::Preferences::setStandardForTesting(&prefs);
        QGuiApplication::setFont(QFont(u"DejaVu Sans"_qs, 10));
        library = std::make_unique<NotesLibrary>(NoteStore{home.path() + u"/library/Notes"_qs, false},
                                                 NotesLocation::local, NotesLibrary::Environment{nullptr, &prefs, {}});
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QList<std::pair<QString, QString>> notes = {
            {u"Garden"_qs, u"The tomatoes go in the south bed in May. Water them every evening."_qs},
            {u"Boat"_qs, u"Varnish the hull before the river trip."_qs},
            {u"Groceries"_qs, u"Bread, tea and apples."_qs}};
        for (int i = 0; i < notes.size(); ++i) {
            Note n;
            n.title = notes[i].first;
            n.body = notes[i].second;
            n.createdAt = n.updatedAt = now.addSecs(-3600 * (i + 1));
            library->saveNote(n, false);
            if (i == 0) garden = n;
        }
        testsupport::await(library->drain());
        registerAskQml();
        AssistantPaneHost::intelligence() = [this] { return &intelligence; };
        controller = std::make_unique<LibraryWindow>(
            prefs, LibraryWindow::Seams{[this]() -> NotesLibrary& { return *library; }});
        controller->setPane(u"assistant"_qs, assistantPaneUrl());
    }
    void TearDown() override {
        controller.reset();
        AssistantPaneHost::intelligence() = nullptr;
        testsupport::await(library->drain());
        library.reset();
        tessaline::Preferences::setStandardForTesting(nullptr);
    }

    QQuickWindow* window() const { return controller->window(); }
    // The library window where the test can reach it, with the Ask pane shown.
    void openPane(std::optional<QUuid> note) {
        controller->show(LibraryRoute::all(), note);
        ASSERT_TRUE(window());
        window()->resize(1000, 700);
        window()->setPosition(20, 20);
        ASSERT_TRUE(testsupport::spinUntil(
            [&] { return window()->isExposed() && window()->isActive() && window()->width() == 1000; }, 10s));
        testsupport::spinUntil([&] { return library->hasLoaded(); }, 20s);
        controller->context()->setAssistantPresented(true);
        ASSERT_TRUE(testsupport::spinUntil([&] { return item(u"askField"_qs) != nullptr; }, 20s));
        // Placed by the window manager: clicks must find the window where it is.
        testsupport::spinUntil([] { return false; }, 300ms);
    }
    QQuickItem* item(const QString& name) const { return findAskItem(window()->contentItem(), name); }
    bool shows(const QString& name) const {
        QQuickItem* found = item(name);
        return found && found->isVisible() && found->opacity() > 0.99;
    }
    // Clicks the named item once the list has stopped moving it (rows slide in, the list keeps its end in
    // view, and a row's sources are made again whenever the conversation changes).
    void clickOn(const QString& name) {
        std::optional<QPoint> last;
        for (int still = 0; still < 3;) {
            testsupport::spinUntil([] { return false; }, 100ms);
            QQuickItem* found = item(name);
            ASSERT_TRUE(found) << name.toStdString();
            const QPoint now = screenCentre(found);
            still = last == now ? still + 1 : 0;
            last = now;
        }
        desk.click(*last);
    }
    QString text(const QString& name) const {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    void shot(const QString& name) {
        const QString folder = qEnvironmentVariable("CORVELLA_ASK_SHOTS");
        if (folder.isEmpty()) return;
        QDir().mkpath(folder);
        testsupport::spinUntil([] { return false; }, 600ms);  // let the fades end
        window()->grabWindow().save(folder + u'/' + name + u".png"_qs);
    }
    // Moves the service's clock on until the awaited answer has landed.
    void answer() {
        ASSERT_TRUE(testsupport::spinUntil([&] { return waiting > 0; }, 10s));
        clock.advance(10s);
    }
};

}  // namespace

TEST_F(AskPaneE2E, AQuestionAcrossTheLibraryThenOneAboutTheSourceItOpened) {
    ASSERT_NO_FATAL_FAILURE(openPane(std::nullopt));
    ASSERT_TRUE(testsupport::spinUntil([&] { return shows(u"askWelcome"_qs); }, 20s));
    EXPECT_EQ(text(u"askSubtitle"_qs), u"Reads 3 notes"_qs);
    QQuickItem* field = item(u"askField"_qs);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->property("placeholderText").toString(), u"Ask about your notes"_qs);
    ASSERT_TRUE(testsupport::spinUntil([&] { return field->hasActiveFocus() && window()->isActive(); }, 10s))
        << "opening the pane puts the cursor in the question field";
    shot(u"welcome"_qs);

    // Return in a blank field sends nothing and keeps the blanks.
    desk.typeText("  ");
    desk.type(XK_Return);
    testsupport::spinUntil([] { return false; }, 300ms);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(field->property("text").toString(), u"  "_qs);

    desk.typeText("when do the tomatoes go in");
    desk.type(XK_Return);
    ASSERT_TRUE(testsupport::spinUntil([&] { return shows(u"askProgress"_qs); }, 10s)) << "the question is waiting";
    EXPECT_FALSE(shows(u"askWelcome"_qs));
    EXPECT_EQ(text(u"askQuestion"_qs), u"when do the tomatoes go in"_qs);
    EXPECT_EQ(field->property("text").toString(), QString());
    EXPECT_EQ(item(u"askSendButton"_qs)->property("systemImage").toString(), u"ellipsis"_qs);
    EXPECT_FALSE(item(u"newConversationButton"_qs)->isEnabled()) << "nothing to clear while an answer is awaited";
    shot(u"asking"_qs);

    answer();
    ASSERT_TRUE(testsupport::spinUntil([&] { return shows(u"askAnswer"_qs); }, 10s));
    EXPECT_EQ(questions, QStringList{u"when do the tomatoes go in"_qs});
    EXPECT_EQ(text(u"askAnswer"_qs), u"Plant the tomatoes in May, in the south bed."_qs);
    EXPECT_FALSE(shows(u"askProgress"_qs));
    ASSERT_TRUE(testsupport::spinUntil([&] { return shows(u"askSources"_qs); }, 10s));
    EXPECT_TRUE(library->lookupNote(garden.id)->exchanges.isEmpty()) << "answers across notes are not stored";
    shot(u"answered"_qs);

    // Opening the first source makes it the window's note and the scope of the next question.
    clickOn(u"askSource0"_qs);
    ASSERT_TRUE(testsupport::spinUntil([&] { return controller->state().openNote() == garden.id; }, 10s));
    ASSERT_TRUE(testsupport::spinUntil([&] { return text(u"askSubtitle"_qs) == u"Reads Garden"_qs; }, 10s));
    EXPECT_EQ(field->property("placeholderText").toString(), u"Ask anything about this note"_qs);

    offline = true;
    field->forceActiveFocus();
    desk.typeText("which month");
    desk.type(XK_Return);
    answer();
    ASSERT_TRUE(testsupport::spinUntil([&] { return shows(u"tryAgainButton"_qs); }, 10s));
    EXPECT_TRUE(library->lookupNote(garden.id)->exchanges.isEmpty());
    shot(u"failed"_qs);

    offline = false;
    clickOn(u"tryAgainButton"_qs);
    answer();
    ASSERT_TRUE(testsupport::spinUntil([&] { return !library->lookupNote(garden.id)->exchanges.isEmpty(); }, 10s));
    const NoteExchange stored = library->lookupNote(garden.id)->exchanges.first();
    EXPECT_EQ(stored.question, u"which month"_qs);
    EXPECT_EQ(stored.answer, u"Plant the tomatoes in May, in the south bed."_qs);
    EXPECT_FALSE(shows(u"tryAgainButton"_qs));

    // A new conversation brings the welcome back, about the open note, and keeps the stored answer.
    ASSERT_TRUE(testsupport::spinUntil([&] { return item(u"newConversationButton"_qs)->isEnabled(); }, 10s));
    clickOn(u"newConversationButton"_qs);
    ASSERT_TRUE(testsupport::spinUntil([&] { return shows(u"askWelcome"_qs); }, 10s));
    EXPECT_TRUE(shows(u"suggestion0"_qs));
    EXPECT_EQ(library->lookupNote(garden.id)->exchanges.size(), 1);
    shot(u"about-note"_qs);
}

TEST_F(AskPaneE2E, AnAnswerAwaitedWhenTheWindowClosesIsStillStoredOnItsNote) {
    ASSERT_NO_FATAL_FAILURE(openPane(garden.id));
    ASSERT_TRUE(testsupport::spinUntil([&] { return shows(u"suggestion2"_qs); }, 20s));
    EXPECT_EQ(text(u"askSubtitle"_qs), u"Reads Garden"_qs);
    clickOn(u"suggestion2"_qs);
    ASSERT_TRUE(testsupport::spinUntil([&] { return waiting > 0; }, 10s));
    EXPECT_EQ(questions, QStringList{u"Sum this up in three lines"_qs}) << "a suggestion asks its question as typed";

    window()->close();
    ASSERT_TRUE(testsupport::spinUntil([&] { return !window(); }, 10s));
    answer();
    ASSERT_TRUE(testsupport::spinUntil([&] { return !library->lookupNote(garden.id)->exchanges.isEmpty(); }, 10s));
    EXPECT_EQ(library->lookupNote(garden.id)->exchanges.first().question, u"Sum this up in three lines"_qs);

    // The next opening starts a new conversation.
    ASSERT_NO_FATAL_FAILURE(openPane(std::nullopt));
    ASSERT_TRUE(testsupport::spinUntil([&] { return shows(u"askWelcome"_qs); }, 20s));
}
