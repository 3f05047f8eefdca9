#pragma once

#include <QImage>
#include <QString>
#include <optional>

// PDF files attached to notes: the first page as a picture, the page count and the text. Files are
// untrusted: poppler reads them in a worker process bounded in memory and time (corvella-pdf), so a file
// built to take gigabytes or minutes gives no answer here. Every call may fail and none throws. Safe on
// any thread; blocks while the worker reads.
namespace platform::preview {

// The most readers that run at once, whatever the number of threads asking.
inline constexpr int maxWorkers = 2;

// Page 1 drawn on opaque white, its longer side `maxPixels` long, in its displayed orientation.
// None for a missing, locked or unreadable file, a file that is not a PDF, or an empty page box.
std::optional<QImage> pdfFirstPage(const QString& path, int maxPixels);

// None when the file cannot be opened as a PDF.
std::optional<int> pdfPageCount(const QString& path);

// The text of the first thousand pages (at most 8 MiB of it), one page per line break; none when the file
// cannot be opened.
std::optional<QString> pdfText(const QString& path);

// Tests: runs `program` as the reader, waiting at most `timeoutMs` for it; an empty program goes back to
// corvella-pdf and its own waits. Set while no reader runs.
void setPdfReaderForTesting(const QString& program, int timeoutMs);

}  // namespace platform::preview
