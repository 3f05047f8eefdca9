#include "Corvella/notes/NoteAttachment.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeDatabase>

namespace corvella {

namespace {

// The type named by the name's extension; none for a name without one or an extension nobody knows.
std::optional<QMimeType> typeOfExtension(const QString& name) {
    const QString last = name.section(u'/', -1);
    const qsizetype dot = last.lastIndexOf(u'.');
    if (dot < 0 || dot + 1 == last.size()) return std::nullopt;
    static const QMimeDatabase db;
    const QList<QMimeType> types = db.mimeTypesForFileName(QStringLiteral("x.") + last.mid(dot + 1));
    for (const QMimeType& type : types)
        if (type.isValid() && !type.isDefault()) return type;
    return std::nullopt;
}

bool conformsToFamily(const QMimeType& type, QLatin1StringView family) {
    if (type.name().startsWith(family)) return true;
    for (const QString& parent : type.allAncestors())
        if (parent.startsWith(family)) return true;
    return false;
}

bool isImage(const std::optional<QMimeType>& t) {
    return t && conformsToFamily(*t, QLatin1StringView("image/"));
}
bool isPDF(const std::optional<QMimeType>& t) {
    return t && t->inherits(QStringLiteral("application/pdf"));
}

}  // namespace

bool isImageFileName(const QString& name) {
    return isImage(typeOfExtension(name));
}
bool isPDFFileName(const QString& name) {
    return isPDF(typeOfExtension(name));
}

NoteAttachment::Kind NoteAttachment::kindForFileName(const QString& name) {
    const auto type = typeOfExtension(name);
    if (isImage(type)) return Kind::image;
    if (isPDF(type)) return Kind::pdf;
    if (type && conformsToFamily(*type, QLatin1StringView("video/"))) return Kind::video;
    if (type && conformsToFamily(*type, QLatin1StringView("audio/"))) return Kind::audio;
    return Kind::file;
}

std::optional<QString> NoteAttachment::previewURL(const QList<QString>& urls) {
    for (const QString& url : urls)
        if (isImageFileName(url)) return url;
    for (const QString& url : urls)
        if (isPDFFileName(url)) return url;
    return std::nullopt;
}

QString NoteAttachment::kindLabel(Kind kind) {
    switch (kind) {
        case Kind::image:
            return QCoreApplication::translate("NoteAttachment", "Photo");
        case Kind::pdf:
            return QCoreApplication::translate("NoteAttachment", "PDF");
        case Kind::video:
            return QCoreApplication::translate("NoteAttachment", "Video");
        case Kind::audio:
            return QCoreApplication::translate("NoteAttachment", "Audio");
        case Kind::file:
            break;
    }
    return QCoreApplication::translate("NoteAttachment", "File");
}

QString NoteAttachment::accessibilityLabel(qsizetype index, qsizetype count) const {
    QStringList parts{kindLabel(kind)};
    if (kind == Kind::pdf || kind == Kind::audio || kind == Kind::file) {
        const QString last = url.section(u'/', -1);
        const qsizetype dot = last.lastIndexOf(u'.');
        parts.append(dot > 0 ? last.left(dot) : last);
    }
    if (count >= 2) parts.append(QCoreApplication::translate("NoteAttachment", "%1 of %2").arg(index + 1).arg(count));
    return parts.join(QStringLiteral(", "));
}

}  // namespace corvella
