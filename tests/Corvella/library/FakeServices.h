#pragma once

#include "Corvella/library/LibraryServices.h"
#include "TessalineUtils/Error.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSemaphore>
#include <QTimer>

namespace corvella::testing {

// Link keys that ignore the host's letter case, a leading "www." and trailing slashes.
class FakeLinkTarget final : public LinkTarget {
public:
    QString canonicalKey(const QUrl& url) const override {
        QString host = url.host().toLower();
        if (host.startsWith(u"www.")) host = host.mid(4);
        QString path = url.path();
        while (path.endsWith(u'/')) path.chop(1);
        return host + path;
    }
};

// Text files read as their content; files named "*.png" are images when they hold "image".
class FakeAttachmentReader final : public AttachmentReader {
public:
    // When set, each description waits until the test releases it.
    QSemaphore* gate = nullptr;

    std::optional<QString> extractAttachmentText(const QString& file) override {
        if (gate) gate->acquire();
        if (!file.endsWith(u".txt")) return std::nullopt;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
        return QString::fromUtf8(f.readAll());
    }
    std::optional<QImage> imageThumbnail(const QString& file) override {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != "image") return std::nullopt;
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        return image;
    }
    QStringList imagePalette(const QImage&, int count) override {
        return QStringList{u"#FF0000"_qs, u"#00FF00"_qs, u"#0000FF"_qs, u"#111111"_qs, u"#222222"_qs, u"#333333"_qs}
            .mid(0, count);
    }
    QStringList imageKeywords(const QImage&, int) override { return {u"red"_qs}; }
};

// Joins by concatenating the bytes and answers the offsets and length it was told to.
class FakeAudioJoin final : public AudioJoin {
public:
    bool fail = false;
    QList<double> offsets{0, 300.5};
    double length = 360;
    QStringList lastInputs;

    QCoro::Task<AudioJoinResult> join(QStringList inputs, QString destination) override {
        lastInputs = inputs;
        if (fail) throw Error(u"AudioJoin"_qs, 2, u"The recordings could not be joined."_qs);
        QFile out(destination);
        out.open(QIODevice::WriteOnly);
        for (const QString& input : inputs) {
            QFile in(input);
            in.open(QIODevice::ReadOnly);
            out.write(in.readAll());
        }
        co_return AudioJoinResult{offsets, length};
    }
};

class FakeCheckpointer final : public MeetingCheckpointer {
public:
    std::optional<MeetingCheckpoint> checkpoint;
    std::optional<MeetingCheckpoint> read(const QString&) override { return checkpoint; }
};

class FakeFileViewer final : public FileViewer {
public:
    QList<QStringList> shown;
    bool shows = true;  // false: no file manager answers
    void showItems(const QStringList& paths, QObject*, std::function<void(bool)> answered) override {
        shown << paths;
        answered(shows);
    }
};

}  // namespace corvella::testing
