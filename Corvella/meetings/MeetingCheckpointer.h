#pragma once

#include "Corvella/engines/Transcript.h"
#include "Corvella/library/LibraryServices.h"
#include "Corvella/notes/NoteKind.h"
#include "Corvella/notes/NoteSegment.h"

#include <QDateTime>
#include <QList>

#include <QByteArray>
#include <QString>
#include <mutex>
#include <optional>
#include <vector>

namespace corvella::meetings {

// The transcript settled so far of a recording, how far into its audio that reaches (seconds), and
// what the recording's note was made with.
struct MeetingCheckpoint {
    QList<NoteSegment> segments;
    double decodedThrough = 0;
    std::optional<QString> languageCode;
    std::optional<NoteKind> kind;
    std::optional<QString> title;
    std::optional<QDateTime> createdAt;
    bool operator==(const MeetingCheckpoint&) const = default;
};

// The transcript so far of a recording, kept beside its working file ("<id>.checkpoint", compact
// JSON, replaced atomically) so that a crash loses at most the window being decoded.
class MeetingCheckpointer {
public:
    MeetingCheckpointer(QString workingURL, MeetingCheckpoint first);

    // The settle callback of the recording's transcriber: replaces the segments and the position
    // and writes the file. Segments already written keep their identifiers and their encoded form,
    // so a late write in a long meeting encodes only what is new.
    void record(const std::vector<TranscriptSegment>& segments, double decodedThrough);
    MeetingCheckpoint state() const;

    static QString checkpointURL(const QString& workingURL);
    // Never throws; a failure is logged.
    static void write(const MeetingCheckpoint& checkpoint, const QString& workingURL);
    // None when there is no readable file; a file that does not decode is logged and reads as none.
    static std::optional<MeetingCheckpoint> read(const QString& workingURL);
    static void remove(const QString& workingURL);

    static QByteArray encode(const MeetingCheckpoint& checkpoint);
    // Throws RecordDecodingError-like tessaline::Error when a required key is missing.
    static MeetingCheckpoint decode(const QByteArray& data);

private:
    static QByteArray encodeSegment(const NoteSegment& segment);
    static QByteArray encodeWith(const MeetingCheckpoint& checkpoint, const std::vector<QByteArray>& encodedSegments);

    QString working_;
    mutable std::mutex lock_;
    MeetingCheckpoint state_;
    std::vector<QByteArray> encoded_;  // one per segment of state_
};

// What the notes library reads of a checkpoint (to make a missing note again).
class MeetingCheckpointReader final : public corvella::MeetingCheckpointer {
public:
    std::optional<corvella::MeetingCheckpoint> read(const QString& workingFile) override;
};

}  // namespace corvella::meetings
