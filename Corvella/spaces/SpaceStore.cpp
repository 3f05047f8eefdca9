#include "Corvella/spaces/SpaceStore.h"

#include "TessalineUtils/Paths.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace corvella {

QByteArray encodeSpaceList(const QList<Space>& spaces) {
    QJsonArray array;
    for (const Space& space : spaces) array.append(toJson(space));
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

QList<Space> decodeSpaceList(const QByteArray& data) {
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError) throw SpaceError(SpaceErrorCode::decoding, error.errorString());
    if (!document.isArray()) throw SpaceError(SpaceErrorCode::decoding, QStringLiteral("not a list of spaces"));
    QList<Space> spaces;
    const QJsonArray array = document.array();
    spaces.reserve(array.size());
    for (const QJsonValue& value : array) {
        if (!value.isObject()) throw SpaceError(SpaceErrorCode::decoding, QStringLiteral("a space is not an object"));
        spaces.append(Space::fromJson(value.toObject()));
    }
    return spaces;
}

void writeSpacesFile(const QList<Space>& spaces, const SpaceStore& store) {
    QString folder = QFileInfo(store.file).absolutePath();
    if (!tessaline::Paths::makePrivateFolder(folder))
        throw SpaceError(SpaceErrorCode::write, QStringLiteral("The folder “%1” could not be created.").arg(folder));
    if (auto failure = tessaline::writeFileAtomically(store.file, encodeSpaceList(spaces)))
        throw SpaceError(SpaceErrorCode::write, *failure);
}

}  // namespace corvella
