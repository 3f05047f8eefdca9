#include "Corvella/quickcapture/LinkCardText.h"
#include "Corvella/quickcapture/LinkEnricher.h"
#include "tests/Corvella/library/LibraryFixture.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>

#include <qcoro/qcorosignal.h>
#include <sys/stat.h>

namespace corvella {
namespace {

// Holds fetches until it is opened.
class FetchGate : public QObject {
    Q_OBJECT
public:
    bool closed = false;
    void open() {
        closed = false;
        emit opened();
    }
    // Lets the fetches held now go on; the next ones are held again.
    void release() { emit opened(); }
signals:
    void opened();
};

class LinkEnrichmentTest : public testing::LibraryTest {
protected:
    FetchGate gate;
    QStringList fetched;
    QList<bool> captionsAsked;
    int held = 0;
    int mostHeld = 0;
    std::function<LinkFetcher::Result(const QUrl&)> answer = [this](const QUrl& url) {
        LinkFetcher::Result r;
        r.card.kind = QStringLiteral("page");
        r.card.url = url.toString();
        r.card.fetchedAt = clock.now();
        r.card.title = QStringLiteral("Fetched title");
        r.card.pageText = QString();
        return r;
    };
    LinkEnricher enricher{[this](QUrl url, bool captions) -> QCoro::Task<LinkFetcher::Result> {
                              fetched << url.toString();
                              captionsAsked << captions;
                              if (gate.closed) {
                                  mostHeld = std::max(mostHeld, ++held);
                                  auto opened = qCoro(&gate, &FetchGate::opened);
                                  co_await std::move(opened);
                                  --held;
                              }
                              co_return answer(url);
                          },
                          &prefs, clock};

    void SetUp() override { open(); }

