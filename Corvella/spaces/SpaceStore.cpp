#include "Corvella/spaces/SpaceStore.h"

#include "Corvella/notes/RecordCoders.h"
#include "TessalineUtils/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

namespace corvella {

QByteArray encodeSpaceList(const QList<Space>& spaces) {
    QJsonArray array;
    for (const Space& space : spaces) array.append(toJson(space));
    return RecordCoders::encode(array);
}

namespace {

QList<Space> decodeSpaces(const QJsonValue& document) {
    if (!document.isArray()) throw RecordDecodingError(QStringLiteral("spaces: not a list of spaces"));
    return RecordFields::decodeList<Space>(document.toArray(), QStringLiteral("spaces"), &Space::fromJson);
}

}  // namespace

QList<Space> decodeSpaceList(const QByteArray& data) {
    return decodeSpaces(RecordCoders::decode(data));
}

RecordRead<QList<Space>> readSpacesFile(const SpaceStore& store) {
    return RecordFiles::read<QList<Space>>(store.file, decodeSpaces);
}

namespace {

// Copies an unreadable Spaces file to a free name beside it; answers the copy's file name.
std::optional<QString> keepUnreadable(const QString& path) {
    const QFileInfo info(path);
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n < 1000; ++n) {
        const QString name =
            n == 1 ? QStringLiteral("%1 (unreadable %2).json").arg(info.completeBaseName(), stamp)
                   : QStringLiteral("%1 (unreadable %2 %3).json").arg(info.completeBaseName(), stamp).arg(n);
        const QString aside = info.dir().filePath(name);
        if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink()) continue;
        // A link, FIFO or device is moved aside as it is: a copy would follow the link, wait on the FIFO for
        // good or never end.
        if (info.isSymLink() || (!info.isFile() && !info.isDir()))
            return QFile::rename(path, aside) ? std::optional(name) : std::nullopt;
        if (QFile::copy(path, aside)) return name;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> writeSpacesFile(const QList<Space>& spaces, const SpaceStore& store) {
    const QString folder = QFileInfo(store.file).absolutePath();
    if (!tessaline::Paths::makePrivateFolder(folder))
        throw SpaceError(QStringLiteral("The folder “%1” could not be created.").arg(folder));
    std::optional<QString> notice;
    if (readSpacesFile(store).kind == RecordRead<QList<Space>>::Kind::unavailable) {
        const QString name = QFileInfo(store.file).fileName();
        const std::optional<QString> kept = keepUnreadable(store.file);
        if (!kept)
            throw SpaceError(QStringLiteral("“%1” could not be read and could not be copied aside, so it was not "
                                            "replaced.")
                                 .arg(name));
        notice =
            QStringLiteral("“%1” could not be read; it was kept as “%2” and a new one was written.").arg(name, *kept);
    }
    if (auto failure = tessaline::writeFileAtomically(store.file, encodeSpaceList(spaces))) throw SpaceError(*failure);
    return notice;
}

}  // namespace corvella
