#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvella {

// How the capture panel previews a file: pictures and videos by a frame, PDFs by their first page,
// text files by their opening lines on a page; anything else by its type's icon.
enum class CaptureFileKind { image, video, pdf, text, audio, other };

CaptureFileKind captureFileKind(const QString& path);

// A picture of the file with its longer side at most `pixels`, or none when the file shows as its
// type's icon (audio, other types, and files that do not read). Slow: call it off the main thread.
std::optional<QImage> captureFilePreview(const QString& path, int pixels);

// The opening lines of a text file on a portrait page `pixels` high.
std::optional<QImage> textPagePreview(const QString& path, int pixels);

// Freedesktop icon names for the file's type, the most specific first; the last always exists in
// any icon theme that has mime type icons.
QStringList captureFileIconNames(const QString& path);

}  // namespace corvella
