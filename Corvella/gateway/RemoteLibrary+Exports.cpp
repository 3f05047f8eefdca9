#include "Corvella/gateway/RemoteLibrary.h"

#include "Corvella/gateway/ContainedFile.h"
#include "Corvella/gateway/RemoteOperations.h"
#include "Corvella/notes/NoteExport.h"
#include "Corvella/notes/RecordCoders.h"
#include "TessalineUtils/SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace corvella::gateway {

namespace {

QString nameOfNote(const JSONValue& note) {
    const auto* title = note.find(QStringLiteral("title"));
    return title && title->isString() ? *title->stringIf() : QStringLiteral("That note");
}

}  // namespace

JSONValue RemoteLibrary::audio(const QString& noteID) const {
    const JSONValue n = readNote(noteID);
    const QString stored = n.stringMember(QStringLiteral("audioFileName"));
    if (stored.isEmpty()) throw LibraryError(quoted(nameOfNote(n)) + QStringLiteral(" has no recording."));
    // Only the last component: a stored name with folders or ".." stays in the note's folder.
    const QString path = QFileInfo(notePath(*uuidString(noteID))).absolutePath() + u'/' + stored.section(u'/', -1, -1);
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        throw LibraryError(QStringLiteral("The recording is missing from the note's folder."));
    const auto* id = n.find(QStringLiteral("id"));
    const auto* duration = n.find(QStringLiteral("duration"));
    return JSONValue::object({{QStringLiteral("id"), id ? *id : JSONValue()},
                              {QStringLiteral("path"), path},
                              {QStringLiteral("bytes"), qint64(info.size())},
                              {QStringLiteral("duration"), duration ? *duration : JSONValue()}});
}

QString RemoteLibrary::exportFileName(const JSONValue& note) {
    QString title = note.stringMember(QStringLiteral("title"));
    for (const QChar c : QStringLiteral("/\\:*?\"<>|")) title.replace(c, u' ');
    title = collapsedWhiteSpace(title).left(80);
    if (!title.isEmpty()) return title;
    QStringList words = note.stringMember(QStringLiteral("kind"), QStringLiteral("note")).split(u' ');
    for (auto& w : words)
        if (!w.isEmpty()) w = w.left(1).toUpper() + w.mid(1).toLower();
    return words.join(u' ');
}

QString RemoteLibrary::exportURL(const QString& destination, const QString& fileName) const {
    QString path = destination;
    if (path == QStringLiteral("~") || path.startsWith(QStringLiteral("~/"))) path = QDir::homePath() + path.mid(1);
    const QFileInfo info(path);
    const QString target = info.isDir() && !info.isSymLink() ? path + u'/' + fileName : path;
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink())
        throw LibraryError(target + QStringLiteral(" already exists."));
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        throw std::runtime_error("could not create the export folder");
    return target;
}

void RemoteLibrary::writeExport(const QString& target, const std::function<bool(int)>& fill) const {
    const auto resolvedRoot = RemoteOperations::resolve(root, root);
    if (!resolvedRoot) throw LibraryError(QStringLiteral("export_outside_library"));
    // Never through a final link, never over an existing file, never outside "Exports".
    ContainedFile out(*resolvedRoot + QStringLiteral("/Exports"), target, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                      0600);
    if (!out.isOpen()) {
        if (out.error() == EEXIST) throw LibraryError(target + QStringLiteral(" already exists."));
        throw std::runtime_error("could not create the export");
    }
    if (!fill(out.fd())) {
        QFile::remove(target);
        throw std::runtime_error("could not write the export");
    }
}

JSONValue RemoteLibrary::exportAudio(const QString& noteID, const QString& destination) const {
    const JSONValue located = audio(noteID);
    const JSONValue n = readNote(noteID);
    const QString source = located.stringMember(QStringLiteral("path"));
    QString base = exportFileName(n);
    if (base.isEmpty()) base = QStringLiteral("Recording");
    const QString target = exportURL(destination, base + u'.' + QFileInfo(source).suffix());
    const auto resolvedRoot = RemoteOperations::resolve(root, root);
    const auto resolvedSource = RemoteOperations::resolve(source, root);
    if (!resolvedRoot || !resolvedSource) throw LibraryError(QStringLiteral("file_outside_library"));
    ContainedFile in(*resolvedRoot, *resolvedSource, O_RDONLY);
    if (!in.isOpen()) throw LibraryError(QStringLiteral("file_outside_library"));
    writeExport(target, [&](int fd) { return in.copyInto(fd); });
    return JSONValue::object({{QStringLiteral("id"), *located.find(QStringLiteral("id"))},
                              {QStringLiteral("path"), target},
                              {QStringLiteral("bytes"), *located.find(QStringLiteral("bytes"))}});
}

JSONValue RemoteLibrary::exportNote(const QString& noteID, const QString& destination) const {
    const JSONValue n = readNote(noteID);
    std::optional<corvella::Note> decoded;
    try {
        if (const auto data = tessaline::readFileInside(root, notePath(*uuidString(noteID))))
            decoded = corvella::Note::fromJson(RecordCoders::decodeObject(*data));
    } catch (...) {
    }
    if (!decoded) throw LibraryError(QStringLiteral("No note ") + noteID + u'.');
    const QString target = exportURL(destination, exportFileName(n) + QStringLiteral(".md"));
    const QByteArray markdown = NoteExport::fullMarkdown(*decoded).toUtf8();
    writeExport(target, [&](int fd) { return ContainedFile::writeAll(fd, markdown.constData(), markdown.size()); });
    const auto* id = n.find(QStringLiteral("id"));
    return JSONValue::object({{QStringLiteral("id"), id ? *id : JSONValue()}, {QStringLiteral("path"), target}});
}

}  // namespace corvella::gateway
