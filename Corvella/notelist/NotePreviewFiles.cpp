#include "Corvella/notelist/NotePreviewFiles.h"

#include "Corvella/notes/NoteAttachment.h"
#include "Corvella/reader/NoteMarkdown.h"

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
    if (suffix == u"txt") return out;
    // A note's Markdown export opens with its details between "---" lines: the preview shows the
    // note as the reader does, without them.
    if (text.startsWith(u"---\n")) {
        const qsizetype end = text.indexOf(u"\n---\n", 3);
        if (end >= 0) text = text.mid(end + 5);
    }
    QVariantList blocks;
    for (const NoteMarkdown::Block& block : NoteMarkdown::blocks(text)) {
        QString kind = QStringLiteral("paragraph");
        if (block.kind == NoteMarkdown::Block::Kind::heading) kind = QStringLiteral("heading");
        if (block.kind == NoteMarkdown::Block::Kind::bullet) kind = QStringLiteral("bullet");
        blocks << QVariantMap{{QStringLiteral("kind"), kind},
                              {QStringLiteral("level"), block.level},
                              {QStringLiteral("html"), NoteMarkdown::inlineHtml(block.text, {}, QString())}};
    }
    out.insert(QStringLiteral("blocks"), blocks);
    return out;
}

}  // namespace corvella::NotePreviewFiles
