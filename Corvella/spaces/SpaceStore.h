#pragma once

#include "Corvella/notes/RecordFiles.h"
#include "Corvella/spaces/Space.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace corvella {

// The file that holds every Space of a library: "spaces.json" beside the "Notes" folder.
struct SpaceStore {
    QString file;
    bool resolvesConflicts = false;  // true in the synced folder

    bool operator==(const SpaceStore&) const = default;
};

// One JSON array of Spaces in list order, no wrapper.
QByteArray encodeSpaceList(const QList<Space>& spaces);
// Throws RecordDecodingError: one bad Space makes the whole file unreadable.
QList<Space> decodeSpaceList(const QByteArray& data);

// The whole list as the file holds it: missing, unavailable (unreadable: logged, never rewritten by
// reading) or found. The list comes in file order; callers sort it.
RecordRead<QList<Space>> readSpacesFile(const SpaceStore& store);

// Creates the folder, encodes and replaces the file atomically; throws SpaceError. A file there that
// cannot be read (a newer build's, say) is never written over: it is first copied aside, the user is told
// where through the menu and the answer says where so that the library can show it too. When it cannot be
// copied the write is refused.
std::optional<QString> writeSpacesFile(const QList<Space>& spaces, const SpaceStore& store);

}  // namespace corvella
