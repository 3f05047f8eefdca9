#pragma once

#include "Corvella/notes/Note.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvella {

// Hours, minutes and seconds of at least two digits, `separator`, three digits of milliseconds;
// negative times count as zero, hours are not wrapped.
QString formatClockTimestamp(double seconds, const QString& separator);

namespace NotePDF {
struct Block {
    enum class Kind { heading, paragraph, bullet, caption };
    Kind kind;
    QString text;
    bool operator==(const Block&) const = default;
};
// A4 pages with 56-point margins; empty data when the document cannot be made.
QByteArray render(const QString& title, const QString& subtitle, const QList<Block>& blocks);
}  // namespace NotePDF

// A note as a file that leaves the library: Markdown with front matter, or PDF.
namespace NoteExport {

enum class Format { markdown, pdf };
enum class Piece { everything, summary, transcript };

QString label(Format format);
QString label(Piece piece);
bool isAvailable(Piece piece, const Note& note);

QString markdown(const Note& note, Piece piece);
QString fullMarkdown(const Note& note);
QString metaLine(const Note& note);
QStringList transcriptParagraphs(const QList<NoteSegment>& segments);
QString fileName(const Note& note, Piece piece, Format format);
QList<NotePDF::Block> pdfBlocks(const Note& note, Piece piece);
// Writes the export into the process's private temporary folder; none when the write failed.
std::optional<QString> writeTemporaryFile(const Note& note, Piece piece, Format format);

}  // namespace NoteExport

}  // namespace corvella
