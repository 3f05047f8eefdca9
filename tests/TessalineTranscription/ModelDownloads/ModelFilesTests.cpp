#include "TessalineTranscription/ASR/AsrModels.h"
#include "TessalineTranscription/ModelDownloads/ModelDownloadConfiguration.h"
#include "TessalineTranscription/ModelDownloads/ModelFiles.h"
#include "TessalineTranscription/ModelDownloads/TarGzArchive.h"

#include "TarBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <future>

using namespace tessaline;

namespace {

QString hex(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

class FilesTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QString write(const QString& name, const QByteArray& data) const {
        QFile f(path(name));
        f.open(QIODevice::WriteOnly);
        f.write(data);
        return path(name);
    }
    QByteArray read(const QString& name) const {
        QFile f(path(name));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(FilesTest, JoinerWritesPartsInOrderAndHashesThemInOnePass) {
    const QByteArray a(3 << 20, 'a');  // more than one read chunk
    const QByteArray b = "tail";
    write("out", "old contents");
    ModelFileJoiner joiner(path("out"));
    EXPECT_EQ(read("out"), QByteArray());  // an existing file is replaced by an empty one
    joiner.append(write("p0", a));
    joiner.append(write("p1", b));
    EXPECT_EQ(joiner.finish(hex(a + b).toUpper()), hex(a + b));
    EXPECT_EQ(read("out"), a + b);
    // A second finish has nothing left to do.
    EXPECT_EQ(joiner.finish(QStringLiteral("wrong")), QString());
    EXPECT_TRUE(QFile::exists(path("out")));
}

TEST_F(FilesTest, JoinerRemovesAMismatchAndKeepsAnUncheckedResult) {
    {
        ModelFileJoiner joiner(path("bad"));
        joiner.append(write("p", "abc"));
        try {
            joiner.finish(hex("abc") + u' ');
            FAIL();
        } catch (const ModelDownloadError& e) {
            EXPECT_EQ(e.message(), "Checksum verification failed for bad");
        }
        EXPECT_FALSE(QFile::exists(path("bad")));
    }
    ModelFileJoiner empty(path("empty"));
    EXPECT_EQ(empty.finish(std::nullopt), hex({}));
    EXPECT_TRUE(QFile::exists(path("empty")));
}

// A release file that is no regular file (a FIFO here; a link to /dev/zero alike) is refused before a byte of
// it is read: a reader would wait for the FIFO's writer, or fill memory from the device, for ever.
TEST_F(FilesTest, ReleaseFilesThatAreNoRegularFilesAreRefusedUnread) {
    const QString release = dir.path();
    const QString encoder = ModelNames::ASR::encoderFile;
    QDir(release).mkpath(encoder);
    const QString encoderData = encoder + QStringLiteral("/coremldata.bin");
    const auto expectThrow = [](auto call) { return [call] { EXPECT_ANY_THROW(call()); }; };
    const struct {
        QString file;
        std::function<void()> read;
    } rows[] = {
        {ModelNames::ASR::vocabularyFile, expectThrow([&] { AsrModels::loadVocabulary(release); })},
        {AsrModels::verifiedDigestsFileName, [&] { EXPECT_FALSE(vouchedDigest(release, encoder)); }},
        {AsrModels::manifestFileName,
         [&] {
             EXPECT_EQ(AsrModels::installationStatus(release).missingFiles, QStringList{AsrModels::manifestFileName});
         }},
        {AsrModels::speedRecordName, [&] { EXPECT_FALSE(AsrModels::measuredThreads(release)); }},
        {encoderData, expectThrow([&] { ModelFiles::sha256(path(encoderData)); })},
    };
    write(AsrModels::verifiedDigestsFileName, "{\"" + encoder.toUtf8() + "\": \"" + QByteArray(64, 'a') + "\"}");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file.toStdString());
        const QString fifo = path(row.file);
        const QString aside = fifo + QStringLiteral(".aside");
        QFile::rename(fifo, aside);
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Held open for writing, and never written: only closing it would let a reader see its end.
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        auto reading = std::async(std::launch::async, row.read);
        const bool ended = reading.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
        EXPECT_TRUE(ended) << "the reader waits on the FIFO";
        ::close(writer);
        reading.get();
        QFile::remove(fifo);
        QFile::rename(aside, fifo);
    }
}

TEST_F(FilesTest, MoveVerifiedReplacesTheDestinationOrLeavesNothing) {
    write("dest", "previous");
    ModelFiles::moveVerifiedNow(write("src", "good"), path("dest"), hex("good"), "x");
    EXPECT_EQ(read("dest"), "good");
    EXPECT_FALSE(QFile::exists(path("src")));
    EXPECT_THROW(ModelFiles::moveVerifiedNow(write("src", "evil"), path("dest"), hex("good"), "x"), ModelDownloadError);
    EXPECT_FALSE(QFile::exists(path("src")));
    EXPECT_FALSE(QFile::exists(path("dest")));
}

namespace {

class TarTest : public FilesTest {
protected:
    void SetUp() override { QDir().mkpath(out()); }
    QString out() const { return path("out"); }
    void extract(const QByteArray& gz) { TarGzArchive::extract(write("a.tar.gz", gz), out()); }
    TarGzArchive::ArchiveErrorCode failure(const QByteArray& gz) {
        try {
            extract(gz);
        } catch (const TarGzArchive::ArchiveError& e) {
            lastMessage = e.message();
            return e.kind();
        }
        ADD_FAILURE() << "no error";
        return {};
    }
    QByteArray unpacked(const QString& name) const {
        QFile f(QDir(out()).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QString lastMessage;
};

}  // namespace

TEST_F(TarTest, UnpacksNamesFromPrefixLongNameAndPaxRecords) {
    const QByteArray name100(100, 'n');
    const QByteArray prefix155 = QByteArray(154, 'p') + 'q';
    const QByteArray longName = "deep/" + QByteArray(150, 'l') + "/" + QByteArray(150, 'm');
    const QByteArray big(700000, 'z');  // spans several inflate buffers
    extract(TarBuilder()
                .folder("model/")
                .file("model/empty", {})
                .file("model/after-empty", "follows directly")
                .entry(name100, '0', "prefixed", prefix155)
                .entry("././@LongLink", 'L', longName + QByteArray(3, '\0'))
                .file("short", "long named")
                .pax("30 path=model/renamed.bin\n")
                .file("model/original.bin", big)
                .pax("20 mtime=12345.5\n")
                .file("model/own-name", "kept")
                .end()
                .gz());
    EXPECT_EQ(unpacked("model/empty"), QByteArray());
    EXPECT_EQ(unpacked("model/after-empty"), "follows directly");
    EXPECT_EQ(unpacked(QString::fromLatin1(prefix155 + '/' + name100)), "prefixed");
    EXPECT_EQ(unpacked(QString::fromLatin1(longName)), "long named");
    EXPECT_FALSE(QFile::exists(QDir(out()).filePath("short")));
    EXPECT_EQ(unpacked("model/renamed.bin"), big);
    EXPECT_EQ(unpacked("model/own-name"), "kept");
    EXPECT_FALSE(QFileInfo(QDir(out()).filePath("model/own-name")).permissions().testFlag(QFileDevice::ExeOwner));
}

TEST_F(TarTest, SkipsResourceForkCompanionsAndEverythingAfterTheEndBlock) {
    extract(TarBuilder()
                .file("._top", "fork")
                .file("dir/._inner", "fork")
                .file("dir/real", "data")
                .raw(QByteArray(512, '\0'))
                .file("late", "ignored")
                .gz());
    EXPECT_EQ(unpacked("dir/real"), "data");
    EXPECT_FALSE(QFile::exists(QDir(out()).filePath("._top")));
    EXPECT_FALSE(QFile::exists(QDir(out()).filePath("dir/._inner")));
    EXPECT_FALSE(QFile::exists(QDir(out()).filePath("late")));
}

TEST_F(TarTest, RefusesEscapesLinksAndSizesItCannotRead) {
    using Code = TarGzArchive::ArchiveErrorCode;
    EXPECT_EQ(failure(TarBuilder().file("first", "kept").file("../x", "evil").end().gz()),
              Code::pathEscapesDestination);
    EXPECT_EQ(lastMessage, "The archive contains a path outside the destination (../x).");
    EXPECT_EQ(unpacked("first"), "kept");  // what came before stays
    EXPECT_FALSE(QFile::exists(path("x")));
    EXPECT_EQ(failure(TarBuilder().file("/x", "evil").gz()), Code::pathEscapesDestination);
    EXPECT_EQ(failure(TarBuilder().file("a/../../x", "evil").gz()), Code::pathEscapesDestination);
    EXPECT_EQ(failure(TarBuilder().pax("24 path=../../evil\n").file("ok", "x").gz()), Code::pathEscapesDestination);

    // Refused entries are named by their kind.
    const std::pair<char, const char*> kinds[] = {
        {'1', "hard link"}, {'2', "symbolic link"}, {'3', "character device"}, {'4', "block device"},
        {'6', "FIFO"},      {'S', "sparse file"},   {'Q', "unknown type Q"},   {char(200), "unknown type 200"},
    };
    for (const auto& [type, kind] : kinds) {
        EXPECT_EQ(failure(TarBuilder().entry("entry", type).end().gz()), Code::unsupportedEntry) << kind;
        EXPECT_EQ(lastMessage,
                  QStringLiteral("The archive contains an entry type this reader does not unpack (%1).").arg(kind));
    }

    // A size this reader cannot read is refused rather than read on as if it were 0.
    QByteArray base256(12, '\0');
    base256[0] = char(0x80);
    base256[11] = 1;
    EXPECT_EQ(failure(TarBuilder().entry("huge", '0', {}, {}, base256).gz()), Code::unsupportedSize);
    EXPECT_EQ(failure(TarBuilder().entry("neg", '0', {}, {}, QByteArray("-0000000001") + '\0').gz()),
              Code::unsupportedSize);
    EXPECT_EQ(failure(TarBuilder().pax("16 size=99999\n").file("f", "x").gz()), Code::unsupportedSize);
}

TEST_F(TarTest, CutDataIsTruncatedButCutPaddingIsAccepted) {
    using Code = TarGzArchive::ArchiveErrorCode;
    const QByteArray whole = TarBuilder().file("f", "0123456789").tar();
    // Header plus all ten data bytes, without the padding and without an end block.
    extract(TarBuilder::gzip(whole.left(512 + 10)));
    EXPECT_EQ(unpacked("f"), "0123456789");
    EXPECT_EQ(failure(TarBuilder::gzip(whole.left(512 + 4))), Code::truncated);
    EXPECT_EQ(lastMessage, "The archive ended in the middle of an entry.");

    const QByteArray gz = TarBuilder().file("f", QByteArray(100000, 'x')).end().gz();
    EXPECT_EQ(failure(QByteArray("PK\x03\x04 not gzip")), Code::notGzip);
    EXPECT_EQ(failure(gz.left(5)), Code::truncated);
    EXPECT_EQ(failure(gz.left(gz.size() / 2)), Code::truncated);
    QByteArray corrupt = gz;
    corrupt[12] = char(0xff);
    corrupt[13] = char(0xff);
    EXPECT_EQ(failure(corrupt), Code::inflateFailed);
}

TEST_F(TarTest, ExtractionFailuresReachTheInstallerAsExtractionErrors) {
    try {
        ModelFiles::extractTarGz(write("bad.tar.gz", "not gzip at all"), out());
        FAIL();
    } catch (const ModelDownloadError& e) {
        EXPECT_EQ(e.message(), "Failed to extract: The downloaded file is not a gzip archive.");
    }
}

namespace {

qint64 unpackedBytes(const QString& folder) {
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

}  // namespace

TEST_F(TarTest, StopsAtTheCeilingOrTheFreeSpaceBeforeWritingPastIt) {
    using Code = TarGzArchive::ArchiveErrorCode;
    // Zeros compress to almost nothing: a small archive that unpacks to far more.
    TarBuilder zeros;
    for (int i = 0; i < 40; ++i) zeros.file("net/weights" + QByteArray::number(i), QByteArray(200000, '\0'));
    const QByteArray bomb = zeros.end().gz();
    ASSERT_LT(bomb.size(), 100000);
    TarBuilder empties;
    for (int i = 0; i < 400; ++i) empties.file("e" + QByteArray::number(i), {});
    // An entry that announces more than the bound is refused at its header, before its data arrives.
    const QByteArray announced = TarBuilder().entry("huge", '0', {}, {}, QByteArray("77777777777") + '\0').gz();
    struct Case {
        const char* what;
        QByteArray archive;
        TarGzArchive::Limits limits;
        Code code;
        QString message;
        int filesBefore;  // entries unpacked before the one refused
    };
    const Case cases[] = {
        {"past the ceiling", bomb, {1 << 20}, Code::tooLarge, "The archive unpacks to more than 1 MB.", 5},
        {"past the free space",
         bomb,
         {TarGzArchive::maxUnpackedBytes, 700000},
         Code::notEnoughSpace,
         "The archive needs more disk space than is free (684 kB).",
         3},
        {"the ceiling below the free space",
         bomb,
         {300000, 700000},
         Code::tooLarge,
         "The archive unpacks to more than 293 kB.",
         1},
        {"empty entries count too",
         empties.end().gz(),
         {100 * 512},
         Code::tooLarge,
         "The archive unpacks to more than 50 kB.",
         100},
        {"an announced size past the bound",
         announced,
         {1 << 20},
         Code::tooLarge,
         "The archive unpacks to more than 1 MB.",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(out()).removeRecursively();
        QDir().mkpath(out());
        try {
            TarGzArchive::extract(write("bomb.tar.gz", c.archive), out(), c.limits);
            ADD_FAILURE() << "no error";
        } catch (const TarGzArchive::ArchiveError& e) {
            EXPECT_EQ(e.kind(), c.code);
            EXPECT_EQ(e.message(), c.message);
        }
        const qint64 bound = std::min(c.limits.ceiling, c.limits.freeSpace.value_or(c.limits.ceiling));
        EXPECT_LE(unpackedBytes(out()), bound);
        QStringList files;
        QDirIterator it(out(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) files << it.next();
        EXPECT_EQ(files.size(), c.filesBefore) << "the refused entry and all after it are never created";
    }
    // Within the bounds the same reader unpacks it all.
    QDir(out()).removeRecursively();
    QDir().mkpath(out());
    TarGzArchive::extract(write("bomb.tar.gz", bomb), out(), {8 << 20, 16 << 20});
    EXPECT_EQ(unpackedBytes(out()), 40 * 200000);
}

// A 16 GiB ceiling let a 75 MB archive write 6.5 GB. The installer bounds an archive by its own size now:
// model data that compresses little unpacks, a bomb stops at twice its size and a small margin.
TEST_F(TarTest, TheInstallerBoundsAnArchiveByItsOwnSize) {
    TarBuilder zeros;
    for (int i = 0; i < 120; ++i) zeros.file("net/weights" + QByteArray::number(i), QByteArray(200000, '\0'));
    const QString bomb = write("bomb.tar.gz", zeros.end().gz());
    const qint64 ceiling = TarGzArchive::ceilingFor(QFileInfo(bomb).size());
    ASSERT_LT(ceiling, 120 * 200000);
    try {
        ModelFiles::extractTarGz(bomb, out());
        ADD_FAILURE() << "the bomb was unpacked";
    } catch (const ModelDownloadError& e) {
        EXPECT_EQ(e.kind(), ModelDownloadError::Code::extractionFailed);
        EXPECT_TRUE(e.message().contains("The archive unpacks to more than")) << e.message().toStdString();
    }
    EXPECT_LE(unpackedBytes(out()), ceiling);

    // Data that does not compress, as weights mostly do not, unpacks whole.
    QDir(out()).removeRecursively();
    QDir().mkpath(out());
    QByteArray noise(4 << 20, Qt::Uninitialized);
    quint32 state = 1;
    for (char& byte : noise) byte = char((state = state * 1664525u + 1013904223u) >> 24);
    ModelFiles::extractTarGz(write("model.tar.gz", TarBuilder().file("net/weights", noise).end().gz()), out());
    EXPECT_EQ(unpackedBytes(out()), noise.size());
}
