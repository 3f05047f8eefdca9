#pragma once

#include "Corvella/notes/EnumNames.h"
#include "Corvella/notes/LinkCard.h"

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace corvella {

// The kind of origin of a captured note.
enum class NoteSourceKind { memo, meeting, browser, file, image, import };

inline constexpr EnumNameTable<NoteSourceKind, 6> noteSourceKindNames{{
    {NoteSourceKind::memo, "memo"},
    {NoteSourceKind::meeting, "meeting"},
    {NoteSourceKind::browser, "browser"},
    {NoteSourceKind::file, "file"},
    {NoteSourceKind::image, "image"},
    {NoteSourceKind::import, "import"},
}};
inline QString toString(NoteSourceKind k) {
    return enumName(noteSourceKindNames, k);
}
inline std::optional<NoteSourceKind> noteSourceKindFromString(const QString& s) {
    return enumFromName(noteSourceKindNames, s);
}

// Where a captured note came from.
struct NoteSource {
    // Extracted text is cut to this many characters (grapheme clusters) when read.
    static constexpr qsizetype extractedTextLimit = 100000;

    NoteSourceKind kind = NoteSourceKind::file;
    // The address as written (validated when read), so it is written back unchanged.
    std::optional<QString> url;
    std::optional<QString> domain;
    QDateTime capturedAt;
    std::optional<QString> selectedText;
    // Plain file names inside the note's folder; never trusted as paths.
    QStringList attachmentNames;
    std::optional<QString> clientCaptureID;
    std::optional<LinkCard> link;
    std::optional<QStringList> palette;
    std::optional<QStringList> keywords;
    std::optional<QString> extractedText;
    // Optional parts this build could not read (a link card missing "fetchedAt", say), as written.
    QJsonObject keptParts;
    // Members of its object this build does not know (another program's), written back unchanged.
    OtherMembers otherMembers;

    // The host as written in the address (letter case kept), or none.
    std::optional<QString> host() const;
    // The reported domain when not empty, else the address's host without a leading "www.".
    std::optional<QString> displayDomain() const;

    static NoteSource fromJson(const QJsonObject& o);
    static bool knowsMember(QStringView key);
    bool operator==(const NoteSource& other) const = default;
};
QJsonObject toJson(const NoteSource& s);

// The first `limit` user-perceived characters of `text` (the whole text when it is shorter).
QString leadingGraphemes(const QString& text, qsizetype limit);
// The number of user-perceived characters of `text`.
qsizetype graphemeCount(const QString& text);

}  // namespace corvella
