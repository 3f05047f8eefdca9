#include "Corvella/notes/Note.h"
#include "Corvella/notes/RecordCoders.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella;

namespace {

const QString noteId = QStringLiteral("5F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0");
const QString spaceA = QStringLiteral("11111111-2222-4333-8444-555555555555");
const QString spaceB = QStringLiteral("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");

QJsonObject minimal() {
    return {{"id", noteId},
            {"kind", "memo"},
            {"title", "Groceries"},
            {"createdAt", "2026-03-01T10:00:00Z"},
            {"updatedAt", "2026-03-01T10:05:00Z"}};
}

QJsonObject with(QJsonObject o, std::initializer_list<std::pair<QString, QJsonValue>> changes) {
    for (const auto& [key, value] : changes) {
        if (value.isUndefined())
            o.remove(key);
        else
            o.insert(key, value);
    }
    return o;
}

Note roundTrip(const Note& n) {
    return Note::fromJson(RecordCoders::decodeObject(RecordCoders::encode(toJson(n))));
}

QDateTime at(const char* iso) {
    return *RecordCoders::decodeDate(QString::fromLatin1(iso));
}

}  // namespace

TEST(NoteFormat, MinimalFileReadsWithDefaults) {
    const Note n = Note::fromJson(minimal());
    EXPECT_EQ(RecordCoders::encodeUuid(n.id), noteId);
    EXPECT_EQ(n.kind, NoteKind::memo);
    EXPECT_EQ(n.body, QString());
    EXPECT_TRUE(n.transcript.isEmpty() && n.exchanges.isEmpty() && n.highlights.isEmpty() && n.creations.isEmpty());
    EXPECT_EQ(n.captureState, CaptureState::filed);
    EXPECT_FALSE(n.starred);
    EXPECT_FALSE(n.summary || n.brief || n.callRecord || n.audioFileName || n.duration || n.languageCode ||
                 n.archivedAt || n.spaceID || n.source || n.laterUntil || n.deletedAt || n.role || n.triagedAt ||
                 n.suggestedSpaceID);
}

TEST(NoteFormat, WrittenKeysAlwaysAndOnlyWhenSet) {
    const QJsonObject written = toJson(Note::fromJson(minimal()));
    const QStringList expected{"body", "captureState", "createdAt", "creations", "exchanges",  "highlights",
                               "id",   "kind",         "starred",   "title",     "transcript", "updatedAt"};
    EXPECT_EQ(written.keys(), expected);
    EXPECT_TRUE(written.value("transcript").isArray());
    // Absent values are left out, never null.
    const QByteArray bytes = RecordCoders::encode(written);
    EXPECT_FALSE(bytes.contains("null"));
}

// "createdAt" stays whole seconds, as older builds read it; the milliseconds beside it keep notes made
// within one second apart after a save and a read.
TEST(NoteFormat, CreationTimeKeepsItsMillisecondsBesideWholeSeconds) {
    struct Case {
        const char* name;
        QDateTime created;
        const char* writtenAt;
        std::optional<int> writtenMilliseconds;
    };
    const QDateTime second = at("2026-03-01T10:00:00Z");
    const Case cases[] = {
        {"whole second", second, "2026-03-01T10:00:00Z", std::nullopt},
        {"a millisecond past", second.addMSecs(1), "2026-03-01T10:00:00Z", 1},
        {"just before the next second", second.addMSecs(999), "2026-03-01T10:00:00Z", 999},
        {"local time", second.addMSecs(250).toOffsetFromUtc(3600), "2026-03-01T10:00:00Z", 250},
        {"before 1970", QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC), "1969-12-31T23:59:58Z", 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Note n = Note::fromJson(minimal());
        n.createdAt = c.created;
        const QJsonObject written = toJson(n);
        EXPECT_EQ(written.value("createdAt").toString(), QString::fromLatin1(c.writtenAt));
        const QJsonValue ms = written.value("createdAtMilliseconds");
        EXPECT_EQ(ms.isUndefined() ? std::nullopt : std::optional<int>(ms.toInt()), c.writtenMilliseconds);
        EXPECT_EQ(roundTrip(n).createdAt, c.created);
        EXPECT_FALSE(roundTrip(n).otherMembers.contains(u"createdAtMilliseconds"_qs));
    }
}

