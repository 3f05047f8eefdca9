#include "Corvella/library/LibraryServices.h"

#include "TessalineUtils/Error.h"
#include "platform/dbus/PrivateSessionBus.h"
#include "platform/desktop/OpenExternally.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>

namespace corvella {

namespace {

class UnavailableAudioJoin final : public AudioJoin {
public:
    QCoro::Task<AudioJoinResult> join(QStringList, QString) override {
        throw Error(QStringLiteral("AudioJoin"), 1,
                    QCoreApplication::translate("AudioJoin", "Joining recordings is not available."));
        co_return AudioJoinResult{};
    }
};

class NoCheckpoints final : public MeetingCheckpointer {
public:
    std::optional<MeetingCheckpoint> read(const QString&) override { return std::nullopt; }
};

// Same address apart from the host's letter case and trailing slashes.
class AddressLinkTarget final : public LinkTarget {
public:
    QString canonicalKey(const QUrl& url) const override {
        return url.adjusted(QUrl::StripTrailingSlash | QUrl::NormalizePathSegments).toString();
    }
};

class NoAttachmentReading final : public AttachmentReader {
public:
    std::optional<QString> extractAttachmentText(const QString&) override { return std::nullopt; }
    std::optional<QImage> imageThumbnail(const QString&) override { return std::nullopt; }
    QStringList imagePalette(const QImage&, int) override { return {}; }
    QStringList imageKeywords(const QImage&, int) override { return {}; }
};

class NoLinkEnrichment final : public LinkEnrichment {
public:
    void enrichPending(NotesLibrary&) override {}
};

// The freedesktop file-manager interface selects the items; without one, the folder is opened.
class SessionFileViewer final : public FileViewer {
public:
    void showItems(const QStringList& paths, QObject* context, std::function<void(bool shown)> answered) override {
        if (paths.isEmpty()) return answered(true);
        // A file manager that the application's own bus would start for the call ends with the application.
        if (platform::dbus::PrivateSessionBus::processId() == 0) {
            QStringList uris;
            for (const QString& path : paths) uris << QUrl::fromLocalFile(path).toString();
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
            call << uris << QString();
            QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
            if (reply.type() == QDBusMessage::ReplyMessage) return answered(true);
        }
        // The opener's start says nothing: only its end tells whether anything opened the folder.
        platform::openExternally(QUrl::fromLocalFile(QFileInfo(paths.first()).absolutePath()), context,
                                 std::move(answered));
    }
};

}  // namespace

LibraryServices LibraryServices::withDefaults() const {
    static UnavailableAudioJoin audio;
    static NoCheckpoints checkpoints;
    static AddressLinkTarget links;
    static NoAttachmentReading attachments;
    static SessionFileViewer viewer;
    static NoLinkEnrichment enrichment;
    LibraryServices s = *this;
    if (!s.audioJoin) s.audioJoin = &audio;
    if (!s.checkpointer) s.checkpointer = &checkpoints;
    if (!s.linkTarget) s.linkTarget = &links;
    if (!s.attachmentReader) s.attachmentReader = &attachments;
    if (!s.fileViewer) s.fileViewer = &viewer;
    if (!s.linkEnrichment) s.linkEnrichment = &enrichment;
    return s;
}

}  // namespace corvella
