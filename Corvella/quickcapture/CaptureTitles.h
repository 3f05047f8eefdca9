#pragma once

#include <QMimeType>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvella {

// The title of a note made of captured files: a name a person chose, else nothing when the capture
// has its own text, else a label for what was captured.
QString captureTitle(const QStringList& files, const QString& body);
std::optional<QString> titleFromFileName(const QString& file);
// Names a camera, a program or a download made up (UUIDs, long hex, "IMG_4711", "untitled (2)").
bool isGenericFileName(const QString& name);
QString fallbackCaptureTitle(const QStringList& files);

// The type is an image type or derives from one.
bool isImageType(const QMimeType& type);
// The file's extension names an image type, or the PDF type.
bool isImageFileByExtension(const QString& file);
bool isPDFFileByExtension(const QString& file);

}  // namespace corvella
