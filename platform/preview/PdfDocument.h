#pragma once

#include <QImage>
#include <QString>
#include <optional>

// The PDF reading itself, in the calling process. Only the worker (corvella-pdf) and the fuzz target call
// these: a hostile file can make poppler take gigabytes or minutes, so the application reaches them
// through PdfPages.h, which runs the worker with limits.
namespace platform::preview::document {

// Page 1 drawn on opaque white, its longer side `maxPixels` long, in its displayed orientation.
std::optional<QImage> firstPage(const QString& path, int maxPixels);
std::optional<int> pageCount(const QString& path);
// The text of the first `maxPages` pages, one page per line break, cut at `maxBytes` of UTF-8.
std::optional<QByteArray> text(const QString& path, int maxPages, qsizetype maxBytes);

}  // namespace platform::preview::document
