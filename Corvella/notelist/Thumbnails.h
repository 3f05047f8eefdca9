#pragma once

#include <QCache>
#include <QHash>
#include <QSet>
#include <QImage>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvella {

// What decoding one untrusted file may cost.
struct ThumbnailLimits {
    int allocationMegabytes = 256;               // what a reader may allocate for one image
    qint64 maximumDeclaredPixels = 100'000'000;  // a declared size above this is not decoded
    int videoTimeoutMs = 10'000;
    QString videoTool = QStringLiteral("ffmpegthumbnailer");
};

// Bounded pictures of files attached to notes. Files come from captures, drops and other devices, so
// decoding is bounded in memory and time; callers run `makeImage` off the main thread.
class Thumbnails {
public:
    using Limits = ThumbnailLimits;

    // The cache is capped by the pictures' bytes: hundreds of 900-pixel cards would otherwise hold
    // half a gigabyte.
    explicit Thumbnails(qint64 cacheBytes = 96ll * 1024 * 1024, Limits limits = {});

    static Thumbnails& shared();
    static QString key(const QString& path, int maxPixels) { return path + u'@' + QString::number(maxPixels); }

    // Thread-safe.
    std::optional<QImage> cached(const QString& path, int maxPixels) const;
    // The cached picture, else one made now on the calling thread and cached. A file that gave none is not
    // tried again at that size until it changes; a PDF that gave none is not read again at any size, nor
    // for its pages (a hostile PDF costs its reader seconds and a gigabyte each time).
    std::optional<QImage> image(const QString& path, int maxPixels);
    qint64 cachedBytes() const;

    // Uncached; never launches the file. A PDF gives its first page, and a file named as a PDF is not
    // tried as an image.
    std::optional<QImage> makeImage(const QString& path, int maxPixels) const;
    std::optional<QImage> decodeImage(const QString& path, int maxPixels) const;
    std::optional<QImage> videoFrame(const QString& path, int maxPixels) const;
    // On the calling thread, remembered until the file changes; none when the file cannot be opened as a PDF
    // (see platform::preview for what is remembered of that).
    std::optional<int> pageCount(const QString& path);

private:
    Limits limits_;
    mutable QMutex mutex_;
    QCache<QString, QImage> cache_;
    // Keys of files other than PDFs, with their size and modification time, that gave no picture.
    QSet<QString> failed_;
    // PDFs' pages, by path, size and modification time.
    QHash<QString, int> pages_;
};

}  // namespace corvella
