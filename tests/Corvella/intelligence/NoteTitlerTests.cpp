#include "Corvella/intelligence/NoteTitler.h"
#include "Corvella/intelligence/SummaryTexts.h"
#include "Corvella/notes/NoteSource.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QPromise>

using namespace corvella;
using namespace std::chrono_literals;
using Failure = NoteIntelligence::Failure;
using Kind = Failure::Kind;

namespace {

const QDateTime titlerNow(QDate(2026, 5, 10), QTime(12, 0), Qt::UTC);

QString titlerWords(int count) {
    QStringList words;
    for (int i = 0; i < count; ++i) words.append(QStringLiteral("w%1").arg(i));
    return words.join(u' ');
}

Note titlerNote(const QString& title, const QString& body, qint64 daysOld = 1, NoteKind kind = NoteKind::memo) {
    Note n;
    n.kind = kind;
    n.title = title;
    n.body = body;
    n.createdAt = n.updatedAt = titlerNow.addDays(-daysOld);
    return n;
}

// The library, the recorder and the language service around one titler.
struct TitlerRig {
    tessaline::ManualClock clock{titlerNow};
    QList<Note> notes;
    int saves = 0;
    bool recorderThere = true;
    bool idle = true;
    QSet<QUuid> due;
    bool automatic = true;
    std::optional<bool> maySend;  // none: the titler is not told
    QList<QUuid> ideasRead;
    QStringList sentPrompts;
    std::function<void()> duringRequest;
    std::optional<QPromise<void>> gate;  // while set, requests wait for it
    std::optional<EnhancementClient::ErrorKind> titleFailure;
    QString titleAnswer = QStringLiteral("A real title");
    QString summaryAnswer = QStringLiteral("TITLE\nSummed up\nOVERVIEW\nWhat happened.");
    std::unique_ptr<NoteIntelligence> intelligence;
    std::unique_ptr<NoteTitler> titler;

    TitlerRig() {
        intelligence = std::make_unique<NoteIntelligence>(
            [this](QString prompt, QString, bool, NoteIntelligence::Purpose, int,
                   tessaline::CancellationToken) -> QCoro::Task<QString> {
                sentPrompts.append(prompt);
                if (duringRequest) duringRequest();
                if (gate) {
                    QFuture<void> opened = gate->future();
                    co_await std::move(opened);
                }
                const bool isTitle = prompt.contains(QStringLiteral("Write a short title"));
                if (isTitle && titleFailure) throw EnhancementClient::ClientError(*titleFailure);
                co_return isTitle ? QString(titleAnswer) : QString(summaryAnswer);
            },
            NoteIntelligence::ProfileProvider{}, clock, NoteIntelligence::PassageSearch{});
        intelligence->setOrganisationSetting([] { return false; });
    }

    void start() {
        NoteTitler::Dependencies deps;
        deps.library.notes = [this] { return notes; };
        deps.library.spaces = [] { return QList<Space>{}; };
        deps.library.lookupNote = [this](const QUuid& id) -> std::optional<Note> {
            for (const Note& n : notes)
                if (n.id == id) return n;
            return std::nullopt;
        };
        deps.library.saveWithoutStamp = [this](const Note& note) {
            ++saves;
            for (Note& n : notes)
                if (n.id == note.id) n = note;
            if (titler) titler->libraryChanged();
        };
        deps.intelligence = intelligence.get();
        deps.recorder.exists = [this] { return recorderThere; };
        deps.recorder.isIdle = [this] { return idle; };
        deps.recorder.summariesDue = [this] { return due; };
        deps.recorder.setSummaryDue = [this](const QUuid& id, bool on) {
            if (on)
                due.insert(id);
            else
                due.remove(id);
            if (titler) titler->recorderChanged();
        };
        deps.automaticSummaries = [this] { return automatic; };
        if (maySend) deps.maySend = [this] { return *maySend; };
        deps.readIdeas = [this](const QUuid& id) { ideasRead.append(id); };
        deps.replaceWords = [](const QString& text) {
            QString t = text;
            return t.replace(QStringLiteral("Cor Vella"), QStringLiteral("Corvella"));
        };
        deps.clock = &clock;
        titler = std::make_unique<NoteTitler>(std::move(deps));
    }

    void pass() {
        clock.advance(NoteTitler::debounce);
        testsupport::spinUntil([this] { return !titler->isRunning(); });
    }
    int titleRequests() const {
        return int(std::count_if(sentPrompts.begin(), sentPrompts.end(),
                                 [](const QString& p) { return p.contains(QStringLiteral("Write a short title")); }));
    }
    int summaryRequests() const { return int(sentPrompts.size()) - titleRequests(); }
    const Note& note(qsizetype i) const { return notes[i]; }
};

}  // namespace

