#include "Corvella/notelist/Masonry.h"
#include "Corvella/notelist/NoteCardContents.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>

#include "tests/support/TestSupport.h"

namespace corvella {
namespace {

const QDateTime now(QDate(2026, 6, 15), QTime(12, 0), Qt::UTC);

// The process's address space now (what RLIMIT_AS bounds).
qint64 addressSpaceBytes() {
    QFile statm(u"/proc/self/statm"_qs);
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    return statm.readAll().split(' ').value(0).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

Note typed(const QString& title, const QString& body) {
    Note n;
    n.title = title;
    n.body = body;
    n.createdAt = now.addSecs(-30);
    n.updatedAt = n.createdAt;
    return n;
}
NoteSource source(NoteSourceKind kind, std::optional<QString> url, QStringList files = {}) {
    NoteSource s;
    s.kind = kind;
    s.url = url;
    s.attachmentNames = files;
    return s;
}

class Marks : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

TEST_F(Marks, KindAndLengthFollowTheFacetAndWhatTheCardShows) {
    struct Case {
        const char* name;
        std::function<void(Note&)> make;
        bool hasPicture;
        QStringList files;
        QString kind;
        std::optional<QString> length;
        std::optional<QString> spoken;
    };
    const QList<Case> cases = {
        {"long meeting",
         [](Note& n) {
             n.kind = NoteKind::meeting;
             n.duration = 3725;
         },
         false,
         {},
         u"Meeting"_qs,
         u"1:02:05"_qs,
         u"1 hour, 2 minutes, 5 seconds"_qs},
        {"memo rounds up",
         [](Note& n) {
             n.audioFileName = u"a.m4a"_qs;
             n.duration = 59.6;
         },
         false,
         {},
         u"Memo"_qs,
         u"1:00"_qs,
         u"1 minute"_qs},
        {"memo without length",
         [](Note& n) {
             n.audioFileName = u"a.m4a"_qs;
             n.duration = 0;
         },
         false,
         {},
         u"Memo"_qs,
         std::nullopt,
         std::nullopt},
        {"bookmark",
         [](Note& n) {
             n.body = u"https://a.org"_qs;
             n.source = source(NoteSourceKind::browser, u"https://a.org"_qs);
         },
         false,
         {},
         u"Link"_qs,
         std::nullopt,
         std::nullopt},
        {"links and a file",
         [](Note& n) { n.body = u"https://a.org"_qs; },
         true,
         {u"r.pdf"_qs},
         u"File"_qs,
         std::nullopt,
         std::nullopt},
        {"only a picture", [](Note& n) { n.body.clear(); }, true, {}, u"Photo"_qs, std::nullopt, std::nullopt},
        {"nothing", [](Note& n) { n.body.clear(); }, false, {}, u"Note"_qs, std::nullopt, std::nullopt},
        {"twelve words, links left out",
         [](Note& n) { n.body = u"one two three four five six seven eight nine ten eleven twelve https://x.org"_qs; },
         false,
         {},
         u"Note"_qs,
         u"12 words"_qs,
         u"12 words"_qs},
        {"one word", [](Note& n) { n.body = u"milk https://x.org"_qs; }, false, {}, u"Note"_qs, u"1 word"_qs,
         u"1 word"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Note n = typed(u"t"_qs, u"x"_qs);
        c.make(n);
        const NoteMark mark = NoteMark::make(n, c.hasPicture, c.files);
        EXPECT_EQ(mark.kind, c.kind);
        EXPECT_EQ(mark.length, c.length);
        EXPECT_EQ(mark.spokenLength, c.spoken);
    }

    // While the body is still being counted it has no length yet, and its head tells its kind: only
    // tokens the head holds whole (a link cut short reads as a word).
    const BodyWords stillCounting = [](const Note&) { return std::optional<qsizetype>(); };
    const QString longToken = QString(4090, u'x');
    for (const auto& [body, kind] : {std::pair{u"milk and bread https://x.org"_qs, u"Note"_qs},
                                     {u"https://x.org https://y.org"_qs, u"File"_qs},
                                     {longToken + u"https://y.org"_qs, u"File"_qs}}) {
        SCOPED_TRACE(body.left(40).toStdString());
        Note n = typed(u"t"_qs, body);
        const NoteMark mark = NoteMark::make(n, false, {u"r.pdf"_qs}, stillCounting);
        EXPECT_EQ(mark.kind, kind);
        EXPECT_EQ(mark.length, std::nullopt);
        EXPECT_EQ(mark.spokenLength, std::nullopt);
    }
}

TEST_F(Marks, CardContentsChooseTitleSnippetFilesAndPictures) {
    struct Case {
        const char* name;
        std::function<void(Note&)> make;
        NoteLayout layout;
        std::optional<QString> image;
        QStringList attachments;
        bool showsTitle;
        QString snippet;
        QStringList pictures;
        bool photoOnly;
        QStringList fileNames;
    };
    const QList<Case> cases = {
        {"summary before body",
         [](Note& n) {
             NoteSummary s;
             s.overview = u" The gist "_qs;
             n.summary = s;
         },
         NoteLayout::card,
         {},
         {},
         true,
         u"The gist"_qs,
         {},
         false,
         {}},
        {"link-only body takes the card text",
         [](Note& n) {
             n.body = u"https://a.org"_qs;
             NoteSource s = source(NoteSourceKind::browser, u"https://a.org"_qs);
             LinkCard c;
             c.text = u"Card text"_qs;
             s.link = c;
             n.source = s;
         },
         NoteLayout::card,
         {},
         {},
         true,
         u"Card text"_qs,
         {},
         false,
         {}},
        {"placeholder title repeating the text",
         [](Note& n) {
             n.title = u"Buy milk and\u2026"_qs;
             n.body = u"Buy milk and\nbread"_qs;
         },
         NoteLayout::card,
         {},
         {},
         false,
         u"Buy milk and\nbread"_qs,
         {},
         false,
         {}},
        {"title equal to the domain",
         [](Note& n) {
             n.title = u"a.org"_qs;
             n.body.clear();
             n.source = source(NoteSourceKind::browser, u"https://www.a.org/x"_qs);
         },
         NoteLayout::card,
         {},
         {},
         false,
         QString(),
         {},
         false,
         {}},
        {"one file named like the title",
         [](Note& n) {
             n.title = u"Report"_qs;
             n.body.clear();
             n.source = source(NoteSourceKind::file, {}, {u"Report.pdf"_qs});
         },
         NoteLayout::card,
         {},
         {},
         false,
         QString(),
         {},
         false,
         {u"Report.pdf"_qs}},
        {"two files keep the title",
         [](Note& n) {
             n.title = u"Report"_qs;
             n.body.clear();
             n.source = source(NoteSourceKind::file, {}, {u"Report.pdf"_qs, u"b.zzunknown"_qs, u"c.heic"_qs});
         },
         NoteLayout::card,
         {},
         {},
         true,
         QString(),
         {},
         false,
         {u"Report.pdf"_qs, u"b.zzunknown"_qs}},
        {"untitled with nothing",
         [](Note& n) {
             n.title.clear();
             n.body.clear();
         },
         NoteLayout::card,
         {},
         {},
         true,
         QString(),
         {},
         false,
         {}},
        {"untitled photo",
         [](Note& n) {
             n.title.clear();
             n.body.clear();
         },
         NoteLayout::card,
         u"/p/a.png"_qs,
         {},
         false,
         QString(),
         {u"/p/a.png"_qs},
         true,
         {}},
        {"row stacks three pictures",
         [](Note& n) { n.body.clear(); },
         NoteLayout::row,
         u"/p/a.png"_qs,
         {u"/p/a.png"_qs, u"/p/b.jpg"_qs, u"/p/c.txt"_qs, u"/p/d.png"_qs, u"/p/e.png"_qs},
         true,
         QString(),
         {u"/p/a.png"_qs, u"/p/b.jpg"_qs, u"/p/d.png"_qs},
         true,
         {}},
        {"card keeps the main picture only",
         [](Note& n) { n.body.clear(); },
         NoteLayout::card,
         u"/p/a.png"_qs,
         {u"/p/a.png"_qs, u"/p/b.jpg"_qs},
         true,
         QString(),
         {u"/p/a.png"_qs},
         true,
         {}},
        {"no main picture, no pictures",
         [](Note&) {},
         NoteLayout::row,
         {},
         {u"/p/b.jpg"_qs},
         true,
         u"x"_qs,
         {},
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Note n = typed(u"Title"_qs, u"x"_qs);
        c.make(n);
        const auto card = NoteCardContents::make(n, std::nullopt, c.layout, c.image, c.attachments, false, now);
        EXPECT_EQ(card.showsTitle, c.showsTitle);
        EXPECT_EQ(card.snippet, c.snippet);
        EXPECT_EQ(card.pictureURLs, c.pictures);
        EXPECT_EQ(card.isPhotoOnly, c.photoOnly);
        EXPECT_EQ(card.fileNames, c.fileNames);
        EXPECT_TRUE(card.accessibilityLabel.startsWith(card.displayTitle));
    }
}

TEST_F(Marks, AccessibilityLabelAndTranscribingState) {
    Note n = typed(QString(), QString());
    n.kind = NoteKind::meeting;
    n.duration = 65;
    Space space;
    space.name = u"Work"_qs;
    auto card = NoteCardContents::make(n, space, NoteLayout::card, {}, {}, true, now);
    EXPECT_TRUE(card.showsTranscribing);
    EXPECT_EQ(card.displayTitle, u"Untitled"_qs);
    EXPECT_TRUE(card.accessibilityLabel.startsWith(u"Untitled, Meeting, "_qs));
    EXPECT_TRUE(card.accessibilityLabel.endsWith(u", 1 minute, 5 seconds, Work, Transcribing\u2026"_qs))
        << card.accessibilityLabel.toStdString();

    n.body = u"words at last"_qs;
    card = NoteCardContents::make(n, space, NoteLayout::card, {}, {}, true, now);
    EXPECT_FALSE(card.showsTranscribing);
    EXPECT_FALSE(card.accessibilityLabel.contains(u"Transcribing"_qs));
}

TEST_F(Marks, DateTextByAge) {
    const QString fresh = NoteCardContents::formatDate(now.addSecs(-30), now);
    EXPECT_EQ(NoteCardContents::formatDate(now.addDays(2), now), fresh);  // a clock ahead elsewhere
    EXPECT_EQ(fresh, u"Now"_qs);
    EXPECT_TRUE(NoteCardContents::formatDate(now.addDays(-3), now).contains(u"3"_qs));
    EXPECT_FALSE(NoteCardContents::formatDate(now.addDays(-10), now).contains(u"2026"_qs));
    EXPECT_TRUE(NoteCardContents::formatDate(now.addYears(-1), now).contains(u"2025"_qs));
}

TEST_F(Marks, FileRowsCarryTheSizeOfTheMatchingAttachment) {
    testsupport::IsolatedHome home;
    const QString path = home.path() + u"/Report.pdf"_qs;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2000, 'x'));
    f.close();
    Note n = typed(u"Notes"_qs, QString());
    n.source = source(NoteSourceKind::file, {}, {u"Report.pdf"_qs, u"gone.txt"_qs});
    const auto card = NoteCardContents::make(n, std::nullopt, NoteLayout::card, {}, {path}, false, now);
    ASSERT_EQ(card.fileRows.size(), 2);
    EXPECT_EQ(card.fileRows[0].size, u"2.0 kB"_qs);
    EXPECT_EQ(card.fileRows[1].size, std::nullopt);
}

// A note may list any number of files: the card lists the first few and counts the rest, in the time
// of one pass over them (a note of 100,000 files took 53 s to show).
TEST_F(Marks, ACardListsTheFirstFilesAndCountsTheRest) {
    QStringList names, urls;
    for (int i = 0; i < 100'000; ++i) {
        names << u"scan-%1.txt"_qs.arg(i);
        urls << u"/nowhere/scan-%1.txt"_qs.arg(i);
    }
    Note n = typed(u"Scans"_qs, QString());
    n.source = source(NoteSourceKind::file, {}, names);
    QElapsedTimer timer;
    timer.start();
    const auto card = NoteCardContents::make(n, std::nullopt, NoteLayout::card, {}, urls, false, now);
    EXPECT_LT(timer.elapsed(), 10'000);
    ASSERT_EQ(card.fileRows.size(), NoteCardContents::fileRowLimit + 1);
    EXPECT_EQ(card.fileRows[0].name, u"scan-0.txt"_qs);
    EXPECT_EQ(card.fileRows.last().name, u"99,990 more files"_qs);
    EXPECT_FALSE(card.accessibilityLabel.contains(u"scan-10.txt"_qs));
    EXPECT_TRUE(card.accessibilityLabel.contains(u"99,990 more files"_qs));
}

// A long text is shown from its head: the snippet is its first code units, cut where a character ends and
// marked with "…". Whether a body is only links is asked of all of it: a link runs past the cut.
TEST_F(Marks, ALongTextsSnippetIsItsHead) {
    const qsizetype limit = NoteCardContents::snippetLength;
    const QString words = u"word "_qs.repeated(limit);
    const QString accent = QString(limit - 1, u'a') + u"e\u0301\u0301 and more"_qs;
    const QString emoji = QString(limit - 1, u'a') + u"\U0001F600 and more"_qs;
    const QString longLink = u"https://example.com/"_qs + QString(limit * 2, u'x');
    struct Case {
        const char* name;
        QString body;
        QString transcript;
        QString snippet;
    };
    const Case cases[] = {
        {"words", u"  "_qs + words, {}, words.first(limit) + u'\u2026'},
        {"a letter and its marks at the cut", accent, {}, QString(limit - 1, u'a') + u'\u2026'},
        {"a surrogate pair at the cut", emoji, {}, QString(limit - 1, u'a') + u'\u2026'},
        {"only a link past the cut", longLink, u"spoken"_qs, u"spoken"_qs},
        {"a link past the cut, then a word", longLink + u" word"_qs, u"spoken"_qs, longLink.first(limit) + u'\u2026'},
        {"a long transcript", u"https://example.com"_qs, words, words.first(limit) + u'\u2026'},
        {"just fits", QString(limit, u'a'), {}, QString(limit, u'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Note n = typed(u"Long"_qs, c.body);
        if (!c.transcript.isEmpty()) n.transcript.append(NoteSegment{QUuid::createUuid(), c.transcript, 0, 1, {}});
        EXPECT_EQ(NoteCardContents::snippetOf(n), c.snippet);
    }
}

// A note of many megabytes (a book pasted in): its card is made without copies of the text, within a bound
// of memory far below the text's size (it took 2.8 GB for a note of 100 MB).
TEST_F(Marks, ABooksCardTakesNoMemoryOfItsSize) {
    Note n = typed(u"Book"_qs, u"many words and https://example.com links "_qs.repeated(1'000'000));
    EXPECT_EXIT(
        {
            struct rlimit bound{};
            ::getrlimit(RLIMIT_AS, &bound);
            bound.rlim_cur = rlim_t(addressSpaceBytes() + (64 << 20));
            if (::setrlimit(RLIMIT_AS, &bound) != 0) std::exit(2);
            try {
                const auto card = NoteCardContents::make(n, std::nullopt, NoteLayout::card, {}, {}, false, now);
                const bool counted = card.mark.length == u"%1 words"_qs.arg(4'000'000);
                std::exit(card.snippet.size() == NoteCardContents::snippetLength + 1 && counted ? 0 : 3);
            } catch (const std::bad_alloc&) {
                std::exit(4);
            }
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(MasonryLayout, ShortestColumnFirstTiesGoLeft) {
    struct Case {
        const char* name;
        double width;
        int columns;
        QList<double> heights;
        QList<QPointF> origins;
        double height;
    };
    const QList<Case> cases = {
        {"no cards", 500, 2, {}, {}, 0},
        {"zero columns is one", 300, 0, {10, 20}, {{0, 0}, {0, 22}}, 42},
        {"equal heights alternate", 412, 2, {10, 10, 10, 10, 10}, {{0, 0}, {212, 0}, {0, 22}, {212, 22}, {0, 44}}, 54},
        {"a tall first card", 412, 2, {100, 30, 30, 30, 10}, {{0, 0}, {212, 0}, {212, 42}, {212, 84}, {0, 112}}, 122},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = Masonry::arrange(c.width, c.heights.size(), c.columns, 12,
                                        [&](qsizetype i, double) { return c.heights[i]; });
        EXPECT_EQ(a.origins, c.origins);
        EXPECT_DOUBLE_EQ(a.height, c.height);
    }
    EXPECT_DOUBLE_EQ(Masonry::arrange(412, 1, 2, 12, [](qsizetype, double) { return 1.0; }).columnWidth, 200);
    for (auto [width, columns] : {std::pair{150.0, 1}, {411.0, 1}, {412.0, 2}, {623.0, 2}, {624.0, 3}, {1000.0, 4}})
        EXPECT_EQ(Masonry::columnsForWidth(width), columns) << width;
}

}  // namespace
}  // namespace corvella
