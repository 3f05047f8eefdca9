#pragma once

#include "Corvella/notes/NoteKind.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace corvella {

class NotesLibrary;

// What the notes library needs of its neighbours (audio joining, checkpoints of recordings, link keys,
// reading attachments, the file viewer). Each is a narrow interface; the defaults below answer
// "not available" until the owning subsystem plugs in its own.

struct AudioJoinResult {
    QList<double> offsets;  // start of each input within the joined file, in input order
    double length = 0;      // seconds
};

class AudioJoin {
public:
    virtual ~AudioJoin() = default;
    // Writes the inputs one after another into one M4A file at `destination` (replacing any file there).
    // Runs off the main thread; throws an Error with a user-facing message when it cannot.
    virtual QCoro::Task<AudioJoinResult> join(QStringList inputs, QString destination) = 0;
};

// What the library reads of the checkpoint stored beside a recording's working file.
struct MeetingCheckpoint {
    std::optional<NoteKind> kind;
    std::optional<QString> title;
    std::optional<QString> languageCode;
    std::optional<QDateTime> createdAt;
};

class MeetingCheckpointer {
public:
    virtual ~MeetingCheckpointer() = default;
    // The checkpoint beside `workingFile`, or none (absent or unreadable).
    virtual std::optional<MeetingCheckpoint> read(const QString& workingFile) = 0;
};

class LinkTarget {
public:
    virtual ~LinkTarget() = default;
    // Equal for two links that name the same thing.
    virtual QString canonicalKey(const QUrl& url) const = 0;
};

// Reading attachments for the background description. Called off the main thread.
class AttachmentReader {
public:
    virtual ~AttachmentReader() = default;
    // At most 100,000 characters, or none when the file has no readable text.
    virtual std::optional<QString> extractAttachmentText(const QString& file) = 0;
    // Longest side 512 pixels, or none when the file is not a readable image.
    virtual std::optional<QImage> imageThumbnail(const QString& file) = 0;
    // Up to `count` "#RRGGBB" colours.
    virtual QStringList imagePalette(const QImage& image, int count) = 0;
    virtual QStringList imageKeywords(const QImage& image, int count) = 0;
};

class FileViewer {
public:
    virtual ~FileViewer() = default;
    // Shows the items selected in the user's file manager, and tells `answered` whether anything could show
    // them; not told when `context` went first.
    virtual void showItems(const QStringList& paths, QObject* context, std::function<void(bool shown)> answered) = 0;
};

class LinkEnrichment {
public:
    virtual ~LinkEnrichment() = default;
    // Fills in the missing link details of every note that lacks them, saving them through the library.
    virtual void enrichPending(NotesLibrary& library) = 0;
};

// The neighbours a library uses; any left null falls back to the default.
struct LibraryServices {
    AudioJoin* audioJoin = nullptr;
    MeetingCheckpointer* checkpointer = nullptr;
    LinkTarget* linkTarget = nullptr;
    AttachmentReader* attachmentReader = nullptr;
    FileViewer* fileViewer = nullptr;
    LinkEnrichment* linkEnrichment = nullptr;

    // Joining says it is not available; no checkpoints; a link's key is its normalised address;
    // attachments have no text and no image facts; links are not enriched; the file viewer is asked
    // over the session bus.
    LibraryServices withDefaults() const;
};

}  // namespace corvella