TEST(NoteFormat, UnreadableNotes) {
    struct Case {
        const char* name;
        QJsonObject file;
    };
    const QJsonValue drop = QJsonValue(QJsonValue::Undefined);
    const Case cases[] = {
        {"no id", with(minimal(), {{"id", drop}})},
        {"null title", with(minimal(), {{"title", QJsonValue::Null}})},
        {"no createdAt", with(minimal(), {{"createdAt", drop}})},
        {"kind capitalised", with(minimal(), {{"kind", "Memo"}})},
        {"kind unknown", with(minimal(), {{"kind", "video"}})},
        {"fractional seconds", with(minimal(), {{"updatedAt", "2026-03-01T10:05:00.250Z"}})},
        {"date without zone", with(minimal(), {{"updatedAt", "2026-03-01T10:05:00"}})},
        {"malformed id", with(minimal(), {{"id", "5F1E2D3C4B5A49688776A5B4C3D2E1F0"}})},
        {"braced id", with(minimal(), {{"id", "{" + noteId + "}"}})},
    };
    for (const Case& c : cases) EXPECT_THROW(Note::fromJson(c.file), RecordDecodingError) << c.name;
}

// A part this build cannot read costs the note nothing else: it loads, the part is kept as written
// and a save writes it back unchanged.
TEST(NoteFormat, UnreadableOptionalPartsAreKeptAndWrittenBack) {
    struct Case {
        const char* name;
        const char* key;
        QJsonObject file;
    };
    const Case cases[] = {
        {"milliseconds past a second", "createdAtMilliseconds", with(minimal(), {{"createdAtMilliseconds", 1000}})},
        {"negative milliseconds", "createdAtMilliseconds", with(minimal(), {{"createdAtMilliseconds", -1}})},
        {"fractional milliseconds", "createdAtMilliseconds", with(minimal(), {{"createdAtMilliseconds", 1.5}})},
        {"milliseconds as text", "createdAtMilliseconds", with(minimal(), {{"createdAtMilliseconds", "250"}})},
        {"starred as string", "starred", with(minimal(), {{"starred", "yes"}})},
        {"spaceIDs not a list", "spaceIDs", with(minimal(), {{"spaceIDs", spaceA}})},
        {"spaceIDs with a bad id", "spaceIDs", with(minimal(), {{"spaceIDs", QJsonArray{"nope"}}})},
        {"bad suggestedSpaceID", "suggestedSpaceID", with(minimal(), {{"suggestedSpaceID", "x"}})},
        {"segment without text", "transcript",
         with(minimal(), {{"transcript", QJsonArray{QJsonObject{{"start", 0}, {"end", 1}}}}})},
        {"summary without keyPoints", "summary",
         with(minimal(),
              {{"summary",
                QJsonObject{{"overview", ""}, {"actions", QJsonArray{}}, {"generatedAt", "2026-03-01T10:00:00Z"}}}})},
        {"highlight without offset", "highlights",
         with(minimal(),
              {{"highlights",
                QJsonArray{QJsonObject{{"id", spaceA}, {"quote", "q"}, {"createdAt", "2026-03-01T10:00:00Z"}}}}})},
        {"exchange without sourceNoteIDs", "exchanges",
         with(minimal(),
              {{"exchanges",
                QJsonArray{QJsonObject{
                    {"id", spaceA}, {"question", "q"}, {"answer", "a"}, {"askedAt", "2026-03-01T10:00:00Z"}}}}})},
        {"source kind capitalised", "source",
         with(minimal(), {{"source", QJsonObject{{"kind", "Browser"}, {"capturedAt", "2026-03-01T10:00:00Z"}}}})},
        {"source url invalid", "source",
         with(minimal(), {{"source", QJsonObject{{"kind", "browser"},
                                                 {"url", "http://exa mple.com/"},
                                                 {"capturedAt", "2026-03-01T10:00:00Z"}}}})},
        {"link card without fetchedAt", "source",
         with(minimal(), {{"source", QJsonObject{{"kind", "browser"},
                                                 {"capturedAt", "2026-03-01T10:00:00Z"},
                                                 {"link", QJsonObject{{"kind", "article"},
                                                                      {"url", "https://x.org"},
                                                                      {"transcriptUnavailable", false}}}}}})},
        {"brief not an object", "brief", with(minimal(), {{"brief", "text"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Note n;
        ASSERT_NO_THROW(n = Note::fromJson(c.file));
        EXPECT_EQ(n.title, c.file.value("title").toString());
        const QJsonObject written = toJson(n);
        QJsonValue got = written.value(QLatin1String(c.key)), want = c.file.value(QLatin1String(c.key));
        // A source is written with its attachment list; what must come back unchanged is the kept card.
        if (std::string_view(c.name) == "link card without fetchedAt") {
            got = got.toObject().value("link");
            want = want.toObject().value("link");
        }
        EXPECT_EQ(got, want);
        // Read again, the note is the same: nothing is lost over a second save either.
        EXPECT_EQ(Note::fromJson(written), n);
    }

    // The readable rest of a source stays usable beside a link card that is kept.
    const Case& link = cases[std::size(cases) - 2];
    ASSERT_STREQ(link.name, "link card without fetchedAt");
    const Note n = Note::fromJson(link.file);
    ASSERT_TRUE(n.source);
    EXPECT_EQ(n.source->kind, NoteSourceKind::browser);
    EXPECT_FALSE(n.source->link);
    EXPECT_TRUE(n.source->keptParts.contains("link"));

    // An edit of the part replaces what was kept.
    Note edited = Note::fromJson(with(minimal(), {{"starred", "yes"}}));
    edited.starred = true;
    EXPECT_EQ(toJson(edited).value("starred"), QJsonValue(true));
}

TEST(NoteFormat, LenientAndOlderValues) {
    struct Case {
        const char* name;
        QJsonObject file;
        std::function<void(const Note&)> check;
    };
    const QJsonObject goodCreation{{"target", "articleOutline"}, {"text", "t"}, {"createdAt", "2026-03-01T10:00:00Z"}};
    const QJsonObject secondCreation{{"target", "thread"}, {"text", "u"}, {"createdAt", "2026-03-01T10:00:00Z"}};
    const QJsonObject badCreation{{"target", "ArticleOutline"}, {"text", "t"}, {"createdAt", "2026-03-01T10:00:00Z"}};
    const Case cases[] = {
        {"spaceIDs used when spaceID null",
         with(minimal(), {{"spaceID", QJsonValue::Null}, {"spaceIDs", QJsonArray{spaceB, spaceA}}}),
         [](const Note& n) { EXPECT_EQ(RecordCoders::encodeUuid(*n.spaceID), spaceB); }},
        {"empty spaceIDs", with(minimal(), {{"spaceIDs", QJsonArray{}}}),
         [](const Note& n) { EXPECT_FALSE(n.spaceID); }},
        {"spaceID wins over spaceIDs", with(minimal(), {{"spaceID", spaceA}, {"spaceIDs", QJsonArray{spaceB}}}),
         [](const Note& n) { EXPECT_EQ(RecordCoders::encodeUuid(*n.spaceID), spaceA); }},
        {"lower-case ids", with(minimal(), {{"id", noteId.toLower()}, {"spaceID", spaceB.toLower()}}),
         [](const Note& n) {
             EXPECT_EQ(RecordCoders::encodeUuid(n.id), noteId);
             EXPECT_EQ(RecordCoders::encodeUuid(*n.spaceID), spaceB);
         }},
        {"zone offset", with(minimal(), {{"createdAt", "2026-03-01T12:00:00+02:00"}}),
         [](const Note& n) { EXPECT_EQ(n.createdAt, at("2026-03-01T10:00:00Z")); }},
        {"lossy creations", with(minimal(), {{"creations", QJsonArray{goodCreation, badCreation, secondCreation, 7}}}),
         [](const Note& n) {
             ASSERT_EQ(n.creations.size(), 2);
             EXPECT_EQ(n.creations[0].target, RepurposeTarget::articleOutline);
             EXPECT_EQ(n.creations[1].target, RepurposeTarget::thread);
         }},
        {"creations not a list", with(minimal(), {{"creations", "oops"}}),
         [](const Note& n) { EXPECT_TRUE(n.creations.isEmpty()); }},
        {"unknown role, kept as written", with(minimal(), {{"role", "archivist"}}),
         [](const Note& n) {
             EXPECT_FALSE(n.role);
             EXPECT_EQ(toJson(n).value("role"), QJsonValue("archivist"));
         }},
        {"role of wrong type", with(minimal(), {{"role", 3}}), [](const Note& n) { EXPECT_FALSE(n.role); }},
        {"known role", with(minimal(), {{"role", "taskOnly"}}),
         [](const Note& n) { EXPECT_EQ(n.role, NoteRole::taskOnly); }},
        {"unknown capture state reads as absent", with(minimal(), {{"captureState", "snoozed"}}),
         [](const Note& n) { EXPECT_EQ(n.captureState, CaptureState::filed); }},
        {"inbox", with(minimal(), {{"captureState", "inbox"}}),
         [](const Note& n) { EXPECT_EQ(n.captureState, CaptureState::inbox); }},
        {"blank segments dropped, others untrimmed",
         with(minimal(), {{"transcript", QJsonArray{QJsonObject{{"text", " \n\t "}, {"start", 0}, {"end", 1}},
                                                    QJsonObject{{"text", "  hi  "}, {"start", 1}, {"end", 2}}}}}),
         [](const Note& n) {
             ASSERT_EQ(n.transcript.size(), 1);
             EXPECT_EQ(n.transcript[0].text, QString("  hi  "));
         }},
        {"null optionals",
         with(minimal(), {{"summary", QJsonValue::Null}, {"duration", QJsonValue::Null}, {"body", QJsonValue::Null}}),
         [](const Note& n) {
             EXPECT_FALSE(n.summary);
             EXPECT_FALSE(n.duration);
             EXPECT_EQ(n.body, QString());
         }},
        {"unknown keys kept for the save", with(minimal(), {{"futureField", QJsonObject{{"a", 1}}}}),
         [](const Note& n) { EXPECT_EQ(toJson(n).value("futureField"), QJsonValue(QJsonObject{{"a", 1}})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(Note::fromJson(c.file));
    }
}

TEST(NoteFormat, OlderSpaceFormIsRewrittenInTheCurrentForm) {
    const Note n = Note::fromJson(with(minimal(), {{"spaceIDs", QJsonArray{spaceA, spaceB}}}));
    const QJsonObject written = toJson(n);
    EXPECT_EQ(written.value("spaceID").toString(), spaceA);
    EXPECT_FALSE(written.contains("spaceIDs"));
}

TEST(NoteFormat, FullNoteRoundTripsAndKeepsOpaqueObjects) {
    Note n;
    n.kind = NoteKind::meeting;
    n.title = QStringLiteral("Weekly \"sync\" / plans");
    n.createdAt = at("2026-02-01T09:00:00Z");
    n.updatedAt = at("2026-02-01T10:00:00Z");
    n.body = QStringLiteral("Body with ünïcode and a path a/b");
    n.transcript = {NoteSegment{QUuid::createUuid(), "Hello", 0, 1.25, "Ann"},
                    NoteSegment{QUuid::createUuid(), "there", 1.5, 2.75, std::nullopt}};
    n.summary = NoteSummary{"Title", "Overview", {"a", ""}, {"do it"}, at("2026-02-01T10:00:00Z"), QUuid::createUuid()};
    n.exchanges = {NoteExchange{QUuid::createUuid(), "Q?", "A.", at("2026-02-01T10:00:00Z"), {QUuid::createUuid()}}};
    n.brief = QJsonObject{{"agenda", QJsonArray{"x"}}, {"newerKey", QJsonObject{{"deep", true}}}};
    n.callRecord = QJsonObject{{"app", "Phone"}, {"startedAt", "2026-02-01T09:00:00Z"}};
    n.audioFileName = QStringLiteral("audio.m4a");
    n.duration = 3601.5;
    n.languageCode = QStringLiteral("de");
    n.captureState = CaptureState::archived;
    n.archivedAt = at("2026-02-02T00:00:00Z");
    n.starred = true;
    n.spaceID = QUuid::createUuid();
    NoteSource source;
    source.kind = NoteSourceKind::browser;
    source.url = QStringLiteral("https://www.example.com/a?b=c");
    source.capturedAt = at("2026-02-01T08:00:00Z");
    source.attachmentNames = {"scan.pdf"};
    source.palette = QStringList{};
    source.link =
        LinkCard{"video", "https://v.example/1",      "A video", "Someone", std::nullopt, "thumb.jpg", "v1", 48.1,
                 11.5,    at("2026-02-01T08:00:00Z"), true,      "page"};
    source.extractedText = QStringLiteral("text");
    n.source = source;
    n.laterUntil = at("2026-02-10T00:00:00Z");
    n.deletedAt = at("2026-02-11T00:00:00Z");
    n.highlights = {Highlight{QUuid::createUuid(), "Hello", std::nullopt, 0, at("2026-02-01T10:00:00Z")}};
    n.creations = {NoteCreation{RepurposeTarget::linkedInPost, "post", at("2026-02-01T10:00:00Z")}};
    n.role = NoteRole::reference;
    n.triagedAt = at("2026-02-01T11:00:00Z");
    n.suggestedSpaceID = QUuid::createUuid();

    const Note back = roundTrip(n);
    EXPECT_EQ(back, n);
    EXPECT_EQ(back.brief->value("newerKey").toObject().value("deep"), QJsonValue(true));
    // palette [] stays a present empty list; keywords stay absent.
    EXPECT_TRUE(back.source->palette.has_value());
    EXPECT_FALSE(back.source->keywords.has_value());
}

TEST(NoteFormat, FileFormIsSortedPrettyAndEscapesSlashes) {
    Note n = Note::fromJson(minimal());
    n.title = QStringLiteral("a/b");
    const QByteArray bytes = RecordCoders::encode(toJson(n));
    EXPECT_TRUE(bytes.startsWith("{\n  \"body\" : \"\",\n  \"captureState\" : \"filed\",\n")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("\"title\" : \"a\\/b\""));
    EXPECT_TRUE(bytes.contains("\"transcript\" : []"));
    EXPECT_TRUE(bytes.contains(noteId.toUtf8()));
    // Dates lose fractions when written.
    n.updatedAt = at("2026-03-01T10:05:00Z").addMSecs(250);
    EXPECT_TRUE(RecordCoders::encode(toJson(n)).contains("\"updatedAt\" : \"2026-03-01T10:05:00Z\""));
}

TEST(NoteFormat, SegmentIdentityAndOptionalKeys) {
    const QJsonObject noId{{"text", "x"}, {"start", 0}, {"end", 1}, {"speakerName", QJsonValue::Null}};
    const NoteSegment a = NoteSegment::fromJson(noId), b = NoteSegment::fromJson(noId);
    EXPECT_NE(a.id, b.id);
    EXPECT_FALSE(a.speakerName);
    EXPECT_FALSE(toJson(a).contains("speakerName"));
    EXPECT_EQ(toJson(a).value("id").toString(), RecordCoders::encodeUuid(a.id));

    const Highlight h =
        Highlight::fromJson({{"id", spaceA}, {"quote", "q"}, {"offset", 4}, {"createdAt", "2026-03-01T10:00:00Z"}});
    EXPECT_FALSE(h.comment);
    EXPECT_FALSE(toJson(h).contains("comment"));

    const NoteSummary s = NoteSummary::fromJson({{"overview", ""},
                                                 {"keyPoints", QJsonArray{}},
                                                 {"actions", QJsonArray{}},
                                                 {"generatedAt", "2026-03-01T10:00:00Z"}});
    EXPECT_FALSE(toJson(s).contains("title") || toJson(s).contains("spaceID"));
    EXPECT_EQ(s.plainText(), QString());
    const NoteSummary four{std::nullopt, "Overview", {"one", ""}, {"act"}, {}, std::nullopt};
    EXPECT_EQ(four.plainText(), QString("Overview\n- one\n- \n- act"));

    const NoteExchange e = NoteExchange::fromJson({{"id", spaceA},
                                                   {"question", "q"},
                                                   {"answer", "a"},
                                                   {"askedAt", "2026-03-01T10:00:00Z"},
                                                   {"sourceNoteIDs", QJsonArray{}}});
    EXPECT_TRUE(e.sourceNoteIDs.isEmpty());
}

TEST(NoteFormat, EqualityUsesCanonicalEquivalenceAndEveryField) {
    NoteSegment composed{QUuid::createUuid(), QStringLiteral("caf\u00e9"), 0, 1, std::nullopt};
    NoteSegment decomposed = composed;
    decomposed.text = QStringLiteral("cafe\u0301");
    EXPECT_EQ(composed, decomposed);

    const Note a = Note::fromJson(minimal());
    Note b = a;
    b.updatedAt = b.updatedAt.addSecs(1);
    EXPECT_NE(a, b);
}

TEST(NoteSource, ReadingRules) {
    const QJsonObject base{{"kind", "file"}, {"capturedAt", "2026-03-01T10:00:00Z"}};
    const NoteSource plain = NoteSource::fromJson(base);
    EXPECT_TRUE(plain.attachmentNames.isEmpty());
    EXPECT_TRUE(toJson(plain).value("attachmentNames").isArray());
    EXPECT_FALSE(toJson(plain).contains("palette") || toJson(plain).contains("keywords"));

    // 150,000 characters, each an emoji with a skin-tone modifier (four code units), cut to 100,000.
    const QString cluster = QStringLiteral("\U0001F44D\U0001F3FD");
    QString longText;
    for (int i = 0; i < 150000; ++i) longText += cluster;
    QJsonObject withText = base;
    withText.insert("extractedText", longText);
    const NoteSource cut = NoteSource::fromJson(withText);
    EXPECT_EQ(cut.extractedText->size(), 100000 * cluster.size());
    EXPECT_EQ(toJson(cut).value("extractedText").toString().size(), 100000 * cluster.size());

    const QString exact(100000, u'x');
    withText.insert("extractedText", exact);
    EXPECT_EQ(*NoteSource::fromJson(withText).extractedText, exact);
}

TEST(NoteSource, DisplayDomain) {
    NoteSource s;
    EXPECT_FALSE(s.displayDomain());
    s.url = QStringLiteral("https://www.example.com/x");
    EXPECT_EQ(*s.displayDomain(), QString("example.com"));
    s.domain = QString();
    EXPECT_EQ(*s.displayDomain(), QString("example.com"));
    s.domain = QStringLiteral("Reported.Domain");
    EXPECT_EQ(*s.displayDomain(), QString("Reported.Domain"));
    s.domain.reset();
    s.url = QStringLiteral("https://WWW.Example.com:8080/x");
    EXPECT_EQ(*s.displayDomain(), QString("WWW.Example.com"));
    s.url = QStringLiteral("mailto:someone@example.com");
    EXPECT_FALSE(s.displayDomain());
}

// A large note's text read one segment at a time gives the note the whole parsed form gives, or leaves
// the text to that reading; it never gives another note.
TEST(NoteFormat, ReadingTheTranscriptOneSegmentAtATimeGivesTheSameNote) {
    const QByteArray head = R"({"id": "5F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0", "kind": "meeting", "title": "T",
        "createdAt": "2026-03-01T10:00:00Z", "updatedAt": "2026-03-01T10:05:00Z")";
    const QByteArray segment = R"({"id": "11111111-2222-4333-8444-555555555555", "text": "a \"quoted\" ] } [ { , text",
        "start": 1.5, "end": 2.5, "speaker": "Ann"})";
    const QByteArray blank = R"({"id": "11111111-2222-4333-8444-555555555556", "text": "  ", "start": 3, "end": 4})";
    struct Case {
        const char* name;
        QByteArray text;
        bool takenApart;
    } cases[] = {
        {"segments", head + R"(, "transcript": [)" + segment + "," + blank + "," + segment + "]}", true},
        {"the transcript first", "{\"transcript\": [" + segment + "]," + head.mid(1) + "}", true},
        {"an empty transcript", head + R"(, "transcript": [ ] })", true},
        {"space everywhere", "\n " + head + " ,\t\"transcript\"\r\n:\n[ " + segment + " ] , \"body\" : \"b\" }\n",
         true},
        {"no transcript", head + "}", false},
        {"the transcript twice", head + R"(, "transcript": [], "transcript": [)" + segment + "]}", false},
        {"a transcript that is no list", head + R"(, "transcript": {"a": 1}})", false},
        {"a segment that is no object", head + R"(, "transcript": [1]})", false},
        {"a segment without its text", head + R"(, "transcript": [{"id": "11111111-2222-4333-8444-555555555555"}]})",
         false},
        {"a key with an escape", head + R"(, "transcr\u0069pt": [)" + segment + "]}", false},
        {"text after the object", head + R"(, "transcript": []} {})", false},
        {"an unclosed segment", head + R"(, "transcript": [{"id": "x")", false},
        {"an unclosed string", head + R"(, "transcript": [{"id": "x}]})", false},
        {"a list, not an object", "[" + head + "}]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Note> split = Note::fromLargeJson(c.text, 0);
        EXPECT_EQ(split.has_value(), c.takenApart);
        if (!split) continue;
        const Note whole = Note::fromJson(RecordCoders::decodeObject(c.text));
        EXPECT_EQ(*split, whole);
        EXPECT_EQ(RecordCoders::encode(toJson(*split)), RecordCoders::encode(toJson(whole)));
    }
    // Below the size it is meant for, the text is left to the whole reading.
    EXPECT_FALSE(Note::fromLargeJson(cases[0].text));
}