TEST(NoteTitler, DebouncesBurstsAndFoldsChangesDuringAPassIntoOneMore) {
    TitlerRig rig;
    rig.start();
    for (int i = 0; i < 5; ++i) {
        rig.titler->libraryChanged();
        rig.clock.advance(2s);
    }
    // The last change came 2 s ago: 8 s after it, and not before, one pass runs.
    rig.clock.advance(5999ms);
    EXPECT_EQ(rig.titler->passesRun(), 0);
    rig.clock.advance(1ms);
    EXPECT_EQ(rig.titler->passesRun(), 1);

    rig.notes = {titlerNote(QStringLiteral("Memo"), QStringLiteral("Call Ann"))};
    rig.gate.emplace();
    rig.gate->start();
    rig.titler->libraryChanged();
    rig.clock.advance(8s);
    ASSERT_TRUE(rig.titler->isRunning());
    for (int i = 0; i < 3; ++i) {
        rig.titler->libraryChanged();
        rig.clock.advance(8s);
    }
    rig.gate->finish();
    ASSERT_TRUE(testsupport::spinUntil([&] { return !rig.titler->isRunning(); }));
    EXPECT_EQ(rig.titler->passesRun(), 3);
    EXPECT_EQ(rig.note(0).title, QStringLiteral("A real title"));
}

TEST(NoteTitler, WaitsWhileRecordingAndWakesOnlyOnNotesOrSummariesInProgress) {
    TitlerRig rig;
    rig.notes = {titlerNote(QStringLiteral("Memo"), QStringLiteral("Call Ann"))};
    rig.idle = false;
    rig.start();
    rig.pass();
    EXPECT_EQ(rig.titleRequests(), 0);
    rig.idle = true;
    // A phase change alone reports nothing new about summaries in progress.
    rig.titler->recorderChanged();
    rig.clock.advance(8s);
    EXPECT_EQ(rig.titleRequests(), 0);
    rig.due.insert(QUuid::createUuid());
    rig.titler->recorderChanged();
    rig.pass();
    EXPECT_EQ(rig.titleRequests(), 1);
}

TEST(NoteTitler, WhichNotesNeedATitleOrAMissedSummary) {
    TitlerRig rig;
    rig.start();
    const QString sixty = QString(60, u'a');
    const QString sixtyNine = QString(69, u'b');
    struct TitleCase {
        const char* name;
        Note note;
        bool needs;
    };
    Note extracted = titlerNote(QStringLiteral("Memo"), QString());
    NoteSource source;
    source.kind = NoteSourceKind::file;
    source.extractedText = QStringLiteral("Text read from the file");
    extracted.source = source;
    const TitleCase titles[] = {
        {"kind name, two words", titlerNote(QStringLiteral("Memo"), QStringLiteral("Call Ann")), true},
        {"start of a short text", titlerNote(sixty.left(30) + QChar(0x2026), sixty), false},
        {"start of a long text", titlerNote(sixtyNine.left(30) + QChar(0x2026), sixtyNine), true},
        {"no text at all", titlerNote(QStringLiteral("Memo"), QString()), false},
        {"the user's title", titlerNote(QStringLiteral("Memo to the board"), sixtyNine), false},
        {"blank title", titlerNote(QStringLiteral("  "), QStringLiteral("Call Ann")), true},
        {"only extracted text", extracted, true},
    };
    for (const TitleCase& c : titles) EXPECT_EQ(rig.titler->needsTitle(c.note), c.needs) << c.name;
    EXPECT_EQ(NoteTitler::noteForTitling(extracted).body, QStringLiteral("Text read from the file"));

    struct SummaryCase {
        const char* name;
        Note note;
        bool needs;
    };
    const SummaryCase summaries[] = {
        {"meeting of six days", titlerNote("Meeting", titlerWords(25), 6, NoteKind::meeting), true},
        {"meeting of eight days", titlerNote("Meeting", titlerWords(25), 8, NoteKind::meeting), false},
        {"twenty-four words", titlerNote("Meeting", titlerWords(24), 6, NoteKind::meeting), false},
        {"typed memo", titlerNote("Memo", titlerWords(40), 1, NoteKind::memo), false},
    };
    for (const SummaryCase& c : summaries) EXPECT_EQ(rig.titler->needsMissedSummary(c.note), c.needs) << c.name;
    rig.automatic = false;
    EXPECT_FALSE(rig.titler->needsMissedSummary(summaries[0].note));
    rig.automatic = true;
    rig.recorderThere = false;
    EXPECT_FALSE(rig.titler->needsMissedSummary(summaries[0].note));
}

