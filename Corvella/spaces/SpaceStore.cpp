#include "Corvella/spaces/SpaceStore.h"

#include "Corvella/notes/RecordCoders.h"
#include "Corvella/notes/SpaceListMerge.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/UnreadableFile.h"

#include <QFileInfo>
#include <QJsonArray>

namespace corvella {

QByteArray encodeSpaceList(const QList<Space>& spaces) {
    QJsonArray array;
    ConstMemberPlaces places;
    for (const Space& space : spaces) {
        array.append(toJson(space));
        places.inside.push_back(RecordFields::ownPlaces(space));
    }
    return RecordCoders::encode(array, places);
}

namespace {

QList<Space> decodeSpaces(const QJsonValue& document) {
    if (!document.isArray()) throw RecordDecodingError(QStringLiteral("spaces: not a list of spaces"));
    return RecordFields::decodeList<Space>(document.toArray(), QStringLiteral("spaces"), &Space::fromJson);
}

}  // namespace

QList<Space> decodeSpaceList(const QByteArray& data) {
    QList<Space> spaces = decodeSpaces(RecordCoders::decode(data));
    // The members another program added to a Space keep their exact texts.
    MemberPlaces places;
    for (Space& space : spaces) places.inside.push_back(RecordFields::ownPlaces(space));
    RecordCoders::takeExactTexts(data, places);
    return spaces;
}

RecordRead<QList<Space>> readSpacesFile(const SpaceStore& store) {
    const QString folder = QFileInfo(store.file).absolutePath();
    const auto readFile = [&folder](const QString& file) {
        return RecordFiles::read<QList<Space>>(
            folder, file, decodeSpaces, [](const QByteArray& data) { return std::optional(decodeSpaceList(data)); });
    };
    if (store.resolvesConflicts)
        RecordFiles::foldConflictCopies<QList<Space>>(folder, store.file, readFile, &mergeSpaceLists<Space>,
                                                      &encodeSpaceList);
    return readFile(store.file);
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
