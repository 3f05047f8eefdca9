#include "Corvella/spaces/SpaceStore.h"
#include "tests/support/HostileEntries.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

using namespace corvella;

namespace {

QDateTime at(int minute) {
    return QDateTime(QDate(2025, 3, 1), QTime(9, minute), Qt::UTC);
}

Space space(const char* name, qint64 order, int updatedMinute = 0, QUuid id = QUuid::createUuid()) {
    Space s;
    s.id = id;
    s.name = QString::fromUtf8(name);
    s.sortOrder = order;
    s.createdAt = at(0);
    s.updatedAt = at(updatedMinute);
    return s;
}

QStringList names(const QList<Space>& spaces) {
    QStringList out;
    for (const Space& s : spaces) out << s.name;
    return out;
}

}  // namespace

TEST(SpaceNames, NormalizedNameAndDescription) {
    struct Case {
        QString proposed;
        std::optional<QString> name;
    };
    const QString eightyOne = QString(81, u'n');
    // "e" plus a combining acute is one character: 80 of them are 160 UTF-16 units.
    const QString combined = QStringLiteral(u"e\u0301").repeated(81);
    const Case cases[] = {
        {u"   "_qs, std::nullopt},
        {u"\n\t "_qs, std::nullopt},
        {u"  Work \n"_qs, u"Work"_qs},
        {eightyOne, eightyOne.left(80)},
        {u"  "_qs + eightyOne, eightyOne.left(80)},
        {combined, QStringLiteral(u"e\u0301").repeated(80)},
        {QStringLiteral(u"\U0001F469\u200D\U0001F4BB").repeated(81),
         QStringLiteral(u"\U0001F469\u200D\U0001F4BB").repeated(80)},
    };
    for (const Case& c : cases) EXPECT_EQ(Space::normalizedName(c.proposed), c.name) << c.proposed.toStdString();

    EXPECT_EQ(Space::normalizedDescription(u" \n "_qs), std::nullopt);
    EXPECT_EQ(Space::normalizedDescription(QString(201, u'd')), QString(200, u'd'));
    EXPECT_EQ(Space::normalizedDescription(QString(200, u'd')), QString(200, u'd'));
}

