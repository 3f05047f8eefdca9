#include "Corvella/notes/BuiltInWords.h"
#include "Corvella/notes/Note.h"
#include "Corvella/notes/NoteAttachment.h"
#include "Corvella/notes/NoteMatching.h"
#include "Corvella/notes/RecordCoders.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace corvella;

namespace {

NoteSegment seg(const QString& text, double start, double end, std::optional<QString> speaker = std::nullopt) {
    return NoteSegment{QUuid::createUuid(), text, start, end, std::move(speaker)};
}

Note noteWith(const QString& body, QList<NoteSegment> transcript = {}) {
    Note n;
    n.title = QStringLiteral("A title");
    n.body = body;
    n.transcript = std::move(transcript);
    n.createdAt = n.updatedAt = QDateTime::currentDateTimeUtc();
    return n;
}

}  // namespace

TEST(NoteText, FullTextAndFirstLine) {
    EXPECT_EQ(noteWith(QStringLiteral("  \n ")).fullText(), QString());
    const Note n = noteWith(QStringLiteral("  word  "), {seg(" hello", 0, 1), seg("there ", 1, 2)});
    EXPECT_EQ(n.fullText(), QString("word\n\nhello there"));
    EXPECT_EQ(n.transcriptText(), QString(" hello there "));

    Note linked = noteWith(QString());
    NoteSource source;
    source.link = LinkCard{"article", "https://x.org", " Title ", "Ann", " text ", {}, {}, {}, {}, {}, false, {}};
    linked.source = source;
    EXPECT_EQ(linked.fullText(), QString("Title\nAnn\ntext"));
    EXPECT_EQ(*linked.firstLine(), QString("Title"));
    EXPECT_EQ(*noteWith(QStringLiteral("\n \t \n\t first line \nsecond")).firstLine(), QString("first line"));
    EXPECT_FALSE(noteWith(QString()).firstLine());
}

TEST(NoteText, LinkCardSearchTextLeavesOutRedundantAuthors) {
    LinkCard card{"place", "https://maps", "Cafe", "Owner", {}, {}, {}, {}, {}, {}, false, " page "};
    EXPECT_EQ(card.searchText(), QString("Cafe\npage"));
    card.kind = QStringLiteral("article");
    card.title = QStringLiteral("Essay by Owner");
    EXPECT_EQ(card.searchText(), QString("Essay by Owner\npage"));
}

TEST(NoteText, TranscriptTurns) {
    Note gaps = noteWith({}, {seg("a", 0, 2), seg("b", 2.5, 4), seg("c", 6, 7)});
    auto turns = gaps.transcriptTurns();
    ASSERT_EQ(turns.size(), 2);
    EXPECT_EQ(turns[0].segments.size(), 2);
    EXPECT_EQ(turns[0].speakerNumber, 1);
    EXPECT_EQ(turns[1].speakerNumber, 2);

    Note named =
        noteWith({}, {seg("a", 0, 1, "Ann"), seg("b", 1, 2, "  Ann "), seg("c", 2, 3, "Bob"), seg("d", 9, 10)});
    turns = named.transcriptTurns();
    ASSERT_EQ(turns.size(), 3);
    EXPECT_EQ(*turns[0].speakerName, QString("Ann"));
    EXPECT_EQ(turns[0].segments.size(), 2);
    EXPECT_EQ(*turns[1].speakerName, QString("Bob"));
    EXPECT_FALSE(turns[2].speakerName);
    EXPECT_EQ(turns[2].speakerNumber, 1);
    EXPECT_TRUE(noteWith({}).transcriptTurns().isEmpty());
}

TEST(NoteText, Matches) {
    Note n = noteWith(QStringLiteral("ends here"));
    n.title = QStringLiteral("Title starts");
    n.highlights.append(Highlight{QUuid::createUuid(), "quote", QStringLiteral("Crème brûlée recipe"), 0, {}});
    struct Case {
        const char* query;
        bool expected;
    };
    const Case cases[] = {
        {"   ", true},          {"creme brulee", true},     {"CRÈME", true},
        {"starts\nends", true}, {"starts\nnowhere", false}, {"absent", false},
        {"title", true},        {"quote crème", true},
    };
    for (const Case& c : cases) EXPECT_EQ(n.matches(QString::fromUtf8(c.query)), c.expected) << c.query;
}

