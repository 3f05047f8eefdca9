#pragma once

#include "Corvella/notes/NoteSource.h"

#include <QDateTime>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <functional>
#include <optional>

namespace corvella {

// The capture being written in the capture panel, and what it becomes when it is saved.
struct CaptureDraft {
    QString text;       // as typed, untrimmed
    QStringList files;  // local paths: dropped, chosen, screenshots
    std::optional<QUuid> spaceID;
    QStringList screenRecordings;  // local paths of movies recorded from the panel
    bool hasRecording = false;     // a voice memo is being recorded for this capture

    struct Route {
        enum class Case { note, transcribe, recording };
        Case kind = Case::note;
        QString title;
        QString body;
        std::optional<NoteSource> source;  // `note` only
        QStringList files;                 // attachments, or the files to transcribe

        bool operator==(const Route&) const = default;
    };

    // The footer's summary.
    struct Kind {
        std::optional<QString> link;
        bool hasText = false;
        qsizetype files = 0;
        qsizetype screenRecordings = 0;
        bool hasRecording = false;
        bool operator==(const Kind&) const = default;
    };

    bool isEmpty() const;
    // The link the first line consists of, if it is a link line.
    std::optional<QUrl> linkURL() const;
    QString bodyText() const;
    Kind kind() const;

    static QString linkDomain(const QUrl& url);
    // An audio or video file the transcription queue takes.
    static bool isTranscribable(const QString& file);
    // A single line that is an http or https address and nothing else.
    static std::optional<QUrl> linkLine(const QString& line);

    // The transcription route (if any) comes first; at most one note.
    QList<Route> routes(const QDateTime& now, const std::function<bool(const QString&)>& transcribable) const;

    bool operator==(const CaptureDraft&) const = default;
};

}  // namespace corvella
