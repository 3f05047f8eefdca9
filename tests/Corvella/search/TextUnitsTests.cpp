#include "Corvella/search/NoteChunk.h"
#include "Corvella/search/SearchTerms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>

using namespace corvella;

namespace {

QList<qsizetype> graphemeSizes(const QStringList& pieces) {
    QList<qsizetype> sizes;
    for (const QString& p : pieces) sizes.append(graphemeCount(p));
    return sizes;
}

Note noteWith(const QString& body, std::optional<QString> summaryOverview = std::nullopt,
              std::optional<QString> extracted = std::nullopt) {
    Note note;
    note.title = QStringLiteral("Title");
    note.createdAt = note.updatedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    note.body = body;
    if (summaryOverview) {
        NoteSummary summary;
        summary.overview = *summaryOverview;
        summary.generatedAt = note.createdAt;
        note.summary = summary;
    }
    if (extracted) {
        NoteSource source;
        source.kind = NoteSourceKind::browser;
        source.extractedText = *extracted;
        note.source = source;
    }
    return note;
}

QString sentence(qsizetype length) {
    // Exactly `length` characters; the capital start lets the sentence rules break before it.
    return u'S' + QString(u'a').repeated(length - 3) + QStringLiteral(". ");
}

}  // namespace

TEST(SearchTermsTest, FoldsAndSplitsIntoWords) {
    const struct {
        QString text;
        QStringList terms;
    } cases[] = {
        {QStringLiteral("Café Crème"), {QStringLiteral("cafe"), QStringLiteral("creme")}},
        {QStringLiteral("Cafe\u0301 CRE\u0300ME"), {QStringLiteral("cafe"), QStringLiteral("creme")}},
        {QStringLiteral("Hello, hello… HELLO!"),
         {QStringLiteral("hello"), QStringLiteral("hello"), QStringLiteral("hello")}},
        {QStringLiteral("  --- ?! "), {}},
        {QString(), {}},
        {QStringLiteral("Straße 3.5 km"), {QStringLiteral("straße"), QStringLiteral("3.5"), QStringLiteral("km")}},
        {QStringLiteral("Ünïcödé naïve"), {QStringLiteral("unicode"), QStringLiteral("naive")}},
    };
    for (const auto& c : cases) EXPECT_EQ(searchTerms(c.text), c.terms) << c.text.toStdString();
}

// Text below U+0300 is folded character by character; with one character past it the whole text
// goes through normalisation. Both must agree, whatever the Latin letters around.
TEST(SearchTermsTest, LatinTextFoldsAsNormalisationDoes) {
    const QString beyond = QStringLiteral("\u4E00");  // folds to itself and joins no neighbour
    EXPECT_EQ(foldForSearch(QStringLiteral("\u0130STANBUL \u01C4 \u00C6SIR")),
              QStringLiteral("istanbul \u01C6 \u00E6sir"));
    std::mt19937 random(11);
    for (int n = 0; n < 3000; ++n) {
        QString text;
        for (int i = 0, size = 1 + int(random() % 12); i < size; ++i)
            text += QChar(char16_t(0x20 + random() % (0x300 - 0x20)));
        ASSERT_EQ(foldForSearch(text) + beyond, foldForSearch(text + beyond)) << text.toStdString();
    }
}

// Plain ASCII text is split into words without ICU's break iterator; a character beyond ASCII
// (an ideographic space, which joins nothing) sends the same text through ICU. Both must agree.
TEST(SearchTermsTest, AsciiWordsAgreeWithTheBreakRules) {
    const QString beyond = QStringLiteral(" \u3000");
    const struct {
        QString text;
        QStringList terms;
    } cases[] = {
        {QStringLiteral("Don't stop."), {QStringLiteral("don't"), QStringLiteral("stop")}},
        {QStringLiteral("e.g. 3.5,10 1,a a,1 a.1 1.a"),
         {QStringLiteral("e.g"), QStringLiteral("3.5,10"), QStringLiteral("1"), QStringLiteral("a"),
          QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("1"),
          QStringLiteral("a")}},
        {QStringLiteral("a..b 'q' x1y2 (ok)\r\nend"),
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("q"), QStringLiteral("x1y2"), QStringLiteral("ok"),
          QStringLiteral("end")}},
        {QStringLiteral("Note: 10:30 a;b 1;2"),
         {QStringLiteral("note"), QStringLiteral("10"), QStringLiteral("30"), QStringLiteral("a"), QStringLiteral("b"),
          QStringLiteral("1;2")}},
        {QStringLiteral("snake_case _1 __"), {}},  // '_' joins by rules of its own, left to ICU
    };
    for (const auto& c : cases) {
        if (!c.terms.isEmpty()) {
            EXPECT_EQ(searchTerms(c.text), c.terms) << c.text.toStdString();
        }
        EXPECT_EQ(searchTerms(c.text), searchTerms(c.text + beyond)) << c.text.toStdString();
    }
    const char16_t alphabet[] = u"ab1 2.,'\"-!?()\n\r\t:;_Z9.";
    std::mt19937 random(5);
    for (int n = 0; n < 20000; ++n) {
        QString text;
        for (int i = 0, size = 1 + int(random() % 16); i < size; ++i)
            text += QChar(alphabet[random() % (std::size(alphabet) - 1)]);
        ASSERT_EQ(searchTerms(text), searchTerms(text + beyond)) << text.toStdString();
    }
}