TEST(NoteText, FoldingInRunsEqualsFoldingTheWholeText) {
    // The whole text decomposed, its marks dropped, then case-folded, in one go.
    const auto wholeFold = [](const QString& text) {
        QString out;
        for (QChar c : text.normalized(QString::NormalizationForm_KD)) {
            const auto category = c.category();
            if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining &&
                category != QChar::Mark_Enclosing)
                out.append(c);
        }
        return out.toCaseFolded();
    };
    // ASCII of both cases beside accented letters, precomposed and not, ligatures, compatibility
    // forms, letters that fold to two, and a character outside the BMP.
    const QStringList fragments = {"a",          "Z",      " ",      ".",      "\u00E9", "\u00C9", "e\u0301", "\u0301",
                                   "\u0323",     "\u00DF", "\uFB01", "\uFF21", "\u0130", "\u01C5", "\u03A3",  "\u212A",
                                   "\U0001F600", "\u00BD", "\u00B4", "\u1E9E", "\u0149", "\u00FF"};
    for (const QString& fragment : fragments)
        EXPECT_EQ(foldedForMatching(fragment), wholeFold(fragment)) << fragment.toStdString();
    std::mt19937 random(5);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        for (int i = 0, n = int(random() % 12); i < n; ++i) text += fragments[random() % fragments.size()];
        ASSERT_EQ(foldedForMatching(text), wholeFold(text)) << text.toStdString();
    }
}

TEST(NoteText, TextPatternAgreesWithQtWhereverTheNeedleSits) {
    // Either width of the text must answer as Qt does over the text itself.
    const auto check = [](const QString& text, const QString& needle) {
        const TextPattern pattern(needle);
        const bool expected = text.contains(needle);
        if (pattern.foundIn(text) != expected) return false;
        return !TextPattern::isLatin1(text) || pattern.foundInLatin1(text.toLatin1()) == expected;
    };
    const struct {
        QString text, needle;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("abc"), QString()},
        {QString(), QStringLiteral("a")},
        {QStringLiteral("ab"), QStringLiteral("abc")},
        {QStringLiteral("abc"), QStringLiteral("abc")},
        {QString(16, u'a') + QStringLiteral("b"), QStringLiteral("ab")},  // the last start of all
        {QString(40, u'a'), QStringLiteral("aab")},
        {QStringLiteral("zz.zz"), QStringLiteral("z.z")},
        {QStringLiteral("caf\u00E9 cr\u00E8me"), QStringLiteral("\u00E9 cr\u00E8")},
        {QStringLiteral("caf\u00E9"), QStringLiteral("caf\u0100")},  // beyond Latin-1: never in a Latin-1 text
        {QStringLiteral("x\uFFFFy\u8000z"), QStringLiteral("\uFFFFy\u8000")},
        {QStringLiteral("a\U0001F600b"), QStringLiteral("\U0001F600b")},
    };
    for (const auto& c : cases) EXPECT_TRUE(check(c.text, c.needle)) << c.text.size() << ' ' << c.needle.size();

    // Tiny alphabets, so that the probed units agree often and near misses are everywhere; lengths
    // across several vector widths, the needle taken from the text or made up.
    const char16_t alphabet[] = {u'a', u'b', u'e', 0x00E9, 0xFFFF};
    std::mt19937 random(3);
    for (int length = 0; length < 70; ++length) {
        for (int round = 0; round < 30; ++round) {
            const int letters = round % 3 == 0 ? 2 : round % 3 == 1 ? 4 : 5;
            QString text;
            for (int i = 0; i < length; ++i) text.append(QChar(alphabet[random() % letters]));
            const int needleLength = 1 + int(random() % 7);
            QString needle;
            if (round % 2 == 0 && needleLength <= length) {
                needle = text.mid(qsizetype(random() % (length - needleLength + 1)), needleLength);
            } else {
                for (int i = 0; i < needleLength; ++i) needle.append(QChar(alphabet[random() % letters]));
            }
            ASSERT_TRUE(check(text, needle)) << text.toStdString() << " / " << needle.toStdString();
        }
    }
}

TEST(NoteText, SearchableTextHasSevenParts) {
    Note n = noteWith(QStringLiteral("b"));
    n.title = QStringLiteral("t");
    EXPECT_EQ(n.searchableText(), QString("t\nb\n\n\n\n\n"));
}

