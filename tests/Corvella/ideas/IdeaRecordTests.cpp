#include "Corvella/ideas/IdeaStore.h"
#include "Corvella/ideas/IdeaText.h"
#include "Corvella/notes/RecordFiles.h"
#include "IdeasFixture.h"

#include <QTemporaryDir>

using namespace corvella;
using namespace corvella::testing;

TEST(IdeaText, NormalizeFoldsCaseMarksAndPunctuation) {
    const struct {
        QString text, key;
    } cases[] = {
        {u""_qs, u""_qs},
        {u"  Crème Brûlée!  "_qs, u"creme brulee"_qs},
        {u"\"Small—teams,  ship…faster\""_qs, u"small teams ship faster"_qs},
        {u"e\u0301te\u0301 2026"_qs, u"ete 2026"_qs},
        {u"?!"_qs, u""_qs},
    };
    for (const auto& c : cases) EXPECT_EQ(IdeaText::normalize(c.text), c.key) << c.text.toStdString();
}

TEST(IdeaText, TitlesAreCleanedAndCut) {
    const struct {
        QString title;
        std::optional<QString> cleaned;
    } cases[] = {
        {u"  \u201CSmall teams.\u201D "_qs, u"Small teams"_qs},
        {u"Supercalifragilisticexpialidocious"_qs, u"Supercalifragilistic"_qs},
        {u"One two three four five six seven"_qs, u"One two three four five six"_qs},
        {u"Ideen：:"_qs, u"Ideen"_qs},
        {u"小さなチームは速い。"_qs, u"小さなチームは速い"_qs},
        {u" . "_qs, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(IdeaText::cleanTitle(c.title), c.cleaned) << c.title.toStdString();
}

TEST(IdeaRecord, RoundTripsAndKeepsWhatItCannotRead) {
    Idea idea = IdeasTest::makeIdea(u"Small teams ship faster"_qs, {QUuid::createUuid()});
    idea.title = u"Small teams"_qs;
    idea.creations = {{RepurposeTarget::linkedInPost, u"A post"_qs, ideasStart}};
    const QJsonObject json = toJson(idea);
    EXPECT_EQ(json.value(u"sources"_qs).toArray().first().toObject().value(u"noteDate"_qs), u"2026-03-10T12:00:00Z"_qs);
    EXPECT_EQ(Idea::fromJson(json), idea);

    // A source a newer build wrote differently costs neither the idea nor, on a save, the sources.
    QJsonObject odd = json;
    const QJsonArray strange{QJsonObject{{u"noteID"_qs, 7}}};
    odd.insert(u"sources"_qs, strange);
    odd.insert(u"creations"_qs, QJsonArray{QJsonObject{{u"target"_qs, u"hologram"_qs}}, toJson(idea.creations[0])});
    const Idea read = Idea::fromJson(odd);
    EXPECT_TRUE(read.sources.isEmpty());
    EXPECT_EQ(read.creations, idea.creations);
    EXPECT_EQ(toJson(read).value(u"sources"_qs).toArray(), strange);

    for (const char* required : {"id", "sentence", "createdAt", "updatedAt"}) {
        QJsonObject missing = json;
        missing.remove(QString::fromLatin1(required));
        EXPECT_THROW(Idea::fromJson(missing), RecordDecodingError) << required;
    }
}

TEST(IdeaRecord, MembersAnotherProgramWroteInsideItsSourcesAndPiecesSurviveALoadAndASave) {
    QTemporaryDir dir;
    Idea idea = IdeasTest::makeIdea(u"Small teams ship faster"_qs, {QUuid::createUuid(), QUuid::createUuid()});
    idea.creations = {{RepurposeTarget::linkedInPost, u"A post"_qs, ideasStart}};
    const QByteArray other = R"({"weight": 1.10, "id": 12345678901234567891})";
    for (const QStringList& path : {QStringList{"sources", "1"}, QStringList{"creations", "0"}}) {
        SCOPED_TRACE(path.join(u'/').toStdString());
        QJsonObject json = toJson(idea);
        QJsonArray list = json.value(path[0]).toArray();
        QJsonObject element = list.at(path[1].toInt()).toObject();
        element.insert(u"x-other"_qs, u"@other@"_qs);
        list[path[1].toInt()] = element;
        json.insert(path[0], list);
        QByteArray text = RecordCoders::encode(json);
        text.replace("\"@other@\"", other);
        const QString file = dir.path() + u"/idea.json"_qs;
        IdeasTest::putFile(file, text);

        const auto read =
            RecordFiles::read<Idea>(file, [](const QJsonValue& v) { return Idea::fromJson(v.toObject()); });
        ASSERT_TRUE(read.record);
        Idea loaded = *read.record;
        loaded.sentence = u"Small teams ship sooner"_qs;
        const QByteArray written = RecordFiles::encode(loaded);
        const auto elements = RecordCoders::elementTexts(
            RecordCoders::memberTexts(written, [&](QStringView key) { return key == path[0]; })->value(path[0]));
        ASSERT_TRUE(elements);
        const auto members =
            RecordCoders::memberTexts(elements->at(path[1].toInt()), [](QStringView key) { return key == u"x-other"; });
        ASSERT_TRUE(members);
        EXPECT_EQ(members->value(u"x-other"_qs), other);
    }
}

TEST(IdeaRecord, MergedTakesTheNewerTextAndEveryPassageOfBoth) {
    const QUuid noteA = QUuid::createUuid(), noteB = QUuid::createUuid();
    Idea held = IdeasTest::makeIdea(u"Held sentence"_qs, {}, ideasStart.addDays(1));
    held.sources = {{noteA, u"A"_qs, ideasStart, u"Teams stay small."_qs}};
    held.creations = {{RepurposeTarget::linkedInPost, u"held post"_qs, ideasStart}};
    Idea other = held;
    other.sentence = u"Other sentence"_qs;
    other.title = u"Titled elsewhere"_qs;
    other.createdAt = ideasStart.addDays(-2);
    other.updatedAt = ideasStart;
    other.sources = {{noteA, u"A"_qs, ideasStart, u"teams STAY small"_qs}, {noteB, u"B"_qs, ideasStart, u"x y z"_qs}};
    other.creations = {{RepurposeTarget::linkedInPost, u"other post"_qs, ideasStart},
                       {RepurposeTarget::thread, u"thread"_qs, ideasStart}};

    const Idea merged = Idea::merged(held, other);
    EXPECT_EQ(merged.sentence, u"Held sentence"_qs);
    EXPECT_EQ(merged.title, u"Titled elsewhere"_qs);
    EXPECT_EQ(merged.createdAt, ideasStart.addDays(-2));
    EXPECT_EQ(merged.updatedAt, ideasStart.addDays(1));
    ASSERT_EQ(merged.sources.size(), 2);  // the same passage, differently written, once
    EXPECT_EQ(merged.sources[1].noteID, noteB);
    ASSERT_EQ(merged.creations.size(), 2);
    EXPECT_EQ(merged.creations[0].text, u"held post"_qs);

    // The newer copy's text wins whichever side it is on; a tie keeps the held copy's.
    EXPECT_EQ(Idea::merged(other, held).sentence, u"Held sentence"_qs);
    other.updatedAt = held.updatedAt;
    EXPECT_EQ(Idea::merged(other, held).sentence, u"Other sentence"_qs);
}

TEST(IdeaStoreTest, ListsOnlyVisibleIdeaFilesDirectlyInTheFolder) {
    testsupport::IsolatedHome home;
    const IdeaStore store = IdeaStore::at(home.path(), false);
    EXPECT_TRUE(store.recordIDs().isEmpty());  // no folder yet

    const QUuid kept = QUuid::createUuid(), other = QUuid::createUuid();
    const QString upper = RecordCoders::encodeUuid(kept);
    IdeasTest::putFile(store.recordFile(kept), "{}");
    IdeasTest::putFile(store.directory + u"/"_qs + upper.toLower() + u".json"_qs, "{}");
    IdeasTest::putFile(store.directory + u"/."_qs + RecordCoders::encodeUuid(other) + u".json"_qs, "{}");
    IdeasTest::putFile(store.directory + u"/"_qs + RecordCoders::encodeUuid(other) + u".txt"_qs, "{}");
    IdeasTest::putFile(store.directory + u"/notes.json"_qs, "{}");
    IdeasTest::putFile(store.directory + u"/Read/"_qs + RecordCoders::encodeUuid(other) + u".json"_qs, "{}");
    QDir().mkpath(store.directory + u"/"_qs + RecordCoders::encodeUuid(QUuid::createUuid()) + u".json"_qs);

    EXPECT_EQ(store.recordIDs(), QList<QUuid>{kept});
    EXPECT_EQ(store.recordID(store.recordFile(other)), other);
    EXPECT_FALSE(store.recordID(store.directory + u"/Read/"_qs + RecordCoders::encodeUuid(other) + u".json"_qs));
}
