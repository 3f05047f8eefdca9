#include "Corvella/meetings/MeetingCheckpointer.h"
#include "MeetingsFixture.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace corvella;
using namespace corvella::testing;
using Checkpoint = corvella::meetings::MeetingCheckpoint;
using Checkpointer = corvella::meetings::MeetingCheckpointer;

class CheckpointTest : public MeetingsTest {
protected:
    QString working() {
        const QString path = inProgress(QUuid::createUuid());
        writeWorking(path, 0);
        return path;
    }
    QByteArray fileOf(const QString& workingURL) {
        QFile file(Checkpointer::checkpointURL(workingURL));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    void putCheckpoint(const QString& workingURL, const QByteArray& bytes) {
        QFile file(Checkpointer::checkpointURL(workingURL));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST_F(CheckpointTest, FirstCheckpointIsCompactWithAllKeys) {
    const QString w = working();
    Checkpoint first;
    first.languageCode = u"en"_qs;
    first.kind = NoteKind::meeting;
    first.title = QString();
    first.createdAt = QDateTime(QDate(2025, 3, 4), QTime(9, 30, 0, 250), Qt::UTC);
    Checkpointer::write(first, w);
    EXPECT_TRUE(Checkpointer::checkpointURL(w).endsWith(u".checkpoint"_qs));
    const QByteArray bytes = fileOf(w);
    EXPECT_FALSE(bytes.contains('\n'));
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(o.value(u"segments").toArray().size(), 0);
    EXPECT_EQ(o.value(u"decodedThrough").toDouble(-1), 0);
    EXPECT_EQ(o.value(u"languageCode").toString(), u"en"_qs);
    EXPECT_EQ(o.value(u"kind").toString(), u"meeting"_qs);
    EXPECT_TRUE(o.contains(u"title"));
    EXPECT_EQ(o.value(u"title").toString(u"x"_qs), QString());
    EXPECT_EQ(o.value(u"createdAt").toString(), u"2025-03-04T09:30:00Z"_qs);
    EXPECT_EQ(o.size(), 6);
}

TEST_F(CheckpointTest, RecordKeepsEveryWindowAndRoundTrips) {
    const QString w = working();
    Checkpointer checkpointer(w, Checkpoint{{}, 0, u"de"_qs, NoteKind::memo, u"Standup"_qs, std::nullopt});
    checkpointer.record({{u"one"_qs, 0, 28}}, 28.5);
    checkpointer.record({{u"one"_qs, 0, 28}, {u"two"_qs, 28.5, 55}}, 57);
    const std::optional<Checkpoint> back = Checkpointer::read(w);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->segments.size(), 2);
    EXPECT_EQ(back->segments[1].text, u"two"_qs);
    EXPECT_EQ(back->segments[1].start, 28.5);
    EXPECT_EQ(back->decodedThrough, 57);
    EXPECT_EQ(back->title, u"Standup"_qs);
    EXPECT_EQ(back->createdAt, std::nullopt);
    EXPECT_EQ(*back, checkpointer.state());

    // A transcript whose earlier text changed is written as it now is.
    checkpointer.record({{u"uno"_qs, 0, 28}}, 60);
    ASSERT_EQ(Checkpointer::read(w)->segments.size(), 1);
    EXPECT_EQ(Checkpointer::read(w)->segments[0].text, u"uno"_qs);

    // Once the working file is gone (the recording was thrown away) nothing is written again.
    Checkpointer::remove(w);
    QFile::remove(w);
    checkpointer.record({{u"uno"_qs, 0, 28}}, 90);
    EXPECT_FALSE(QFile::exists(Checkpointer::checkpointURL(w)));
}

TEST_F(CheckpointTest, ReadingTable) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool readable;
    };
    const std::vector<Case> cases{
        {"required only", R"({"segments":[{"text":"a","start":0,"end":1}],"decodedThrough":1})", true},
        {"unknown keys ignored", R"({"decodedThrough":2,"segments":[],"extra":true})", true},
        {"no decodedThrough", R"({"segments":[]})", false},
        {"no segments", R"({"decodedThrough":3})", false},
        {"damaged", R"({"segments":[)", false},
    };
    for (const Case& c : cases) {
        const QString w = working();
        putCheckpoint(w, c.bytes);
        EXPECT_EQ(Checkpointer::read(w).has_value(), c.readable) << c.name;
    }
    const QString none = working();
    EXPECT_EQ(Checkpointer::read(none), std::nullopt);
    Checkpointer::remove(none);  // nothing there: no error
    const std::optional<Checkpoint> minimal = [&] {
        const QString w = working();
        putCheckpoint(w, cases[0].bytes);
        return Checkpointer::read(w);
    }();
    EXPECT_FALSE(minimal->segments[0].id.isNull());  // a segment without "id" gets one
    EXPECT_EQ(minimal->kind, std::nullopt);
    EXPECT_EQ(minimal->languageCode, std::nullopt);
}
