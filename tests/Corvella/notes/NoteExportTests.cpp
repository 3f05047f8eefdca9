#include "Corvella/notes/NoteExport.h"
#include "Corvella/notes/RecordCoders.h"
#include "Corvella/notes/WaveformDigest.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace corvella;

namespace {

NoteSegment seg(const QString& text, double start, double end) {
    return {QUuid::createUuid(), text, start, end, {}};
}

Note sampleNote() {
    Note n;
    n.kind = NoteKind::meeting;
    n.title = QStringLiteral("Plan \"B\"");
    n.createdAt = QDateTime(QDate(2026, 3, 4), QTime(9, 15)).toUTC();
    n.updatedAt = n.createdAt;
    n.duration = 2527.25;
    n.languageCode = QString();
    n.body = QStringLiteral("  Body line\nsecond line \n");
    n.summary = NoteSummary{{}, "Overview text", {"Point one"}, {"Call Ann"}, n.createdAt, {}};
    n.highlights = {Highlight{QUuid::createUuid(), "Quoted\n\nlines", QStringLiteral("A comment"), 0, n.createdAt}};
    n.transcript = {seg("Hello", 0, 2), seg("there", 2.5, 4), seg("again", 6, 8)};
    n.exchanges = {NoteExchange{QUuid::createUuid(), "Why?", "Because.", n.createdAt, {}}};
    return n;
}

}  // namespace

TEST(NoteExport, ClockTimestamps) {
    struct Case {
        double seconds;
        const char* expected;
    };
    const Case cases[] = {{90.5, "00:01:30.500"},    {-3, "00:00:00.000"},      {0.0005, "00:00:00.001"},
                          {360000, "100:00:00.000"}, {2527.25, "00:42:07.250"}, {59.9996, "00:01:00.000"}};
    for (const Case& c : cases) EXPECT_EQ(formatClockTimestamp(c.seconds, "."), QString(c.expected)) << c.seconds;
    // A duration read from a file can be any number; beyond what milliseconds can count it still reads as time.
    for (double huge : {1e16, 1e20, 1e300}) EXPECT_FALSE(formatClockTimestamp(huge, ".").contains(u'-')) << huge;
}

TEST(NoteExport, FullMarkdownDocument) {
    const QString expected = QStringLiteral(
        "---\n"
        "title: \"Plan 'B'\"\n"
        "kind: meeting\n"
        "date: 2026-03-04 09:15\n"
        "duration: 00:42:07.250\n"
        "language: \n"
        "recorded_by: Corvella\n"
        "---\n"
        "\n"
        "# Plan \"B\"\n"
        "\n## Summary\n\nOverview text\n"
        "\n### Key points\n\n- Point one\n"
        "\n### Actions\n\n- Call Ann\n"
        "\n## Notes\n\nBody line\nsecond line\n"
        "\n## Highlights\n\n> Quoted\n> \n> lines\n\nA comment\n"
        "\n## Transcript\n\n[00:00:00.000] Hello there\n\n[00:00:06.000] again\n"
        "\n## Questions\n\n**Why?**\n\nBecause.\n\n");
    EXPECT_EQ(NoteExport::fullMarkdown(sampleNote()), expected);
}

TEST(NoteExport, PiecesAndMetaLine) {
    Note n = sampleNote();
    EXPECT_EQ(NoteExport::metaLine(n), QStringLiteral("2026-03-04 09:15  \u00B7  00:42:07.250"));
    EXPECT_EQ(NoteExport::markdown(n, NoteExport::Piece::summary),
              QStringLiteral("# Plan \"B\"\n\n_2026-03-04 09:15  \u00B7  00:42:07.250_\n\nOverview text\n\n"
                             "## Key points\n\n- Point one\n\n## To do\n\n- [ ] Call Ann\n"));
    n.duration = 0;
    EXPECT_EQ(
        NoteExport::markdown(n, NoteExport::Piece::transcript),
        QStringLiteral("# Plan \"B\"\n\n_2026-03-04 09:15_\n\n[00:00:00.000] Hello there\n\n[00:00:06.000] again\n"));
    n.summary.reset();
    EXPECT_EQ(NoteExport::markdown(n, NoteExport::Piece::summary), QString());
    EXPECT_FALSE(NoteExport::isAvailable(NoteExport::Piece::summary, n));
    n.body = QStringLiteral(" \n ");
    n.transcript.clear();
    n.highlights.clear();
    n.exchanges.clear();
    n.languageCode.reset();
    EXPECT_FALSE(NoteExport::isAvailable(NoteExport::Piece::everything, n));
    EXPECT_FALSE(NoteExport::fullMarkdown(n).contains("## Notes"));
    EXPECT_FALSE(NoteExport::fullMarkdown(n).contains("language:"));
}