TEST(NoteTitler, FailuresAboutTheNoteMarkItOthersPauseAndRetry) {
    TitlerRig rig;
    rig.notes = {titlerNote(QStringLiteral("Memo"), QStringLiteral("Call Ann"), 1),
                 titlerNote(QStringLiteral("Memo"), QStringLiteral("Buy bread"), 2)};
    rig.titleFailure = EnhancementClient::ErrorKind::offline;
    rig.start();
    rig.pass();
    // Paused at the first note (the newest); it is not marked and comes again.
    EXPECT_EQ(rig.titleRequests(), 1);
    rig.titler->libraryChanged();
    rig.pass();
    EXPECT_EQ(rig.titleRequests(), 2);

    rig.titleFailure.reset();
    rig.titleAnswer = QStringLiteral("Sorry, I can't title that.");
    rig.titler->libraryChanged();
    rig.pass();
    EXPECT_EQ(rig.titleRequests(), 4);  // both refused, both marked
    rig.titler->libraryChanged();
    rig.pass();
    EXPECT_EQ(rig.titleRequests(), 4);
    EXPECT_EQ(rig.note(0).title, QStringLiteral("Memo"));
}

TEST(NoteTitler, WithSendingOffNothingIsAskedUntilItIsTurnedOn) {
    TitlerRig rig;
    rig.notes = {titlerNote(QStringLiteral("Meeting"), titlerWords(40), 1, NoteKind::meeting),
                 titlerNote(QStringLiteral("Memo"), QStringLiteral("Buy bread"), 2)};
    rig.maySend = false;
    rig.start();
    for (int change = 0; change < 5; ++change) {
        rig.titler->libraryChanged();
        rig.pass();
    }
    EXPECT_EQ(rig.sentPrompts.size(), 0) << "every change of the library would otherwise ask again";

    // Nothing was marked as tried while sending was off: turning it on finds both notes.
    rig.maySend = true;
    rig.titler->sendingChanged();
    rig.pass();
    EXPECT_EQ(rig.summaryRequests(), 1);
    EXPECT_EQ(rig.titleRequests(), 1);
    EXPECT_EQ(rig.note(0).title, QStringLiteral("Summed up"));
    EXPECT_EQ(rig.note(1).title, QStringLiteral("A real title"));
}

TEST(NoteTitler, AppliesTitlesOnlyToPlaceholdersStillInPlace) {
    TitlerRig rig;
    rig.notes = {titlerNote(QStringLiteral("Memo"), QStringLiteral("Plan the launch"), 1),
                 titlerNote(QStringLiteral("Memo"), QStringLiteral("Call Ann"), 2)};
    rig.titleAnswer = QStringLiteral("Cor Vella launch plan");
    // The user names the second note while its request is out.
    rig.duringRequest = [&] {
        if (rig.titleRequests() == 2) rig.notes[1].title = QStringLiteral("Ann");
    };
    rig.start();
    rig.pass();
    EXPECT_EQ(rig.note(0).title, QStringLiteral("Corvella launch plan"));
    EXPECT_EQ(rig.note(1).title, QStringLiteral("Ann"));
    EXPECT_TRUE(rig.ideasRead.isEmpty());
}

TEST(NoteTitler, MissedSummariesRefusalsAndSummariesInProgress) {
    TitlerRig rig;
    Note addressed = titlerNote(QStringLiteral("Meeting"), titlerWords(30), 2, NoteKind::meeting);
    addressed.summary = NoteSummary{std::nullopt, QStringLiteral("Could you share the recording?"), {}, {}, {}, {}};
    Note kept = titlerNote(QStringLiteral("Budget"), titlerWords(30), 3, NoteKind::meeting);
    kept.summary = NoteSummary{std::nullopt, QStringLiteral("This conversation covered the budget."), {}, {}, {}, {}};
    Note busy = titlerNote(QStringLiteral("Meeting"), titlerWords(30), 1, NoteKind::meeting);
    rig.notes = {addressed, kept, busy};
    rig.due.insert(busy.id);
    rig.start();
    rig.pass();

    // The apology went and a new summary came in the same pass, with its title and an idea reading.
    ASSERT_TRUE(rig.note(0).summary);
    EXPECT_EQ(rig.note(0).summary->overview, QStringLiteral("What happened."));
    EXPECT_EQ(rig.note(0).title, QStringLiteral("Summed up"));
    EXPECT_EQ(rig.ideasRead, QList<QUuid>{addressed.id});
    EXPECT_EQ(rig.note(1).summary->overview, QStringLiteral("This conversation covered the budget."));
    // The recorder's note was skipped, unmarked, and no request was made for it.
    EXPECT_EQ(rig.summaryRequests(), 1);
    EXPECT_EQ(rig.titleRequests(), 0);
    EXPECT_EQ(rig.due, QSet<QUuid>{busy.id});

    rig.due.remove(busy.id);
    rig.titler->recorderChanged();
    rig.pass();
    EXPECT_EQ(rig.summaryRequests(), 2);
    EXPECT_TRUE(rig.note(2).summary);
    EXPECT_TRUE(rig.due.isEmpty());
}
