#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace corvella {

// File-type tests by file-name extension.
bool isImageFileName(const QString& name);
bool isPDFFileName(const QString& name);

// One file stored with a note, as shown; never written to a file.
struct NoteAttachment {
    enum class Kind { image, pdf, video, audio, file };

    QString url;  // the file's path in the note's folder
    Kind kind = Kind::file;
    std::optional<qint64> byteCount;

    QString id() const { return url; }
    bool operator==(const NoteAttachment&) const = default;

    static Kind kindForFileName(const QString& name);
    // The first image of the list, else the first PDF, else none.
    static std::optional<QString> previewURL(const QList<QString>& urls);
    static QString kindLabel(Kind kind);
    QString accessibilityLabel(qsizetype index, qsizetype count) const;
};

}  // namespace corvella