TEST(SearchTermsTest, CountsGraphemesNotCodeUnits) {
    EXPECT_EQ(graphemeCount(QStringLiteral("e\u0301e\u0301")), 2);
    EXPECT_EQ(graphemeCount(QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467 ok")), 4);
    EXPECT_EQ(graphemeCount(QStringLiteral("a\r\nb")), 3);
    EXPECT_EQ(leadingGraphemes(QStringLiteral("e\u0301xy"), 1), QStringLiteral("e\u0301"));
    EXPECT_EQ(leadingGraphemes(QStringLiteral("a\r\nb"), 2), QStringLiteral("a\r\n"));
}

TEST(SplitIntoChunksTest, CutsAtSentencesWithinTheMaximum) {
    const QString s450 = sentence(450);
    const struct {
        const char* name;
        QString text;
        QList<qsizetype> sizes;
    } cases[] = {
        {"empty after trimming", QStringLiteral(" \n\t "), {}},
        {"exactly 900", QString(u'a').repeated(900), {900}},
        {"900 after trimming", QStringLiteral("  ") + QString(u'a').repeated(900) + QStringLiteral("\n"), {900}},
        {"901 splits at sentences", s450 + s450 + QStringLiteral("B"), {899, 1}},
        {"one sentence of 2000", QString(u'x').repeated(2000), {900, 900, 200}},
        {"two sentences fill one piece", sentence(300) + sentence(300) + sentence(400), {599, 399}},
        // 900 decomposed characters are 1800 UTF-16 units and still one piece.
        {"graphemes not units", QStringLiteral("e\u0301").repeated(900), {900}},
        // A sentence longer than the maximum is cut by graphemes too: never inside one.
        {"one sentence of 2000 decomposed", QStringLiteral("e\u0301").repeated(2000), {900, 900, 200}},
        {"accents and emoji", QStringLiteral("a\u0301\U0001F44D\U0001F3FD").repeated(1000), {900, 900, 200}},
    };
    for (const auto& c : cases) EXPECT_EQ(graphemeSizes(splitIntoChunks(c.text, 900)), c.sizes) << c.name;
}

TEST(SplitIntoChunksTest, LongSentenceFlushesWhatCameBeforeAndKeepsRunsUntrimmed) {
    const QString text = QStringLiteral("Short one. ") + QString(u'Y').repeated(899) + QStringLiteral(" z tail");
    const QStringList pieces = splitIntoChunks(text, 900);
    ASSERT_EQ(pieces.size(), 3);
    EXPECT_EQ(pieces[0], QStringLiteral("Short one."));
    EXPECT_EQ(pieces[1], QString(u'Y').repeated(899) + u' ');
    EXPECT_EQ(pieces[2], QStringLiteral("z tail"));
}

TEST(SplitIntoChunksTest, AStopGivesUpWithWhatWasCut) {
    std::atomic<bool> stop{true};
    EXPECT_TRUE(splitIntoChunks(QString(u'x').repeated(5000), 900, &stop).isEmpty());
    EXPECT_TRUE(splitIntoChunks(QStringLiteral("e\u0301").repeated(5000), 900, &stop).isEmpty());
    stop = false;
    EXPECT_EQ(splitIntoChunks(QString(u'x').repeated(5000), 900, &stop).size(), 6);
}

TEST(NoteChunksTest, SummaryFirstThenTextThenExtractedText) {
    const QString longSummary = QString(u's').repeated(2500);
    const Note note = noteWith(sentence(500) + sentence(500), longSummary, QStringLiteral("Captured page."));
    const QList<NoteChunk> chunks = noteChunks(note);
    ASSERT_EQ(chunks.size(), 4);
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i].ordinal, i);
        EXPECT_EQ(chunks[i].isSummary, i == 0);
        EXPECT_EQ(chunks[i].noteID, note.id);
        EXPECT_EQ(chunks[i].title, note.title);
    }
    EXPECT_EQ(chunks[0].text, longSummary);
    EXPECT_EQ(chunks[3].text, QStringLiteral("Captured page."));
}