TEST(NoteText, FallbackTitle) {
    const QDateTime when = QDateTime::currentDateTimeUtc();
    auto title = [&](const QString& text) { return Note::fallbackTitle(text, NoteKind::memo, when); };
    EXPECT_EQ(title(QStringLiteral("Two words. And more text")), QString("Two words"));
    EXPECT_EQ(title(QStringLiteral("Line one\nline two")), QString("Line one line two"));
    // A link's dots end no sentence; the sentence after it still ends at its own mark.
    EXPECT_EQ(title(QStringLiteral("https://example.com/a.html")), QString("https://example.com/a.html"));
    EXPECT_EQ(title(QStringLiteral("See www.example.org today. Then more")), QString("See www.example.org today"));
    EXPECT_EQ(title(QStringLiteral("HTTPS://Example.com/x?y=1! Read it")),
              QString("HTTPS://Example.com/x?y=1! Read it"));
    const QString mark67 = QString(67, u'a') + u'!' + QStringLiteral(" tail");
    EXPECT_EQ(title(mark67), QString(67, u'a'));
    const QString mark68 = QString(68, u'a') + u'?' + QString(10, u'b');
    EXPECT_EQ(title(mark68), QString(68, u'a') + QChar(0x2026));
    EXPECT_EQ(title(QString(68, u'x')), QString(68, u'x'));
    EXPECT_EQ(title(QString(100, u'x')), QString(68, u'x') + QChar(0x2026));
    // A late space (character 40) cuts before it; an early one (character 20) does not.
    const QString late = QString(40, u'a') + u' ' + QString(60, u'b');
    EXPECT_EQ(title(late), QString(40, u'a') + QChar(0x2026));
    const QString early = QString(20, u'a') + u' ' + QString(80, u'b');
    EXPECT_EQ(title(early), early.left(68) + QChar(0x2026));
    // Characters are grapheme clusters: 70 flags are 70 characters.
    QString flags;
    for (int i = 0; i < 70; ++i) flags += QStringLiteral("\U0001F1E9\U0001F1EA");
    EXPECT_EQ(title(flags), flags.left(68 * 4) + QChar(0x2026));
    EXPECT_TRUE(title(QStringLiteral("  ")).startsWith(QStringLiteral("Memo ")));
    EXPECT_TRUE(Note::fallbackTitle({}, NoteKind::meeting, when).startsWith(QStringLiteral("Meeting ")));
}

TEST(NoteText, ApplySummary) {
    setBuiltInWordReplacer([](const QString& t) { return QString(t).replace("Cor Vella", "Corvella"); });
    NoteSummary summary{QStringLiteral("About Cor Vella"), "o", {}, {}, {}, QUuid::createUuid()};

    Note placeholder = noteWith(QStringLiteral("Some body text that goes on"));
    placeholder.title = Note::fallbackTitle(QString(), NoteKind::memo, placeholder.createdAt);
    placeholder.applySummary(summary);
    EXPECT_EQ(placeholder.title, QString("About Corvella"));
    EXPECT_EQ(placeholder.spaceID, summary.spaceID);
    EXPECT_EQ(placeholder.summary, summary);

    Note beginning = noteWith(QStringLiteral("Some body text that goes on"));
    beginning.title = QStringLiteral("Some body text…");
    beginning.applySummary(summary);
    EXPECT_EQ(beginning.title, QString("About Corvella"));

    Note kept = noteWith(QStringLiteral("Body"));
    kept.title = QStringLiteral("My own title");
    kept.spaceID = QUuid::createUuid();
    const auto space = kept.spaceID;
    kept.applySummary(summary);
    EXPECT_EQ(kept.title, QString("My own title"));
    EXPECT_EQ(kept.spaceID, space);
    setBuiltInWordReplacer({});
}

TEST(NoteText, TitleIsLink) {
    Note n = noteWith({});
    NoteSource s;
    s.url = QStringLiteral("https://www.example.com/page");
    n.source = s;
    for (const char* t : {"example.com", "WWW.example.com", " https://www.example.com/page "}) {
        n.title = QString::fromLatin1(t);
        EXPECT_TRUE(n.titleIsLink()) << t;
        EXPECT_TRUE(n.isPlaceholderTitle()) << t;
    }
    n.title = QStringLiteral("Example");
    EXPECT_FALSE(n.titleIsLink());
}

