#include "Corvella/reader/NoteReaderRules.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace corvella::testing {
namespace {

namespace R = NoteReaderRules;

TEST(NoteReaderRules, ClockTextOfTheMetaLine) {
    struct Case {
        bool playing;
        double position;
        std::optional<double> noteDuration;
        double playerDuration;
        const char* text;
    };
    const QList<Case> cases = {
        {false, 0, 3599.6, 0, "1:00:00"},                                            // rounded when not playing
        {true, 3599.6, 3599.6, 0, "59:59"},                                          // truncated while playing
        {false, 83, 240, 240, "4:00"},                                               // paused: the whole length again
        {true, 83.9, 240, 240, "1:23"},        {false, 0, std::nullopt, 0, "0:00"},  // not opened yet
        {false, 0, std::nullopt, 125, "2:05"}, {false, 0, -5.0, 125, "0:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(R::playTimeText(c.playing, c.position, c.noteDuration, c.playerDuration), QLatin1String(c.text));
    }
}

TEST(NoteReaderRules, StalenessIsMoreThanOneSecond) {
    Note note;
    note.summary = NoteSummary{};
    note.summary->generatedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    struct Case {
        qint64 msAfter;
        bool stale;
    };
    for (const Case c : {Case{1000, false}, Case{1500, true}, Case{-5000, false}, Case{0, false}}) {
        note.updatedAt = note.summary->generatedAt.addMSecs(c.msAfter);
        EXPECT_EQ(R::summaryIsStale(note), c.stale) << c.msAfter;
    }
    note.summary.reset();
    EXPECT_FALSE(R::summaryIsStale(note));
}

TEST(NoteReaderRules, SummaryAreaAndItsInvitation) {
    Note empty;
    EXPECT_EQ(R::summaryArea(empty, false), R::SummaryArea::empty);
    EXPECT_EQ(R::summaryArea(empty, true), R::SummaryArea::generating);
    EXPECT_EQ(R::emptySummaryText(empty), u"Nothing here to summarise yet."_qs);
    Note written;
    written.body = u"words"_qs;
    EXPECT_EQ(R::emptySummaryText(written), u"An overview, the points worth keeping, and who agreed to do what."_qs);
    written.summary = NoteSummary{};
    EXPECT_EQ(R::summaryArea(written, false), R::SummaryArea::summary);
    EXPECT_EQ(R::summaryArea(written, true), R::SummaryArea::generating);
}

TEST(NoteReaderRules, ExportMenuFollowsTheNote) {
    using P = NoteExport::Piece;
    Note memo;
    memo.transcript = {NoteSegment{QUuid::createUuid(), u"hello"_qs, 0, 1, std::nullopt}};
    EXPECT_EQ(R::exportPieces(memo), (QList<P>{P::everything, P::transcript}));
    Note written;
    written.kind = NoteKind::memo;
    written.body = u"text"_qs;
    EXPECT_EQ(R::exportPieces(written), (QList<P>{P::everything}));
    EXPECT_TRUE(R::exportPieces(Note{}).isEmpty());
    written.summary = NoteSummary{};
    EXPECT_EQ(R::exportPieces(written), (QList<P>{P::everything, P::summary}));
}

TEST(NoteReaderRules, RemainingTargetsKeepCaseOrder) {
    Note note;
    EXPECT_EQ(R::remainingTargets(note).size(), 7);
    note.setCreation(u"mail"_qs, RepurposeTarget::summaryEmail, QDateTime::currentDateTimeUtc());
    note.setCreation(u"a"_qs, RepurposeTarget::article, QDateTime::currentDateTimeUtc());
    const QList<RepurposeTarget> left = R::remainingTargets(note);
    EXPECT_EQ(left.first(), RepurposeTarget::socialPost);
    EXPECT_EQ(left.last(), RepurposeTarget::articleOutline);
    EXPECT_FALSE(left.contains(RepurposeTarget::summaryEmail));
}

TEST(NoteReaderRules, OrphansCompareCanonicalSpellings) {
    const QString composed = u"caf\u00e9 au lait"_qs;
    const QString decomposed = u"cafe\u0301 au lait"_qs;
    struct Case {
        const char* name;
        QString quote;
        QString full;
        bool orphan;
    };
    const QList<Case> cases = {
        {"present", u"au lait"_qs, composed, false},
        {"case differs", u"Au lait"_qs, composed, true},
        {"composed quote, decomposed text", composed, decomposed, false},
        {"decomposed quote, composed text", decomposed, composed, false},
        {"accent missing", u"cafe au"_qs, composed, true},
        {"empty quote", QString(), composed, true},
        {"only in the transcript part", u"spoken"_qs, u"typed\n\nspoken words"_qs, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(R::isOrphan(c.quote, c.full), c.orphan);
    }
}

TEST(NoteReaderRules, CommentsLeavingTheScreen) {
    struct Case {
        const char* name;
        QString loaded;
        QString typed;
        bool commits;
    };
    const QList<Case> cases = {
        {"unchanged", u"note"_qs, u"note"_qs, false},
        {"typed", u"note"_qs, u"note more"_qs, true},
        {"cleared", u"note"_qs, QString(), true},
        {"canonically equal", u"caf\u00e9"_qs, u"cafe\u0301"_qs, false},
        {"only blanks added", u"note"_qs, u"note "_qs, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(R::commentNeedsCommit(c.loaded, c.typed), c.commits);
    }
}

TEST(NoteReaderRules, OffsetsAndTurnsFromElsewhere) {
    EXPECT_EQ(R::clampedOffset(-4, u"abc"_qs), 0);
    EXPECT_EQ(R::clampedOffset(99, u"abc"_qs), 3);
    EXPECT_EQ(R::clampedOffset(2, u"abc"_qs), 2);
    Highlight h;
    h.quote = u"We agreed on Friday."_qs;
    EXPECT_TRUE(R::turnIsHighlighted(u"  We agreed on Friday.\n"_qs, {h}));
    EXPECT_FALSE(R::turnIsHighlighted(u"We agreed on Friday. Then lunch."_qs, {h}));
    EXPECT_FALSE(R::turnIsHighlighted(u"   "_qs, {Highlight{}}));
}

TEST(NoteReaderRules, SourceFieldTakesOnlyWebAddresses) {
    struct Case {
        QString typed;
        bool accepted;
        std::optional<QString> address;
    };
    const QList<Case> cases = {
        {u"  https://example.org/a "_qs, true, u"https://example.org/a"_qs},
        {u"http://x.org"_qs, true, u"http://x.org"_qs},
        {u"   "_qs, true, std::nullopt},
        {u"file:///etc/passwd"_qs, false, std::nullopt},
        {u"htp:/typo"_qs, false, std::nullopt},
        {u"example.org"_qs, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const R::SourceCommit commit = R::commitSource(c.typed);
        EXPECT_EQ(commit.accepted, c.accepted);
        EXPECT_EQ(commit.address, c.address);
    }
}

TEST(NoteReaderRules, ALinkBodyThatIsOnlyItsAddress) {
    Note link;
    NoteSource source;
    source.kind = NoteSourceKind::browser;
    source.url = u"https://example.org/a?b=1"_qs;
    link.source = source;
    Note noAddress = link;
    noAddress.source->url.reset();
    struct Case {
        const char* name;
        Note note;
        QString draft;
        bool onlyLink;
    };
    const QList<Case> cases = {
        {"the address alone", link, u"https://example.org/a?b=1"_qs, true},
        {"blank lines around it", link, u"\n \thttps://example.org/a?b=1\n\n"_qs, true},
        {"words beside it", link, u"https://example.org/a?b=1\nWorth reading"_qs, false},
        {"another address", link, u"https://example.org/a"_qs, false},
        {"empty draft", link, QString(), false},
        {"a source without an address", noAddress, u"https://example.org/a?b=1"_qs, false},
        {"no source", Note{}, u"https://example.org/a?b=1"_qs, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(R::bodyIsOnlySourceLink(c.note, c.draft), c.onlyLink);
    }
}

TEST(NoteReaderRules, InspectorRows) {
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    NoteStore::AttachmentMetadata image{1200000, u"image/png"_qs, 1200, 800};
    NoteStore::AttachmentMetadata pdf{0, u"application/pdf"_qs, std::nullopt, std::nullopt};
    Note file;
    file.updatedAt = now.addSecs(-3 * 3600);
    NoteSource source;
    source.kind = NoteSourceKind::file;
    source.keywords = QStringList{u"plan"_qs, u"q3"_qs};
    file.source = source;
    Note browser = file;
    browser.source->kind = NoteSourceKind::browser;
    browser.source->url = u"https://www.example.org/a"_qs;
    Note bare;
    bare.updatedAt = now;

    auto labels = [](const QList<R::InspectorRow>& rows) {
        QStringList out;
        for (const auto& row : rows) out << row.label;
        return out;
    };
    struct Case {
        const char* name;
        Note note;
        std::optional<NoteStore::AttachmentMetadata> metadata;
        QStringList labels;
    };
    const QList<Case> cases = {
        {"image file",
         file,
         image,
         {u"Updated"_qs, u"File name"_qs, u"Size"_qs, u"Format"_qs, u"Dimensions"_qs, u"Keywords"_qs}},
        {"pdf without pixels", file, pdf, {u"Updated"_qs, u"File name"_qs, u"Size"_qs, u"Format"_qs, u"Keywords"_qs}},
        {"browser capture shows its domain, never file rows",
         browser,
         image,
         {u"Updated"_qs, u"Domain"_qs, u"Keywords"_qs}},
        {"nothing known", bare, std::nullopt, {u"Updated"_qs}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(labels(R::inspectorRows(c.note, c.metadata, u"photo.png"_qs, now)), c.labels);
    }
    const QList<R::InspectorRow> rows = R::inspectorRows(file, image, u"photo.png"_qs, now);
    EXPECT_EQ(rows[1].value, u"photo.png"_qs);
    EXPECT_EQ(rows[4].value, u"1200 \u00d7 800"_qs);
    EXPECT_EQ(rows[5].value, u"plan, q3"_qs);
    EXPECT_EQ(R::inspectorRows(browser, image, {}, now)[1].value, u"example.org"_qs);
    EXPECT_TRUE(R::inspectorShowsSource(file));
    EXPECT_FALSE(R::inspectorShowsSource(browser));
}

class ExportPlacement : public ::testing::Test {
protected:
    testsupport::IsolatedHome home;
    QString write(const QString& name, const QByteArray& data) {
        QFile f(home.path() + u'/' + name);
        f.open(QIODevice::WriteOnly);
        f.write(data);
        return f.fileName();
    }
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(ExportPlacement, ReplacesTheOldFileOnlyOnceTheNewOneIsComplete) {
    const QString temp = write(u"export.md"_qs, "new");
    const QString old = write(u"Note.md"_qs, "old");
    EXPECT_EQ(R::moveExportIntoPlace(temp, old), std::nullopt);
    EXPECT_EQ(read(old), QByteArray("new"));
    EXPECT_FALSE(QFileInfo::exists(temp));
}

TEST_F(ExportPlacement, AFailedMoveKeepsWhatWasThereAndIsReported) {
    // A folder where the file should go cannot be replaced by a file (also not by root).
    const QString temp = write(u"export.md"_qs, "new");
    const QString occupied = home.path() + u"/Note.md"_qs;
    QDir().mkpath(occupied + u"/inside"_qs);
    EXPECT_TRUE(R::moveExportIntoPlace(temp, occupied).has_value());
    EXPECT_TRUE(QFileInfo(occupied + u"/inside"_qs).isDir());
    EXPECT_FALSE(QFileInfo::exists(temp));
    // A missing temporary file is reported too, and the destination is not made.
    EXPECT_TRUE(R::moveExportIntoPlace(home.path() + u"/gone.md"_qs, home.path() + u"/x.md"_qs).has_value());
    EXPECT_FALSE(QFileInfo::exists(home.path() + u"/x.md"_qs));
}

}  // namespace
}  // namespace corvella::testing
