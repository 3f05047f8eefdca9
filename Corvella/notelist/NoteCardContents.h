#pragma once

#include "Corvella/notelist/NoteMark.h"
#include "Corvella/spaces/Space.h"

namespace corvella {

// Everything a note card or row shows, worked out from the note and what the list knows about it.
struct NoteCardContents {
    struct FileRow {
        QString name;
        std::optional<QString> size;
        bool operator==(const FileRow&) const = default;
    };

    QString displayTitle;
    bool showsTitle = true;
    int titleLines = 2;
    QString snippet;
    int snippetLines = 3;
    bool showsTranscribing = false;
    // The link line's domain, when the source has an address.
    std::optional<QString> linkDomain;
    QStringList fileNames;
    // One row per file up to `fileRowLimit`, then one row counting the rest: a note may list any
    // number of files.
    QList<FileRow> fileRows;
    static constexpr qsizetype fileRowLimit = 10;
    // Pictures to decode, in order; one that cannot be decoded is left out by the view.
    QStringList pictureURLs;
    bool isPhotoOnly = false;
    NoteMark mark;
    QString dateText;
    QString accessibilityLabel;

    static NoteCardContents make(const Note& note, const std::optional<Space>& space, NoteLayout layout,
                                 const std::optional<QString>& imageURL, const QStringList& attachments,
                                 bool isTranscribing, const QDateTime& now, const BodyWords& bodyWords = {});

    // The snippet's candidate texts are shown from their start, in three lines at most: their first
    // `snippetLength` code units are all it needs, cut where a character ends and marked with "…".
    static constexpr qsizetype snippetLength = 800;
    static QString snippetOf(const Note& note);
    static QStringList fileNamesOf(const Note& note);
    static QString formatDate(const QDateTime& created, const QDateTime& now);
};

}  // namespace corvella