TEST(NoteExport, FrontMatterEscapesEveryTitleThatWouldBreakIt) {
    Note n = sampleNote();
    n.title = QStringLiteral("back\\slash\nnext\tline \"q\"");
    EXPECT_TRUE(NoteExport::fullMarkdown(n).contains(QStringLiteral("title: \"back\\\\slash\\nnext\\tline 'q'\"\n")));
}

TEST(NoteExport, TranscriptParagraphs) {
    EXPECT_TRUE(NoteExport::transcriptParagraphs({}).isEmpty());
    EXPECT_EQ(NoteExport::transcriptParagraphs({seg("a", -2, 1), seg("b", 2.5, 3)}),
              (QStringList{"[00:00:00.000] a", "", "[00:00:02.500] b"}))
        << "a gap of exactly 1.5 s starts a paragraph";
    EXPECT_EQ(NoteExport::transcriptParagraphs({seg("a", 0, 1), seg("b", 2.4, 3)}), QStringList{"[00:00:00.000] a b"});
}

TEST(NoteExport, FileNames) {
    Note n;
    n.title = QStringLiteral("Q3: plan/budget");
    EXPECT_EQ(NoteExport::fileName(n, NoteExport::Piece::summary, NoteExport::Format::pdf),
              QString("Q3  plan budget summary.pdf"));
    n.title = QString();
    EXPECT_EQ(NoteExport::fileName(n, NoteExport::Piece::everything, NoteExport::Format::markdown), QString("Memo.md"));
    n.title = QStringLiteral(" / / / ");
    n.kind = NoteKind::meeting;
    EXPECT_EQ(NoteExport::fileName(n, NoteExport::Piece::transcript, NoteExport::Format::markdown),
              QString("Meeting transcript.md"));
    n.title = QString(79, u'a') + QStringLiteral(" tail") + QString(116, u'z');
    EXPECT_EQ(NoteExport::fileName(n, NoteExport::Piece::everything, NoteExport::Format::pdf),
              QString(79, u'a') + QStringLiteral(" .pdf"));
}

TEST(NoteExport, PdfBlocks) {
    using K = NotePDF::Block::Kind;
    const Note n = sampleNote();
    const QList<NotePDF::Block> expected{{K::paragraph, "Overview text"},
                                         {K::heading, "Key points"},
                                         {K::bullet, "Point one"},
                                         {K::heading, "To do"},
                                         {K::bullet, "Call Ann"},
                                         {K::heading, "Notes"},
                                         {K::paragraph, "Body line\nsecond line"},
                                         {K::heading, "Highlights"},
                                         {K::paragraph, QStringLiteral("\u201CQuoted\n\nlines\u201D")},
                                         {K::caption, "A comment"},
                                         {K::heading, "Transcript"},
                                         {K::caption, "00:00:00.000"},
                                         {K::paragraph, "Hello there"},
                                         {K::caption, "00:00:06.000"},
                                         {K::paragraph, "again"}};
    EXPECT_EQ(NoteExport::pdfBlocks(n, NoteExport::Piece::everything), expected);
    EXPECT_EQ(NoteExport::pdfBlocks(n, NoteExport::Piece::summary), expected.mid(0, 5));
    EXPECT_EQ(NoteExport::pdfBlocks(n, NoteExport::Piece::transcript), expected.mid(11));
}