TEST(SpaceColours, ColorFromHex) {
    struct Case {
        std::optional<QString> text;
        std::optional<QColor> colour;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {u"#FF8000"_qs, QColor(255, 128, 0)},
        {u"#ff8000"_qs, QColor(255, 128, 0)},
        {u"FF8000"_qs, std::nullopt},
        {u"#FF800"_qs, std::nullopt},
        {u"#FF80001"_qs, std::nullopt},
        {u"#FF80G0"_qs, std::nullopt},
        {u"#+12345"_qs, QColor(0x01, 0x23, 0x45)},
        {u"#-12345"_qs, std::nullopt},
        {u"#１２３４５６"_qs, std::nullopt},  // full-width digits are not hexadecimal digits
        {u""_qs, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(colorFromHex(c.text), c.colour) << c.text.value_or(u"(none)"_qs).toStdString();
}

TEST(SpaceFile, WritesSortedKeysAndLeavesOutAbsentFields) {
    Space plain = space("Work", 0, 0, QUuid::fromString(u"6f1c1a2e-0b7d-4c1e-9a55-3f0c8d2b7e10"_qs));
    Space full = space("Home", 1, 5);
    full.description = u"Family and house"_qs;
    full.color = u"#34C759"_qs;

    QJsonArray array = QJsonDocument::fromJson(encodeSpaceList({plain, full})).array();
    ASSERT_EQ(array.size(), 2);
    QJsonObject first = array[0].toObject();
    EXPECT_EQ(first.keys(), (QStringList{u"createdAt"_qs, u"id"_qs, u"name"_qs, u"sortOrder"_qs, u"updatedAt"_qs}));
    EXPECT_EQ(first[u"id"].toString(), u"6F1C1A2E-0B7D-4C1E-9A55-3F0C8D2B7E10"_qs);
    EXPECT_EQ(first[u"createdAt"].toString(), u"2025-03-01T09:00:00Z"_qs);
    EXPECT_TRUE(first[u"sortOrder"].isDouble());
    EXPECT_EQ(array[1].toObject().keys(), (QStringList{u"color"_qs, u"createdAt"_qs, u"description"_qs, u"id"_qs,
                                                       u"name"_qs, u"sortOrder"_qs, u"updatedAt"_qs}));
    EXPECT_EQ(decodeSpaceList(encodeSpaceList({plain, full})), (QList<Space>{plain, full}));
    EXPECT_TRUE(QJsonDocument::fromJson(encodeSpaceList({})).isArray());
    EXPECT_TRUE(decodeSpaceList(encodeSpaceList({})).isEmpty());
}

TEST(SpaceFile, ReadsOtherWritersFormsAndRefusesBadFiles) {
    const QByteArray good = R"([{"id":"6f1c1a2e-0b7d-4c1e-9a55-3f0c8d2b7e10","name":"Work","description":null,
        "sortOrder":3,"createdAt":"2025-03-01T09:00:00Z","updatedAt":"2025-03-01T10:00:00+01:00","extra":1}])";
    QList<Space> read = decodeSpaceList(good);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].id, QUuid::fromString(u"6F1C1A2E-0B7D-4C1E-9A55-3F0C8D2B7E10"_qs));
    EXPECT_EQ(read[0].description, std::nullopt);
    EXPECT_EQ(read[0].sortOrder, 3);
    EXPECT_EQ(read[0].updatedAt, at(0));

    const char* bad[] = {
        "not json",
        R"({"id":"6F1C1A2E-0B7D-4C1E-9A55-3F0C8D2B7E10"})",
        R"([{"name":"Work","sortOrder":0,"createdAt":"2025-03-01T09:00:00Z","updatedAt":"2025-03-01T09:00:00Z"}])",
        R"([{"id":"6F1C1A2E-0B7D-4C1E-9A55-3F0C8D2B7E10","sortOrder":0,"createdAt":"2025-03-01T09:00:00Z","updatedAt":"2025-03-01T09:00:00Z"}])",
        R"([{"id":"6F1C1A2E-0B7D-4C1E-9A55-3F0C8D2B7E10","name":"W","createdAt":"2025-03-01T09:00:00Z","updatedAt":"2025-03-01T09:00:00Z"}])",
        R"([{"id":"6F1C1A2E-0B7D-4C1E-9A55-3F0C8D2B7E10","name":"W","sortOrder":"0","createdAt":"2025-03-01T09:00:00Z","updatedAt":"2025-03-01T09:00:00Z"}])",
        R"([{"id":"6F1C1A2E-0B7D-4C1E-9A55-3F0C8D2B7E10","name":"W","sortOrder":0.5,"createdAt":"2025-03-01T09:00:00Z","updatedAt":"2025-03-01T09:00:00Z"}])",
        R"([{"id":"6F1C1A2E-0B7D-4C1E-9A55-3F0C8D2B7E10","name":"W","sortOrder":0,"createdAt":"2025-03-01T09:00:00.250Z","updatedAt":"2025-03-01T09:00:00Z"}])",
        R"([{"id":"6F1C1A2E-0B7D-4C1E-9A55-3F0C8D2B7E10","name":"W","sortOrder":0,"createdAt":"2025-03-01","updatedAt":"2025-03-01T09:00:00Z"}])",
        R"([{"id":"{6F1C1A2E-0B7D-4C1E-9A55-3F0C8D2B7E10}","name":"W","sortOrder":0,"createdAt":"2025-03-01T09:00:00Z","updatedAt":"2025-03-01T09:00:00Z"}])",
        R"([{"id":"6F1C1A2E-0B7D-4C1E-9A55-3F0C8D2B7E10","name":"W","sortOrder":0,"color":7,"createdAt":"2025-03-01T09:00:00Z","updatedAt":"2025-03-01T09:00:00Z"}])",
        R"([{"id":"6F1C1A2E-0B7D-4C1E-9A55-3F0C8D2B7E10","name":"W","sortOrder":0,"createdAt":"2025-03-01T09:00:00Z","updatedAt":"2025-03-01T09:00:00Z"}, 3])",
    };
    for (const char* text : bad) EXPECT_THROW(decodeSpaceList(text), Error) << text;
}

TEST(SpaceOrder, StableSortKeepsFileOrderBetweenEqualValues) {
    QList<Space> spaces{space("c", 2), space("a1", 0), space("b", 1), space("a2", 0), space("neg", -1)};
    sortSpaces(spaces);
    EXPECT_EQ(names(spaces), (QStringList{u"neg"_qs, u"a1"_qs, u"a2"_qs, u"b"_qs, u"c"_qs}));
}

TEST(SpaceFile, WriteCreatesFolderAndReplacesFileWhole) {
    QTemporaryDir dir;
    SpaceStore store{dir.path() + u"/root/spaces.json"_qs, false};
    QList<Space> first{space("a", 0), space("b", 1)};
    writeSpacesFile(first, store);
    QFile file(store.file);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(decodeSpaceList(file.readAll()), first);
    file.close();

    writeSpacesFile({}, store);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(decodeSpaceList(file.readAll()), QList<Space>{});
    EXPECT_EQ(QDir(dir.path() + u"/root"_qs).entryList(QDir::Files), QStringList{u"spaces.json"_qs});
}