TEST(NoteText, OnlyTheLibrarysOwnTitlesArePlaceholders) {
    Note memo = noteWith({});
    memo.createdAt = QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC);
    memo.body = QStringLiteral("We leave at six tomorrow morning");
    Note meeting = memo;
    meeting.kind = NoteKind::meeting;
    const struct {
        const Note& note;
        QString title;
        bool placeholder;
    } cases[] = {
        {memo, QString(), true},
        {memo, QStringLiteral("Memo"), true},
        {memo, Note::fallbackTitle(QString(), NoteKind::memo, memo.createdAt), true},
        {memo, QStringLiteral("We leave at six…"), true},
        {memo, QStringLiteral("Memorandum for the board"), false},
        {memo, QStringLiteral("Memo to self"), false},
        {meeting, QStringLiteral("Meeting with Anna"), false},
        {meeting, QStringLiteral("Meetings"), false},
        {meeting, Note::fallbackTitle(QString(), NoteKind::meeting, memo.createdAt.addDays(-1)), false},
        {meeting, QStringLiteral("Weekly sync"), false},
    };
    for (const auto& c : cases) {
        Note n = c.note;
        n.title = c.title;
        EXPECT_EQ(n.isPlaceholderTitle(), c.placeholder) << c.title.toStdString();
    }
}

TEST(NoteText, CreationsAndHighlights) {
    Note n = noteWith({});
    const QDateTime t = QDateTime::currentDateTimeUtc();
    n.setCreation("one", RepurposeTarget::thread, t);
    n.setCreation("x", RepurposeTarget::article, t);
    n.setCreation("two", RepurposeTarget::thread, t);
    ASSERT_EQ(n.creations.size(), 2);
    EXPECT_EQ(n.creations[0].text, QString("two"));
    EXPECT_EQ(n.creation(RepurposeTarget::thread)->text, QString("two"));
    n.creations.append(NoteCreation{RepurposeTarget::thread, "again", t});
    n.removeCreations(RepurposeTarget::thread);
    ASSERT_EQ(n.creations.size(), 1);
    EXPECT_FALSE(n.creation(RepurposeTarget::thread));

    n.addHighlight(QStringLiteral(" \n "), 3);
    EXPECT_TRUE(n.highlights.isEmpty());
    n.addHighlight(QStringLiteral("  quote\n"), 3, QStringLiteral("   "));
    ASSERT_EQ(n.highlights.size(), 1);
    EXPECT_EQ(n.highlights[0].quote, QString("quote"));
    EXPECT_FALSE(n.highlights[0].comment);
    EXPECT_EQ(n.highlights[0].offset, 3);
}

TEST(NoteAttachment, KindsPreviewAndLabels) {
    using K = NoteAttachment::Kind;
    struct Case {
        const char* name;
        K kind;
    };
    const Case cases[] = {{"photo.JPG", K::image}, {"scan.pdf", K::pdf},   {"clip.mov", K::video},
                          {"memo.mp3", K::audio},  {"README", K::file},    {"data.zzqq", K::file},
                          {"dir/x.png", K::image}, {"notes.txt", K::file}, {".hidden", K::file}};
    for (const Case& c : cases) EXPECT_EQ(NoteAttachment::kindForFileName(c.name), c.kind) << c.name;
    EXPECT_FALSE(NoteAttachment::previewURL({}));
    EXPECT_EQ(*NoteAttachment::previewURL({"/n/a.pdf", "/n/b.txt", "/n/c.png"}), QString("/n/c.png"));
    EXPECT_EQ(*NoteAttachment::previewURL({"/n/b.txt", "/n/a.pdf"}), QString("/n/a.pdf"));

    EXPECT_EQ((NoteAttachment{"/n/p.png", K::image, {}}.accessibilityLabel(0, 1)), QString("Photo"));
    EXPECT_EQ((NoteAttachment{"/n/report.v2.pdf", K::pdf, {}}.accessibilityLabel(1, 3)),
              QString("PDF, report.v2, 2 of 3"));
}

TEST(RecordDates, RejectFractionsAndBadZones) {
    for (const char* bad : {"2026-03-01T10:00:00.5Z", "2026-03-01 10:00:00Z", "2026-02-30T10:00:00Z",
                            "2026-03-01T10:00Z", "2026-03-01T10:00:00+25:00", ""})
        EXPECT_FALSE(RecordCoders::decodeDate(QString::fromLatin1(bad))) << bad;
    EXPECT_TRUE(RecordCoders::decodeDate(QStringLiteral("2026-03-01T10:00:00-0500")));
}