TEST(NoteExport, WritesIntoThePrivateTemporaryFolder) {
    const Note n = sampleNote();
    const auto md = NoteExport::writeTemporaryFile(n, NoteExport::Piece::everything, NoteExport::Format::markdown);
    ASSERT_TRUE(md);
    const QFileInfo folder(QFileInfo(*md).path());
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
    QFile f(*md);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), NoteExport::fullMarkdown(n));

    Note longNote = n;
    for (int i = 0; i < 400; ++i)
        longNote.transcript.append(
            seg(QStringLiteral("Sentence number %1 of a long talk.").arg(i), i * 10.0 + 20, i * 10.0 + 21));
    const auto pdf = NoteExport::writeTemporaryFile(longNote, NoteExport::Piece::everything, NoteExport::Format::pdf);
    ASSERT_TRUE(pdf);
    QFile p(*pdf);
    ASSERT_TRUE(p.open(QIODevice::ReadOnly));
    const QByteArray bytes = p.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_TRUE(bytes.contains("/MediaBox [0 0 595.000000 842.000000]"));
    EXPECT_GT(bytes.count("/Type /Page\n"), 1) << "a long transcript fills more than one page";
    if (!QStandardPaths::findExecutable("pdfinfo").isEmpty()) {
        QProcess info;
        info.start("pdfinfo", {*pdf});
        info.waitForFinished();
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        EXPECT_TRUE(out.contains("595 x 842")) << out.toStdString();
    }
}

TEST(WaveformDigest, AddFinishAndDisplay) {
    const std::vector<float> loud(100, 0.5f), quiet(100, 0.1f), louder(4, 0.3f);
    WaveformDigest d;
    d.add(loud, 0.2);
    EXPECT_EQ(d.heard, 12);
    for (int k = 0; k <= 12; ++k) EXPECT_FLOAT_EQ(d.levels[k], 0.5f);
    EXPECT_FLOAT_EQ(d.levels[13], 0.0f);
    d.add(quiet, 0.1);  // reaches back: nothing changes
    EXPECT_FLOAT_EQ(d.levels[6], 0.5f);

    WaveformDigest same;
    same.add(quiet, 5.0 / 64);
    same.add(louder, 5.5 / 64);
    EXPECT_FLOAT_EQ(same.levels[5], 0.3f);
    same.add({}, 10.0 / 64);
    EXPECT_EQ(same.heard, 10);
    EXPECT_FLOAT_EQ(same.levels[5], 0.3f);
    EXPECT_FLOAT_EQ(same.levels[9], 0.0f) << "an empty chunk advances without raising";

    WaveformDigest padded;
    padded.add(quiet, 39.0 / 64);
    padded.add(loud, 40.0 / 64);
    padded.finish();
    EXPECT_EQ(padded.heard, 64);
    for (int k = 40; k < 64; ++k) EXPECT_FLOAT_EQ(padded.levels[k], padded.levels[39]);
    EXPECT_FLOAT_EQ(padded.levels[39], 0.5f);

    WaveformDigest full;
    full.add(loud, 1.0);
    EXPECT_EQ(full.heard, 64);
    full.add(std::vector<float>(10, 0.9f), 1.5);
    EXPECT_FLOAT_EQ(full.levels[63], 0.5f);

    EXPECT_EQ(WaveformDigest().displayLevels(), QList<float>(64, 0.0f));
    WaveformDigest shown;
    shown.levels[0] = 0.5f;
    shown.levels[1] = 0.125f;
    shown.levels[2] = 0.9f;  // incomplete, still scaled and capped
    shown.heard = 2;
    const auto levels = shown.displayLevels();
    EXPECT_FLOAT_EQ(levels[0], 1.0f);
    EXPECT_FLOAT_EQ(levels[1], 0.5f);
    EXPECT_FLOAT_EQ(levels[2], 1.0f);
    shown.levels[0] = 0.001f;
    shown.levels[1] = 0.0005f;
    EXPECT_EQ(shown.displayLevels(), QList<float>(64, 0.0f));
}

TEST(WaveformDigest, Json) {
    WaveformDigest d;
    d.add(std::vector<float>(10, 0.25f), 0.5);
    const QJsonObject o = toJson(d);
    EXPECT_EQ(o.keys(), (QStringList{"heard", "levels"}));
    EXPECT_EQ(WaveformDigest::fromJson(o), d);
    EXPECT_THROW(WaveformDigest::fromJson({{"levels", QJsonArray{}}}), RecordDecodingError);
    EXPECT_THROW(WaveformDigest::fromJson({{"heard", 3}}), RecordDecodingError);
}
