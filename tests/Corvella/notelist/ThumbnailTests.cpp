#include "Corvella/notelist/Thumbnails.h"
#include "platform/preview/PdfPages.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QtEndian>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <csignal>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/support/SanitizerSlowdown.h"
#include "tests/support/TestSupport.h"

namespace corvella {
namespace {

// PNG chunks carry a CRC-32 over type and data; the patched header needs a fresh one.
quint32 crc32Of(const char* data, int size) {
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < size; ++i) {
        crc ^= static_cast<quint8>(data[i]);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PDF of `pages` empty pages of `width` × `height` points, each turned by `rotate` degrees, with a
// correct cross-reference table.
QByteArray pdfOf(int pages, int width, int height, int rotate = 0) {
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    QByteArray kids;
    for (int i = 0; i < pages; ++i) kids += QByteArray::number(3 + i) + " 0 R ";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>";
    for (int i = 0; i < pages; ++i)
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + QByteArray::number(width) + ' ' +
                       QByteArray::number(height) + "] /Rotate " + QByteArray::number(rotate) + " >>";
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets) out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// One page drawn by `content`, with a correct cross-reference table.
QByteArray pdfDrawing(const QByteArray& content) {
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream"};
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 5\n0000000000 65535 f \n";
    for (qsizetype offset : offsets) out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    return out + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
}

long peakKilobytes(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return usage.ru_maxrss;
}

class ThumbnailTest : public ::testing::Test {
protected:
    testsupport::IsolatedHome home;

    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = home.path() + u'/' + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Puts bytes in the file at `path` and gives it the time `at`: to a reader, the same file as before
    // when that is the time it had.
    // When a file was last written, to the nanosecond: a rewrite stamped with it keeps the file's identity.
    static timespec modifiedAt(const QString& path) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        return st.st_mtim;
    }
    static timespec later(timespec at, int seconds) {
        at.tv_sec += seconds;
        return at;
    }
    static void rewrite(const QString& path, const QByteArray& bytes, const timespec& at) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        ASSERT_TRUE(file.flush());
        file.close();
        const timespec times[2] = {{0, UTIME_OMIT}, at};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }
    QString picture(const QString& name, QSize size, const char* format) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return write(name, bytes);
    }
};

TEST_F(ThumbnailTest, PicturesAreBoundedAndCachedPerSize) {
    const QString photo = picture(u"photo.jpg"_qs, {4000, 3000}, "JPG");
    Thumbnails thumbnails;
    const auto big = thumbnails.image(photo, 900);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->size(), QSize(900, 675));
    EXPECT_TRUE(thumbnails.cached(photo, 900));
    EXPECT_FALSE(thumbnails.cached(photo, 300));
    EXPECT_EQ(thumbnails.image(photo, 300)->size(), QSize(300, 225));
    EXPECT_TRUE(thumbnails.cached(photo, 900));

    const QString small = picture(u"small.png"_qs, {40, 30}, "PNG");
    EXPECT_EQ(thumbnails.image(small, 900)->size(), QSize(40, 30));  // never enlarged
}

TEST_F(ThumbnailTest, TheCacheKeepsWithinItsByteLimit) {
    Thumbnails thumbnails(3 * 900 * 675 * 4);
    QStringList paths;
    for (int i = 0; i < 6; ++i) paths << picture(u"p%1.png"_qs.arg(i), {900, 675}, "PNG");
    for (const QString& p : paths) ASSERT_TRUE(thumbnails.image(p, 900));
    EXPECT_LE(thumbnails.cachedBytes(), 3 * 900 * 675 * 4);
    EXPECT_TRUE(thumbnails.cached(paths.last(), 900));
    EXPECT_FALSE(thumbnails.cached(paths.first(), 900));
}

