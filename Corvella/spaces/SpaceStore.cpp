#include "Corvella/spaces/SpaceStore.h"

#include "Corvella/notes/RecordCoders.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/UnreadableFile.h"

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

std::optional<QString> writeSpacesFile(const QList<Space>& spaces, const SpaceStore& store) {
    const QString folder = QFileInfo(store.file).absolutePath();
    if (!tessaline::Paths::makePrivateFolder(folder))
        throw SpaceError(QStringLiteral("The folder “%1” could not be created.").arg(folder));
    std::optional<QString> notice;
    if (readSpacesFile(store).kind == RecordRead<QList<Space>>::Kind::unavailable) {
        const tessaline::UnreadableFile::Kept kept = tessaline::UnreadableFile::keepBeforeReplacing(store.file);
        if (!kept.mayReplace) throw SpaceError(kept.notice);
        notice = kept.notice;
        tessaline::UnreadableFile::tell(kept.notice);
    }
    if (auto failure = tessaline::writeFileAtomically(store.file, encodeSpaceList(spaces))) throw SpaceError(*failure);
    return notice;
}

}  // namespace corvella