TEST(SpaceFile, WriteFailuresThrow) {
    QTemporaryDir dir;
    // A plain file where the folder should be, and a folder where the file should be.
    QFile blocker(dir.path() + u"/root"_qs);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(writeSpacesFile({space("a", 0)}, SpaceStore{dir.path() + u"/root/spaces.json"_qs, false}), SpaceError);
    ASSERT_TRUE(QDir(dir.path()).mkpath(u"other/spaces.json"_qs));
    EXPECT_THROW(writeSpacesFile({space("a", 0)}, SpaceStore{dir.path() + u"/other/spaces.json"_qs, false}),
                 SpaceError);
}

// Another program left a link or a FIFO in the file's place: the unreadable entry is moved aside as it
// is, without blocking, and what a link pointed at is left as it was.
TEST(SpaceFile, AnEntryThatIsNoRegularFileIsMovedAsideNotCopied) {
    for (const auto& c : testsupport::hostileEntries()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString outside = dir.path() + u"/outside.json"_qs;
        const QByteArray outsideBytes = encodeSpaceList({space("theirs", 0)});
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(outsideBytes);
        f.close();
        SpaceStore store{dir.path() + u"/root/spaces.json"_qs, false};
        QDir().mkpath(dir.path() + u"/root"_qs);
        ASSERT_TRUE(c.place(store.file, outside));
        const QList<Space> mine{space("mine", 0)};
        const std::optional<QString> notice = writeSpacesFile(mine, store);
        EXPECT_TRUE(notice.has_value());
        EXPECT_EQ(readSpacesFile(store).record.value_or(QList<Space>{}), mine);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), outsideBytes);
        f.close();
        const QStringList entries =
            QDir(dir.path() + u"/root"_qs).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        EXPECT_EQ(entries.size(), 2) << entries.join(u", "_qs).toStdString();
    }
}

TEST(SpaceFile, OtherProgramsMembersSurviveAndConflictCopiesAreFoldedIn) {
    QTemporaryDir dir;
    SpaceStore store{dir.path() + u"/spaces.json"_qs, true};  // in a synced folder
    const Space a = space("a", 0, 0), b = space("b", 1);
    QByteArray text = encodeSpaceList({a, b});
    // Another program's members on the first Space, with texts a parse and print would change.
    const QByteArray emoji = R"("\ud83d\ude00")", big = "18446744073709551615";
    text.insert(text.indexOf('{') + 1, "\"emoji\": " + emoji + ", \"big\": " + big + ",");
    {
        QFile f(store.file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Another computer renamed "a" later and added "c"; a damaged copy stays where it is.
    Space renamed = a;
    renamed.name = u"a, renamed"_qs;
    renamed.updatedAt = at(30);
    const Space c = space("c", 2);
    const QString copy = dir.path() + u"/spaces.sync-conflict-20261215-101010-ABCDEFG.json"_qs;
    const QString damaged = dir.path() + u"/spaces (conflicted copy 2026-12-15 101010).json"_qs;
    for (const auto& [path, bytes] : {std::pair{copy, encodeSpaceList({renamed, c})}, std::pair{damaged, QByteArray("[{")}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    const RecordRead<QList<Space>> read = readSpacesFile(store);
    ASSERT_EQ(read.kind, RecordRead<QList<Space>>::Kind::found);
    EXPECT_EQ(names(*read.record), QStringList({u"a, renamed"_qs, u"b"_qs, u"c"_qs}));
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(QFile::exists(dir.path() + u"/Merged conflict copies/spaces.sync-conflict-20261215-101010-ABCDEFG.json"_qs));
    EXPECT_TRUE(QFile::exists(damaged));

    // The first Space came whole from the other computer; "b" kept the members it was read with.
    QList<Space> spaces = *read.record;
    spaces[1].otherMembers = {{u"emoji"_qs, emoji}, {u"big"_qs, big}};
    spaces[1].name = u"b, edited"_qs;
    writeSpacesFile(spaces, store);
    QFile f(store.file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    const auto elements = RecordCoders::elementTexts(written);
    ASSERT_TRUE(elements && elements->size() == 3);
    const auto members = RecordCoders::memberTexts(elements->at(1), [](QStringView) { return true; });
    ASSERT_TRUE(members);
    EXPECT_EQ(members->value(u"emoji"_qs), emoji);
    EXPECT_EQ(members->value(u"big"_qs), big);
    EXPECT_EQ(decodeSpaceList(written), spaces);
}

TEST(SpaceFile, MembersReadFromTheFileKeepTheirExactText) {
    const Space a = space("a", 0);
    QByteArray text = encodeSpaceList({a});
    text.insert(text.indexOf('{') + 1, "\"weight\": 1.50,");
    const QList<Space> read = decodeSpaceList(text);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].otherMembers.value(u"weight"_qs), "1.50");
    EXPECT_TRUE(encodeSpaceList(read).contains("\"weight\" : 1.50"));
}
