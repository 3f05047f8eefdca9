#include "TessalineDictation/postprocessing/CorrectionDetector.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <random>

using namespace Qt::StringLiterals;
using tessaline::CorrectionCandidate;
namespace Detector = tessaline::CorrectionDetector;
using Detector::Segment;

namespace {

struct LearnableCase {
    const char16_t* original;
    const char16_t* corrected;
    bool learnable;
};

TEST(Learnability, Table) {
    const LearnableCase cases[] = {
        {u"recieve", u"receive", true},          // a swap is one edit
        {u"teh", u"the", true},                  // similarity 2/3
        {u"paris", u"Paris", false},             // first letter's case alone
        {u"iphone", u"iPhone", true},            // same letters, other form
        {u"new york", u"new york city", false},  // words added around the original
        {u"the cat", u"the cats here", false},   // grows past 1.35 times
        {u"cat", u"category", true},             // growth limit only with more words
        {u"catalogue", u"cat", false},           // cut away
        {u"a", u"the", false},                   // fewer than two letters
        {u"cat", u"dog", false},                 // similarity 0
        {u"ab", u"a+b", false},                  // a new inner symbol
        {u"email", u"e-mail", true},             // hyphen allowed
        {u"dont", u"don't", true},               // apostrophe allowed
        {u"dont", u"don\u2019t", true},          // typographic apostrophe too
        {u"going to", u"gonna", true},           // similarity 1 - 4/7
        {u"one two three four", u"one two three for", true},
        {u"one two three four five", u"one two three four fife", false},
        {u"12 34", u"1234", false},              // no letters
        {u"v1.5", u"v 1.5", false},              // same words joined differently is not a change
        {u"version 3.5", u"version 3,5", true},  // punctuation between digits is not inner
        {u"same", u"same", false},
        {u"", u"word", false},
        {u"word", u"  ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Detector::isLearnable(QString::fromUtf16(c.original), QString::fromUtf16(c.corrected)), c.learnable)
            << QString::fromUtf16(c.original).toStdString() << " -> " << QString::fromUtf16(c.corrected).toStdString();
}

TEST(Learnability, SimilarityCountsSwapsAndGraphemes) {
    EXPECT_DOUBLE_EQ(Detector::similarity(u"recieve"_s, u"receive"_s), 1.0 - 1.0 / 7.0);
    EXPECT_DOUBLE_EQ(Detector::similarity(u"cat"_s, u"category"_s), 1.0 - 5.0 / 8.0);
    EXPECT_DOUBLE_EQ(Detector::similarity(u"going to"_s, u"gonna"_s), 1.0 - 4.0 / 7.0);
    EXPECT_DOUBLE_EQ(Detector::similarity(u"!!"_s, u"??"_s), 0.0);
    // "e" + combining acute is one character, so this is one substitution in four.
    EXPECT_DOUBLE_EQ(Detector::similarity(u"cafe\u0301"_s, u"cafe"_s), 0.75);
}

CorrectionCandidate cand(QString o, QString c, std::optional<QString> prev, std::optional<QString> next) {
    return {std::move(o), std::move(c), std::move(prev), std::move(next)};
}

TEST(Detection, FindsReplacementsWithTheirNeighbours) {
    struct Case {
        QString name, transcript, baseline, current;
        QSet<QString> triggers;
        QList<CorrectionCandidate> expected;
    };
    const QList<Case> cases{
        {u"one word"_s,
         u"the cat sat"_s,
         u"the cat sat"_s,
         u"the bat sat"_s,
         {},
         {cand(u"cat"_s, u"bat"_s, u"the"_s, u"sat"_s)}},
        {u"one unchanged word between merges"_s,
         u"we recieve an emial today"_s,
         u"We recieve an emial today."_s,
         u"We receive an email today."_s,
         {},
         {cand(u"recieve an emial"_s, u"receive an email"_s, u"we"_s, u"today"_s)}},
        {u"two unchanged words between do not"_s,
         u"we recieve the new emial today"_s,
         u"we recieve the new emial today"_s,
         u"we receive the new email today"_s,
         {},
         {cand(u"recieve"_s, u"receive"_s, u"we"_s, u"the"_s), cand(u"emial"_s, u"email"_s, u"new"_s, u"today"_s)}},
        {u"an insertion emits the pending one"_s,
         u"the cat sat down"_s,
         u"the cat sat down"_s,
         u"the bat sat very down"_s,
         {},
         {cand(u"cat"_s, u"bat"_s, u"the"_s, u"sat"_s)}},
        {u"at the edges"_s,
         u"teh cat and teh"_s,
         u"Teh cat and teh"_s,
         u"The cat and the"_s,
         {},
         {cand(u"Teh"_s, u"The"_s, std::nullopt, u"cat"_s), cand(u"teh"_s, u"the"_s, u"and"_s, std::nullopt)}},
        {u"punctuation only"_s, u"the cat sat"_s, u"the cat sat."_s, u"the cat, sat"_s, {}, {}},
        {u"case of the first letter"_s, u"in paris"_s, u"in paris"_s, u"in Paris"_s, {}, {}},
        {u"not dictated"_s, u"hello"_s, u"teh hello"_s, u"the hello"_s, {}, {}},
        {u"dictated only as part of a word"_s, u"tehran"_s, u"teh"_s, u"the"_s, {}, {}},
        {u"already a trigger"_s, u"teh cat"_s, u"teh cat"_s, u"the cat"_s, {u"teh"_s}, {}},
        {u"other triggers do not matter"_s,
         u"teh cat"_s,
         u"teh cat"_s,
         u"the cat"_s,
         {u"foo"_s},
         {cand(u"teh"_s, u"the"_s, std::nullopt, u"cat"_s)}},
        {u"identical"_s, u"teh"_s, u"teh"_s, u"teh"_s, {}, {}},
        {u"empty current"_s, u"teh"_s, u"teh"_s, QString(), {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Detector::detect(c.transcript, c.baseline, c.current, c.triggers), c.expected)
            << c.name.toStdString();
}

TEST(Detection, OnATieTheBaselineWordIsRemovedFirst) {
    const std::vector<Segment> expected{{false, {u"x"_s}, {}}, {true, {u"y"_s}, {}}, {false, {}, {u"x"_s}}};
    EXPECT_EQ(Detector::segmentsBetween({u"x"_s, u"y"_s}, {u"y"_s, u"x"_s}), expected);
}

TEST(Detection, WordsTrimPunctuationButNotSymbols) {
    EXPECT_EQ(Detector::words(u"  «Hello», $5 (world)!\n\tok "_s),
              (QStringList{u"Hello"_s, u"$5"_s, u"world"_s, u"ok"_s}));
    EXPECT_EQ(Detector::words(u"... -- !"_s), QStringList{});
}

// The plain algorithm over the whole table, as the oracle for the trimmed one.
std::vector<Segment> referenceSegments(const QStringList& a, const QStringList& b) {
    const qsizetype n = a.size(), m = b.size();
    if (n == 0 || m == 0) return {};
    std::vector<std::vector<int>> L(n + 1, std::vector<int>(m + 1, 0));
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            L[i][j] = a[i] == b[j] ? L[i + 1][j + 1] + 1 : std::max(L[i + 1][j], L[i][j + 1]);
    std::vector<Segment> out;
    qsizetype i = 0, j = 0;
    while (i < n || j < m) {
        Segment run{true, {}, {}};
        while (i < n && j < m && a[i] == b[j]) run.removed.append(a[i]), ++i, ++j;
        if (!run.removed.isEmpty()) out.push_back(run);
        Segment ch;
        while (i < n) {
            if (j < m && a[i] == b[j]) break;
            if (j < m && L[i + 1][j] < L[i][j + 1])
                ch.added.append(b[j++]);
            else
                ch.removed.append(a[i++]);
        }
        if (i >= n)
            while (j < m) ch.added.append(b[j++]);
        if (!ch.removed.isEmpty() || !ch.added.isEmpty()) out.push_back(ch);
    }
    return out;
}

TEST(Detection, TrimmedAlignmentEqualsTheFullTable) {
    std::mt19937 rng(7);
    const QStringList vocabulary{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    auto randomList = [&](int maxLength, int alphabet) {
        QStringList out;
        const int n = std::uniform_int_distribution<int>(0, maxLength)(rng);
        for (int k = 0; k < n; ++k) out.append(vocabulary[std::uniform_int_distribution<int>(0, alphabet - 1)(rng)]);
        return out;
    };
    for (int round = 0; round < 20000; ++round) {
        const int alphabet = 2 + round % 3;
        // Mostly shared ends, as an edited field has.
        const QStringList head = randomList(4, alphabet), tail = randomList(4, alphabet);
        const QStringList a = head + randomList(6, alphabet) + tail;
        const QStringList b = head + randomList(6, alphabet) + tail;
        ASSERT_EQ(Detector::segmentsBetween(a, b), referenceSegments(a, b))
            << a.join(u' ').toStdString() << " | " << b.join(u' ').toStdString();
    }
}

}  // namespace