    Note linkNote(const QString& url, const QDateTime& created, const QString& title = {}) {
        Note note = makeNote(title.isEmpty() ? QUrl(url).host() : title, created);
        note.source = NoteSource{};
        note.source->kind = NoteSourceKind::browser;
        note.source->url = url;
        note.source->capturedAt = created;
        library->saveNote(note, false);
        return note;
    }
    bool enrich(const QUuid& id) { return testsupport::await(enricher.enrich(id, *library)); }
};

TEST(LinkEnrichmentRule, WhichNotesNeedACard) {
    const QDateTime now(QDate(2026, 6, 10), QTime(12, 0), Qt::UTC);
    auto note = [&](std::optional<QString> url, std::optional<LinkCard> card, qint64 ageDays = 1) {
        Note n;
        n.createdAt = now.addDays(-ageDays);
        if (url) {
            n.source = NoteSource{};
            n.source->url = url;
            n.source->link = card;
        }
        return n;
    };
    auto card = [&](qint64 ageSeconds, std::optional<QString> title, const QString& kind = QStringLiteral("youtube"),
                    const QString& url = QStringLiteral("https://a.example/x")) {
        LinkCard c;
        c.kind = kind;
        c.url = url;
        c.fetchedAt = now.addSecs(-ageSeconds);
        c.title = title;
        return c;
    };
    const QString address = QStringLiteral("https://a.example/x");
    // A card another program wrote that this build cannot read is kept as written, never fetched over.
    Note keptCard = note(address, std::nullopt);
    keptCard.source->keptParts.insert(u"link"_qs, QJsonObject{{"kind", "article"}, {"title", "Kept"}});
    const struct {
        const char* what;
        Note note;
        bool needs;
    } cases[] = {
        {"no address", note(std::nullopt, std::nullopt), false},
        {"mailto", note(QStringLiteral("mailto:a@b.c"), std::nullopt), false},
        {"file", note(QStringLiteral("file:///tmp/x"), std::nullopt), false},
        {"capital scheme, no card", note(QStringLiteral("HTTPS://a.example/x"), std::nullopt), true},
        {"card of an older address",
         note(address,
              card(10, QStringLiteral("t"), QStringLiteral("youtube"), QStringLiteral("https://old.example/"))),
         true},
        {"page card without page text", note(address, card(10, QStringLiteral("t"), QStringLiteral("page"))), true},
        {"current card", note(address, card(10, QStringLiteral("t"))), false},
        {"empty card 599 s", note(address, card(599, std::nullopt)), false},
        {"empty card 601 s, note 6 days", note(address, card(601, std::nullopt), 6), true},
        {"empty card 601 s, note 8 days", note(address, card(601, std::nullopt), 8), false},
        {"card kept as written", keptCard, false},
    };
    for (const auto& c : cases) EXPECT_EQ(LinkEnricher::needsEnrichment(c.note, now), c.needs) << c.what;
}

TEST_F(LinkEnrichmentTest, WritesCardTitleAndKeepsTheEditTime) {
    const Note typed =
        linkNote(QStringLiteral("https://news.example/a"), testing::start, QStringLiteral("My own title"));
    const Note bare = linkNote(QStringLiteral("https://www.news.example/b"), testing::start);
    clock.advance(std::chrono::hours(1));
    EXPECT_TRUE(enrich(typed.id));
    EXPECT_TRUE(enrich(bare.id));
    EXPECT_FALSE(enrich(bare.id));  // now current
    drain();
    const auto kept = onDisk(typed.id);
    ASSERT_TRUE(kept && kept->source && kept->source->link);
    EXPECT_EQ(kept->title, QStringLiteral("My own title"));
    EXPECT_EQ(kept->source->link->title, QStringLiteral("Fetched title"));
    EXPECT_EQ(kept->updatedAt, testing::start);
    EXPECT_EQ(onDisk(bare.id)->title, QStringLiteral("Fetched title"));
    EXPECT_EQ(captionsAsked, (QList<bool>{true, true}));
}

TEST_F(LinkEnrichmentTest, ARefetchedCardKeepsWhatAnotherProgramPutInIt) {
    // A page card without its text is fetched again; another program's member in it stays, while a card of
    // an older address gives way whole.
    const struct {
        const char* what;
        QString cardAddress;
        bool kept;
    } cases[] = {
        {"the same address", QStringLiteral("https://news.example/a"), true},
        {"an older address", QStringLiteral("https://old.example/a"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Note note = linkNote(QStringLiteral("https://news.example/a"), testing::start);
        LinkCard card;
        card.kind = QStringLiteral("page");
        card.url = c.cardAddress;
        card.fetchedAt = testing::start;
        card.otherMembers = {{QStringLiteral("x-reader"), R"({"score": 1.10})"}};
        note.source->link = card;
        library->saveNote(note, false);
        EXPECT_TRUE(enrich(note.id));
        drain();
        const auto kept = onDisk(note.id);
        ASSERT_TRUE(kept && kept->source && kept->source->link);
        EXPECT_EQ(kept->source->link->title, QStringLiteral("Fetched title"));
        EXPECT_EQ(kept->source->link->otherMembers.contains(QStringLiteral("x-reader")), c.kept);
    }
}

namespace {
QByteArray pngOf(QSize size, Qt::GlobalColor color) {
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}
}  // namespace

TEST_F(LinkEnrichmentTest, ImagesAreStoredOnlyAsRewrittenPictures) {
    const QByteArray png = pngOf(QSize(40, 20), Qt::red);

    const Note withPicture = linkNote(QStringLiteral("https://a.example/pic"), testing::start);
    const Note withScript = linkNote(QStringLiteral("https://a.example/script"), testing::start);
    answer = [this, base = answer, png](const QUrl& url) {
        LinkFetcher::Result r = base(url);
        r.image = url.path() == u"/pic" ? png : QByteArray("<svg onload=alert(1)></svg>");
        return r;
    };
    EXPECT_TRUE(enrich(withPicture.id));
    EXPECT_TRUE(enrich(withScript.id));
    drain();
    EXPECT_EQ(onDisk(withPicture.id)->source->link->imageFileName, QStringLiteral("link-thumbnail.jpg"));
    QImage stored(folderOf(withPicture.id) + QStringLiteral("/link-thumbnail.jpg"), "JPEG");
    EXPECT_EQ(stored.size(), QSize(40, 20));
    EXPECT_FALSE(onDisk(withScript.id)->source->link->imageFileName);
    EXPECT_FALSE(QFile::exists(folderOf(withScript.id) + QStringLiteral("/link-thumbnail.jpg")));
    EXPECT_FALSE(LinkEnricher::safeThumbnail(QByteArray("GIF89a garbage")));
}

// Another program linked the thumbnail's name to a file elsewhere: the picture replaces the link, and the
// file it pointed at keeps its bytes and mode.
TEST_F(LinkEnrichmentTest, AThumbnailLinkedElsewhereIsReplacedNotWrittenThrough) {
    const QByteArray png = pngOf(QSize(8, 8), Qt::blue);
    const Note note = linkNote(QStringLiteral("https://a.example/pic"), testing::start);
    drain();
    const QString outside = home.path() + QStringLiteral("/precious.txt");
    QFile precious(outside);
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.write("precious");
    precious.close();
    ASSERT_EQ(::chmod(QFile::encodeName(outside).constData(), 0644), 0);
    const QString thumbnail = folderOf(note.id) + QStringLiteral("/link-thumbnail.jpg");
    ASSERT_TRUE(QFile::link(outside, thumbnail));
    answer = [base = answer, png](const QUrl& url) {
        LinkFetcher::Result r = base(url);
        r.image = png;
        return r;
    };
    EXPECT_TRUE(enrich(note.id));
    drain();
    ASSERT_TRUE(precious.open(QIODevice::ReadOnly));
    EXPECT_EQ(precious.readAll(), QByteArray("precious"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(outside).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_FALSE(QFileInfo(thumbnail).isSymLink());
    EXPECT_EQ(QImage(thumbnail, "JPEG").size(), QSize(8, 8));
}

TEST_F(LinkEnrichmentTest, OneFetchPerNoteAndNoStaleWrites) {
    const Note note = linkNote(QStringLiteral("https://a.example/1"), testing::start);
    gate.closed = true;
    auto first = enricher.enrich(note.id, *library);
    EXPECT_FALSE(enrich(note.id));  // already in flight
    // The address changes while the fetch runs: the result is dropped.
    Note edited = *library->lookupNote(note.id);
    edited.source->url = QStringLiteral("https://a.example/2");
    library->saveNote(edited, true);
    gate.open();
    EXPECT_FALSE(testsupport::await(std::move(first)));
    EXPECT_EQ(fetched, QStringList{QStringLiteral("https://a.example/1")});
    EXPECT_FALSE(library->lookupNote(note.id)->source->link);
}

// Links captured while the browser's host could not fetch them (it was ended first) wait in the library:
// all of them are fetched, a few at a time, newest first.
TEST_F(LinkEnrichmentTest, EveryPendingLinkIsFetchedNewestFirstAFewAtATime) {
    QStringList expected;
    for (int i = 0; i < 45; ++i) {
        const QString url = QStringLiteral("https://a.example/%1").arg(i);
        linkNote(url, testing::start.addSecs(i * 60));
        expected.prepend(url);
    }
    gate.closed = true;
    auto run = enricher.enrichAll(*library);
    EXPECT_EQ(held, LinkEnricher::fetchesAtOnce);
    // Asked again while the run goes (another read of the library): no second run beside it.
    enricher.enrichPending(*library);
    EXPECT_EQ(held, LinkEnricher::fetchesAtOnce);
    // A link captured meanwhile is fetched in this run too, once those found before it are.
    const QString late = QStringLiteral("https://a.example/late");
    linkNote(late, testing::start.addDays(1));
    expected << late;
    while (!run.isReady()) {
        ASSERT_GT(held, 0);
        const qsizetype before = fetched.size();
        gate.release();
        ASSERT_TRUE(testsupport::spinUntil([&] { return fetched.size() > before || run.isReady(); }));
    }
    EXPECT_EQ(fetched, expected);
    EXPECT_EQ(mostHeld, LinkEnricher::fetchesAtOnce);
    for (const Note& note : library->notes()) EXPECT_TRUE(note.source->link) << note.title.toStdString();
}

// A page whose text could not be read still wants its fetch: once a run, not again and again.
TEST_F(LinkEnrichmentTest, ALinkAFetchLeftWantingIsFetchedOnceARun) {
    answer = [this](const QUrl& url) {
        LinkFetcher::Result r;
        r.card.kind = QStringLiteral("page");
        r.card.url = url.toString();
        r.card.fetchedAt = clock.now();
        return r;
    };
    const Note note = linkNote(QStringLiteral("https://a.example/1"), testing::start);
    testsupport::await(enricher.enrichAll(*library));
    EXPECT_EQ(fetched.size(), 1);
    EXPECT_TRUE(LinkEnricher::needsEnrichment(*library->lookupNote(note.id), clock.now()));
    testsupport::await(enricher.enrichAll(*library));
    EXPECT_EQ(fetched.size(), 2);
}

TEST_F(LinkEnrichmentTest, TheSettingTurnsItOff) {
    const Note note = linkNote(QStringLiteral("https://a.example/1"), testing::start);
    prefs.setValue(QStringLiteral("link_details_enabled"), false);
    EXPECT_FALSE(enrich(note.id));
    testsupport::await(enricher.enrichAll(*library));
    EXPECT_TRUE(fetched.isEmpty());
    prefs.remove(QStringLiteral("link_details_enabled"));
    EXPECT_TRUE(enrich(note.id));
}

TEST_F(LinkEnrichmentTest, ImagePathStaysInTheNoteFolder) {
    Note note = linkNote(QStringLiteral("https://a.example/1"), testing::start);
    EXPECT_FALSE(LinkCards::linkImagePath(*library, note));
    note.source->link = LinkCard{};
    note.source->link->imageFileName = QStringLiteral("link-thumbnail.jpg");
    EXPECT_EQ(LinkCards::linkImagePath(*library, note), folderOf(note.id) + QStringLiteral("/link-thumbnail.jpg"));
    // A record synced from elsewhere may name any path.
    note.source->link->imageFileName = QStringLiteral("../../secret.jpg");
    EXPECT_FALSE(LinkCards::linkImagePath(*library, note));
}

TEST(LinkCardText, TitlesAndEmptiness) {
    LinkCard card;
    card.kind = QStringLiteral("page");
    card.url = QStringLiteral("https://www.example.com/a");
    card.title = QStringLiteral("   ");
    EXPECT_EQ(LinkCards::displayTitle(card), QStringLiteral("www.example.com"));
    card.title = QStringLiteral("\nBreaking news today");
    EXPECT_EQ(LinkCards::displayTitle(card), QStringLiteral("\nBreaking news today"));
    EXPECT_TRUE(LinkCards::repeatsTitle(card, QStringLiteral("  BREAKING NEWS TODAY ")));
    EXPECT_TRUE(LinkCards::repeatsTitle(card, QStringLiteral("Breaking news…")));
    EXPECT_FALSE(LinkCards::repeatsTitle(card, QStringLiteral("Breaking news")));
    EXPECT_FALSE(LinkCards::repeatsTitle(card, QStringLiteral("…")));
    EXPECT_EQ(LinkCards::suggestedTitle(card), QStringLiteral("Breaking news today"));

    LinkCard empty;
    empty.title = QString();
    empty.pageText = QStringLiteral("only page text");
    EXPECT_TRUE(LinkCards::isEmpty(empty));
    empty.latitude = 1;
    EXPECT_FALSE(LinkCards::isEmpty(empty));
    EXPECT_FALSE(LinkCards::suggestedTitle(LinkCard{}));

    LinkCard post;
    post.kind = QStringLiteral("tweet");
    post.text = QStringLiteral("  hello from the post  ");
    EXPECT_EQ(LinkCards::suggestedTitle(post),
              Note::fallbackTitle(QStringLiteral("hello from the post"), NoteKind::memo, post.fetchedAt));
}

}  // namespace
}  // namespace corvella

#include "LinkEnrichmentTests.moc"