TEST_F(ThumbnailTest, UntrustedFilesGiveNoPicture) {
    Thumbnails thumbnails;
    // A PNG whose header claims 60000 × 60000 pixels: refused before any pixel is decoded.
    QByteArray png;
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    qToBigEndian<quint32>(60000, png.data() + 16);
    qToBigEndian<quint32>(60000, png.data() + 20);
    const quint32 crc = crc32Of(png.constData() + 12, 17);
    qToBigEndian<quint32>(crc, png.data() + 29);

    struct Case {
        const char* name;
        QString path;
    };
    const QList<Case> cases = {
        {"declared size too large", write(u"bomb.png"_qs, png)},
        {"a picture named as a PDF", picture(u"fake.pdf"_qs, {50, 50}, "PNG")},
        {"text", write(u"notes.txt"_qs, "just text")},
        {"missing", home.path() + u"/missing.png"_qs},
        {"a broken video", write(u"clip.mp4"_qs, "not a video")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(thumbnails.image(c.path, 900));
        EXPECT_FALSE(thumbnails.cached(c.path, 900));
    }
}

TEST_F(ThumbnailTest, APdfGivesItsFirstPageOnWhiteInItsShownProportions) {
    struct Case {
        const char* name;
        int rotate;
        QSize expected;
    };
    // A 200 × 100 point page; turned by 90 degrees it shows upright as 100 × 200.
    const QList<Case> cases = {
        {"upright", 0, {600, 300}}, {"turned a quarter", 90, {300, 600}}, {"turned half", 180, {600, 300}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString pdf = write(u"page-%1.pdf"_qs.arg(c.rotate), pdfOf(1, 200, 100, c.rotate));
        Thumbnails thumbnails;
        const auto page = thumbnails.image(pdf, 600);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->size(), c.expected);
        EXPECT_EQ(page->pixelColor(5, 5), QColor(Qt::white));
        EXPECT_TRUE(thumbnails.cached(pdf, 600));
    }
}

TEST_F(ThumbnailTest, PageCountsComeOnlyFromPdfs) {
    Thumbnails thumbnails;
    EXPECT_EQ(thumbnails.pageCount(write(u"three.pdf"_qs, pdfOf(3, 200, 300))), 3);
    EXPECT_EQ(thumbnails.pageCount(write(u"one.pdf"_qs, pdfOf(1, 200, 300))), 1);
    EXPECT_FALSE(thumbnails.pageCount(write(u"notes.txt"_qs, "just text")));
    EXPECT_FALSE(thumbnails.pageCount(picture(u"fake.pdf"_qs, {50, 50}, "PNG")));
    EXPECT_FALSE(thumbnails.pageCount(home.path() + u"/missing.pdf"_qs));
}

// Tiles ask for a PDF at several sizes and for its pages: a file that could not be read is not given to
// a reader again, whatever is asked, until it changes.
TEST_F(ThumbnailTest, APdfThatGaveNothingIsNotReadAgainAtAnySizeNorForItsPages) {
    const QByteArray readable = pdfOf(2, 200, 100);
    const QString path = write(u"hostile.pdf"_qs, QByteArray(readable.size(), ' '));
    const timespec written = modifiedAt(path);
    Thumbnails thumbnails;
    EXPECT_FALSE(thumbnails.image(path, 120));
    // Were it read again, it would give a page now.
    rewrite(path, readable, written);
    EXPECT_FALSE(thumbnails.image(path, 240));
    EXPECT_FALSE(thumbnails.pageCount(path));
    // Changed since, it is read again.
    rewrite(path, readable, later(written, 5));
    EXPECT_TRUE(thumbnails.image(path, 240));
    EXPECT_EQ(thumbnails.pageCount(path), 2);

    // The same from the page count first.
    const QString other = write(u"other.pdf"_qs, QByteArray(readable.size(), ' '));
    const timespec otherWritten = modifiedAt(other);
    EXPECT_FALSE(thumbnails.pageCount(other));
    rewrite(other, readable, otherWritten);
    EXPECT_FALSE(thumbnails.pageCount(other));
    EXPECT_FALSE(thumbnails.image(other, 120));
}

// The reader itself remembers the file, not each caller (a panel's previews, a reader's page count, another
// list of thumbnails): an unreadable PDF is read once until it changes, whoever asks for whatever.
TEST_F(ThumbnailTest, AnUnreadablePdfIsGivenToAReaderOnceWhoeverAsks) {
    const QByteArray readable = pdfOf(2, 200, 100);
    const QString path = write(u"shared.pdf"_qs, QByteArray(readable.size(), ' '));
    const timespec written = modifiedAt(path);
    // Several threads at several sizes, as a window of tiles asks.
    std::vector<std::thread> askers;
    for (int size : {120, 240, 360})
        askers.emplace_back([&, size] { EXPECT_FALSE(platform::preview::pdfFirstPage(path, size)); });
    for (std::thread& asker : askers) asker.join();
    rewrite(path, readable, written);
    EXPECT_FALSE(platform::preview::pdfFirstPage(path, 480));
    EXPECT_FALSE(platform::preview::pdfPageCount(path));
    EXPECT_FALSE(platform::preview::pdfText(path));
    EXPECT_FALSE(Thumbnails().image(path, 300));
    rewrite(path, readable, later(written, 5));
    EXPECT_TRUE(platform::preview::pdfFirstPage(path, 480));
    EXPECT_EQ(platform::preview::pdfPageCount(path), 2);
}

// Only a file that is not a readable PDF is remembered: a reader that ran out of time (a loaded machine)
// or answered more than asked fails that ask alone, and the next one gets the preview, the pages and the
// text. The reader here is the real one behind a switch the test turns.
TEST_F(ThumbnailTest, APdfReaderThatTimedOutOrAnsweredTooMuchIsAskedAgain) {
    const QString mode = home.path() + u"/reader-mode"_qs;
    const QString reader = write(u"reader.sh"_qs, "#!/bin/sh\n"
                                                  "case \"$(cat '" + mode.toUtf8() + "')\" in\n"
                                                  "  slow) exec sleep 30 ;;\n"
                                                  "  flood) exec head -c 10000000 /dev/zero ;;\n"
                                                  "  none) exit 1 ;;\n"
                                                  "esac\n"
                                                  "exec '" CORVELLA_PDF_WORKER "' \"$@\"\n");
    QFile(reader).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const auto setMode = [&](const char* m) { write(u"reader-mode"_qs, m); };
    // The reader that never answers is given a tenth of a second; the real one all the time a loaded
    // machine may need (only a failing ask would wait it out).
    constexpr int shortWaitMs = 100, longWaitMs = 60'000;
    const QByteArray readable = pdfOf(2, 200, 100);
    const struct {
        const char* what;
        const char* mode;
        int waitMs;
        bool remembered;
    } cases[] = {{"timed out", "slow", shortWaitMs, false},
                 {"answered too much", "flood", longWaitMs, false},
                 {"found no answer in the file", "none", longWaitMs, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = write(QString::fromUtf8(c.mode) + u".pdf"_qs, readable);
        Thumbnails thumbnails;
        setMode(c.mode);
        platform::preview::setPdfReaderForTesting(reader, c.waitMs);
        EXPECT_FALSE(thumbnails.image(path, 120));
        EXPECT_FALSE(thumbnails.pageCount(path));
        EXPECT_FALSE(platform::preview::pdfText(path));
        setMode("ok");
        platform::preview::setPdfReaderForTesting(reader, longWaitMs);
        EXPECT_EQ(thumbnails.image(path, 120).has_value(), !c.remembered);
        EXPECT_EQ(thumbnails.pageCount(path), c.remembered ? std::nullopt : std::optional<int>(2));
        EXPECT_EQ(platform::preview::pdfText(path).has_value(), !c.remembered);
    }
    platform::preview::setPdfReaderForTesting(QString(), 0);
}

// Each reader may take a gigabyte: however many threads ask at once, only a few readers run.
TEST_F(ThumbnailTest, OnlyAFewPdfReadersRunAtOnce) {
    QByteArray drawing;
    for (int i = 0; i < 15'000; ++i) drawing += "0.5 w 0 0 m 200 " + QByteArray::number(i % 200) + " l S ";
    const QByteArray slow = pdfDrawing(drawing);
    QStringList files;
    for (int i = 0; i < 6; ++i) files << write(u"slow-%1.pdf"_qs.arg(i), slow);
    // Children of this process that are PDF readers, from every thread's list of children.
    const auto readersNow = [] {
        int count = 0;
        for (const QString& task : QDir(u"/proc/self/task"_qs).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile children(u"/proc/self/task/%1/children"_qs.arg(task));
            if (!children.open(QIODevice::ReadOnly)) continue;
            for (const QByteArray& pid : children.readAll().split(' ')) {
                QFile comm(u"/proc/%1/comm"_qs.arg(QString::fromLatin1(pid.trimmed())));
                if (!pid.trimmed().isEmpty() && comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("corvella-pdf"))
                    ++count;
            }
        }
        return count;
    };
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    Thumbnails thumbnails;
    for (const QString& file : files)
        threads.emplace_back([&, file] {
            (void)thumbnails.image(file, 900);
            ++finished;
        });
    int most = 0;
    while (finished.load() < int(files.size())) {
        most = std::max(most, readersNow());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_GE(most, 1);
    EXPECT_LE(most, platform::preview::maxWorkers);
}

// A million nested "q" (save the graphics state) took 5.45 GB for one thumbnail when poppler ran in this
// process. It runs in a worker bounded in memory and time now: the page gives no picture, this process
// stays small, and the worker never passes its bound.
TEST_F(ThumbnailTest, APdfBuiltToTakeGigabytesIsReadUnderAMemoryLimit) {
    QByteArray nested;
    nested.reserve(2'000'000);
    for (int i = 0; i < 1'000'000; ++i) nested += "q ";
    const QString bomb = write(u"nested.pdf"_qs, pdfDrawing(nested));
    // Waited for long enough that the reader ends by its own bounds, not by a loaded machine's clock:
    // only that failure is remembered.
    platform::preview::setPdfReaderForTesting(QStringLiteral(CORVELLA_PDF_WORKER), 120'000);
    const long before = peakKilobytes(RUSAGE_SELF);
    Thumbnails thumbnails;
    QElapsedTimer timer;
    timer.start();
    const std::optional<QImage> page = thumbnails.image(bomb, 256);
    EXPECT_LT(timer.elapsed(), 120'000);
    platform::preview::setPdfReaderForTesting(QString(), 0);
    EXPECT_LT(peakKilobytes(RUSAGE_SELF) - before, 300 * 1024) << "poppler ran in this process";
    // Under a sanitizer the reader runs without its address-space bound (the shadow memory needs more).
    if (!testsupport::sanitized) {
        EXPECT_LT(peakKilobytes(RUSAGE_CHILDREN), 1100 * 1024);
    }
    // Whatever the worker made of it, a picture is a real one.
    if (page) {
        EXPECT_EQ(page->size(), QSize(256, 256));
    }
    // A file that gave none is not read again until it changes.
    if (!page) {
        timer.restart();
        EXPECT_FALSE(thumbnails.image(bomb, 256));
        EXPECT_LT(timer.elapsed(), 1000);
    }

    // An ordinary drawing still comes through the worker.
    const auto square = thumbnails.image(write(u"square.pdf"_qs, pdfDrawing("0 0 1 rg 50 50 100 100 re f")), 200);
    ASSERT_TRUE(square);
    EXPECT_EQ(square->pixel(100, 100), qRgb(0, 0, 255));
    EXPECT_EQ(square->pixel(10, 10), qRgb(255, 255, 255));
}

// The image providers of every window ask one cache from their own threads at once, for the same files.
TEST_F(ThumbnailTest, ThreadsAskingAtOnceShareOneCache) {
    const QString photo = picture(u"photo.png"_qs, {800, 600}, "PNG");
    const QString pdf = write(u"page.pdf"_qs, pdfOf(1, 200, 100));
    const QString broken = write(u"broken.png"_qs, "not a picture");
    const QString missing = home.path() + u"/missing.png"_qs;
    Thumbnails thumbnails;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                const int size = (t + round) % 2 ? 100 : 200;
                const auto a = thumbnails.image(photo, size);
                if (!a || a->width() != size) ++wrong;
                if (round == t) {
                    const auto page = thumbnails.image(pdf, size);
                    if (!page || page->width() != size) ++wrong;
                }
                if (thumbnails.image(broken, size) || thumbnails.image(missing, size)) ++wrong;
                (void)thumbnails.cachedBytes();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(thumbnails.cached(photo, 100));
    EXPECT_TRUE(thumbnails.cached(pdf, 200));

    // A file that gave none is read again once it has changed.
    QImage image(QSize(60, 40), QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(broken, "PNG"));
    const auto now = thumbnails.image(broken, 200);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->size(), QSize(60, 40));
}

// A wrapper script that hangs is stopped at its limit with the decoder it started, which would otherwise
// run on (and hold the application's standard error).
TEST_F(ThumbnailTest, AVideoToolThatHangsIsStoppedAtItsTimeLimit) {
    const QString started = home.path() + u"/started"_qs;
    const QString tool = write(u"slow-thumbnailer"_qs,
                               "#!/bin/sh\nsleep 30 &\necho $! >'" + QFile::encodeName(started) + "'\nwait\n");
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString video = write(u"clip.mov"_qs, "x");
    Thumbnails::Limits limits;
    limits.videoTool = tool;
    limits.videoTimeoutMs = 300;
    Thumbnails thumbnails(1 << 20, limits);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(thumbnails.image(video, 200));
    EXPECT_LT(timer.elapsed(), 5000);
    QFile pidFile(started);
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t decoder = pid_t(pidFile.readAll().trimmed().toInt());
    ASSERT_GT(decoder, 1);
    // Its own descriptor, if it is still there, tells when it ends.
    const int handle = int(::syscall(SYS_pidfd_open, decoder, 0));
    if (handle >= 0) {
        pollfd watched{handle, POLLIN, 0};
        const bool ended = ::poll(&watched, 1, 5000) == 1;
        if (!ended) ::syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0);
        ::close(handle);
        EXPECT_TRUE(ended) << "the decoder the tool started runs on";
    }
}

TEST_F(ThumbnailTest, VideoFramesComeFromTheChildProcess) {
    if (QStandardPaths::findExecutable(u"ffmpegthumbnailer"_qs).isEmpty())
        GTEST_SKIP() << "ffmpegthumbnailer not installed";
    // The tool reads any stream FFmpeg can probe; a one-frame picture stands in for a film.
    const QString video = picture(u"clip.mov"_qs, {640, 360}, "PNG");
    Thumbnails thumbnails;
    const auto frame = thumbnails.image(video, 320);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), QSize(320, 180));

    // Without the tool the same file gives nothing: it is never decoded in this process.
    Thumbnails::Limits limits;
    limits.videoTool = home.path() + u"/no-such-tool"_qs;
    EXPECT_FALSE(Thumbnails(1 << 20, limits).image(video, 320));
}

}  // namespace
}  // namespace corvella
