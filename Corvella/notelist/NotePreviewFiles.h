#pragma once

#include <QString>
#include <QVariantMap>

namespace corvella {

// How the preview window and the attachment tiles describe one file of a note: path, name, kind
// ("image", "pdf", "video", "audio" or "file"), spoken label and size text.
namespace NotePreviewFiles {

inline constexpr qint64 textLimit = 256 * 1024;

QVariantMap entry(const QString& path, qsizetype index, qsizetype count);
// The entry with, for a Markdown or plain-text file, its text under "text": the preview shows text
// itself and never loads anything the text names. Larger files are cut at `textLimit` bytes. A
// Markdown file also gets "blocks" (kind, level and escaped html, as the reader renders a body), made
// from its text without the leading "---" details of a note's export.
QVariantMap entryWithText(const QString& path);

}  // namespace NotePreviewFiles

}  // namespace corvella
