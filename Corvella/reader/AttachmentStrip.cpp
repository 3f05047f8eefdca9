#include "Corvella/reader/AttachmentStrip.h"

#include "Corvella/notelist/NotePreviewFiles.h"

#include <QFileInfo>

namespace corvella::AttachmentStrip {

namespace {
std::optional<QString> present(const NoteStore& store, const Note& note, const QString& name) {
    std::optional<QString> path = store.fileInNote(note.id, name);
    if (path && QFileInfo(*path).isFile()) return path;
    return std::nullopt;
}
}  // namespace

Files read(const NoteStore& store, const Note& note, qsizetype limit) {
    Files out;
    if (!note.source) return out;
    QStringList first;
    for (const QString& name : note.source->attachmentNames) {
        const std::optional<QString> path = present(store, note, name);
        if (!path) continue;
        if (first.size() < limit) first << *path;
        ++out.count;
    }
    // Each label counts every file of the note ("2 of 100,000").
    out.shown.reserve(first.size());
    for (qsizetype i = 0; i < first.size(); ++i) out.shown << NotePreviewFiles::entry(first[i], i, out.count);
    return out;
}

std::optional<QString> firstFile(const NoteStore& store, const Note& note) {
    if (!note.source) return std::nullopt;
    for (const QString& name : note.source->attachmentNames)
        if (std::optional<QString> path = present(store, note, name)) return path;
    return std::nullopt;
}

}  // namespace corvella::AttachmentStrip