TEST(NoteChunksTest, EmptyNoteHasNoChunksAndTextStartsAtZeroWithoutSummary) {
    EXPECT_TRUE(noteChunks(noteWith(QString(), QString(), QString())).isEmpty());
    const QList<NoteChunk> chunks = noteChunks(noteWith(QStringLiteral("Body.")));
    ASSERT_EQ(chunks.size(), 1);
    EXPECT_EQ(chunks[0].ordinal, 0);
    EXPECT_FALSE(chunks[0].isSummary);
}

TEST(RankByRelevanceTest, ScoresWithBM25InDocumentOrder) {
    const std::vector<QStringList> docs = {
        {QStringLiteral("apple"), QStringLiteral("pie")},
        {QStringLiteral("banana")},
        {QStringLiteral("apple"), QStringLiteral("apple"), QStringLiteral("tart")},
    };
    const auto ranked = rankByRelevance(docs, {QStringLiteral("apple"), QStringLiteral("apple")});
    ASSERT_EQ(ranked.size(), 2u);
    EXPECT_EQ(ranked[0].first, 0);
    EXPECT_EQ(ranked[1].first, 2);
    // N 3, df 1 of "pie": idf = ln(2.5/1.5 + 1); doc 0 has length 2, avgdl 2.
    const double idf = std::log(2.5 / 1.5 + 1);
    const auto pie = rankByRelevance(docs, {QStringLiteral("pie")});
    ASSERT_EQ(pie.size(), 1u);
    EXPECT_DOUBLE_EQ(pie[0].second, 1 * 2.2 * idf / ((0.75 * 2 / 2 + 0.25) * 1.2 + 1));
    // A term in every document still scores.
    const auto everywhere = rankByRelevance({{QStringLiteral("a")}, {QStringLiteral("a")}}, {QStringLiteral("a")});
    ASSERT_EQ(everywhere.size(), 2u);
    EXPECT_GT(everywhere[0].second, 0);
    EXPECT_TRUE(rankByRelevance(docs, {}).empty());
    EXPECT_TRUE(rankByRelevance({{}, {}}, {QStringLiteral("a")}).empty());
}

TEST(ChooseChunksTest, FallsBackToLeadingChunksAndHonoursCaps) {
    QList<Note> notes;
    for (int n = 0; n < 10; ++n) {
        QString body;
        for (int s = 0; s < 12; ++s) body += sentence(450);
        notes.append(noteWith(body));
    }
    // 12 sentences of 450 give 6 chunks of two sentences per note.
    ASSERT_EQ(noteChunks(notes[0]).size(), 6);
    const struct {
        const char* name;
        QString question;
        qsizetype limit;
        std::optional<qsizetype> perNote;
        qsizetype expected;
    } cases[] = {
        {"punctuation only, no cap", QStringLiteral("?!"), 60, std::nullopt, 60},
        {"punctuation only, per note 4", QStringLiteral("…"), 60, 4, 40},
        {"no term matches, per note 8", QStringLiteral("zebra"), 60, 8, 60},
        {"small limit", QStringLiteral("zebra"), 5, 8, 5},
    };
    for (const auto& c : cases) {
        const QList<NoteChunk> chosen = chooseChunksForQuestion(notes, c.question, c.limit, c.perNote);
        EXPECT_EQ(chosen, leadingChunks(notes, c.limit, c.perNote)) << c.name;
        EXPECT_EQ(chosen.size(), c.expected) << c.name;
    }
    const QList<NoteChunk> capped = leadingChunks(notes, 60, 4);
    EXPECT_EQ(capped[4].noteID, notes[1].id);
    EXPECT_EQ(capped[4].ordinal, 0);

    // One note holds every match: the cap keeps it to `perNote`, the rest come from others by score.
    notes[3].body = QStringLiteral("zebra zebra. ").repeated(200);
    notes[5].body += QStringLiteral(" A lone zebra.");
    const QList<NoteChunk> chosen = chooseChunksForQuestion(notes, QStringLiteral("Zebra?"), 60, 2);
    ASSERT_EQ(chosen.size(), 3);
    EXPECT_EQ(chosen[0].noteID, notes[3].id);
    EXPECT_EQ(chosen[1].noteID, notes[3].id);
    EXPECT_EQ(chosen[2].noteID, notes[5].id);
    EXPECT_TRUE(chooseChunksForQuestion({noteWith(QString())}, QStringLiteral("zebra"), 60, 8).isEmpty());
}
