#pragma once

#include <QImage>
#include <QString>
#include <optional>

// PDF files attached to notes: the first page as a picture, the page count and the text. Backed by
// poppler; files are untrusted, so every call may fail and none throws. Safe on any thread.
namespace platform::preview {

// Page 1 drawn on opaque white, its longer side `maxPixels` long, in its displayed orientation.
// None for a missing, locked or unreadable file, a file that is not a PDF, or an empty page box.
std::optional<QImage> pdfFirstPage(const QString& path, int maxPixels);

// None when the file cannot be opened as a PDF.
std::optional<int> pdfPageCount(const QString& path);

// The text of every page, one page per line break; none when the file cannot be opened.
std::optional<QString> pdfText(const QString& path);

}  // namespace platform::preview
