#include "Corvella/notelist/NotePreviewFiles.h"

#include "Corvella/notes/NoteAttachment.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace corvella::NotePreviewFiles {

QVariantMap entry(const QString& path, qsizetype index, qsizetype count) {
    const QFileInfo info(path);
    const NoteAttachment attachment{path, NoteAttachment::kindForFileName(info.fileName()), info.size()};
    static const char* kinds[] = {"image", "pdf", "video", "audio", "file"};
    return {{QStringLiteral("path"), path},
            {QStringLiteral("name"), info.fileName()},
            {QStringLiteral("kind"), QString::fromLatin1(kinds[int(attachment.kind)])},
            {QStringLiteral("label"), attachment.accessibilityLabel(index, count)},
            {QStringLiteral("size"), QLocale().formattedDataSize(info.size(), 1, QLocale::DataSizeSIFormat)}};
}

QVariantMap entryWithText(const QString& path) {
    QVariantMap out = entry(path, 0, 1);
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != u"md" && suffix != u"txt" && suffix != u"markdown") return out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return out;
    QString text = QString::fromUtf8(file.read(textLimit));
    // A cut through a multi-byte character leaves a replacement character at the end.
    if (file.size() > textLimit && text.endsWith(QChar::ReplacementCharacter)) text.chop(1);
    out.insert(QStringLiteral("text"), text);
    return out;
}

}  // namespace corvella::NotePreviewFiles
